/*
 * Runs the Export and Import commands on the tree node the host remembers. RunOnNode picks the
 * table or database transfer by the node's level and turns a DumpCancelled into one log line. Each
 * transfer asks for a file through TransferRequest and, for tables, checks the name's type. It
 * then holds a Scope while the host components T2, DB2 and DS2 do the work. The Scope holds the
 * busy cursor, the tool connection and the status text, and points the export directory at the
 * file's directory. CSV and XML go through TransferFile or ImportIntoTable; SQL goes through
 * WriteTablesDump or WriteDatabaseDump and, on import, through the batch runner.
 */
#include "app/commands/transfer_commands.h"

#include "app/commands/command_scope.h"
#include "app/commands/file_transfer.h"
#include "app/commands/sql_commands.h"
#include "app/core/table_dump.h"
#include "app/core/table_script.h"
#include "platform/format_settings.h"
#include "platform/user_dialogs.h"
#include "translation/translation.h"
#include "uniaccess/sql_mode.h"

namespace app {
namespace {

using translation::TranslateText;

// A table's export and import offer CSV in both dialects: the program's
// own, then the standard one.
constexpr const char* kTableFilter = "SQL|*.SQL|XML|*.XML|CSV|*.CSV|CSV (standard, RFC 4180)|*.CSV";
// Positions, counted from 1, of the two CSV entries in kTableFilter; ChosenCsvDialect compares the
// dialog's filter index with them.
constexpr int kOwnCsvFilter = 3;
constexpr int kStandardCsvFilter = 4;

// Said after an export's cancellation: its new file has been dropped.
std::string NothingWritten() {
  return TranslateText("; nothing was written, the file is as it was");
}

}  // namespace

// The order must match the pointer array in DumpOptionsChosen, since the boxes come back by
// position. ExportTable shows only the first entry, Triggers.
std::vector<platform::FileDialogOption> DumpDialogOptions() {
  const DumpOptions defaults;
  return {
      {TranslateText("Triggers"), defaults.triggers},
      {TranslateText("Procedures and functions"), defaults.routines},
      {TranslateText("Events"), defaults.events},
      {TranslateText("DEFINER clauses (leave off to load on another server)"), defaults.definers}};
}

DumpOptions DumpOptionsChosen(const std::vector<bool>& boxes) {
  DumpOptions options;
  // The boxes map by position. A shorter list leaves the later options at their defaults, and
  // extra boxes are ignored. For example, a table export's single box {false} turns triggers off
  // and keeps routines, events and definers as DumpOptions sets them.
  bool* chosen[] = {&options.triggers, &options.routines, &options.events, &options.definers};
  for (std::size_t i = 0; i < boxes.size() && i < std::size(chosen); ++i)
    *chosen[i] = boxes[i];
  return options;
}

platform::FileDialogRequest TransferCommands::TransferRequest(
    const char* title, const char* filter, const std::string& proposedName) const {
  platform::FileDialogRequest request;
  request.title = TranslateText(title);
  request.filter = filter;
  request.defaultExtension = "SQL";
  // The directory last set by a Scope, so each dialog opens where the previous transfer's file
  // was.
  request.initialDirectory = host_.Settings().outDir;
  request.fileName = proposedName;
  return request;
}

void TransferCommands::RunOnNode(const NamedTransfer& table, const NamedTransfer& database,
                                 const std::string& cancelledNote) {
  const std::optional<TreeNode> node = host_.RememberedNode();
  // With no remembered node or no current database, the command does nothing and logs nothing.
  if (!node || host_.CurrentDatabase().empty()) {
    return;
  }
  std::string cancelled;
  try {
    // A node of any other level runs neither transfer.
    if (node->level == TreeLevel::kTable) {
      table(node->text);
    } else if (node->level == TreeLevel::kDatabase) {
      database(host_.CurrentDatabase());
    }
  } catch (const DumpCancelled& stop) {
    // The user's choice, not a failure: the guards have closed the
    // connection; statements run so far stay, a dump's new file is dropped.
    cancelled = stop.Message() + cancelledNote;
  }
  // Only a cancellation logs here; any other exception leaves RunOnNode to its caller unlogged.
  if (!cancelled.empty()) {
    host_.AddLogLine(cancelled);
  }
}

bool TransferCommands::OpenToolTable(const ToolConnection& tool, const std::string& table) {
  // Without a reached connection, T2 is not touched.
  if (!tool.Reached()) {
    return false;
  }
  uniaccess::TUniSQLTable& opened = host_.Components().T2;
  opened.SetTablename(table);
  opened.Open();
  // The cancellation check comes first so a cancelled opening raises instead of reporting false.
  if (opened.LastRunCancelled()) {
    // Open, but without its rows: nothing may be written or read from it.
    opened.Close();
    throw DumpCancelled(TableOpeningCancelledText(table));
  }
  return !opened.LastRunFailed();
}

void TransferCommands::ExportNode() {
  // An export's cancellation line ends with the note that the file was left as it was.
  RunOnNode([this](const std::string& table) { ExportTable(table); },
            [this](const std::string& database) { ExportDatabase(database); }, NothingWritten());
}

void TransferCommands::ImportNode() {
  // An import passes no note, because the statements run before the cancellation stay.
  RunOnNode([this](const std::string& table) { ImportTable(table); },
            [this](const std::string& database) { ImportDatabase(database); }, {});
}

// What an export or import holds while it runs: the busy cursor, the tool
// connection to the toolbar's database and the status text; the export
// directory follows the chosen file.
class TransferCommands::Scope {
 public:
  // Members are built in declaration order: the busy cursor, then tool_, whose argument sets
  // outDir before the connection is made, then the status text. They are taken down in reverse, so
  // the status goes first and the cursor last. outDir is changed even when the connection then
  // fails.
  Scope(CommandHost& host, const std::string& fileName)
      : tool_(FollowingFile(host, fileName), host.CurrentDatabase()), status_(host) {}

