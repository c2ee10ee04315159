// Random queries run on Kestrel and on SQLite (":memory:") over the same
// generated tables, their result sets compared.
//
// The generator writes each query twice: the Kestrel text, and an SQLite
// text that states Kestrel's own rules where the two engines differ (both
// have SQL's three-valued comparisons, IN, BETWEEN and subqueries):
//   - LIKE is case-sensitive;
//   - a predicate that begins with "(" is a parenthesised condition, so a
//     scalar subquery is only ever the right operand of a comparison;
//   - TOP n, m is SQLite's LIMIT n OFFSET m - 1.
// Strings are lower-case letters, whose locale order is their byte order,
// and floats are halves, so sums are exact.
//
// A second test runs random INSERT, UPDATE and DELETE sequences, on tables
// with and without a unique key, and compares the table's rows and the rows
// each statement affected after every statement; a statement that one
// engine refuses (a key violation) must be refused by the other and leave
// both tables as they were. Some of the statements run inside transactions
// (drawn from a generator of their own, so the statements stay the same),
// ended by COMMIT or ROLLBACK; the tables are compared after each of those
// words too.
//
// KESTREL_DIFF_QUERIES sets the number of queries (10,000 by default) and
// KESTREL_DIFF_SEED the seed; a mismatch prints the seed, the query number,
// both texts, both results and the tables as shell directives.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/components/kestrel_table.h"
#include "kestrel/sql/statements/sql_processor.h"
#include "kestrel/storage/cursors/cursor.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel::test {
namespace {

// One piece of SQL in both dialects.
struct Sql {
  std::string k;  // Kestrel
  std::string s;  // SQLite
};

Sql Same(const std::string& text) {
  return {text, text};
}

enum class Kind { kInt, kText, kFloat };

struct Column {
  const char* name;
  Kind kind;
};

constexpr Column kColumns[] = {{"ID", Kind::kInt},
                               {"A", Kind::kInt},
                               {"B", Kind::kInt},
                               {"S", Kind::kText},
                               {"F", Kind::kFloat}};
constexpr const char* kTables[] = {"DT_X", "DT_Y"};
constexpr const char* kWords[] = {"a", "ab", "abc", "b", "ba", "bca", "c", "cab", "xyz", "zz"};
constexpr const char* kPatterns[] = {"a%", "%b%", "_b%", "ab", "%c", "%", "b_", "%a_", "c%b"};
constexpr int kQueriesPerData = 200;

using Rows = std::vector<std::vector<std::string>>;

std::string FormatNumber(double value) {
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<int64_t>(value));
  }
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string RowText(const std::vector<std::string>& row) {
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) {
    line += (i > 0 ? " | " : "") + row[i];
  }
  return line;
}

std::string RowsText(const Rows& rows) {
  std::string text;
  for (const auto& row : rows) {
    text += "    " + RowText(row) + "\n";
  }
  return text.empty() ? "    (no rows)\n" : text;
}

// A cell of the generated tables: NULL, an integer, a word or a half.
struct Cell {
  bool null = true;
  int64_t number = 0;
  double real = 0;
  std::string text;
};

struct Table {
  std::vector<std::vector<Cell>> rows;
  bool indexedId = false;
};

class Generator {
 public:
  explicit Generator(uint64_t seed) : random_(seed) {}

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool Chance(int percent) { return Pick(100) < percent; }

  Table MakeTable(int nullPercent) {
    Table table;
    const int count = Chance(10) ? 0 : 1 + Pick(12);
    for (int r = 0; r < count; ++r) {
      std::vector<Cell> row;
      for (const Column& column : kColumns) {
        Cell cell;
        cell.null = Chance(nullPercent);
        cell.number = column.name[0] == 'B' ? Pick(4) : Pick(8);
        cell.real = (Pick(21) - 10) / 2.0;
        cell.text = kWords[Pick(std::size(kWords))];
        row.push_back(cell);
      }
      table.rows.push_back(std::move(row));
    }
    table.indexedId = Chance(50);
    return table;
  }

  // The whole query, and whether its rows come in a defined order.
  Sql Query(bool& ordered) {
    ordered = false;
    switch (Pick(10)) {
      case 0:
      case 1:
        return Union();
      case 2:
      case 3:
        return Grouped(ordered);
      default:
        return Select(ordered);
    }
  }

