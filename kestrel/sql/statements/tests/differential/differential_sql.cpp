/*
 * Renders the test data as text. Numbers are formatted so that both engines' results compare as
 * strings, cells become SQL literals of their column's kind, result rows are laid out for reports,
 * and generated tables become shell directives. TablesDirectives relies on CellLiteral, which
 * relies on FormatNumber.
 */
#include "kestrel/sql/statements/tests/differential/differential_sql.h"

#include <cmath>
#include <cstdio>

namespace kestrel::test {

std::string FormatNumber(double value) {
  // Integral values below 1e15 print with no fraction, so 3.0 gives "3" and -0.0 gives "0". A
  // value like 2.25 goes through "%.10g" and gives "2.25".
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<int64_t>(value));
  }
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string CellLiteral(const Cell& cell, Kind kind) {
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
  // This is reached only by a kind outside the enum's three values.
  return "NULL";
}

std::string RowsText(const Rows& rows) {
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += (i > 0 ? " | " : "") + row[i];
    }
    text += "    " + line + "\n";
  }
  return text.empty() ? "    (no rows)\n" : text;
}

std::string TablesDirectives(const std::vector<Table>& tables) {
  std::string directives;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    // Table t is named kTables[t], so there can be at most as many tables as kTables has names.
    const std::string name = kTables[t];
    directives += ".table " + name + " ID INTEGER, A INTEGER, B INTEGER, S VARCHAR(8), F DOUBLE\n";
    if (tables[t].indexedId) {
      directives += ".index " + name + " " + name + "_IX ID\n";
    }
    for (const auto& row : tables[t].rows) {
      std::string cells;
      for (std::size_t c = 0; c < row.size(); ++c) {
        const Kind kind = kColumns[c].kind;
        cells += (c > 0 ? "|" : "") +
                 (kind == Kind::kText && !row[c].null ? row[c].text : CellLiteral(row[c], kind));
      }
      directives += ".row " + name + " " + cells + "\n";
    }
  }
  return directives;
}

}  // namespace kestrel::test
