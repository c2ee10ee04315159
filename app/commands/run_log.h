#pragma once
// What the message log says of each statement the editor runs, on one line:
// the statement (its first 80 characters, its line breaks and runs of
// blanks made one blank), its outcome ("27 rows", "3 rows affected", the
// error with its line and column when the server tells them) and the time
// it took:
//
//   select * from orders where id > 10 — 27 rows — 12 ms
//
// And where in a statement an error stands, read from the server's text, so
// that the editor's caret can be put there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

inline constexpr std::size_t kLoggedStatementCharacters = 80;

// The statement on one line: comments before it left out, blanks, tabs and
// line breaks made single blanks, trimmed, cut after kLoggedStatementCharacters characters ("…"
// marking the cut).
std::string StatementSummary(std::string_view statement);

// "1 row", "27 rows".
std::string RowsText(int64_t rows);
// "1 row affected", "3 rows affected".
std::string RowsAffectedText(int64_t rows);
// "12 ms" below a second, "1.25 s" below a minute, "2 min 3 s" above.
std::string ElapsedText(int64_t milliseconds);

// Where an error stands in its statement: 1-based line and column
// (characters), and the byte offset into the statement.
struct ErrorPlace {
  int line = 1;
  int column = 1;
  std::size_t offset = 0;

  bool operator==(const ErrorPlace&) const = default;
};

// The place an error text names: "at line 3, column 7" (the embedded
// engine), "near '...' at line 3" (MySQL and MariaDB: the column is where
// that text starts on the line), "near '...'" alone (found in the
// statement) or "Line 3". Nothing when the text names no place, or a line
// the statement does not have.
std::optional<ErrorPlace> FindErrorPlace(std::string_view errorText, std::string_view statement);

// The outcome of a failed statement: "error at line 2, column 5: <text>"
// with the place, "error: <text>" without; the text on one line.
std::string ErrorOutcome(std::string_view errorText, const std::optional<ErrorPlace>& place);

// The log line: summary, " — ", outcome, " — ", elapsed time.
std::string RunLogLine(std::string_view statement, std::string_view outcome, int64_t milliseconds);

}  // namespace app