 private:
  struct Source {
    Sql from;
    std::vector<std::string> aliases;
    std::vector<std::string> nullable;  // aliases NULL-extended by an outer join
  };

  std::string AnyTable() { return kTables[Pick(2)]; }

  Source MakeSource(bool& outer) {
    outer = false;
    Source source;
    const int shape = Pick(10);
    if (shape < 4) {
      source.from = Same(AnyTable() + " x");
      source.aliases = {"x"};
      return source;
    }
    source.aliases = {"x", "y"};
    const std::string left = AnyTable();
    const std::string right = AnyTable();
    const Sql key = JoinKey();
    if (shape < 6) {
      // A comma join: the WHERE equality becomes the join's key.
      source.from = Same(left + " x, " + right + " y");
      pendingWhere_ = key;
      return source;
    }
    const bool leftJoin = shape >= 8;
    Sql on = key;
    if (Chance(35)) {
      const Sql extra = Condition(source.aliases, 1, false);
      on = {on.k + " AND " + extra.k, on.s + " AND " + extra.s};
    }
    const std::string join = leftJoin ? " LEFT JOIN " : (Chance(50) ? " JOIN " : " INNER JOIN ");
    source.from = {left + " x" + join + right + " y ON " + on.k,
                   left + " x" + join + right + " y ON " + on.s};
    if (leftJoin) {
      source.nullable = {"y"};
      outer = true;
    }
    return source;
  }

  Sql JoinKey() {
    static constexpr const char* kKeys[][2] = {
        {"x.ID", "y.ID"}, {"x.A", "y.B"}, {"y.ID", "x.A"}, {"x.B", "y.B"}, {"x.S", "y.S"}};
    const auto& key = kKeys[Pick(std::size(kKeys))];
    return Same(std::string(key[0]) + " = " + key[1]);
  }

  std::string ColumnRef(const std::vector<std::string>& aliases, Kind kind) {
    std::vector<const char*> names;
    for (const Column& column : kColumns) {
      if (column.kind == kind) {
        names.push_back(column.name);
      }
    }
    return aliases[static_cast<std::size_t>(Pick(static_cast<int>(aliases.size())))] + "." +
           names[static_cast<std::size_t>(Pick(static_cast<int>(names.size())))];
  }

  Kind AnyKind() {
    const int k = Pick(10);
    return k < 5 ? Kind::kInt : (k < 8 ? Kind::kText : Kind::kFloat);
  }

  std::string Constant(Kind kind) {
    switch (kind) {
      case Kind::kInt:
        return std::to_string(Pick(10) - 1);
      case Kind::kFloat:
        return FormatNumber((Pick(21) - 10) / 2.0 + (Chance(50) ? 0.25 : 0));
      case Kind::kText:
        return std::string("'") + kWords[Pick(std::size(kWords))] + "'";
    }
    return "NULL";
  }

  // A value of the kind: a column, a constant, a sum, a scalar subquery.
  Sql Operand(const std::vector<std::string>& aliases, Kind kind, bool allowSubquery) {
    const int shape = Pick(20);
    if (shape < 10) {
      return Same(ColumnRef(aliases, kind));
    }
    if (shape < 16) {
      return Same(Constant(kind));
    }
    if (shape < 18 && kind == Kind::kInt) {
      const std::string a = ColumnRef(aliases, Kind::kInt);
      const std::string b = Chance(50) ? ColumnRef(aliases, Kind::kInt) : Constant(Kind::kInt);
      return Same(a + " + " + b);
    }
    if (allowSubquery && kind != Kind::kText) {
      const char* aggregate = Chance(50) ? "MAX" : "MIN";
      const std::string column = ColumnRef({"z"}, kind);
      const Sql where = Chance(50) ? Condition({"z"}, 1, false) : Sql{};
      const std::string head =
          std::string("(SELECT ") + aggregate + "(" + column + ") FROM " + AnyTable() + " z";
      return {head + (where.k.empty() ? "" : " WHERE " + where.k) + ")",
              head + (where.s.empty() ? "" : " WHERE " + where.s) + ")"};
    }
    return Same(ColumnRef(aliases, kind));
  }

