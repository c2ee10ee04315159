/*
 * Holds the text rules for running editor SQL. PickLastStatement cuts the editor text down to its
 * final statement, OrderedByColumn rewrites a query's lines to end with "ORDER BY <column>", and
 * the batch reader's trimming sits here.
 */
#include "app/core/sql_text.h"

#include "platform/text.h"

namespace app {

LastStatement PickLastStatement(std::string_view editorText) {
  std::string text(platform::Trim(editorText));
  if (!text.empty() && text.back() == ';') {
    text.pop_back();
  }
  LastStatement result;
  // The search starts one character before the end, and a ";" at position 0 is ignored. For
  // example, "select 1; select 2;" loses its final ";", the ";" at 8 is found, and " select 2"
  // comes back with its leading blank.
  const std::size_t last =
      text.size() >= 2 ? text.find_last_of(';', text.size() - 2) : std::string::npos;
  if (last != std::string::npos && last > 0) {
    result.statement = text.substr(last + 1);
  } else {
    result.statement = text;
  }
  result.editorText = text.empty() ? std::string() : text + ";\r\n";
  return result;
}

std::vector<std::string> OrderedByColumn(const std::vector<std::string>& sqlLines, int column) {
  const std::string clause = "ORDER BY " + std::to_string(column);
  std::vector<std::string> lines;
  for (const std::string& line : sqlLines) {
    // Letter case is folded for ASCII only, so positions stay those of the text.
    std::string upper = line;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
    }
    // The first line holding ORDER BY ends the result: its text before the clause is kept, and the
    // clause with every later line gives way to the new one.
    const std::size_t existing = upper.find("ORDER BY");
    if (existing != std::string::npos) {
      if (existing > 0) {
        lines.push_back(line.substr(0, existing));
      }
      lines.push_back(clause);
      return lines;
    }
    lines.push_back(line);
  }
  lines.push_back(clause);
  return lines;
}

std::string BatchStatementReader::Trimmed(const std::string& line) {
  return std::string(platform::Trim(line));
}

}  // namespace app
