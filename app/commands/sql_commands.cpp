#include "app/commands/sql_commands.h"

#include "app/commands/command_guard.h"
#include "app/commands/command_scope.h"
#include "app/commands/file_transfer.h"
#include "app/core/dump_completion.h"
#include "app/core/sql_text.h"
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

}  // namespace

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

bool ResultOpenCancelled(CommandHost& host) {
  uniaccess::TUniSQLQuery& query = host.Components().Q1;
  if (!query.LastRunCancelled())
    return false;
  query.Close();
  host.MarkOrderedColumn(-1);
  host.SetRowCountText({});
  host.AddLogLine(CancelledStatementText(query.SQL().Text()));
  return true;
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
  components.Q1.Close();
  if (!UseSelectedDatabase(host_, components.DB1)) {
    // The connection has told why; the text would only fail the same way.
    host_.SetRowCountText({});
    host_.AddLogLine(kSqlError);
    return false;
  }
  return true;
}

void SqlCommands::RunLastSql() {
  if (!PrepareMainConnection()) {
    return;
  }
  ClientComponents& components = host_.Components();
  components.Q1.SetSQL(platform::StringList{});
  const LastStatement last = PickLastStatement(host_.EditorText());
  if (!last.statement.empty()) {
    RunSqlText(last.statement);
  }
  host_.SetEditorText(EditorLines(last.editorText));
}

void SqlCommands::RunAllSql() {
  if (PrepareMainConnection()) {
    RunSqlText(host_.EditorText());
  }
}

void SqlCommands::RunSqlText(const std::string& text) {
  uniaccess::TUniSQLQuery& query = host_.Components().Q1;
  query.SetSQL(text);
  const bool executed = !uniaccess::StatementReturnsRows(text);
  host_.SetStatusText({});
  const std::optional<std::string> failure = CaughtFailure([&] {
    if (!executed) {
      host_.MarkOrderedColumn(-1);
      // The grid shows the first rows while the rest arrive; other opens
      // of Q1 (refresh, ordering) read their result whole.
      query.SetStreaming(true);
      query.Open();
      query.SetStreaming(false);
      if (WasCancelled(query)) {
        query.Close();
        host_.SetRowCountText({});
        host_.AddLogLine(CancelledStatementText(text));
        return;
      }
      if (query.LastRunFailed()) {
        // The data access has shown the server's text; the grid stays as it
        // was, but holds no rows now.
        host_.SetRowCountText({});
        host_.AddLogLine(kSqlError);
        return;
      }
      host_.ShowResultGrid();
      host_.SetRowCountText(std::to_string(query.RecordCount()));
      FetchRestOfResult(text);
    } else {
      query.ExecSQL();
      host_.HideResultGrid();
      host_.AddLogLine(WasCancelled(query)     ? CancelledStatementText(text)
                       : query.LastRunFailed() ? std::string(kSqlError)
                                               : TranslateText("SQL executed."));
    }
  });
  if (failure) {
    ReportFailure(&host_, *failure, kSqlError);
  }
}

void SqlCommands::FetchRestOfResult(const std::string& text) {
  uniaccess::TUniSQLQuery* query = &host_.Components().Q1;
  uniaccess::TUniSQLDatabase* database = query->Database();
  const auto finished = [this, query, text] {
    // A failure that ended the fetch is shown here; the rows that arrived
    // before it stay.
    query->PublishArrivedRows();
    const std::string rows = std::to_string(query->RecordCount());
    host_.SetRowCountText(rows);
    if (query->FetchCancelled() && query->RecordCount() == 0) {
      host_.AddLogLine(CancelledStatementText(text));
    } else if (query->FetchCancelled()) {
      host_.AddLogLine(CancelledStatementText(text) + " (" + TranslateText("partial result") +
                       ": " + rows + " " + TranslateText("rows") + ")");
    } else if (!query->AllRowsArrived()) {
      host_.AddLogLine(kSqlError);
    } else {
      host_.AddLogLine(TranslateText("query opened"));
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
