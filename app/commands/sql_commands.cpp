#include "app/commands/sql_commands.h"

#include <ctime>

#include "app/commands/command_guard.h"
#include "app/commands/command_scope.h"
#include "app/commands/file_transfer.h"
#include "app/commands/run_log.h"
#include "app/core/dump_completion.h"
#include "app/core/query_history.h"
#include "app/core/sql_text.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"
#include "translation/translation.h"
#include "uniaccess/statement_rows.h"

namespace app {

using translation::TranslateText;

namespace {

constexpr const char* kSqlError = "SQL ERROR";

// A query whose script stops at its first failing statement while held.
class StoppingAtFirstFailure {
 public:
  explicit StoppingAtFirstFailure(uniaccess::TUniSQLQuery& query)
      : query_(query), previous_(query.StopsAtFirstFailure()) {
    query_.SetStopAtFirstFailure(true);
  }
  ~StoppingAtFirstFailure() { query_.SetStopAtFirstFailure(previous_); }
  StoppingAtFirstFailure(const StoppingAtFirstFailure&) = delete;
  StoppingAtFirstFailure& operator=(const StoppingAtFirstFailure&) = delete;

 private:
  uniaccess::TUniSQLQuery& query_;
  bool previous_;
};

// A run of statements told to the host while it goes (choosing the
// database included), so that a cancel asked between two of its calls to
// the server is kept for it.
class StatementRunScope {
 public:
  explicit StatementRunScope(CommandHost& host) : host_(host) { host_.BeginStatementRun(); }
  ~StatementRunScope() { host_.EndStatementRun(); }
  StatementRunScope(const StatementRunScope&) = delete;
  StatementRunScope& operator=(const StatementRunScope&) = delete;

 private:
  CommandHost& host_;
};

// The editor keeps lines apart with "\n"; CR LF is the file form.
std::string EditorLines(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 1);
  }
  return text;
}

// Whether the user cancelled the query's last run: told as such, neither as
// an error nor as done.
bool WasCancelled(const uniaccess::TUniSQLQuery& query) {
  return query.LastRunCancelled();
}

// Rows read from the server in one step of a result's background fetch.
constexpr int64_t kFetchStep = 4096;

// The local time now, as the history keeps it: "2024-05-01 13:45:10".
std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

SqlCommands::Outcome SqlCommands::RowsOutcome(int64_t rows) {
  Outcome outcome;
  outcome.rows = rows;
  outcome.text = RowsText(rows);
  return outcome;
}

SqlCommands::Outcome SqlCommands::FailedOutcome(const std::string& error,
                                                const std::string& statement) {
  Outcome outcome;
  outcome.failed = true;
  outcome.error = error;
  outcome.text = ErrorOutcome(error, FindErrorPlace(error, statement));
  return outcome;
}

SqlCommands::Outcome SqlCommands::CancelledOutcome(int64_t rowsKept) {
  Outcome outcome;
  outcome.cancelled = true;
  outcome.text = TranslateText("cancelled");
  if (rowsKept > 0) {
    outcome.rows = rowsKept;
    outcome.text += ", " + TranslateText("partial result") + ": " + RowsText(rowsKept);
  }
  return outcome;
}

std::string CancelledStatementText(std::string_view statement) {
  constexpr std::size_t kShownCharacters = 60;
  const std::string_view text = platform::Trim(statement);
  std::size_t bytes = 0;
  for (std::size_t shown = 0; shown < kShownCharacters && bytes < text.size(); ++shown)
    bytes += platform::Utf8SequenceLength(text, bytes);
  std::string line = TranslateText("Cancelled:") + " " + std::string(text.substr(0, bytes));
  // One log line, whatever the statement's layout.
  for (char& character : line) {
    if (character == '\r' || character == '\n' || character == '\t')
      character = ' ';
  }
  return line;
}

