#include "kestrel/sql/statements/tests/differential/differential_features.h"

#include <algorithm>
#include <cstdio>

namespace kestrel::test {
namespace {

constexpr std::string_view kFeatureNames[kFeatureCount] = {
    "single table",
    "comma join",
    "inner join on equality",
    "left join on equality",
    "predicates (compare, BETWEEN, IN list, LIKE, IS NULL)",
    "WHERE scalar subquery",
    "WHERE IN / NOT IN subquery",
    "WHERE EXISTS subquery",
    "DISTINCT",
    "TOP",
    "ORDER BY positions",
    "arithmetic in the select list",
    "GROUP BY",
    "aggregates of columns",
    "HAVING COUNT(*)",
    "UNION / UNION ALL",
    "select-list subquery",
    "select-list correlated subquery",
    "WHERE correlated scalar subquery",
    "correlated EXISTS",
    "correlated IN / NOT IN",
    "HAVING on aggregates",
    "HAVING subquery",
    "aggregates of expressions",
    "CASE",
    "join ON other shapes",
    "three-table join",
    "RIGHT JOIN",
    "FROM subquery",
    "EXCEPT / INTERSECT",
    "ORDER BY of a set operation",
    "three-part set operation",
    "ORDER BY expressions and names",
    "TOP of a grouped query",
};

// The groups the engine answers as SQLite does. Move a group here when
// the engine has learnt it.
constexpr Feature kExpectedToAgree[] = {
    Feature::kSingleTable,
    Feature::kCommaJoin,
    Feature::kInnerJoin,
    Feature::kLeftJoin,
    Feature::kPredicates,
    Feature::kWhereScalarSubquery,
    Feature::kWhereInSubquery,
    Feature::kWhereExists,
    Feature::kDistinct,
    Feature::kTop,
    Feature::kOrderByPositions,
    Feature::kArithmetic,
    Feature::kGroupBy,
    Feature::kAggregates,
    Feature::kHavingCount,
    Feature::kUnion,
    // Learnt since.
    Feature::kSelectListSubquery,
    Feature::kHavingAggregate,
    Feature::kAggregateOfExpression,
    Feature::kExceptIntersect,
    Feature::kSetOperationOrderBy,
    Feature::kThreePartSetOperation,
    Feature::kOrderByExpression,
    Feature::kGroupedTop,
};

constexpr std::string_view kOutcomeNames[kOutcomeCount] = {
    "same", "refused", "both refused", "SQLite refused", "different", "crashes", "hangs"};

}  // namespace

std::string_view FeatureName(Feature feature) {
  return kFeatureNames[static_cast<std::size_t>(feature)];
}

bool ExpectedToAgree(Feature feature) {
  return std::find(std::begin(kExpectedToAgree), std::end(kExpectedToAgree), feature) !=
         std::end(kExpectedToAgree);
}

bool OnlyExpected(const FeatureSet& features) {
  for (std::size_t i = 0; i < kFeatureCount; ++i) {
    if (features.test(i) && !ExpectedToAgree(static_cast<Feature>(i))) {
      return false;
    }
  }
  return true;
}

std::string_view OutcomeName(Outcome outcome) {
  return kOutcomeNames[static_cast<std::size_t>(outcome)];
}

bool OutcomeFromName(std::string_view name, Outcome& outcome) {
  for (std::size_t i = 0; i < kOutcomeCount; ++i) {
    if (kOutcomeNames[i] == name) {
      outcome = static_cast<Outcome>(i);
      return true;
    }
  }
  return false;
}

bool IsFailure(Outcome outcome) {
  return outcome != Outcome::kSame;
}

void FeatureTally::Add(const FeatureSet& features, Outcome outcome) {
  const auto o = static_cast<std::size_t>(outcome);
  ++totals_[o];
  for (std::size_t f = 0; f < kFeatureCount; ++f) {
    if (features.test(f)) {
      ++counts_[f][o];
    }
  }
}

int64_t FeatureTally::Count(Feature feature, Outcome outcome) const {
  return counts_[static_cast<std::size_t>(feature)][static_cast<std::size_t>(outcome)];
}

std::string FeatureTally::Table() const {
  std::string table;
  for (std::size_t f = 0; f < kFeatureCount; ++f) {
    const auto feature = static_cast<Feature>(f);
    std::string counts;
    for (std::size_t o = 0; o < kOutcomeCount; ++o) {
      if (counts_[f][o] > 0 || o == 0) {
        counts += (counts.empty() ? "" : ", ") + std::to_string(counts_[f][o]) + " " +
                  std::string(kOutcomeNames[o]);
      }
    }
    char line[200];
    std::snprintf(line, sizeof line, "  %c %-55s %s\n", ExpectedToAgree(feature) ? '*' : ' ',
                  std::string(FeatureName(feature)).c_str(), counts.c_str());
    table += line;
  }
  std::string totals;
  for (std::size_t o = 0; o < kOutcomeCount; ++o) {
    totals +=
        (o > 0 ? ", " : "") + std::to_string(totals_[o]) + " " + std::string(kOutcomeNames[o]);
  }
  return table + "  all queries: " + totals + "\n  (* expected to agree with SQLite)\n";
}

}  // namespace kestrel::test
