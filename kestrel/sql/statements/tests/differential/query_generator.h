#pragma once
// Random queries over the generated tables DT_X and DT_Y, each written in
// Kestrel's dialect and in SQLite's, with the feature groups it is made
// of. Where the engines' rules differ (see differential_test.cpp), the
// SQLite text states Kestrel's rule, so that the same rows are the right
// answer for both.
//
// A query draws its select list (columns, arithmetic, CASE, scalar
// subqueries correlated or not), its FROM (one table, comma, inner, left,
// right and three-table joins with ON conditions of several shapes, a
// subquery), WHERE (comparisons that may meet NULL, BETWEEN, IN lists,
// LIKE, IS NULL, scalar, IN, NOT IN and EXISTS subqueries correlated or
// not), grouping with aggregates of columns and expressions and HAVING
// conditions and subqueries, set operations (UNION [ALL], EXCEPT,
// INTERSECT) with an ORDER BY of the whole, ORDER BY positions,
// expressions and names, and TOP. Every column of the tables may be NULL.
//
// So that each group's count tells about that group, most queries draw
// from the groups expected to agree only, or from those and one other
// group (the query's focus, drawn more often than elsewhere); the rest
// draw from every group, to meet the groups' interactions.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kestrel/sql/statements/tests/differential/differential_features.h"
#include "kestrel/sql/statements/tests/differential/differential_sql.h"

namespace kestrel::test {

class QueryGenerator {
 public:
  explicit QueryGenerator(uint64_t seed) : random_(seed) {}

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool Chance(int percent) { return Pick(100) < percent; }

  // Up to 12 rows (none now and then), each cell NULL by the percentage.
  Table MakeTable(int nullPercent);

  // The whole query, and whether its rows come in a defined order.
  Sql Query(bool& ordered);
  // The groups of the queries made so far.
  const FeatureSet& Features() const { return features_; }

 private:
  struct Source {
    Sql from;
    std::vector<std::string> aliases;
  };

  // The groups a query may draw beyond the expected ones.
  enum class Scope { kExpectedOnly, kFocus, kAnything };

  void Use(Feature feature) { features_.set(static_cast<std::size_t>(feature)); }
  bool May(Feature feature) const;
  // Whether to write a form of the group here: by the chance given, or
  // one in two when it is the query's focus; never when out of scope.
  bool Draw(Feature feature, int percent);
  void ChooseScope();

  std::string AnyTable() { return kTables[Pick(2)]; }
  Kind AnyKind();
  std::string Constant(Kind kind);
  std::string ColumnRef(const std::vector<std::string>& aliases, Kind kind);
  std::string Column(const std::string& alias, Kind kind) { return ColumnRef({alias}, kind); }

  Source MakeSource();
  Source SubquerySource();
  Sql JoinKey(const std::string& a, const std::string& b);
  Sql OtherOnShape(const std::string& a, const std::string& b);

  // a op b: the comparison is false when a side is NULL, but "<>", true.
  static Sql Compare(const Sql& a, const std::string& op, const Sql& b);
  std::string ComparisonOperator() {
    static constexpr const char* kOps[] = {"=", "<>", "<", ">", "<=", ">="};
    return kOps[Pick(6)];
  }
  // z.C op outer.C for a column kind both have: ties a subquery over z to
  // the row of the query around it.
  Sql Correlation(const std::vector<std::string>& outer);
  // An aggregate over z that gives one row whatever z holds.
  std::string SubqueryAggregate(Kind& kind);
  // "(SELECT aggregate FROM T z WHERE correlation ...)"; its kind.
  Sql CorrelatedScalar(const std::vector<std::string>& outer, Kind& kind);
  // left [NOT] IN (SELECT z.C FROM T z [WHERE where]), with SQL's NULL
  // rules on both engines.
  Sql InSubquery(const std::string& left, Kind kind, const Sql& where);

  Sql Operand(const std::vector<std::string>& aliases, Kind kind, bool allowSubquery);
  Sql CaseExpression(const std::vector<std::string>& aliases, Kind kind);
  Sql Predicate(const std::vector<std::string>& aliases, bool allowSubquery);
  Sql Condition(const std::vector<std::string>& aliases, int depth, bool allowSubquery);
  Sql SelectItem(const std::vector<std::string>& aliases);
  Sql SelectList(const std::vector<std::string>& aliases, int& count);
  Sql OrderByAll(int count);
  Sql Where(const Source& source, bool allowSubquery);
  Sql Aggregate(const std::vector<std::string>& aliases);
  Sql Having(const std::string& group);

  Sql Select(bool& ordered);
  Sql Grouped(bool& ordered);
  Sql SetOperation(bool& ordered);

  std::mt19937_64 random_;
  Sql pendingWhere_;
  FeatureSet features_;
  Scope scope_ = Scope::kExpectedOnly;
  Feature focus_ = Feature::kCount;
  int caseDepth_ = 0;  // a CASE within a CASE's condition is not drawn
};

}  // namespace kestrel::test
