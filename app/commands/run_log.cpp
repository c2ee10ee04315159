/*
 * Formats the one-line run log and locates an error inside its statement. StatementSummary and
 * ErrorOutcome flatten text through OneLine, and RunLogLine joins summary, outcome and ElapsedText
 * with an em dash separator. FindErrorPlace tries three error-text shapes in turn, turning a line
 * and column or a quoted fragment into a place through PlaceOfLineColumn and PlaceOfOffset, which
 * share LineStarts. Offsets count bytes; columns count UTF-8 characters.
 */
#include "app/commands/run_log.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/text.h"
#include "translation/translation.h"

namespace app {
namespace {

using translation::TranslateText;

constexpr std::string_view kSeparator = " \u2014 ";

bool IsBlank(char character) {
  // The unsigned cast keeps UTF-8 bytes, all at or above 0x80, from counting as blank; tabs, CR,
  // LF and other control bytes do count.
  return static_cast<unsigned char>(character) <= ' ';
}

// The text with every run of blanks and control characters made one blank.
std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  bool blank = false;
  for (char character : platform::Trim(text)) {
    if (IsBlank(character)) {
      blank = true;
      continue;
    }
    // A blank is written only before the next non-blank character, so "a \n\t b " gives "a b" with
    // no trailing blank.
    if (blank)
      line += ' ';
    blank = false;
    line += character;
  }
  return line;
}

// Reads the decimal number at text[at]; false when there is none.
bool ReadNumber(std::string_view text, std::size_t at, int& number, std::size_t& end) {
  number = 0;
  end = at;
  // The cap stops reading after at most nine digits (largest 999999999), so the int never
  // overflows; any further digits are left unread.
  while (end < text.size() && text[end] >= '0' && text[end] <= '9' && number < 100000000) {
    number = number * 10 + (text[end] - '0');
    ++end;
  }
  return end > at;
}

// Byte offsets at which each line of the statement starts.
std::vector<std::size_t> LineStarts(std::string_view statement) {
  std::vector<std::size_t> starts{0};
  for (std::size_t at = 0; at < statement.size(); ++at) {
    if (statement[at] == '\n')
      starts.push_back(at + 1);
  }
  return starts;
}

// The place of a byte offset.
ErrorPlace PlaceOfOffset(std::string_view statement, std::size_t offset) {
  // Clamped so that an offset past the end lands at the statement's end.
  offset = std::min(offset, statement.size());
  const std::vector<std::size_t> starts = LineStarts(statement);
  const auto line = std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin();
  const std::size_t lineStart = starts[static_cast<std::size_t>(line - 1)];
  ErrorPlace place;
  place.line = static_cast<int>(line);
  place.column =
      static_cast<int>(platform::Utf8Length(statement.substr(lineStart, offset - lineStart))) + 1;
  place.offset = offset;
  return place;
}

// The place of a 1-based line and column (characters); nothing when the
// statement has no such line. A column past the line's end stands at its end.
std::optional<ErrorPlace> PlaceOfLineColumn(std::string_view statement, int line, int column) {
  const std::vector<std::size_t> starts = LineStarts(statement);
  // A trailing line break adds an empty last line that can still be named.
  if (line < 1 || static_cast<std::size_t>(line) > starts.size())
    return std::nullopt;
  std::size_t offset = starts[static_cast<std::size_t>(line - 1)];
  for (int step = 1; step < column && offset < statement.size() && statement[offset] != '\n';
       ++step) {
    offset += platform::Utf8SequenceLength(statement, offset);
  }
  ErrorPlace place = PlaceOfOffset(statement, offset);
  return place;
}

// The quoted text after "near '" (MySQL doubles nothing inside it: the
// quote before "at line" or the end closes it).
std::optional<std::string_view> NearText(std::string_view errorText, std::size_t& after) {
  constexpr std::string_view kNear = "near '";
  const std::size_t open = errorText.find(kNear);
  if (open == std::string_view::npos)
    return std::nullopt;
  const std::size_t start = open + kNear.size();
  // The "' at line " ending is looked for first so that quotes inside the quoted text do not end
  // it early; without it, the last quote in the text closes it.
  std::size_t close = errorText.find("' at line ", start);
  if (close == std::string_view::npos)
    close = errorText.rfind('\'');
  // With no closing quote, rfind finds the opening quote itself, which stands before start, so
  // "near 'abc" yields nothing.
  if (close == std::string_view::npos || close < start)
    return std::nullopt;
  after = close + 1;
  return errorText.substr(start, close - start);
}

}  // namespace

