#pragma once
// Runs SQL for brindle-sql. Statements are cut as the batch runner cuts a
// file (a line ending in ";" ends one, outside literals and comments), and
// each piece between ";" runs on its own, as the batch runner's query runs
// it; pieces are numbered from 1 across everything run, and an error is
// said with its number; a piece of nothing but comments is skipped. A
// piece whose first word returns rows (SELECT, SHOW, ...) is a query whose
// rows are written, one whose first word returns none (SET, TRUNCATE, ...) is
// executed, and any other is decided by the window's keyword rule.

#include <functional>
#include <optional>
#include <string>

#include "app/cli/console_dialogs.h"
#include "app/cli/result_writer.h"
#include "platform/shared_text_file.h"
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
  // Runs one statement's text (its pieces between ";"); false when a piece
  // failed. `where` names the source and line for messages; may be empty.
  bool RunStatement(const std::string& text, const std::string& where);

  int Failures() const { return failures_; }

 private:
  bool RunPiece(const std::string& piece, const std::string& where);
  // Writes a query's rows as the backend streams them; no value when the
  // backend has no such stream. True when it ran.
  std::optional<bool> StreamQuery(const std::string& piece);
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