bool ResultOpenCancelled(CommandHost& host, uniaccess::TUniSQLQuery& query) {
  if (!query.LastRunCancelled())
    return false;
  query.Close();
  host.MarkOrderedColumn(-1);
  host.SetRowCountText({});
  host.AddLogLine(CancelledStatementText(query.SQL().Text()));
  return true;
}

bool ResultOpenCancelled(CommandHost& host) {
  return ResultOpenCancelled(host, host.Components().Q1);
}

std::string TableOpeningCancelledText(std::string_view table) {
  return "The opening of " + std::string(table) + " was cancelled";
}

bool TableOpenCancelled(CommandHost& host, uniaccess::TUniSQLTable& opened,
                        std::string_view table) {
  if (!opened.LastRunCancelled())
    return false;
  opened.Close();
  host.AddLogLine(TableOpeningCancelledText(table));
  return true;
}

std::string BatchStopText(const BatchResult& result) {
  return TranslateText("stopped at statement ") + std::to_string(result.failedStatement) + " (" +
         TranslateText("line ") + std::to_string(result.failedLine) + ")";
}

bool SqlCommands::PrepareMainConnection() {
  ClientComponents& components = host_.Components();
  // The rest of the last result may still be arriving on the connection.
  host_.StopBackgroundWork();
  host_.ClearResults();
  if (!UseSelectedDatabase(host_, components.DB1)) {
    // The connection has told why; the text would only fail the same way.
    host_.SetRowCountText({});
    host_.AddLogLine(kSqlError);
    return false;
  }
  return true;
}

uniaccess::ScriptDialect SqlCommands::MainDialect() {
  return host_.Components().DB1.StatementDialect();
}

void SqlCommands::RunLastSql() {
  const StatementRunScope run(host_);
  if (!PrepareMainConnection()) {
    return;
  }
  const LastStatement last = PickLastStatement(host_.EditorText());
  const std::string editorText = EditorLines(last.editorText);
  host_.SetEditorText(editorText);
  if (last.statement.empty())
    return;
  // The statement is what stands before the editor's final ";" and line break.
  StatementSpan statement;
  statement.text = EditorLines(last.statement);
  statement.end = editorText.size() - 2;
  statement.start = statement.end - statement.text.size();
  RunStatements({statement}, true);
}

void SqlCommands::RunAllSql() {
  const StatementRunScope run(host_);
  if (PrepareMainConnection())
    RunStatements(ScriptStatements(host_.EditorText(), MainDialect()), true);
}

void SqlCommands::RunStatementAtCaret() {
  const StatementRunScope run(host_);
  if (!PrepareMainConnection())
    return;
  const CommandHost::TextRange selection = host_.EditorSelection();
  RunStatements(StatementsToRun(host_.EditorText(), selection.start, selection.end, MainDialect()),
                true);
}

void SqlCommands::RunSqlText(const std::string& text) {
  const StatementRunScope run(host_);
  if (PrepareMainConnection())
    RunStatements(ScriptStatements(text, MainDialect()), false);
}

void SqlCommands::RunStatements(const std::vector<StatementSpan>& statements, bool fromEditor) {
  host_.SetStatusText({});
  bool caretPlaced = false;
  for (std::size_t index = 0; index < statements.size(); ++index) {
    const StatementSpan& statement = statements[index];
    if (host_.StatementRunCancelAsked()) {
      // Asked while no statement was on the server: the next one is not
      // begun.
      host_.AddLogLine(CancelledStatementText(statement.text));
      return;
    }
    const bool inEditor = fromEditor && statement.located;
    if (inEditor)
      host_.FlashEditorText({statement.start, statement.end});
    const Clock::time_point started = Clock::now();
    const std::optional<Outcome> outcome =
        RunStatement(statement.text, index + 1 == statements.size());
    if (!outcome)
      continue;  // the rows are arriving; told once they all have
    Report(statement.text, *outcome, started);
    if (outcome->cancelled)
      return;  // what the user stopped, stops the run
    if (outcome->failed && inEditor && !caretPlaced) {
      if (const std::optional<ErrorPlace> place = FindErrorPlace(outcome->error, statement.text)) {
        const std::size_t at = statement.start + place->offset;
        host_.SelectEditorText({at, at});
        caretPlaced = true;
      }
    }
  }
}