  Sql Predicate(const std::vector<std::string>& aliases, bool allowSubquery) {
    const Kind kind = AnyKind();
    const std::string column = ColumnRef(aliases, kind);
    switch (Pick(allowSubquery ? 11 : 8)) {
      case 0:
      case 1:
      case 2: {
        static constexpr const char* kOps[] = {"=", "<>", "<", ">", "<=", ">="};
        const std::string op = kOps[Pick(6)];
        const Sql left = Operand(aliases, kind, false);
        const Sql right = Chance(8) ? Same("NULL") : Operand(aliases, kind, allowSubquery);
        // A "(" that opens a predicate opens a parenthesised condition, so
        // a scalar subquery stands on the right only.
        const bool swap = Chance(30) && right.k[0] != '(';
        const Sql& a = swap ? right : left;
        const Sql& b = swap ? left : right;
        return {a.k + " " + op + " " + b.k, a.s + " " + op + " " + b.s};
      }
      case 3: {
        const std::string no = Chance(30) ? "NOT " : "";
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
        const Kind subKind = kind == Kind::kFloat ? Kind::kInt : kind;
        const std::string left = ColumnRef(aliases, subKind);
        const std::string inner = ColumnRef({"z"}, subKind);
        const std::string table = AnyTable();
        const Sql where = Chance(60) ? Condition({"z"}, 1, false) : Sql{};
        const bool no = Chance(30);
        const std::string head =
            left + (no ? " NOT IN " : " IN ") + "(SELECT " + inner + " FROM " + table + " z";
        return {head + (where.k.empty() ? "" : " WHERE " + where.k) + ")",
                head + (where.s.empty() ? "" : " WHERE " + where.s) + ")"};
      }
      default: {
        const Sql where = Condition({"z"}, 1, false);
        const std::string head = std::string(Chance(30) ? "NOT " : "") + "EXISTS (SELECT * FROM " +
                                 AnyTable() + " z WHERE ";
        return {head + where.k + ")", head + where.s + ")"};
      }
    }
  }

  Sql Condition(const std::vector<std::string>& aliases, int depth, bool allowSubquery) {
    const int shape = depth > 0 ? Pick(10) : 0;
    if (shape < 5) {
      return Predicate(aliases, allowSubquery);
    }
    if (shape < 6) {
      const Sql inner = Condition(aliases, depth - 1, allowSubquery);
      return {"NOT (" + inner.k + ")", "NOT (" + inner.s + ")"};
    }
    const Sql a = Condition(aliases, depth - 1, allowSubquery);
    const Sql b = Condition(aliases, depth - 1, allowSubquery);
    const std::string op = shape < 8 ? " AND " : " OR ";
    return {"(" + a.k + op + b.k + ")", "(" + a.s + op + b.s + ")"};
  }

  // The select list (Kestrel and SQLite alike, but for the sum's NULL rule)
  // and its number of columns.
  Sql SelectList(const std::vector<std::string>& aliases, int& count) {
    if (Chance(10)) {
      count = -1;
      return Same("*");
    }
    count = 1 + Pick(3);
    Sql list;
    for (int i = 0; i < count; ++i) {
      Sql item;
      if (Chance(15)) {
        const std::string a = ColumnRef(aliases, Kind::kInt);
        const std::string b = Chance(50) ? ColumnRef(aliases, Kind::kInt) : Constant(Kind::kInt);
        item = Same(a + (Chance(50) ? " + " : " * ") + b);
      } else {
        item = Same(ColumnRef(aliases, AnyKind()));
      }
      if (Chance(20)) {
        item.k += " AS c" + std::to_string(i);
        item.s += " AS c" + std::to_string(i);
      }
      list.k += (i > 0 ? ", " : "") + item.k;
      list.s += (i > 0 ? ", " : "") + item.s;
    }
    return list;
  }

  static Sql OrderByAll(int count, Generator& generator) {
    std::string order = " ORDER BY ";
    for (int i = 1; i <= count; ++i) {
      order += (i > 1 ? ", " : "") + std::to_string(i) + (generator.Chance(30) ? " DESC" : "");
    }
    return Same(order);
  }

