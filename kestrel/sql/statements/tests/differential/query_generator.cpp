/*
 * Draws random queries over the generated tables as Sql pairs: the same query in both dialects,
 * differing only where TOP meets LIMIT. Use records each feature group a query contains. Query
 * first lets ChooseScope decide which groups may appear, and every optional construct then passes
 * through Draw, which checks May against that scope. Query builds a plain select, a grouped query
 * or a set operation. Each takes its FROM from MakeSource, whose comma join leaves a key in
 * pendingWhere_ for the next Where call. caseDepth_ stops Draw from picking CASE while a CASE is
 * being built.
 */
#include "kestrel/sql/statements/tests/differential/query_generator.h"

#include <algorithm>

namespace kestrel::test {
namespace {

Sql Joined(const Sql& a, const std::string& between, const Sql& b) {
  return {a.k + between + b.k, a.s + between + b.s};
}

Sql Wrapped(const std::string& before, const Sql& inner, const std::string& after) {
  return {before + inner.k + after, before + inner.s + after};
}

}  // namespace

Table QueryGenerator::MakeTable(int nullPercent) {
  Table table;
  // About one table in ten is empty; the others get 1 to 12 rows.
  const int count = Chance(10) ? 0 : 1 + Pick(12);
  for (int r = 0; r < count; ++r) {
    std::vector<Cell> row;
    // Each cell gets a null flag, a number, a half and a word whatever its column, and the
    // column's kind decides which one is read later.
    for (const auto& column : kColumns) {
      Cell cell;
      cell.null = Chance(nullPercent);
      // B draws from 0..3 and the other integer columns from 0..7, so equal B values come up more
      // often.
      cell.number = column.name[0] == 'B' ? Pick(4) : Pick(8);
      // These are halves from -5.0 to 5.0: a pick of 13 gives (13 - 10) / 2 = 1.5.
      cell.real = (Pick(21) - 10) / 2.0;
      cell.text = kWords[Pick(std::size(kWords))];
      row.push_back(cell);
    }
    table.rows.push_back(std::move(row));
  }
  table.indexedId = Chance(50);
  return table;
}

Sql QueryGenerator::Query(bool& ordered) {
  // It is reset first because only the ordered branches set it to true, and callers read it as
  // whether the rows' order counts.
  ordered = false;
  // The scope must be set before any Draw, since May reads it.
  ChooseScope();
  // A focus on a group of grouped queries or set operations makes one.
  static constexpr Feature kGroupedFocus[] = {Feature::kHavingAggregate, Feature::kHavingSubquery,
                                              Feature::kAggregateOfExpression,
                                              Feature::kGroupedTop};
  static constexpr Feature kSetFocus[] = {Feature::kExceptIntersect, Feature::kSetOperationOrderBy,
                                          Feature::kThreePartSetOperation};
  // These groups appear only in the queries built by Grouped and SetOperation, so a focus on one
  // of them goes straight there.
  if (scope_ == Scope::kFocus) {
    if (std::find(std::begin(kGroupedFocus), std::end(kGroupedFocus), focus_) !=
        std::end(kGroupedFocus)) {
      return Grouped(ordered);
    }
    if (std::find(std::begin(kSetFocus), std::end(kSetFocus), focus_) != std::end(kSetFocus)) {
      return SetOperation(ordered);
    }
  }
  // Of ten picks, two give a set operation (or a plain select under a focus), two give a grouped
  // query and six give a plain select.
  switch (Pick(10)) {
    case 0:
    case 1:
      return scope_ == Scope::kFocus ? Select(ordered) : SetOperation(ordered);
    case 2:
    case 3:
      return Grouped(ordered);
    default:
      return Select(ordered);
  }
}

void QueryGenerator::ChooseScope() {
  std::vector<Feature> others;
  // The other groups are those not expected to agree.
  for (std::size_t f = 0; f < kFeatureCount; ++f) {
    if (!ExpectedToAgree(static_cast<Feature>(f))) {
      others.push_back(static_cast<Feature>(f));
    }
  }
  // A pick below 40 keeps the query to expected groups, and 40 to 84 focuses it on one random
  // other group. A pick of 85 or more allows anything, and with no other groups the query always
  // stays expected-only. For example, a pick of 62 with three other groups focuses on
  // others[Pick(3)].
  const int scope = Pick(100);
  if (scope < 40 || others.empty()) {
    scope_ = Scope::kExpectedOnly;
  } else if (scope < 85) {
    scope_ = Scope::kFocus;
    focus_ = others[static_cast<std::size_t>(Pick(static_cast<int>(others.size())))];
  } else {
    scope_ = Scope::kAnything;
  }
}

bool QueryGenerator::May(Feature feature) const {
  // Expected groups are always allowed. Any other group is allowed only when anything goes or when
  // it is the focus.
  return ExpectedToAgree(feature) || scope_ == Scope::kAnything ||
         (scope_ == Scope::kFocus && focus_ == feature);
}

bool QueryGenerator::Draw(Feature feature, int percent) {
  // CASE is refused while caseDepth_ shows a CaseExpression still open.
  if (!May(feature) || (feature == Feature::kCase && caseDepth_ > 0)) {
    return false;
  }
  // The focused group's chance rises to at least 50 percent, so Draw(kRightJoin, 4) under that
  // focus succeeds half the time. Only a drawn group is recorded.
  const bool drawn =
      Chance(scope_ == Scope::kFocus && focus_ == feature ? std::max(percent, 50) : percent);
  if (drawn) {
    Use(feature);
  }
  return drawn;
}

Kind QueryGenerator::AnyKind() {
  const int k = Pick(10);
  // Five picks in ten give an integer, three a text and two a float.
  return k < 5 ? Kind::kInt : (k < 8 ? Kind::kText : Kind::kFloat);
}

std::string QueryGenerator::Constant(Kind kind) {
  switch (kind) {
    case Kind::kInt:
      // Integers run from -1 to 8, one past each end of the tables' 0..7, so comparisons can fall
      // outside the data.
      return std::to_string(Pick(10) - 1);
    case Kind::kFloat:
      // Halves from -5 to 5, half of them moved 0.25 off the tables' values: 2.5 + 0.25 prints as
      // 2.75.
      return FormatNumber((Pick(21) - 10) / 2.0 + (Chance(50) ? 0.25 : 0));
    case Kind::kText:
      return std::string("'") + kWords[Pick(std::size(kWords))] + "'";
  }
  return "NULL";
}

std::string QueryGenerator::ColumnRef(const std::vector<std::string>& aliases, Kind kind) {
  // Only columns of the wanted kind count: S is the one text column, F the one float, and ID, A
  // and B the integers. The aliases must not be empty.
  std::vector<const char*> names;
  for (const auto& column : kColumns) {
    if (column.kind == kind) {
      names.push_back(column.name);
    }
  }
  return aliases[static_cast<std::size_t>(Pick(static_cast<int>(aliases.size())))] + "." +
         names[static_cast<std::size_t>(Pick(static_cast<int>(names.size())))];
}

QueryGenerator::Source QueryGenerator::MakeSource() {
  // A FROM subquery is tried first and, when drawn, replaces every other shape.
  if (Draw(Feature::kFromSubquery, 6)) {
    return SubquerySource();
  }
  // A drawn join group forces its shape. Otherwise the pick is scaled from 0..99 into 0..79, which
  // gives 40 percent single tables, 20 percent comma joins and 40 percent inner or left joins. For
  // example, a pick of 50 scales to 40, a comma join.
  int shape = Pick(100);
  if (Draw(Feature::kJoinOnShapes, 10)) {
    shape = 80;
  } else if (Draw(Feature::kThreeTables, 6)) {
    shape = 90;
  } else if (Draw(Feature::kRightJoin, 4)) {
    shape = 96;
  } else {
    shape = shape * 80 / 100;  // one table, comma, inner or left join
  }
  Source source;
  if (shape < 32) {
    Use(Feature::kSingleTable);
    source.from = Same(AnyTable() + " x");
    source.aliases = {"x"};
    return source;
  }
  source.aliases = {"x", "y"};
  const std::string left = AnyTable() + " x";
  const std::string right = AnyTable() + " y";
  if (shape < 48) {
    // A comma join: the WHERE equality becomes the join's key.
    Use(Feature::kCommaJoin);
    source.from = Same(left + ", " + right);
    // The key waits in pendingWhere_ until this query's Where call puts it first in the WHERE
    // clause.
    pendingWhere_ = JoinKey("x", "y");
    return source;
  }
  Sql on;
  // The join type is drawn before the shape branch, and the right-join shape overwrites it.
  bool leftJoin = Chance(50);
  std::string join = leftJoin ? " LEFT JOIN " : (Chance(50) ? " JOIN " : " INNER JOIN ");
  if (shape < 80) {
    Use(leftJoin ? Feature::kLeftJoin : Feature::kInnerJoin);
    on = JoinKey("x", "y");
    // About a third of keyed joins add a one-level condition over both aliases, without
    // subqueries, to the ON clause.
    if (Chance(35)) {
      on = Joined(on, " AND ", Condition(source.aliases, 1, false));
    }
  } else if (shape < 90) {
    // Shape 80 comes only from a drawn kJoinOnShapes and joins on a condition other than a plain
    // key.
    on = OtherOnShape("x", "y");
  } else if (shape < 96) {
    // For three tables, w joins to x or y by a key or, three times in ten, by another shape. w
    // joins the aliases so that later conditions and a SELECT * count it.
    const Sql first = JoinKey("x", "y");
    source.aliases.push_back("w");
    const Sql second = Chance(30) ? OtherOnShape(Chance(50) ? "x" : "y", "w")
                                  : JoinKey(Chance(50) ? "x" : "y", "w");
    const std::string third = AnyTable() + " w";
    const std::string secondJoin = Chance(50) ? " LEFT JOIN " : " JOIN ";
    // The three-table FROM returns here, skipping the two-table ending below.
    source.from = Wrapped(left + join + right + " ON ",
                          Joined(first, secondJoin + third + " ON ", second), "");
    return source;
  } else {
    join = " RIGHT JOIN ";
    on = JoinKey("x", "y");
  }
  source.from = Wrapped(left + join + right + " ON ", on, "");
  return source;
}

QueryGenerator::Source QueryGenerator::SubquerySource() {
  // The subquery gives the table's own column names, so that the query
  // around it reads it as it reads a table.
  const bool distinct = Chance(25);
  std::string list = "z.ID AS ID, ";
  // A keeps its name even as A + B or A * 2, so the outer query's A reads the computed value.
  list += Chance(50) ? "z.A AS A" : (Chance(50) ? "z.A + z.B AS A" : "z.A * 2 AS A");
  list += ", z.B AS B, z.S AS S, z.F AS F";
  const std::string table = AnyTable();
  const Sql where = Chance(60) ? Wrapped(" WHERE ", Condition({"z"}, 1, false), "") : Sql{};
  Sql inner;
  if (!distinct && Chance(25)) {
    // The ORDER BY over all five columns makes the 1 to 5 rows kept by Kestrel's TOP and by
    // SQLite's LIMIT the same. DISTINCT never combines with this branch.
    const int top = 1 + Pick(5);
    inner = {"SELECT TOP " + std::to_string(top) + " " + list + " FROM " + table + " z" + where.k +
                 " ORDER BY 1, 2, 3, 4, 5",
             "SELECT " + list + " FROM " + table + " z" + where.s +
                 " ORDER BY 1, 2, 3, 4, 5 LIMIT " + std::to_string(top)};
  } else {
    const std::string head =
        std::string("SELECT ") + (distinct ? "DISTINCT " : "") + list + " FROM " + table + " z";
    inner = Wrapped(head, where, "");
  }
  Source source;
  source.aliases = {"x"};
  // The subquery is seen only as alias x, like a single table.
  source.from = Wrapped("(", inner, ") x");
  return source;
}

Sql QueryGenerator::JoinKey(const std::string& a, const std::string& b) {
  static constexpr const char* kKeys[][2] = {
      {"ID", "ID"}, {"A", "B"}, {"ID", "A"}, {"B", "B"}, {"S", "S"}};
  // Each key pairs columns of one kind, such as text S with S.
  const auto& key = kKeys[Pick(std::size(kKeys))];
  // The key's sides in either order, as users write them.
  return Chance(30) ? Same(b + "." + key[1] + " = " + a + "." + key[0])
                    : Same(a + "." + key[0] + " = " + b + "." + key[1]);
}

Sql QueryGenerator::OtherOnShape(const std::string& a, const std::string& b) {
  // There are four shapes: two same-kind columns under any comparison, an OR of two keys, a
  // condition on one side only, or a key ORed with a depth-0 condition over both aliases.
  switch (Pick(4)) {
    case 0: {
      const Kind kind = AnyKind();
      return Compare(Same(Column(a, kind)), ComparisonOperator(), Same(Column(b, kind)));
    }
    case 1:
      return Wrapped("(", Joined(JoinKey(a, b), " OR ", JoinKey(a, b)), ")");
    case 2:
      // A condition on one side only.
      return Condition({Chance(50) ? a : b}, 1, false);
    default:
      return Wrapped("(", Joined(JoinKey(a, b), " OR ", Condition({a, b}, 0, false)), ")");
  }
}

Sql QueryGenerator::Compare(const Sql& a, const std::string& op, const Sql& b) {
  return {a.k + " " + op + " " + b.k, a.s + " " + op + " " + b.s};
}

Sql QueryGenerator::Correlation(const std::vector<std::string>& outer) {
  const Kind kind = AnyKind();
  // "=" is listed twice, so equality is drawn two times in five.
  static constexpr const char* kOps[] = {"=", "=", "<", ">", "<>"};
  return Compare(Same(Column("z", kind)), kOps[Pick(std::size(kOps))],
                 Same(ColumnRef(outer, kind)));
}

// kind receives the aggregate's result kind so the caller can compare it with a matching operand.
// COUNT and SUM give integers, AVG a float, and MIN and MAX their column's kind.
std::string QueryGenerator::SubqueryAggregate(Kind& kind) {
  switch (Pick(6)) {
    case 0:
      kind = Kind::kInt;
      return "COUNT(*)";
    case 1:
      kind = Kind::kInt;
      return "COUNT(" + Column("z", AnyKind()) + ")";
    case 2:
      kind = Kind::kInt;
      return "SUM(" + Column("z", Kind::kInt) + ")";
    case 3:
      kind = Kind::kFloat;
      return "AVG(" + Column("z", Chance(50) ? Kind::kInt : Kind::kFloat) + ")";
    default:
      kind = AnyKind();
      return std::string(Chance(50) ? "MAX(" : "MIN(") + Column("z", kind) + ")";
  }
}

Sql QueryGenerator::CorrelatedScalar(const std::vector<std::string>& outer, Kind& kind) {
  const std::string head =
      "(SELECT " + SubqueryAggregate(kind) + " FROM " + AnyTable() + " z WHERE ";
  // The correlation with an outer alias is always present; three times in ten a z-only predicate
  // is ANDed to it.
  Sql where = Correlation(outer);
  if (Chance(30)) {
    where = Joined(where, " AND ", Condition({"z"}, 0, false));
  }
  return Wrapped(head, where, ")");
}

Sql QueryGenerator::InSubquery(const std::string& left, Kind kind, const Sql& where) {
  const std::string inner = Column("z", kind);
  const std::string table = AnyTable();
  const bool no = Chance(30);
  const std::string head =
      left + (no ? " NOT IN " : " IN ") + "(SELECT " + inner + " FROM " + table + " z";
  // An empty where gives no WHERE, so an uncorrelated IN reads the whole column. Each dialect gets
  // its own text of the condition.
  return {head + (where.k.empty() ? "" : " WHERE " + where.k) + ")",
          head + (where.s.empty() ? "" : " WHERE " + where.s) + ")"};
}

Sql QueryGenerator::Operand(const std::vector<std::string>& aliases, Kind kind,
                            bool allowSubquery) {
  // Of twenty picks, 0-9 give a column and 10-15 a constant. 16-17 give integer arithmetic for the
  // integer kind. Any other pick from 16 up gives a MAX or MIN subquery when subqueries are
  // allowed and the kind is not text, and a column otherwise.
  const int shape = Pick(20);
  if (shape < 10) {
    return Same(ColumnRef(aliases, kind));
  }
  if (shape < 16) {
    return Same(Constant(kind));
  }
  if (shape < 18 && kind == Kind::kInt) {
    Use(Feature::kArithmetic);
    const std::string a = ColumnRef(aliases, Kind::kInt);
    const std::string b = Chance(50) ? ColumnRef(aliases, Kind::kInt) : Constant(Kind::kInt);
    return Same(a + " + " + b);
  }
  if (allowSubquery && kind != Kind::kText) {
    Use(Feature::kWhereScalarSubquery);
    const char* aggregate = Chance(50) ? "MAX" : "MIN";
    const Sql where = Chance(50) ? Wrapped(" WHERE ", Condition({"z"}, 1, false), "") : Sql{};
    return Wrapped(std::string("(SELECT ") + aggregate + "(" + Column("z", kind) + ") FROM " +
                       AnyTable() + " z",
                   where, ")");
  }
  return Same(ColumnRef(aliases, kind));
}

Sql QueryGenerator::CaseExpression(const std::vector<std::string>& aliases, Kind kind) {
  Use(Feature::kCase);
  // The depth is raised while the WHEN conditions are built, so a Predicate inside cannot Draw
  // another CASE. It is lowered before ELSE, whose value holds no predicate.
  ++caseDepth_;
  const auto value = [&] {
    // A column half the time, otherwise a constant 85 percent of the rest and NULL the remainder:
    // 42.5 and 7.5 percent overall.
    return Chance(50) ? ColumnRef(aliases, kind) : (Chance(85) ? Constant(kind) : "NULL");
  };
  if (Chance(30)) {
    // The simple form, over a column of a few values.
    Sql text = Same("CASE " + ColumnRef(aliases, Kind::kInt));
    const int whens = 1 + Pick(3);
    for (int i = 0; i < whens; ++i) {
      // WHEN values 0 to 3 are tested against an integer column, so some rows match and some do
      // not.
      text = Joined(text, "", Same(" WHEN " + std::to_string(Pick(4)) + " THEN " + value()));
    }
    --caseDepth_;
    // Without an ELSE, which happens three times in ten, an unmatched row yields NULL.
    return Joined(text, "", Same((Chance(70) ? " ELSE " + value() : std::string()) + " END"));
  }
  Sql text = Same("CASE");
  const int whens = 1 + Pick(2);
  for (int i = 0; i < whens; ++i) {
    text = Joined(text, " WHEN ", Condition(aliases, 1, false));
    text = Joined(text, "", Same(" THEN " + value()));
  }
  --caseDepth_;
  return Joined(text, "", Same((Chance(70) ? " ELSE " + value() : std::string()) + " END"));
}

Sql QueryGenerator::Predicate(const std::vector<std::string>& aliases, bool allowSubquery) {
  // The kind and column are drawn before the shape, and the BETWEEN, IN-list and NULL-test shapes
  // use them.
  const Kind kind = AnyKind();
  const std::string column = ColumnRef(aliases, kind);
  // Shapes 8 to 10 (IN and EXISTS subqueries) exist only when subqueries are allowed. The drawn
  // groups below override the pick in order, each tried only if the earlier ones failed; 11 to 13
  // need subqueries and 14 is CASE. kPredicates is recorded only for an undrawn pick below 8.
  int shape = Pick(allowSubquery ? 11 : 8);
  if (allowSubquery && Draw(Feature::kWhereCorrelatedScalar, 5)) {
    shape = 11;
  } else if (allowSubquery && Draw(Feature::kCorrelatedExists, 5)) {
    shape = 12;
  } else if (allowSubquery && Draw(Feature::kCorrelatedIn, 5)) {
    shape = 13;
  } else if (Draw(Feature::kCase, 3)) {
    shape = 14;
  } else if (shape < 8) {
    Use(Feature::kPredicates);
  }
  switch (shape) {
    case 0:
    case 1:
    case 2: {
      const std::string op = ComparisonOperator();
      const Sql left = Operand(aliases, kind, false);
      // Eight percent of right sides are a bare NULL.
      const Sql right = Chance(8) ? Same("NULL") : Operand(aliases, kind, allowSubquery);
      // A "(" that opens a predicate opens a parenthesised condition, so
      // a scalar subquery stands on the right only.
      const bool swap = Chance(30) && right.k[0] != '(';
      return swap ? Compare(right, op, left) : Compare(left, op, right);
    }
    case 3: {
      const std::string no = Chance(30) ? "NOT " : "";
      // Either bound may be NULL and low may exceed high, so empty and NULL ranges occur.
      const std::string low = Chance(10) ? "NULL" : Constant(kind);
      const std::string high = Chance(10) ? "NULL" : Constant(kind);
      return Same(column + " " + no + "BETWEEN " + low + " AND " + high);
    }
    case 4: {
      const std::string no = Chance(30) ? "NOT " : "";
      std::string list;
      const int count = 1 + Pick(3);
      for (int i = 0; i < count; ++i) {
        list += (i > 0 ? ", " : "") + Constant(kind);
      }
      // A NULL in the list makes NOT IN unknown for any value not listed.
      if (Chance(25)) {
        list += ", NULL";
      }
      return Same(column + " " + no + "IN (" + list + ")");
    }
    case 5: {
      const std::string text = ColumnRef(aliases, Kind::kText);
      const std::string no = Chance(30) ? "NOT " : "";
      return Same(text + " " + no + "LIKE '" + kPatterns[Pick(std::size(kPatterns))] + "'");
    }
    case 6:
    case 7:
      return Same(column + (Chance(50) ? " IS NULL" : " IS NOT NULL"));
    case 8:
    case 9: {
      Use(Feature::kWhereInSubquery);
      // Float columns are replaced by integers here, and the subquery selects the same kind as the
      // outer column.
      const Kind subKind = kind == Kind::kFloat ? Kind::kInt : kind;
      const Sql where = Chance(60) ? Condition({"z"}, 1, false) : Sql{};
      return InSubquery(ColumnRef(aliases, subKind), subKind, where);
    }
    case 10: {
      Use(Feature::kWhereExists);
      return Wrapped(std::string(Chance(30) ? "NOT " : "") + "EXISTS (SELECT * FROM " + AnyTable() +
                         " z WHERE ",
                     Condition({"z"}, 1, false), ")");
    }
    case 11: {
      Kind subKind = Kind::kInt;
      // CorrelatedScalar sets subKind before the left operand is drawn, so both sides are of one
      // kind. The left side takes no subquery.
      const Sql scalar = CorrelatedScalar(aliases, subKind);
      return Compare(Operand(aliases, subKind, false), ComparisonOperator(), scalar);
    }
    case 12: {
      Sql where = Correlation(aliases);
      if (Chance(40)) {
        where = Joined(where, " AND ", Condition({"z"}, 1, false));
      }
      return Wrapped(std::string(Chance(30) ? "NOT " : "") + "EXISTS (SELECT * FROM " + AnyTable() +
                         " z WHERE ",
                     where, ")");
    }
    case 13: {
      return InSubquery(ColumnRef(aliases, kind), kind, Correlation(aliases));
    }
    default:
      // Shape 14 compares a CASE with a constant or, 15 percent of the time, with a column of its
      // kind.
      return Compare(CaseExpression(aliases, kind), ComparisonOperator(),
                     Same(Chance(85) ? Constant(kind) : ColumnRef(aliases, kind)));
  }
}

Sql QueryGenerator::Condition(const std::vector<std::string>& aliases, int depth,
                              bool allowSubquery) {
  // Depth 0 always gives a predicate, which ends the recursion. Above it, half the picks give
  // predicates, one in ten a NOT, two an AND and two an OR, each child one level lower. For
  // example, depth 1 with pick 7 gives (p AND q) of two predicates.
  const int shape = depth > 0 ? Pick(10) : 0;
  if (shape < 5) {
    return Predicate(aliases, allowSubquery);
  }
  if (shape < 6) {
    return Wrapped("NOT (", Condition(aliases, depth - 1, allowSubquery), ")");
  }
  const Sql a = Condition(aliases, depth - 1, allowSubquery);
  const Sql b = Condition(aliases, depth - 1, allowSubquery);
  return Wrapped("(", Joined(a, shape < 8 ? " AND " : " OR ", b), ")");
}

Sql QueryGenerator::SelectItem(const std::vector<std::string>& aliases) {
  if (Draw(Feature::kSelectListSubquery, 5)) {
    // This is an uncorrelated scalar subquery, and the select list does not need its result kind.
    Kind kind = Kind::kInt;
    const std::string aggregate = SubqueryAggregate(kind);
    const Sql where = Chance(50) ? Wrapped(" WHERE ", Condition({"z"}, 1, false), "") : Sql{};
    return Wrapped("(SELECT " + aggregate + " FROM " + AnyTable() + " z", where, ")");
  }
  if (Draw(Feature::kSelectListCorrelated, 6)) {
    // EXISTS appears as a value only through CASE, which must be allowed; it is recorded with Use,
    // outside Draw.
    if (May(Feature::kCase) && Chance(30)) {
      // EXISTS as a value, through CASE.
      Use(Feature::kCase);
      return Wrapped("CASE WHEN EXISTS (SELECT * FROM " + AnyTable() + " z WHERE ",
                     Correlation(aliases), ") THEN 1 ELSE 0 END");
    }
    Kind kind = Kind::kInt;
    return CorrelatedScalar(aliases, kind);
  }
  if (Draw(Feature::kCase, 5)) {
    return CaseExpression(aliases, AnyKind());
  }
  // Arithmetic is recorded with Use but never gated by the scope.
  if (Chance(15)) {
    Use(Feature::kArithmetic);
    const std::string a = ColumnRef(aliases, Kind::kInt);
    const std::string b = Chance(50) ? ColumnRef(aliases, Kind::kInt) : Constant(Kind::kInt);
    return Same(a + (Chance(50) ? " + " : " * ") + b);
  }
  return Same(ColumnRef(aliases, AnyKind()));
}

Sql QueryGenerator::SelectList(const std::vector<std::string>& aliases, int& count) {
  if (Chance(10)) {
    // SELECT * sets count to -1, and Select then counts five columns per alias.
    count = -1;
    return Same("*");
  }
  count = 1 + Pick(3);
  Sql list;
  for (int i = 0; i < count; ++i) {
    Sql item = SelectItem(aliases);
    // Each item gets an alias c<i> one time in five, and Select may order by c0.
    if (Chance(20)) {
      item = Joined(item, "", Same(" AS c" + std::to_string(i)));
    }
    list = i > 0 ? Joined(list, ", ", item) : item;
  }
  return list;
}

Sql QueryGenerator::OrderByAll(int count) {
  Use(Feature::kOrderByPositions);
  std::string order;
  // Every position from 1 to count appears, so only rows that are equal in every column can tie.
  for (int i = 1; i <= count; ++i) {
    order += (i > 1 ? ", " : "") + std::to_string(i) + (Chance(30) ? " DESC" : "");
  }
  return Same(order);
}

Sql QueryGenerator::Where(const Source& source, bool allowSubquery) {
  Sql where;
  // A comma join's key is moved into the clause and cleared, so no later Where repeats it.
  if (!pendingWhere_.k.empty()) {
    where = pendingWhere_;
    pendingWhere_ = Sql{};
  }
  // Three times in four a depth-2 condition is added after the key, as in x.ID = y.ID AND (...).
  if (Chance(75)) {
    const Sql condition = Condition(source.aliases, 2, allowSubquery);
    where = where.k.empty() ? condition : Joined(where, " AND ", condition);
  }
  return where.k.empty() ? where : Wrapped(" WHERE ", where, "");
}

Sql QueryGenerator::Select(bool& ordered) {
  const Source source = MakeSource();
  int count = 0;
  const Sql list = SelectList(source.aliases, count);
  const bool distinct = Chance(20);
  if (distinct) {
    Use(Feature::kDistinct);
  }
  const Sql where = Where(source, true);
  const std::string head = std::string("SELECT ") + (distinct ? "DISTINCT " : "");
  Sql text = Same(head);
  // For SELECT *, each alias brings the five columns of kColumns, so three tables give positions 1
  // to 15. A subquery source keeps the same five names.
  const int columns = count > 0 ? count : static_cast<int>(source.aliases.size() * 5);
  ordered = Chance(40);
  std::string limit;
  // TOP appears only in ordered, non-DISTINCT queries. Kestrel's TOP n, f is written for SQLite as
  // LIMIT n OFFSET f - 1, so TOP 3, 2 becomes LIMIT 3 OFFSET 1; n may be 0.
  if (ordered && !distinct && Chance(35)) {
    Use(Feature::kTop);
    const int top = Pick(6);
    if (Chance(50)) {
      const int first = 1 + Pick(4);
      text.k += "TOP " + std::to_string(top) + ", " + std::to_string(first) + " ";
      limit = " LIMIT " + std::to_string(top) + " OFFSET " + std::to_string(first - 1);
    } else {
      text.k += "TOP " + std::to_string(top) + " ";
      limit = " LIMIT " + std::to_string(top);
    }
  }
  text = Joined(text, "", list);
  text = Joined(text, " FROM ", source.from);
  text = Joined(text, "", where);
  if (ordered) {
    Sql order = Same(" ORDER BY ");
    if (!distinct && Draw(Feature::kOrderByExpression, 25)) {
      // An expression or a name first; the positions after it make the
      // order whole.
      const std::string key = count > 0 && list.k.find(" AS c0") != std::string::npos && Chance(50)
                                  ? "c0"
                                  : ColumnRef(source.aliases, Kind::kInt) + " + " +
                                        ColumnRef(source.aliases, Kind::kInt);
      order = Joined(order, "", Same(key + (Chance(50) ? " DESC, " : ", ")));
    }
    text = Joined(text, "", Joined(order, "", OrderByAll(columns)));
    // LIMIT goes only to SQLite's text, after ORDER BY; Kestrel's TOP is already in its head.
    text.s += limit;
  }
  return text;
}

Sql QueryGenerator::Aggregate(const std::vector<std::string>& aliases) {
  if (Draw(Feature::kAggregateOfExpression, 20)) {
    const std::string a = ColumnRef(aliases, Kind::kInt);
    const std::string b = ColumnRef(aliases, Kind::kInt);
    // The two CASE shapes are picked only when CASE may appear.
    switch (Pick(May(Feature::kCase) ? 6 : 4)) {
      case 0:
        return Same("SUM(" + a + " + " + b + ")");
      case 1:
        return Same(std::string(Chance(50) ? "MAX(" : "MIN(") + a + " * 2 - " + b + ")");
      case 2:
        return Same("AVG(" + a + " + " + ColumnRef(aliases, Kind::kFloat) + ")");
      case 3:
        return Same("MIN(" + ColumnRef(aliases, Kind::kFloat) + " * 2)");
      case 4:
        return Wrapped("COUNT(", CaseExpression(aliases, AnyKind()), ")");
      default:
        return Wrapped("SUM(", CaseExpression(aliases, Kind::kInt), ")");
    }
  }
  Use(Feature::kAggregates);
  static constexpr const char* kAggregates[] = {
      "COUNT(*)", "COUNT(%)",          "SUM(%)",         "MIN(%)", "MAX(%)",
      "AVG(%)",   "COUNT(DISTINCT %)", "SUM(DISTINCT %)"};
  std::string aggregate = kAggregates[Pick(std::size(kAggregates))];
  // SUM and AVG, the templates starting with S or A, take numbers, integers 60 percent of the
  // time. COUNT, MIN and MAX take any kind, and COUNT(*) has no % to fill.
  const bool numeric = aggregate[0] == 'S' || aggregate[0] == 'A';
  const Kind kind = numeric ? (Chance(60) ? Kind::kInt : Kind::kFloat) : AnyKind();
  if (const std::size_t at = aggregate.find('%'); at != std::string::npos) {
    aggregate.replace(at, 1, ColumnRef(aliases, kind));
  }
  return Same(aggregate);
}

Sql QueryGenerator::Having(const std::string& group) {
  if (Draw(Feature::kHavingAggregate, 15)) {
    const Kind kind = AnyKind();
    // Text takes MIN or MAX and other kinds SUM or MAX, always over an x column and compared with
    // a constant of the same kind.
    const std::string aggregate =
        kind == Kind::kText ? (Chance(50) ? "MIN(" : "MAX(") + Column("x", kind) + ")"
                            : std::string(Chance(50) ? "SUM(" : "MAX(") + Column("x", kind) + ")";
    return Wrapped(" HAVING ", Compare(Same(aggregate), ComparisonOperator(), Same(Constant(kind))),
                   "");
  }
  if (Draw(Feature::kHavingSubquery, 10)) {
    if (Chance(50)) {
      // Tied to the group's value.
      const std::string inner = "z." + group.substr(group.find('.') + 1);
      return Wrapped(" HAVING ",
                     Compare(Same("COUNT(*)"), ComparisonOperator(),
                             Same("(SELECT COUNT(*) FROM " + AnyTable() + " z WHERE " + inner +
                                  " = " + group + ")")),
                     "");
    }
    return Wrapped(" HAVING ",
                   Compare(Same("MAX(x.A)"), ComparisonOperator(),
                           Same("(SELECT AVG(z.A) FROM " + AnyTable() + " z)")),
                   "");
  }
  if (Chance(25)) {
    // A quarter of the remaining queries keep only groups with more than 0 to 2 rows.
    Use(Feature::kHavingCount);
    return Same(" HAVING COUNT(*) > " + std::to_string(Pick(3)));
  }
  return Sql{};
}

Sql QueryGenerator::Grouped(bool& ordered) {
  const Source source = MakeSource();
  // One query in five has no GROUP BY: its aggregates run over the whole source, give one row and
  // are never ordered.
  const bool grouped = Chance(80);
  // The group column is always from x: an integer 70 percent of the time, otherwise S.
  const std::string group = ColumnRef({"x"}, Chance(70) ? Kind::kInt : Kind::kText);
  Sql list = grouped ? Same(group) : Sql{};
  const int count = 1 + Pick(3);
  for (int i = 0; i < count; ++i) {
    const Sql aggregate = Aggregate(source.aliases);
    list = list.k.empty() ? aggregate : Joined(list, ", ", aggregate);
  }
  // When present, the group column is position 1, before the aggregates, and it counts among the
  // positions ORDER BY lists.
  int columns = count + (grouped ? 1 : 0);
  if (grouped && Draw(Feature::kSelectListCorrelated, 10)) {
    // A subquery tied to the group's value.
    const std::string inner = "z." + group.substr(group.find('.') + 1);
    list = Joined(
        list, "",
        Same(", (SELECT COUNT(*) FROM " + AnyTable() + " z WHERE " + inner + " = " + group + ")"));
    ++columns;
  }
  const Sql where = Where(source, true);
  Sql text = Joined(Wrapped("SELECT ", list, " FROM "), "", Joined(source.from, "", where));
  if (grouped) {
    Use(Feature::kGroupBy);
    text = Joined(text, "", Joined(Same(" GROUP BY " + group), "", Having(group)));
  }
  ordered = grouped && Chance(50);
  if (ordered) {
    std::string limit;
    if (Draw(Feature::kGroupedTop, 20)) {
      const int top = Pick(4);
      // This replaces the seven characters "SELECT " of Kestrel's text, so TOP 2 gives SELECT TOP
      // 2 x.A, ...; SQLite gets LIMIT 2 after ORDER BY.
      text.k.replace(0, 7, "SELECT TOP " + std::to_string(top) + " ");
      limit = " LIMIT " + std::to_string(top);
    }
    Sql order = Same(" ORDER BY ");
    if (Draw(Feature::kOrderByExpression, 15)) {
      // COUNT(*) may lead the order, and the positions after it complete it.
      order = Joined(order, "", Same(Chance(50) ? "COUNT(*) DESC, " : "COUNT(*), "));
    }
    text = Joined(text, "", Joined(order, "", OrderByAll(columns)));
    text.s += limit;
  }
  return text;
}

Sql QueryGenerator::SetOperation(bool& ordered) {
  const int count = 1 + Pick(3);
  std::vector<Kind> kinds;
  // Every side selects the same number of columns with the same kinds, so the sides' columns
  // match.
  for (int i = 0; i < count; ++i) {
    kinds.push_back(AnyKind());
  }
  const auto side = [&]() {
    // Each side is one table aliased x with its own WHERE, which takes no subqueries.
    Source source;
    source.aliases = {"x"};
    source.from = Same(AnyTable() + " x");
    std::string list;
    for (int i = 0; i < count; ++i) {
      list += (i > 0 ? ", " : "") + Column("x", kinds[static_cast<std::size_t>(i)]);
    }
    return Joined(Same("SELECT " + list + " FROM "), "",
                  Joined(source.from, "", Where(source, false)));
  };
  const auto op = [&](bool allowIntersect) -> std::string {
    // The operator is EXCEPT or INTERSECT when drawn, with INTERSECT only where allowed; otherwise
    // it is UNION ALL seven times in ten and UNION the rest.
    if (Draw(Feature::kExceptIntersect, 30)) {
      return allowIntersect && Chance(50) ? " INTERSECT " : " EXCEPT ";
    }
    Use(Feature::kUnion);
    return Chance(70) ? " UNION ALL " : " UNION ";
  };
  const std::string first = op(true);
  Sql text = Joined(side(), first, side());
  if (first != " INTERSECT " && Draw(Feature::kThreePartSetOperation, 20)) {
    // INTERSECT binds tighter in the standard than in SQLite: it stays out
    // of a three-part operation.
    text = Joined(text, op(false), side());
  }
  // The query is ordered only when this ORDER BY lists every position; otherwise ordered stays
  // false from Query.
  if (Draw(Feature::kSetOperationOrderBy, 40)) {
    ordered = true;
    std::string order;
    for (int i = 1; i <= count; ++i) {
      order += (i > 1 ? ", " : "") + std::to_string(i) + (Chance(30) ? " DESC" : "");
    }
    text = Joined(text, " ORDER BY ", Same(order));
  }
  return text;
}

}  // namespace kestrel::test
