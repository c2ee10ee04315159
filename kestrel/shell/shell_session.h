#pragma once
// The engine's shell: SQL scripts run against the engine's in-memory
// database, statement by statement, with each result printed as a header
// line of column names and one line per row (tab-separated, or CSV).
//
// Until the engine runs CREATE TABLE and INSERT, tables are made and filled
// through table components by two directives, each a line of its own:
//   .table NAME col TYPE[(size)] [NOT NULL], ...      TYPE: INTEGER, LARGEINT,
//                                  DOUBLE, VARCHAR, BOOLEAN, DATE, MEMO, BLOB
//   .index TABLE INDEXNAME col[;col] [UNIQUE] [NOCASE]
//   .row NAME value|value|...                        NULL for a NULL
// The .test script runner uses the same directives.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kestrel {

struct TKestrelShellResult {
  bool HasRows = false;
  std::vector<std::string> Header;
  std::vector<std::vector<std::string>> Rows;  // NULL as "NULL"
  int64_t RowsAffected = 0;
};

class TKestrelShell {
 public:
  bool Csv = false;
  // Called around each statement and directive of RunScript (a database
  // directory follows the tables they create and drop); an error raised by
  // AfterStatement is reported as the statement's.
  std::function<void()> BeforeStatement;
  std::function<void(const std::string& statement)> AfterStatement;

  // Runs one statement (the processor's last result); engine errors
  // propagate as EKestrelException.
  TKestrelShellResult RunStatement(const std::string& sql);
  // Runs a directive line (starting with "."); false when it is not one.
  bool RunDirective(const std::string& line);
  // Runs a script: directives and statements ending at ";". Results go to
  // out, errors with their native codes to err; false when any failed (the
  // script goes on with the next statement).
  bool RunScript(const std::string& text, std::ostream& out, std::ostream& err);
  void Print(const TKestrelShellResult& result, std::ostream& out) const;
};

// Splits a script into statements at ";" outside quotes, brackets and
// comments; a directive line is a statement of its own. Blank statements
// are dropped.
std::vector<std::string> SplitShellScript(const std::string& text);

}  // namespace kestrel