  Sql Where(const Source& source, bool allowSubquery) {
    Sql where;
    if (!pendingWhere_.k.empty()) {
      where = pendingWhere_;
      pendingWhere_ = Sql{};
    }
    if (Chance(75)) {
      const Sql condition = Condition(source.aliases, 2, allowSubquery);
      if (where.k.empty()) {
        where = condition;
      } else {
        where = {where.k + " AND " + condition.k, where.s + " AND " + condition.s};
      }
    }
    if (where.k.empty()) {
      return where;
    }
    return {" WHERE " + where.k, " WHERE " + where.s};
  }

  Sql Select(bool& ordered) {
    bool outer = false;
    const Source source = MakeSource(outer);
    int count = 0;
    Sql list = SelectList(source.aliases, count);
    const bool distinct = Chance(20);
    const Sql where = Where(source, true);
    Sql text = {std::string("SELECT ") + (distinct ? "DISTINCT " : ""),
                std::string("SELECT ") + (distinct ? "DISTINCT " : "")};
    const int columns = count > 0 ? count : static_cast<int>(source.aliases.size() * 5);
    ordered = Chance(40);
    std::string limit;
    if (ordered && !distinct && Chance(35)) {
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
    text.k += list.k + " FROM " + source.from.k + where.k;
    text.s += list.s + " FROM " + source.from.s + where.s;
    if (ordered) {
      const Sql order = OrderByAll(columns, *this);
      text.k += order.k;
      text.s += order.s + limit;
    }
    return text;
  }

  Sql Grouped(bool& ordered) {
    bool outer = false;
    const Source source = MakeSource(outer);
    const bool grouped = Chance(80);
    const std::string group = ColumnRef({"x"}, Chance(70) ? Kind::kInt : Kind::kText);
    static constexpr const char* kAggregates[] = {
        "COUNT(*)", "COUNT(%)",          "SUM(%)",         "MIN(%)", "MAX(%)",
        "AVG(%)",   "COUNT(DISTINCT %)", "SUM(DISTINCT %)"};
    std::string list = grouped ? group : "";
    const int count = 1 + Pick(3);
    for (int i = 0; i < count; ++i) {
      std::string aggregate = kAggregates[Pick(std::size(kAggregates))];
      const bool numeric = aggregate[0] == 'S' || aggregate[0] == 'A';
      const Kind kind = numeric ? (Chance(60) ? Kind::kInt : Kind::kFloat) : AnyKind();
      if (const std::size_t at = aggregate.find('%'); at != std::string::npos) {
        aggregate.replace(at, 1, ColumnRef(source.aliases, kind));
      }
      list += (list.empty() ? "" : ", ") + aggregate;
    }
    const Sql where = Where(source, true);
    Sql text = {"SELECT " + list + " FROM " + source.from.k + where.k,
                "SELECT " + list + " FROM " + source.from.s + where.s};
    if (grouped) {
      text.k += " GROUP BY " + group;
      text.s += " GROUP BY " + group;
      if (Chance(25)) {
        const std::string having = " HAVING COUNT(*) > " + std::to_string(Pick(3));
        text.k += having;
        text.s += having;
      }
    }
    ordered = grouped && Chance(50);
    if (ordered) {
      const Sql order = OrderByAll(count + 1, *this);
      text.k += order.k;
      text.s += order.s;
    }
    return text;
  }

  Sql Union() {
    const int count = 1 + Pick(3);
    std::vector<Kind> kinds;
    for (int i = 0; i < count; ++i) {
      kinds.push_back(AnyKind());
    }
    const auto side = [&]() {
      Source source;
      source.aliases = {"x"};
      source.from = Same(AnyTable() + " x");
      std::string list;
      for (int i = 0; i < count; ++i) {
        list += (i > 0 ? ", " : "") + ColumnRef({"x"}, kinds[static_cast<std::size_t>(i)]);
      }
      const Sql where = Where(source, false);
      return Sql{"SELECT " + list + " FROM " + source.from.k + where.k,
                 "SELECT " + list + " FROM " + source.from.s + where.s};
    };
    const Sql left = side();
    const Sql right = side();
    const std::string op = Chance(70) ? " UNION ALL " : " UNION ";
    return {left.k + op + right.k, left.s + op + right.s};
  }

  std::mt19937_64 random_;
  Sql pendingWhere_;
};

class DifferentialTest : public ::testing::Test {
 protected:
  DifferentialTest() {
    EXPECT_EQ(sqlite3_open(":memory:", &lite_), SQLITE_OK);
    Exec("PRAGMA case_sensitive_like = ON");
  }
  ~DifferentialTest() override {
    DropKestrelTables();
    sqlite3_close(lite_);
  }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(lite_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error != nullptr ? error : "?");
      sqlite3_free(error);
    }
  }

  void DropKestrelTables() {
    for (const char* name : kTables) {
      TKestrelTable table;
      table.SetTableName(name);
      if (table.Exists()) {
        table.DeleteTable();
      }
    }
  }

  static std::string CellLiteral(const Cell& cell, Kind kind) {
    if (cell.null) {
      return "NULL";
    }
    switch (kind) {
      case Kind::kInt:
        return std::to_string(cell.number);
      case Kind::kFloat:
        return FormatNumber(cell.real);
      case Kind::kText:
        return "'" + cell.text + "'";
    }
    return "NULL";
  }

  // The same rows in both engines; the tables as shell directives.
  void Load(const std::vector<Table>& tables) {
    DropKestrelTables();
    directives_.clear();
    for (std::size_t t = 0; t < tables.size(); ++t) {
      const char* name = kTables[t];
      Exec(std::string("DROP TABLE IF EXISTS ") + name);
      Exec(std::string("CREATE TABLE ") + name +
           " (ID INTEGER, A INTEGER, B INTEGER, S TEXT, F REAL)");
      TKestrelTable table;
      table.SetTableName(name);
      table.FieldDefs().Add("ID", dataset::TFieldType::ftInteger);
      table.FieldDefs().Add("A", dataset::TFieldType::ftInteger);
      table.FieldDefs().Add("B", dataset::TFieldType::ftInteger);
      table.FieldDefs().Add("S", dataset::TFieldType::ftString, 8);
      table.FieldDefs().Add("F", dataset::TFieldType::ftFloat);
      if (tables[t].indexedId) {
        table.IndexDefs().Add(std::string(name) + "_IX", "ID", 0);
      }
      table.CreateTable();
      table.Open();
      directives_ += std::string(".table ") + name +
                     " ID INTEGER, A INTEGER, B INTEGER, S VARCHAR(8), F DOUBLE\n";
      if (tables[t].indexedId) {
        directives_ += std::string(".index ") + name + " " + name + "_IX ID\n";
      }
      for (const auto& row : tables[t].rows) {
        std::vector<dataset::Variant> values;
        std::string literals;
        std::string cells;
        for (std::size_t c = 0; c < row.size(); ++c) {
          const Cell& cell = row[c];
          const Kind kind = kColumns[c].kind;
          literals += (c > 0 ? ", " : "") + CellLiteral(cell, kind);
          const std::string shown = CellLiteral(cell, kind);
          cells += (c > 0 ? "|" : "") + (kind == Kind::kText && !cell.null ? cell.text : shown);
          if (cell.null) {
            values.push_back(dataset::Variant::Null());
          } else if (kind == Kind::kInt) {
            values.push_back(dataset::Variant::FromInteger(static_cast<int32_t>(cell.number)));
          } else if (kind == Kind::kFloat) {
            values.push_back(dataset::Variant::FromDouble(cell.real));
          } else {
            values.push_back(dataset::Variant::FromString(cell.text));
          }
        }
        table.AppendRecord(values);
        Exec(std::string("INSERT INTO ") + name + " VALUES (" + literals + ")");
        directives_ += std::string(".row ") + name + " " + cells + "\n";
      }
      table.Close();
    }
  }

  static std::string KestrelText(const TKestrelVariant& value) {
    if (value.IsNull()) {
      return "NULL";
    }
    switch (value.DataType()) {
      case TKestrelStorageType::kSingle:
      case TKestrelStorageType::kFloat:
      case TKestrelStorageType::kExtended:
      case TKestrelStorageType::kCurrency:
        return FormatNumber(value.AsDouble());
      case TKestrelStorageType::kSignedInt8:
      case TKestrelStorageType::kSignedInt16:
      case TKestrelStorageType::kSignedInt32:
      case TKestrelStorageType::kSignedInt64:
      case TKestrelStorageType::kUnsignedInt8:
      case TKestrelStorageType::kUnsignedInt16:
      case TKestrelStorageType::kUnsignedInt32:
        return std::to_string(value.AsLargeInt());
      default:
        return value.AsString();
    }
  }

  static Rows RunKestrel(const std::string& sql) {
    TKestrelLocalSQLProcessor processor("", "", false, true);
    processor.Parse(sql);
    processor.Execute(true);
    bool readOnly = true;
    std::unique_ptr<TKestrelLocalCursor> cursor = processor.ResultCursor(readOnly);
    if (cursor == nullptr) {
      throw std::runtime_error("no result set");
    }
    Rows rows;
    const std::vector<int> projection = cursor->Projection();
    for (TKestrelNavigationResult found = cursor->First();
         found == TKestrelNavigationResult::kFound; found = cursor->Next()) {
      std::vector<std::string> row;
      for (int fieldNo : projection) {
        row.push_back(KestrelText(cursor->FieldValue(fieldNo)));
      }
      rows.push_back(std::move(row));
    }
    cursor->CloseTable();
    return rows;
  }

  Rows RunSqlite(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(lite_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(lite_));
    }
    Rows rows;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        switch (sqlite3_column_type(statement, c)) {
          case SQLITE_NULL:
            row.emplace_back("NULL");
            break;
          case SQLITE_INTEGER:
            row.push_back(std::to_string(sqlite3_column_int64(statement, c)));
            break;
          case SQLITE_FLOAT:
            row.push_back(FormatNumber(sqlite3_column_double(statement, c)));
            break;
          default:
            row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
        }
      }
      rows.push_back(std::move(row));
    }
    const std::string error = sqlite3_errmsg(lite_);
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) {
      throw std::runtime_error("SQLite: " + error);
    }
    return rows;
  }

  // Runs a statement on SQLite; false (and the message) when it fails.
  bool TrySqlite(const std::string& sql, std::string& error, int64_t& changes) {
    char* message = nullptr;
    if (sqlite3_exec(lite_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      error = message != nullptr ? message : "?";
      sqlite3_free(message);
      return false;
    }
    changes = sqlite3_changes(lite_);
    return true;
  }

  static bool TryKestrel(const std::string& sql, std::string& error, int64_t& changes) {
    try {
      TKestrelLocalSQLProcessor processor("", "", false, true);
      processor.Parse(sql);
      processor.Execute(true);
      changes = processor.RowsAffected();
      return true;
    } catch (const std::exception& failure) {
      error = failure.what();
      return false;
    }
  }

  sqlite3* lite_ = nullptr;
  std::string directives_;
};

