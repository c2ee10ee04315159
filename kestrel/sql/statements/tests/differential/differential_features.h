#pragma once
// What a generated query is made of (its feature groups) and how each run
// of it came out, counted per group so that the engine's work can watch
// its progress one group at a time.
//
// kExpectedToAgree (differential_features.cpp) is the one list of the
// groups the engine answers as SQLite does: a query made of those groups
// only must give the same rows, and the test fails when it does not. The
// other groups are measured and printed; a group moves into the list when
// the engine has learnt it.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::test {

enum class Feature {
  // Covered by the test from its start.
  kSingleTable,
  kCommaJoin,
  kInnerJoin,
  kLeftJoin,
  kPredicates,
  kWhereScalarSubquery,
  kWhereInSubquery,
  kWhereExists,
  kDistinct,
  kTop,
  kOrderByPositions,
  kArithmetic,
  kGroupBy,
  kAggregates,
  kHavingCount,
  kUnion,
  // Written since.
  kSelectListSubquery,
  kSelectListCorrelated,
  kWhereCorrelatedScalar,
  kCorrelatedExists,
  kCorrelatedIn,
  kHavingAggregate,
  kHavingSubquery,
  kAggregateOfExpression,
  kCase,
  kJoinOnShapes,
  kThreeTables,
  kRightJoin,
  kFromSubquery,
  kExceptIntersect,
  kSetOperationOrderBy,
  kThreePartSetOperation,
  kOrderByExpression,
  kGroupedTop,
  kCount
};

constexpr std::size_t kFeatureCount = static_cast<std::size_t>(Feature::kCount);
using FeatureSet = std::bitset<kFeatureCount>;

std::string_view FeatureName(Feature feature);
bool ExpectedToAgree(Feature feature);
// Every group of the query is one the engine is expected to agree on.
bool OnlyExpected(const FeatureSet& features);

// How one query came out.
enum class Outcome {
  kSame,           // the same rows
  kRefused,        // Kestrel refused it with an engine error, SQLite ran it
  kBothRefused,    // both refused it
  kSqliteRefused,  // SQLite refused what Kestrel ran: the generator's fault
  kDifferent,      // different rows: a wrong answer
  kCrash,          // Kestrel's process died, or threw what is no engine error
  kHang,           // no end in time
  kCount
};

constexpr std::size_t kOutcomeCount = static_cast<std::size_t>(Outcome::kCount);

std::string_view OutcomeName(Outcome outcome);
bool OutcomeFromName(std::string_view name, Outcome& outcome);
// An outcome that fails the test for a query of expected groups only.
bool IsFailure(Outcome outcome);

// Counts per group and outcome.
class FeatureTally {
 public:
  void Add(const FeatureSet& features, Outcome outcome);
  int64_t Count(Feature feature, Outcome outcome) const;
  int64_t Total(Outcome outcome) const { return totals_[static_cast<std::size_t>(outcome)]; }
  // One line a group that occurred: "select-list subquery: 812 same, 400
  // refused, 3 different", the groups expected to agree marked.
  std::string Table() const;

 private:
  int64_t counts_[kFeatureCount][kOutcomeCount] = {};
  int64_t totals_[kOutcomeCount] = {};
};

}  // namespace kestrel::test