std::optional<SqlCommands::Outcome> SqlCommands::RunStatement(const std::string& text,
                                                              bool mayStream) {
  const Clock::time_point started = Clock::now();
  std::optional<Outcome> outcome;
  const std::optional<std::string> failure = CaughtFailure([&] {
    outcome = uniaccess::StatementReturnsRows(text) ? OpenIntoResult(text, mayStream, started)
                                                    : Execute(text);
  });
  if (failure) {
    Outcome failed = FailedOutcome(*failure, text);
    failed.endedAt = Clock::now();
    // Shown as the data access shows a server's failure; the log line follows.
    ReportFailure(nullptr, *failure);
    return failed;
  }
  return outcome;
}

std::optional<SqlCommands::Outcome> SqlCommands::OpenIntoResult(const std::string& text,
                                                                bool mayStream,
                                                                Clock::time_point started) {
  ResultSlot& result = host_.AddResult();
  uniaccess::TUniSQLQuery& query = result.Query();
  query.SetSQL(text);
  // The grid shows the first rows while the rest arrive; other opens of a
  // result (refresh, ordering) read it whole.
  query.SetStreaming(mayStream);
  const std::optional<std::string> failure = CaughtFailure([&] { query.Open(); });
  query.SetStreaming(false);
  if (failure) {
    host_.RemoveResult(result);
    throw platform::Exception(*failure);
  }
  if (WasCancelled(query)) {
    host_.RemoveResult(result);
    host_.SetRowCountText({});
    return CancelledOutcome(0);
  }
  if (query.LastRunFailed()) {
    // The data access has shown the server's text.
    Outcome outcome = FailedOutcome(query.LastRunError(), text);
    outcome.endedAt = query.LastRunFailedAt();
    host_.RemoveResult(result);
    host_.SetRowCountText({});
    return outcome;
  }
  host_.ShowResult(result);
  host_.SetRowCountText(std::to_string(query.RecordCount()));
  if (mayStream) {
    FetchRestOfResult(result, text, started);
    return std::nullopt;
  }
  return RowsOutcome(query.RecordCount());
}

SqlCommands::Outcome SqlCommands::Execute(const std::string& text) {
  uniaccess::TUniSQLQuery& query = host_.Components().QRun;
  query.SetSQL(text);
  query.ExecSQL();
  if (WasCancelled(query))
    return CancelledOutcome(0);
  if (query.LastRunFailed()) {
    Outcome failed = FailedOutcome(query.LastRunError(), text);
    failed.endedAt = query.LastRunFailedAt();
    return failed;
  }
  Outcome outcome;
  outcome.rows = query.RowsAffected();
  outcome.text =
      outcome.rows >= 0 ? RowsAffectedText(outcome.rows) : TranslateText("SQL executed.");
  return outcome;
}

void SqlCommands::Report(const std::string& text, const Outcome& outcome,
                         Clock::time_point started) {
  // The time the statement took, not the time the user read its error.
  const int64_t milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   outcome.endedAt.value_or(Clock::now()) - started)
                                   .count();
  // The log shows what the history keeps: never a password.
  host_.AddLogLine(
      RunLogLine(MaskSecrets(text), MaskSecretsInOutcome(outcome.text, text), milliseconds));
  AddToHistory(text, outcome, milliseconds);
}

