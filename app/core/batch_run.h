#pragma once
// Running an SQL file statement by statement, as the window's batch run,
// its imports and brindle-sql's load do: the statements are cut by
// uniaccess/statement_cutter.h (DELIMITER lines, compound statements), the
// file streams line by line, and a dump's completion line is looked for.

#include "app/core/dump_progress.h"
#include "platform/shared_text_file.h"
#include "uniaccess/unisql_query.h"

namespace app {

// How far a batch run came. A batch statement is the statements that
// begin on the line the one before ended on ("a; b;" is one, as a line
// reads), or a statement of its own.
struct BatchResult {
  int statementsRun = 0;    // the failed one included
  int failedStatement = 0;  // 1-based; 0 when every statement ran
  int failedLine = 0;       // the file line the failed statement begins on
  // The file began as a Brindle dump and lacks its completion line
  // (dump_completion.h): the statements ran, but the dump was cut short.
  bool incompleteDump = false;
  bool Succeeded() const { return failedStatement == 0; }
};

// Runs the file through the query, statement by statement, and stops at the
// first statement that fails (its error has been shown): later statements
// usually build on it, and a dump would otherwise pour out one error per
// row. Errors raised by the data access propagate; so does a script that
// cannot be cut as written (a "/*" comment without end would swallow the
// rest of the file: uniaccess::ScriptError naming the line, raised before
// the statement it stands in runs); DumpCancelled when the progress
// callback cancels. A run that stops inside a dump's session settings
// (WriteDumpPrologue) puts the session back as the dump's last lines would
// have.
BatchResult RunBatch(platform::SharedTextFile& file, uniaccess::TUniSQLQuery& query,
                     const DumpProgress& progress = {});

}  // namespace app
