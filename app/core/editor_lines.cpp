#include "app/core/editor_lines.h"

#include <algorithm>
#include <cstring>

namespace app {
namespace {

std::size_t IndentationOf(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos ? line.size() : first;
}

bool IsBlank(const std::string& line) {
  return IndentationOf(line) == line.size();
}

}  // namespace

std::vector<std::string> ToggleLineComments(std::vector<std::string> lines) {
  bool allCommented = true;
  bool anyText = false;
  std::size_t indentation = std::string::npos;
  for (const std::string& line : lines) {
    if (IsBlank(line))
      continue;
    anyText = true;
    const std::size_t at = IndentationOf(line);
    indentation = std::min(indentation, at);
    allCommented = allCommented && line.compare(at, 2, "--") == 0;
  }
  if (!anyText)
    return lines;
  for (std::string& line : lines) {
    if (IsBlank(line))
      continue;
    if (allCommented) {
      const std::size_t at = IndentationOf(line);
      const std::size_t length = line.compare(at, 3, "-- ") == 0 ? 3 : 2;
      line.erase(at, length);
    } else {
      line.insert(indentation, "-- ");
    }
  }
  return lines;
}

std::vector<std::string> IndentLines(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    if (!IsBlank(line))
      line.insert(0, kIndentUnit);
  }
  return lines;
}

std::vector<std::string> OutdentLines(std::vector<std::string> lines) {
  const std::size_t width = std::strlen(kIndentUnit);
  for (std::string& line : lines) {
    if (!line.empty() && line[0] == '\t') {
      line.erase(0, 1);
      continue;
    }
    std::size_t blanks = 0;
    while (blanks < width && blanks < line.size() && line[blanks] == ' ')
      ++blanks;
    line.erase(0, blanks);
  }
  return lines;
}

}  // namespace app