void SqlCommands::AddToHistory(const std::string& text, const Outcome& outcome,
                               int64_t milliseconds) {
  QueryHistory* history = host_.History();
  if (history == nullptr)
    return;
  const ClientComponents& components = host_.Components();
  HistoryEntry entry;
  entry.time = LocalTimeText();
  entry.milliseconds = milliseconds;
  entry.rows = outcome.rows;
  entry.failed = outcome.failed;
  entry.outcome = outcome.text;
  entry.profile = components.profileName;
  entry.database = components.DB1.Databasename();
  entry.statement = text;
  const std::optional<std::string> failure = CaughtFailure([&] { history->Add(std::move(entry)); });
  if (failure && !historyFailureTold_) {
    historyFailureTold_ = true;
    host_.AddLogLine(TranslateText("The statement history could not be written:") + " " + *failure);
  }
}

void SqlCommands::FetchRestOfResult(ResultSlot& result, const std::string& text,
                                    Clock::time_point started) {
  uniaccess::TUniSQLQuery* query = &result.Query();
  uniaccess::TUniSQLDatabase* database = query->Database();
  const auto finished = [this, query, text, started] {
    // A failure that ended the fetch is shown here; the rows that arrived
    // before it stay.
    query->PublishArrivedRows();
    const int64_t rows = query->RecordCount();
    host_.SetRowCountText(std::to_string(rows));
    if (query->FetchCancelled()) {
      Report(text, CancelledOutcome(rows), started);
    } else if (!query->AllRowsArrived()) {
      Outcome failed = FailedOutcome(query->LastRunError(), text);
      failed.endedAt = query->LastRunFailedAt();
      Report(text, failed, started);
    } else {
      Report(text, RowsOutcome(rows), started);
    }
  };
  // The first step here: a small result is then complete, and the command
  // ends as it always has, with the whole result shown and logged. A step
  // short of what it asked for has met the end, which the next one tells.
  if (query->FetchMoreRows(kFetchStep) < kFetchStep)
    query->FetchMoreRows(kFetchStep);
  if (query->FetchEnded()) {
    finished();
    return;
  }
  query->PublishArrivedRows();
  host_.SetRowCountText(std::to_string(query->RecordCount()));
  host_.RunInBackground(
      [query] {
        while (query->FetchMoreRows(kFetchStep) > 0) {
        }
      },
      [database] {
        uniaccess::Backend* backend = database->ActiveBackend();
        if (backend != nullptr && database->Handle() != nullptr)
          backend->Cancel(database->Handle());
      },
      [this, query] {
        query->PublishArrivedRows();
        host_.SetRowCountText(std::to_string(query->RecordCount()));
        return static_cast<int64_t>(query->RecordCount());
      },
      finished);
}

BatchResult SqlCommands::RunBatchFile(platform::SharedTextFile& file,
                                      const DumpProgress& progress) {
  ClientComponents& components = host_.Components();
  if (!components.DB2.Connected()) {
    components.DB2.Connect();
  }
  platform::BusyCursor busy;
  const ScopedStatusText status(host_, TranslateText("Run Batch SQL "));
  // A batch statement is one unit: when a piece of a line holding several
  // ";" fails, the pieces after it do not run, so the batch stops where it
  // says it stopped.
  const StoppingAtFirstFailure stop(components.Q2);
  const BatchResult result = RunBatch(file, components.Q2, progress);
  if (result.incompleteDump) {
    const std::string text = TranslateText(kIncompleteDumpText);
    host_.AddLogLine(text);
    platform::Dialogs().ShowMessageBox({text, {}, platform::MessageKind::kWarning});
  }
  return result;
}

bool SqlCommands::RunStartupBatch(const std::string& fileName) {
  const std::unique_ptr<platform::SharedTextFile> file = OpenExistingForReading(fileName);
  const BatchResult result = RunBatchFile(*file);
  file->Close();
  if (!result.Succeeded()) {
    platform::Dialogs().ShowError(fileName + ": " + BatchStopText(result), kErrorCaption);
  }
  return result.Succeeded() && !result.incompleteDump;
}

}  // namespace app