  const ToolConnection& Tool() const { return tool_; }
  ScopedStatusText& Status() { return status_; }

 private:
  static ClientComponents& FollowingFile(CommandHost& host, const std::string& fileName) {
    host.Settings().outDir = DirectoryOf(fileName);
    return host.Components();
  }

  const platform::BusyCursor busy_;
  ToolConnection tool_;
  ScopedStatusText status_;
};

void TransferCommands::ExportTable(const std::string& table) {
  platform::FileDialogRequest request =
      TransferRequest("Export table data to file", kTableFilter, table);
  // An SQL dump of a MySQL table carries its triggers unless unchecked.
  const uniaccess::Backend* backend = uniaccess::InstalledBackend();
  // The dump options are offered only when a backend is installed and it dumps objects.
  const bool objects = backend != nullptr && backend->DumpsObjects();
  if (objects)
    request.options = {DumpDialogOptions().front()};
  const auto chosen = platform::Dialogs().SaveFileDialog(request);
  // A cancelled dialog ends the command silently.
  if (!chosen) {
    return;
  }
  // Without the boxes, the defaults of DumpOptions apply.
  const DumpOptions options = objects ? DumpOptionsChosen(chosen->options) : DumpOptions{};
  const std::string& fileName = chosen->fileName;
  CsvChoices csv;
  // The remembered dialect and the chosen filter index decide the dialect, so a .csv name under
  // another filter still gets a CSV dialect.
  csv.dialect = ChosenCsvDialect(host_.Settings().csvDialect, chosen->filterIndex, kOwnCsvFilter,
                                 kStandardCsvFilter);
  const std::string done = TranslateText("Export table data ") + table + " --> " + fileName;
  // The name is checked before the Scope, so a rejected name changes no directory and opens no
  // connection.
  if (!HasKnownType(fileName, done,
                    "(nothing exported: the name has no .SQL, .XML or .CSV in it)")) {
    return;
  }
  Scope scope(host_, fileName);
  ClientComponents& components = host_.Components();
  // A dump taken from the server streams the table; opening the table
  // dataset would first read all of it into memory.
  const bool fromServer = TransferFileTypeOf(fileName) == TransferFileType::kSql &&
                          scope.Tool().Reached() && DumpsFromServer(components.DB2);
  if (!fromServer && !OpenToolTable(scope.Tool(), table)) {
    host_.AddLogLine(done + " " + TranslateText("failed"));
    return;
  }
  const std::unique_ptr<ProgressView> progress =
      host_.StartProgress(TranslateText("Export table data ") + table);
  scope.Status().Set("Save table data " + table);
  if (TransferFileTypeOf(fileName) != TransferFileType::kSql) {
    const interchange::TTransferResult result = TransferFile(
        components.DS2, fileName, TransferDirection::kExport, progress->Callback(), csv);
    // A cancelled file transfer logs its own line and skips the done line.
    if (result.Cancelled()) {
      host_.AddLogLine(TranslateText("Export cancelled: ") + fileName + NothingWritten());
      return;
    }
  } else {
    // A dump stopped part way (cancelled, a server error, a full disk)
    // drops its new file, and a file of that name stays as it was.
    platform::SharedTextFile file(fileName, platform::TextFileMode::kReplace);
    // The table is open already where the dump goes through it.
    WriteTablesDump(
        file, components.DB2, components.T2, host_.CurrentDatabase(), {table},
        [](const std::string&) {}, {}, progress->Callback(), options);
    // Close is reached only when the dump returned; an exception from it skips Close and the done
    // line, leaving RunOnNode or the caller to report it.
    file.Close();
  }
  host_.AddLogLine(done);
}

void TransferCommands::ExportDatabase(const std::string& database) {
  // A database goes only to an SQL dump.
  platform::FileDialogRequest request =
      TransferRequest("Save database to file", "SQL|*.SQL", database);
  // What a MySQL database holds besides tables is chosen with the file.
  const uniaccess::Backend* backend = uniaccess::InstalledBackend();
  const bool objects = backend != nullptr && backend->DumpsObjects();
  if (objects)
    request.options = DumpDialogOptions();
  const auto chosen = platform::Dialogs().SaveFileDialog(request);
  if (!chosen) {
    return;
  }
  const DumpOptions options = objects ? DumpOptionsChosen(chosen->options) : DumpOptions{};
  const std::string done =
      TranslateText("Export database ") + database + " --> " + chosen->fileName;
  Scope scope(host_, chosen->fileName);
  // The connection is checked before the file is opened, so an unreached server leaves the chosen
  // file untouched.
  if (!scope.Tool().Reached()) {
    host_.AddLogLine(done + " " + TranslateText("failed"));
    return;
  }
  ClientComponents& components = host_.Components();
  platform::SharedTextFile file(chosen->fileName, platform::TextFileMode::kReplace);
  const std::unique_ptr<ProgressView> progress =
      host_.StartProgress(TranslateText("Save database to file"));
  // A table that cannot be read stops the whole dump with this exception. A DumpCancelled raised
  // by OpenToolTable passes through unchanged to RunOnNode.
  const auto openTable = [this, &scope](const std::string& table) {
    if (!OpenToolTable(scope.Tool(), table)) {
      throw platform::Exception(TranslateText("The dump stopped: the table could not be read: ") +
                                table);
    }
  };
  const auto stage = [&scope, &progress](std::size_t index, std::size_t count,
                                         const std::string& table) {
    scope.Status().Set("Save table data " + table);
    // The index counts from 0 and is shown from 1: index 0 of 3 tables shows "Table 1 / 3: name".
    progress->SetStage(TranslateText("Table") + " " + std::to_string(index + 1) + " / " +
                       std::to_string(count) + ": " + table);
  };
  // Tables load in any order when their foreign keys are checked only
  // after; views come after every table.
  WriteDatabaseDump(file, components.DB2, components.T2, database, openTable, stage,
                    progress->Callback(), options);
  file.Close();
  host_.AddLogLine(done);
}

bool TransferCommands::ImportSqlFile(const std::string& fileName, const std::string& progressTitle,
                                     const std::string& logLine) {
  // The file is opened before the progress view starts.
  const std::unique_ptr<platform::SharedTextFile> file = OpenExistingForReading(fileName);
  const std::unique_ptr<ProgressView> progress = host_.StartProgress(progressTitle);
  progress->SetStage(TranslateText("Statements run"));
  const BatchResult result = sql_.RunBatchFile(*file, progress->Callback());
  // The file is closed only after the batch has returned.
  file->Close();
  if (!result.Succeeded()) {
    host_.AddLogLine(logLine + " " + BatchStopText(result));
    return false;
  }
  return true;
}

void TransferCommands::ImportTable(const std::string& table) {
  const auto chosen = platform::Dialogs().OpenFileDialog(
      TransferRequest("Import table data from file", kTableFilter, table));
  if (!chosen) {
    return;
  }
  const std::string& fileName = chosen->fileName;
  CsvChoices csv;
  csv.dialect = ChosenCsvDialect(host_.Settings().csvDialect, chosen->filterIndex, kOwnCsvFilter,
                                 kStandardCsvFilter);
  // The user sees the bad rows and chooses whether the others go in.
  csv.badRows = interchange::TBadRowsChoice::kAsk;
  const std::string done = TranslateText("Import table data ") + table + " <-- " + fileName;
  if (!HasKnownType(fileName, done,
                    "(nothing imported: the name has no .SQL, .XML or .CSV in it)")) {
    return;
  }
  Scope scope(host_, fileName);
  // The table is opened for every type, SQL included, so even an SQL import needs the table to
  // exist.
  if (!OpenToolTable(scope.Tool(), table)) {
    host_.AddLogLine(done + " " + TranslateText("failed"));
    return;
  }
  const TransferFileType type = TransferFileTypeOf(fileName);
  if (type == TransferFileType::kSql) {
    // An SQL file runs into the current database and may name tables other than this one.
    if (ImportSqlFile(fileName, TranslateText("Import table data ") + table, done)) {
      host_.AddLogLine(done);
    }
    return;
  }
  scope.Status().Set((type == TransferFileType::kCsv ? "Open table data  " : "Open table data ") +
                     table);
  const std::unique_ptr<ProgressView> progress =
      host_.StartProgress(TranslateText("Import table data ") + table);
  const interchange::TTransferResult result = ImportIntoTable(
      host_.Components().T2, host_.Components().DS2, fileName, progress->Callback(), csv);
  // The outcomes are checked in this order: cancelled with its row count, not completed, completed
  // with bad rows left out, then plain success.
  if (result.Cancelled()) {
    host_.AddLogLine(TranslateText("Import cancelled after ") + std::to_string(result.records) +
                     TranslateText(" rows"));
  } else if (!result.Completed()) {
    // The component has told the user why.
    host_.AddLogLine(done + " " + TranslateText("failed"));
  } else if (result.badRowCount > 0) {
    host_.AddLogLine(done + " " + TranslateText("(bad rows left out: ") +
                     std::to_string(result.badRowCount) + ")");
  } else {
    host_.AddLogLine(done);
  }
}

void TransferCommands::ImportDatabase(const std::string& database) {
  const auto chosen = platform::Dialogs().OpenFileDialog(
      TransferRequest("Open database from file", "SQL|*.SQL", database));
  if (!chosen) {
    return;
  }
  const std::string done =
      TranslateText("Import database ") + database + " --> " + chosen->fileName;
  const Scope scope(host_, chosen->fileName);
  if (!scope.Tool().Reached()) {
    host_.AddLogLine(done + " " + TranslateText("failed"));
    return;
  }
  if (ImportSqlFile(chosen->fileName, TranslateText("Open database from file"), done)) {
    host_.AddLogLine(done);
  }
}

bool TransferCommands::HasKnownType(const std::string& fileName, const std::string& done,
                                    const char* nothingDone) {
  // kNone means none of the known extensions was found in the name.
  if (TransferFileTypeOf(fileName) != TransferFileType::kNone) {
    return true;
  }
  host_.AddLogLine(done + " " + TranslateText(nothingDone));
  return false;
}

}  // namespace app