// Random data-change statements over DT_X, written for both engines.
class ChangeGenerator {
 public:
  explicit ChangeGenerator(uint64_t seed) : random_(seed) {}

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::string Value(Kind kind) {
    if (Pick(8) == 0) {
      return "NULL";
    }
    switch (kind) {
      case Kind::kInt:
        return std::to_string(Pick(10));
      case Kind::kFloat:
        return FormatNumber((Pick(21) - 10) / 2.0);
      case Kind::kText:
        return std::string("'") + kWords[Pick(std::size(kWords))] + "'";
    }
    return "NULL";
  }

  // Conditions that are never NULL-sensitive in a way the engines differ
  // on: =, < and > are false for NULL in both.
  std::string Condition() {
    switch (Pick(6)) {
      case 0:
        return "A > " + std::to_string(Pick(8));
      case 1:
        return "B = " + std::to_string(Pick(4));
      case 2:
        return "ID < " + std::to_string(Pick(10));
      case 3:
        return "S = '" + std::string(kWords[Pick(std::size(kWords))]) + "'";
      case 4:
        return "F > " + FormatNumber((Pick(21) - 10) / 2.0) + " AND A < " + std::to_string(Pick(8));
      default:
        return "ID = " + std::to_string(Pick(10));
    }
  }

  std::string Statement(bool keyed) {
    switch (Pick(9)) {
      case 0:
      case 1:
        return "INSERT INTO DT_X VALUES (" + std::to_string(Pick(14)) + ", " + Value(Kind::kInt) +
               ", " + Value(Kind::kInt) + ", " + Value(Kind::kText) + ", " + Value(Kind::kFloat) +
               ")";
      case 2:
        return "INSERT INTO DT_X (S, ID) VALUES (" + Value(Kind::kText) + ", " +
               std::to_string(Pick(14)) + ")";
      case 3:
        return "INSERT INTO DT_X (ID, A, B, S, F) SELECT ID + " + std::to_string(Pick(3) * 7) +
               ", B, A, S, F FROM DT_X WHERE " + Condition();
      case 4:
      case 5:
        return "UPDATE DT_X SET A = A + 1, S = " + Value(Kind::kText) + ", F = F * 2 WHERE " +
               Condition();
      case 6:
        // A key change touches one row at most, so a violation does not
        // depend on the order in which rows are visited.
        return keyed ? "UPDATE DT_X SET ID = " + std::to_string(Pick(14)) + ", B = B - 1" +
                           " WHERE ID = " + std::to_string(Pick(14))
                     : "UPDATE DT_X SET ID = " + std::to_string(Pick(14)) + " WHERE " + Condition();
      case 7:
        return "DELETE FROM DT_X WHERE " + Condition();
      default:
        return Pick(10) == 0 ? "DELETE FROM DT_X" : "DELETE FROM DT_X WHERE " + Condition();
    }
  }

