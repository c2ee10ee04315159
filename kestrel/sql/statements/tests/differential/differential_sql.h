#pragma once
// The vocabulary of the differential tests against SQLite: a piece of SQL
// written in both dialects, the generated tables' columns and cells, and
// result rows as texts.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::test {

// One piece of SQL in both dialects.
struct Sql {
  std::string k;  // Kestrel
  std::string s;  // SQLite
};

inline Sql Same(const std::string& text) {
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
// Lower-case words, whose locale order is their byte order.
constexpr const char* kWords[] = {"a", "ab", "abc", "b", "ba", "bca", "c", "cab", "xyz", "zz"};
constexpr const char* kPatterns[] = {"a%", "%b%", "_b%", "ab", "%c", "%", "b_", "%a_", "c%b"};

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

using Rows = std::vector<std::vector<std::string>>;

// An integral value as an integer, any other with ten digits, so that the
// two engines' numbers of either type compare as texts.
std::string FormatNumber(double value);
// The cell as an SQL literal of its column's kind.
std::string CellLiteral(const Cell& cell, Kind kind);
// Rows indented one a line, "(no rows)" for none.
std::string RowsText(const Rows& rows);
// The tables (kTables' names, in order) as the shell's directives, to
// rebuild them by hand.
std::string TablesDirectives(const std::vector<Table>& tables);

}  // namespace kestrel::test