std::string StatementSummary(std::string_view statement) {
  // Comments before the statement say nothing of what ran ("/*!" runs).
  for (;;) {
    statement = platform::TrimLeft(statement);
    std::size_t end = 0;
    if (statement.starts_with("--") || statement.starts_with("#")) {
      end = statement.find('\n');
    } else if (statement.starts_with("/*") && !statement.starts_with("/*!")) {
      end = statement.find("*/");
      end = end == std::string_view::npos ? end : end + 2;
    } else {
      break;
    }
    statement = end == std::string_view::npos ? std::string_view() : statement.substr(end);
  }
  const std::string line = OneLine(statement);
  std::size_t bytes = 0;
  std::size_t shown = 0;
  // Counts UTF-8 characters, not bytes: a line of exactly 80 characters is returned whole, while
  // one of 81 is cut after 80 and gets the ellipsis.
  for (; shown < kLoggedStatementCharacters && bytes < line.size(); ++shown)
    bytes += platform::Utf8SequenceLength(line, bytes);
  if (bytes >= line.size())
    return line;
  return line.substr(0, bytes) + "\u2026";
}

std::string RowsText(int64_t rows) {
  return std::to_string(rows) + " " + TranslateText(rows == 1 ? "row" : "rows");
}

std::string RowsAffectedText(int64_t rows) {
  return std::to_string(rows) + " " + TranslateText(rows == 1 ? "row affected" : "rows affected");
}

std::string ElapsedText(int64_t milliseconds) {
  // A negative time is shown as 0 ms.
  milliseconds = std::max<int64_t>(milliseconds, 0);
  char text[48];
  if (milliseconds < 1000) {
    std::snprintf(text, sizeof text, "%lld ms", static_cast<long long>(milliseconds));
  } else if (milliseconds < 60000) {
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(milliseconds) / 1000.0);
  } else {
    // Seconds are truncated, not rounded: 125999 ms gives "2 min 5 s", while 1250 ms above gave
    // "1.25 s".
    std::snprintf(text, sizeof text, "%lld min %lld s",
                  static_cast<long long>(milliseconds / 60000),
                  static_cast<long long>(milliseconds % 60000 / 1000));
  }
  return text;
}

std::optional<ErrorPlace> FindErrorPlace(std::string_view errorText, std::string_view statement) {
  // The embedded engine: "... at line 3, column 7".
  for (std::size_t at = errorText.find("at line "); at != std::string_view::npos;
       at = errorText.find("at line ", at + 1)) {
    int line = 0;
    int column = 0;
    std::size_t end = 0;
    if (!ReadNumber(errorText, at + 8, line, end))
      continue;
    if (errorText.substr(end).starts_with(", column ") &&
        ReadNumber(errorText, end + 9, column, end)) {
      return PlaceOfLineColumn(statement, line, column);
    }
  }
  // MySQL and MariaDB: "... near 'rest of the statement' at line 3".
  std::size_t afterNear = 0;
  if (const std::optional<std::string_view> near = NearText(errorText, afterNear)) {
    int line = 0;
    std::size_t end = 0;
    const bool hasLine = errorText.substr(afterNear).starts_with(" at line ") &&
                         ReadNumber(errorText, afterNear + 9, line, end);
    std::size_t from = 0;
    if (hasLine) {
      // The search starts at the named line, so the same text appearing earlier in the statement
      // is not taken; a line the statement lacks gives nothing.
      const std::optional<ErrorPlace> lineStart = PlaceOfLineColumn(statement, line, 1);
      if (!lineStart)
        return std::nullopt;
      from = lineStart->offset;
    }
    // An empty quote, as in "near ''", means the error is at the end of the statement.
    if (near->empty())
      return PlaceOfOffset(statement, statement.size());
    // The server was given the lines joined with CR LF; the editor holds LF.
    std::string nearText(*near);
    std::erase(nearText, '\r');
    const std::size_t found = statement.find(nearText, from);
    if (found != std::string_view::npos)
      return PlaceOfOffset(statement, found);
    // Text not found but with a known line falls back to that line's first column; with neither,
    // the "Line " form below is still tried.
    if (hasLine)
      return PlaceOfLineColumn(statement, line, 1);
  }
  // SQL Server: "Msg 102, Level 15, State 1, Line 3".
  const std::size_t lineWord = errorText.find("Line ");
  int line = 0;
  std::size_t end = 0;
  if (lineWord != std::string_view::npos && ReadNumber(errorText, lineWord + 5, line, end))
    return PlaceOfLineColumn(statement, line, 1);
  return std::nullopt;
}

std::string ErrorOutcome(std::string_view errorText, const std::optional<ErrorPlace>& place) {
  std::string outcome = TranslateText("error");
  if (place) {
    outcome += " " + TranslateText("at line") + " " + std::to_string(place->line) + ", " +
               TranslateText("column") + " " + std::to_string(place->column);
  }
  return outcome + ": " + OneLine(errorText);
}

std::string RunLogLine(std::string_view statement, std::string_view outcome, int64_t milliseconds) {
  std::string line = StatementSummary(statement);
  line += kSeparator;
  line += outcome;
  line += kSeparator;
  line += ElapsedText(milliseconds);
  return line;
}

}  // namespace app
