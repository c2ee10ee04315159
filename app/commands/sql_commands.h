#pragma once
// Running SQL from the editor: the statement under the caret or the
// selection's statements (Ctrl+Enter), the whole text (Ctrl+Shift+Enter,
// "Run All SQL") and the last statement (F3). A run runs its statements one
// by one on the main connection, in place of the current query tab's
// results: each statement that returns rows (uniaccess/statement_rows.h)
// opens into a result tab of its own, numbered in order, the others are
// executed; every statement gets a line in the log (app/commands/run_log.h)
// and an entry in the statement history. A failing statement is shown and
// logged with its error, the caret put where the server says it failed,
// and the run goes on with the next one; a cancelled one ends the run.
//
// And SQL files statement by statement through the tool query Q2 (imports
// and "/RUN:").

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/command_host.h"
#include "app/core/script_statements.h"
#include "app/core/table_dump.h"
#include "platform/shared_text_file.h"

namespace app {

class SqlCommands {
 public:
  explicit SqlCommands(CommandHost& host) : host_(host) {}

  // Runs the statement after the editor's last ";" and leaves the editor
  // ending in exactly one ";" and a line break. A server that cannot be
  // reached is told once (by the connection) and logged "SQL ERROR";
  // nothing runs and the editor stays as it was.
  void RunLastSql();
  // Runs the editor's whole text, statement by statement; the editor is
  // not changed. An unreached server as above.
  void RunAllSql();
  // Runs the selection's statements, or the statement under the caret.
  void RunStatementAtCaret();
  // Runs a text that is not the editor's (the history's "Run again"),
  // statement by statement.
  void RunSqlText(const std::string& text);
  // Runs an open file through Q2 (DB2 connected first when it is not) and
  // stops at the first failing statement, also within a line that holds
  // several. A dump without its completion line is warned of (log and
  // message box).
  BatchResult RunBatchFile(platform::SharedTextFile& file, const DumpProgress& progress = {});
  // The "/RUN:" file: true when every statement ran (and a dump was whole).
  // A missing file raises
  // platform::EInOutError; a failing statement is shown with its number.
  bool RunStartupBatch(const std::string& fileName);

 private:
  using Clock = std::chrono::steady_clock;

  // How one statement ended, for the log and the history.
  struct Outcome {
    std::string text;  // "27 rows", "3 rows affected", "error ...", "cancelled"
    int64_t rows = -1;
    bool failed = false;
    bool cancelled = false;
    std::string error;  // the failure's text
    // When it ended, where a box the user read came after; now otherwise.
    std::optional<Clock::time_point> endedAt;
  };

  static Outcome RowsOutcome(int64_t rows);
  static Outcome FailedOutcome(const std::string& error, const std::string& statement);
  // Cancelled, with the rows that arrived before (kept in the result).
  static Outcome CancelledOutcome(int64_t rowsKept);

  // Closes the current tab's results and points DB1 at the toolbar's
  // database; false (logged) when the server was not reached.
  bool PrepareMainConnection();
  // How the main connection's scripts are cut into statements.
  uniaccess::ScriptDialect MainDialect();
  // Runs the statements in order; those located in the editor (fromEditor)
  // are marked there while they run, and the first failure puts the
  // caret where it failed.
  void RunStatements(const std::vector<StatementSpan>& statements, bool fromEditor);
  // Runs one statement; the last one of a run may stream its rows. Nothing
  // when the outcome is told later (the rows still arriving).
  std::optional<Outcome> RunStatement(const std::string& text, bool mayStream);
  std::optional<Outcome> OpenIntoResult(const std::string& text, bool mayStream,
                                        Clock::time_point started);
  Outcome Execute(const std::string& text);
  // The result was opened streaming: the rest of its rows arrive in the
  // background while its grid shows those it holds; the log and the
  // history are told once they all arrived.
  void FetchRestOfResult(ResultSlot& result, const std::string& text, Clock::time_point started);
  // The log line and the history entry of a statement that ended.
  void Report(const std::string& text, const Outcome& outcome, Clock::time_point started);
  void AddToHistory(const std::string& text, const Outcome& outcome, int64_t milliseconds);

  CommandHost& host_;
  // A history that cannot be written is told once, not after every statement.
  bool historyFailureTold_ = false;
};

// The log line of a statement the user cancelled: "Cancelled: " and its
// first 60 characters.
std::string CancelledStatementText(std::string_view statement);

// Whether the user cancelled the last open of a result's query (view data,
// refresh, ordering): if so, the half-opened result is closed, the row
// count cleared and the cancelled statement logged, so that nothing shows
// it as done. Without a query: Q1.
bool ResultOpenCancelled(CommandHost& host, uniaccess::TUniSQLQuery& query);
bool ResultOpenCancelled(CommandHost& host);

// The log line of a table whose opening the user cancelled.
std::string TableOpeningCancelledText(std::string_view table);

// Whether the user cancelled the table's last opening: if so it is closed
// (it holds neither columns nor rows to go on with) and the log says so.
bool TableOpenCancelled(CommandHost& host, uniaccess::TUniSQLTable& opened, std::string_view table);

// Where a batch run stopped, for the log: "stopped at statement 3 (line 7)".
std::string BatchStopText(const BatchResult& result);

}  // namespace app
