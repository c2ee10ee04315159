#pragma once
// Runs SQL for brindle-sql. Statements are cut as the batch runner cuts a
// file (uniaccess/statement_cutter.h: each ";" outside literals, comments
// and compound statements' blocks, or the delimiter of a DELIMITER line),
// and each runs on its own; statements are numbered from 1 across
// everything run, and an error is said with its number and the line it
// begins on; one of nothing but comments is skipped. A statement whose
// first word returns rows (SELECT, SHOW, ...) is a query whose rows are
// written, one whose first word returns none (SET, TRUNCATE, ...) is
// executed, and any other is decided by the window's keyword rule. A file
// that cannot be cut as written (a "/*" without end) is an error naming
// the line, and so is a dump without its completion line.

#include <functional>
#include <optional>
#include <string>

#include "app/cli/console_dialogs.h"
#include "app/cli/result_writer.h"
#include "platform/shared_text_file.h"
#include "uniaccess/statement_cutter.h"
#include "uniaccess/unisql_database.h"
#include "uniaccess/unisql_query.h"

namespace app::cli {

class SqlRunner {
 public:
  SqlRunner(uniaccess::TUniSQLDatabase& database, ConsoleDialogs& dialogs, ResultWriter& writer,
            platform::SharedTextFile& out);

  // Stop at the first failing statement (the default) or go on.
  void SetContinueOnError(bool value) { continueOnError_ = value; }
  // Interactive use: "N rows in set" and "OK" after each statement.
  void SetInteractive(bool value) { interactive_ = value; }

  // readLine(line, ending): the next line of the input, false at its end.
  using LineReader = std::function<bool(std::string& line, std::string& ending)>;
  // Runs every statement of the input; false when a failure stopped it.
  bool RunInput(const LineReader& readLine, const std::string& sourceName);
  // Runs one statement as it stands, uncut (a cutter has cut it); false
  // when it failed. `where` names the source and line for messages; may be
  // empty.
  bool RunOneStatement(const std::string& statement, const std::string& where);
  // Says why a script could not be cut, as a failure.
  void SayProblem(const uniaccess::ScriptProblem& problem, const std::string& where);

  int Failures() const { return failures_; }

 private:
  // Writes a query's rows as the backend streams them; no value when the
  // backend has no such stream. True when it ran.
  std::optional<bool> StreamQuery(const std::string& statement);
  void SayRows(int rows);

  uniaccess::TUniSQLDatabase& database_;
  ConsoleDialogs& dialogs_;
  ResultWriter& writer_;
  platform::SharedTextFile& out_;
  uniaccess::TUniSQLQuery query_;
  bool continueOnError_ = false;
  bool interactive_ = false;
  int statements_ = 0;
  int failures_ = 0;
};

// A line reader over a text held in memory (an -e argument).
SqlRunner::LineReader TextLineReader(const std::string& text);
// A line reader over an open file.
SqlRunner::LineReader FileLineReader(platform::SharedTextFile& file);

}  // namespace app::cli
