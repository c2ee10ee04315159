/*
 * Implements the result grid's commands over whichever ResultSlot the host reports as current;
 * each command that needs rows goes through ActiveResultQuery, so a missing or closed result makes
 * it a no-op. Refresh and ordering follow the same steps: stop background work, close and reopen
 * the query, stop if ResultOpenCancelled says so, and on a failed run clear the column mark and
 * the row count. A refresh restores the mark it found, while ordering sets the clicked column.
 * Saving exports the grid's data source through TransferFile with a progress callback.
 */
#include "app/commands/result_commands.h"

#include <filesystem>

#include "app/commands/file_transfer.h"
#include "app/commands/sql_commands.h"
#include "app/core/sql_text.h"
#include "platform/user_dialogs.h"
#include "translation/translation.h"

namespace app {

using translation::TranslateText;

uniaccess::TUniSQLQuery* ResultCommands::ActiveResultQuery() {
  ResultSlot* result = host_.CurrentResult();
  return result != nullptr && result->Query().Active() ? &result->Query() : nullptr;
}

void ResultCommands::RefreshResult() {
  host_.StopBackgroundWork();
  uniaccess::TUniSQLQuery* active = ActiveResultQuery();
  if (active == nullptr) {
    return;
  }
  uniaccess::TUniSQLQuery& query = *active;
  // Taken before the query is reopened and put back only when the reopen succeeds, so a refresh
  // keeps the column shown as ordered.
  const int ordered = host_.OrderedColumn();
  query.Close();
  query.Open();
  if (ResultOpenCancelled(host_, query))
    return;
  if (query.LastRunFailed()) {
    // The server's text has been shown; the grid now holds no rows.
    host_.MarkOrderedColumn(-1);
    host_.SetRowCountText({});
    host_.AddLogLine(TranslateText("Result grid refresh failed"));
    return;
  }
  host_.MarkOrderedColumn(ordered);
  host_.AddLogLine(TranslateText("Result grid is refresh"));
  host_.SetRowCountText(std::to_string(query.RecordCount()));
}

void ResultCommands::CloseResult() {
  host_.StopBackgroundWork();
  host_.SetStatusText({});
  host_.SetRowCountText({});
  ResultSlot* result = host_.CurrentResult();
  if (result == nullptr) {
    host_.MarkOrderedColumn(-1);
    return;
  }
  // Taken first because the branch below either removes the slot or closes its query, and the log
  // line should speak only for a result that was open.
  const bool wasActive = result->Query().Active();
  if (result->OwnsQuery()) {
    // Its tab goes with it; the result tab shown next keeps its own mark.
    host_.RemoveResult(*result);
  } else {
    // Q1's slot is kept; only its query is closed and the grid hidden, so "View data" can reuse
    // it.
    host_.MarkOrderedColumn(-1);
    result->Query().Close();
    host_.HideResultGrid();
  }
  if (wasActive)
    host_.AddLogLine(TranslateText("Query closed"));
}

void ResultCommands::OrderResultBy(int column) {
  host_.StopBackgroundWork();
  uniaccess::TUniSQLQuery* active = ActiveResultQuery();
  if (active == nullptr) {
    return;
  }
  uniaccess::TUniSQLQuery& query = *active;
  const platform::BusyCursor busy;
  query.Close();
  // The SQL text itself is rewritten, so a later refresh reruns the ordered statement and keeps
  // the order; clicking column 0 gives "ORDER BY 1".
  query.SetSQL(platform::StringList(OrderedByColumn(query.SQL().Items(), column + 1)));
  query.Open();
  if (ResultOpenCancelled(host_, query))
    return;
  if (query.LastRunFailed()) {
    // The server's text has been shown; the grid now holds no rows.
    host_.MarkOrderedColumn(-1);
    host_.SetRowCountText({});
    host_.AddLogLine("SQL ERROR");
    return;
  }
  host_.MarkOrderedColumn(column);
}

void ResultCommands::SaveResult() {
  if (ActiveResultQuery() == nullptr) {
    return;
  }
  // Not null here, because ActiveResultQuery just found an open query in the current result.
  dataset::TDataSource& source = host_.CurrentResult()->Source();
  platform::FileDialogRequest request;
  request.title = TranslateText("Result grid save");
  request.filter = "XML|*.XML|CSV|*.CSV|CSV (standard, RFC 4180)|*.CSV";
  request.filterIndex = 1;
  request.defaultExtension = "XML";
  request.initialDirectory = host_.Settings().outDir;
  request.fileName = TranslateText("Result");
  const auto chosen = platform::Dialogs().SaveFileDialog(request);
  if (!chosen) {
    return;
  }
  std::string fileName = chosen->fileName;
  // An extension is added only when the file name has no dot: "Result" with the third filter entry
  // becomes "Result.csv", while "data.txt" stays as typed.
  if (std::filesystem::path(fileName).filename().string().find('.') == std::string::npos) {
    fileName += chosen->filterIndex >= 2 ? ".csv" : ".xml";
  }
  CsvChoices csv;
  // The two CSV entries are filter indexes 2 and 3; the dialect is chosen from the picked index
  // together with the stored setting.
  csv.dialect = ChosenCsvDialect(host_.Settings().csvDialect, chosen->filterIndex, 2, 3);
  host_.Settings().outDir = DirectoryOf(fileName);
  const std::unique_ptr<ProgressView> progress =
      host_.StartProgress(TranslateText("Result grid save"));
  const interchange::TTransferResult result =
      TransferFile(source, fileName, TransferDirection::kExport, progress->Callback(), csv);
  if (result.Cancelled()) {
    host_.AddLogLine(fileName + " " + TranslateText("Saving the result was cancelled."));
    return;
  }
  host_.AddLogLine(fileName + " " + TranslateText(" Result grid saved."));
}

}  // namespace app