 private:
  std::mt19937_64 random_;
};

int64_t EnvironmentNumber(const char* name, int64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != 0 ? std::strtoll(text, nullptr, 10) : fallback;
}

TEST_F(DifferentialTest, RandomQueriesAgreeWithSqlite) {
  const int64_t queries = EnvironmentNumber("KESTREL_DIFF_QUERIES", 10000);
  const auto seed = static_cast<uint64_t>(EnvironmentNumber("KESTREL_DIFF_SEED", 20261213));
  int mismatches = 0;
  int64_t compared = 0;
  int64_t withRows = 0;
  for (int64_t block = 0; block * kQueriesPerData < queries; ++block) {
    Generator data(seed * 1000003 + static_cast<uint64_t>(block));
    const int nullPercent = block % 2 == 0 ? 0 : 25;
    Load({data.MakeTable(nullPercent), data.MakeTable(nullPercent)});
    for (int64_t q = block * kQueriesPerData; q < std::min(queries, (block + 1) * kQueriesPerData);
         ++q) {
      Generator generator(seed ^ (static_cast<uint64_t>(q) * 0x9E3779B97F4A7C15ull));
      bool ordered = false;
      const Sql sql = generator.Query(ordered);
      Rows expected;
      Rows actual;
      std::string failure;
      try {
        expected = RunSqlite(sql.s);
      } catch (const std::exception& error) {
        failure = error.what();
      }
      if (failure.empty()) {
        try {
          actual = RunKestrel(sql.k);
        } catch (const std::exception& error) {
          failure = std::string("Kestrel: ") + error.what();
        }
      }
      if (!ordered) {
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
      }
      ++compared;
      withRows += expected.empty() ? 0 : 1;
      if (failure.empty() && actual == expected) {
        continue;
      }
      if (++mismatches <= 5) {
        ADD_FAILURE() << "seed " << seed << ", query " << q << (ordered ? " (ordered)" : "")
                      << "\n  Kestrel: " << sql.k << "\n  SQLite:  " << sql.s << "\n"
                      << (failure.empty() ? "" : "  error: " + failure + "\n")
                      << "  Kestrel rows:\n"
                      << RowsText(actual) << "  SQLite rows:\n"
                      << RowsText(expected) << "  tables:\n"
                      << directives_;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << compared << " queries (seed " << seed << ")";
  // The generated data must give the comparison something to look at.
  EXPECT_GT(withRows, compared / 3);
  std::printf("%lld queries compared, %lld with rows, %d mismatches (seed %llu)\n",
              static_cast<long long>(compared), static_cast<long long>(withRows), mismatches,
              static_cast<unsigned long long>(seed));
}

TEST_F(DifferentialTest, RandomChangesAgreeWithSqlite) {
  const int64_t sequences = EnvironmentNumber("KESTREL_DIFF_SEQUENCES", 300);
  const auto seed = static_cast<uint64_t>(EnvironmentNumber("KESTREL_DIFF_SEED", 20261213));
  constexpr int kStatements = 20;
  int mismatches = 0;
  int64_t refused = 0;
  int64_t changed = 0;
  int64_t rollbacks = 0;
  const std::string select = "SELECT ID, A, B, S, F FROM DT_X";
  for (int64_t sequence = 0; sequence < sequences; ++sequence) {
    ChangeGenerator generator(seed * 7919 + static_cast<uint64_t>(sequence));
    const bool keyed = sequence % 2 == 1;
    DropKestrelTables();
    Exec("DROP TABLE IF EXISTS DT_X");
    Exec("CREATE TABLE DT_X (ID INTEGER, A INTEGER, B INTEGER, S TEXT, F REAL)");
    std::string error;
    int64_t count = 0;
    std::vector<std::string> script = {
        "CREATE TABLE DT_X (ID INTEGER, A INTEGER, B INTEGER, S VARCHAR(8), F DOUBLE)"};
    if (keyed) {
      Exec("CREATE UNIQUE INDEX DT_X_KEY ON DT_X (ID)");
      script.push_back("CREATE UNIQUE INDEX DT_X_KEY ON DT_X (ID)");
    }
    for (const std::string& sql : script) {
      ASSERT_TRUE(TryKestrel(sql, error, count)) << sql << ": " << error;
    }
    std::mt19937_64 words(seed * 104729 + static_cast<uint64_t>(sequence));
    const auto pick = [&words](int n) {
      return std::uniform_int_distribution<int>(0, n - 1)(words);
    };
    // Runs one statement on both engines and compares the outcome, the
    // rows affected (not for the transaction words, after which SQLite
    // still reports the statement before) and the table.
    const auto compare = [&](const std::string& sql, bool counted) {
      script.push_back(sql);
      std::string liteError;
      std::string kestrelError;
      int64_t liteCount = -1;
      int64_t kestrelCount = -1;
      const bool liteOk =
          TrySqlite(sql == "START TRANSACTION" ? "BEGIN" : sql, liteError, liteCount);
      const bool kestrelOk = TryKestrel(sql, kestrelError, kestrelCount);
      Rows expected = RunSqlite(select);
      Rows actual = RunKestrel(select);
      std::sort(expected.begin(), expected.end());
      std::sort(actual.begin(), actual.end());
      if (counted) {
        refused += liteOk ? 0 : 1;
        changed += liteOk ? liteCount : 0;
      }
      if (liteOk == kestrelOk && (!liteOk || !counted || liteCount == kestrelCount) &&
          actual == expected) {
        return;
      }
      ++mismatches;
      std::string text;
      for (const std::string& line : script) {
        text += "    " + line + "\n";
      }
      ADD_FAILURE() << "seed " << seed << ", sequence " << sequence << ", statement "
                    << script.size() - 1 << "\n"
                    << text << "  SQLite: " << (liteOk ? "ok, " : "error " + liteError)
                    << (liteOk ? std::to_string(liteCount) + " rows" : "")
                    << "\n  Kestrel: " << (kestrelOk ? "ok, " : "error " + kestrelError)
                    << (kestrelOk ? std::to_string(kestrelCount) + " rows" : "")
                    << "\n  Kestrel rows:\n"
                    << RowsText(actual) << "  SQLite rows:\n"
                    << RowsText(expected);
    };
    bool inTransaction = false;
    const auto endTransaction = [&] {
      const bool rollback = pick(2) == 0;
      rollbacks += rollback ? 1 : 0;
      compare(rollback ? "ROLLBACK" : "COMMIT", false);
      inTransaction = false;
    };
    for (int n = 0; n < kStatements && mismatches < 5; ++n) {
      if (!inTransaction && pick(4) == 0) {
        compare("START TRANSACTION", false);
        inTransaction = true;
      } else if (inTransaction && pick(4) == 0) {
        endTransaction();
      }
      compare(generator.Statement(keyed), true);
    }
    if (inTransaction) {
      endTransaction();
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The sequences must both change rows and run into the key.
  EXPECT_GT(changed, sequences * 5);
  EXPECT_GT(refused, 0);
  EXPECT_GT(rollbacks, sequences / 4);
  std::printf(
      "%lld change sequences compared, %lld rows changed, %lld statements refused, %lld "
      "rollbacks\n",
      static_cast<long long>(sequences), static_cast<long long>(changed),
      static_cast<long long>(refused), static_cast<long long>(rollbacks));
}

}  // namespace
}  // namespace kestrel::test
