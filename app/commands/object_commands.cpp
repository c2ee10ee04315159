/*
 * Carries out the object commands of the main window's tree: create and drop databases, drop or
 * empty a table, view its data, list its structure, write a reindex script, drop an index and show
 * an object's definition. The statement commands open a ToolConnection (on the system database for
 * database commands, on the current database otherwise) and run one statement on Q2 through
 * RunToolStatement, which logs the failure text and answers whether it worked. The listing
 * commands open T2 on the remembered node's table to read fields and indexes. ViewData instead
 * opens Q1 on DB1 for the result grid. Commands that add or remove databases or tables rebuild the
 * tree afterwards.
 */
#include "app/commands/object_commands.h"

#include <algorithm>

#include "app/commands/command_guard.h"
#include "app/commands/command_scope.h"
#include "app/commands/sql_commands.h"
#include "app/core/object_dump.h"
#include "app/core/table_script.h"
#include "platform/shared_text_file.h"
#include "platform/string_list.h"
#include "platform/user_dialogs.h"
#include "translation/translation.h"
#include "uniaccess/sql_literals.h"
#include "uniaccess/sql_mode.h"

namespace app {
namespace {

using translation::TranslateText;
using uniaccess::QuoteSqlName;

// kSqlErrorLine is the failure line of table, index and object commands; kDatabaseSqlError is the
// failure line of the database commands.
constexpr const char* kSqlErrorLine = "SQL Error";
constexpr const char* kDatabaseSqlError = "SQL ERROR ";
// Opened in kReplace mode, so each reindex overwrites the previous script.
constexpr const char* kReindexScriptName = "_WORK.SQL";

bool ConfirmYes(const std::string& question) {
  return platform::Dialogs().Confirm(question, TranslateText("Sure?"));
}

// The database commands connect here, since the target database does not exist yet or is the one
// being dropped.
const std::string& SystemDatabase() {
  return uniaccess::GlobalSqlModeState().systemDatabaseName;
}

// Adds a listing to the log with its beginning in view.
void ListInLog(CommandHost& host, const std::vector<std::string>& lines) {
  const std::size_t logLength = host.LogLength();
  host.AddLogLines(lines);
  const std::size_t length = host.LogLength();
  // A 10-character selection scrolls the log to the listing. Example: old length 1000, new length
  // 1500 gives min(1200, 1480) = 1200. Old length 1000, new length 1010 gives min(1200, 990) =
  // 990, near the end. Below 20 characters the start is 0.
  const std::size_t start = std::min(logLength + 200, length >= 20 ? length - 20 : 0);
  host.SelectLogText(start, std::min<std::size_t>(10, length - start));
}

}  // namespace

// Empty unless the remembered node is a table and a database is current; every caller treats empty
// as nothing to do.
std::string ObjectCommands::RememberedTable() const {
  const std::optional<TreeNode> node = host_.RememberedNode();
  if (!node || node->level != TreeLevel::kTable || host_.CurrentDatabase().empty()) {
    return {};
  }
  return node->text;
}

bool ObjectCommands::RunToolStatement(const ToolConnection& tool,
                                      const std::function<std::string()>& statement,
                                      const char* failureLog) {
  // An unreached tool logs the failure line without building the statement, so the lambda is never
  // called.
  if (!tool.Reached()) {
    host_.AddLogLine(failureLog);
    return false;
  }
  uniaccess::TUniSQLQuery& query = host_.Components().Q2;
  // A thrown failure is reported here. A run that failed without throwing is told apart by
  // LastRunFailed below.
  const std::optional<std::string> failure = CaughtFailure([&] {
    // One item, kept as it is: split into lines, the text would come back
    // with CR LF for each line break of a name.
    query.SetSQL(platform::StringList{statement()});
    query.ExecSQL();
  });
  if (failure) {
    ReportFailure(&host_, *failure, failureLog);
    return false;
  }
  if (query.LastRunFailed()) {
    // The server's text has been shown by the data access.
    host_.AddLogLine(failureLog);
    return false;
  }
  return true;
}

void ObjectCommands::CreateDatabase() {
  host_.Components().DB2.Disconnect();
  const std::string name =
      platform::Dialogs()
          .InputBox(TranslateText("Create new database"), TranslateText("New database name:"), "")
          .value_or("");
  // Empty or cancelled input (value_or("")) creates nothing, but the tree is rebuilt all the same.
  if (!name.empty()) {
    const ToolConnection tool(host_.Components(), SystemDatabase());
    if (RunToolStatement(
            tool, [&] { return "CREATE DATABASE " + QuoteSqlName(name); }, kDatabaseSqlError)) {
      host_.AddLogLine(name + TranslateText(" Database created"));
    }
  }
  tree_.RebuildTree();
}

void ObjectCommands::DropDatabase() {
  host_.Components().DB2.Disconnect();
  const std::string proposed = host_.CurrentDatabase();
  // Cancel answers with the proposed name: the confirmation decides.
  const std::string name =
      platform::Dialogs()
          .InputBox(TranslateText("Drop database"), TranslateText("Database name:"), proposed)
          .value_or(proposed);
  // An empty proposed name with a cancelled dialog gives an empty name, and nothing is dropped.
  if (!name.empty() &&
      ConfirmYes(TranslateText("Drop the ") + name + TranslateText(" database?"))) {
    const ToolConnection tool(host_.Components(), SystemDatabase());
    if (RunToolStatement(
            tool, [&] { return "DROP DATABASE " + QuoteSqlName(name); }, kDatabaseSqlError)) {
      host_.AddLogLine(name + TranslateText(" database droped"));
    }
  }
  tree_.RebuildTree();
}

void ObjectCommands::DropTable() {
  const std::string table = RememberedTable();
  if (table.empty() ||
      !ConfirmYes(TranslateText("Drop the ") + table + " " + TranslateText("table ?"))) {
    return;
  }
  {
    const ToolConnection tool(host_.Components(), host_.CurrentDatabase());
    if (RunToolStatement(
            tool, [&] { return "drop table " + QuoteSqlName(table); }, kSqlErrorLine)) {
      host_.AddLogLine(table + " " + TranslateText("Table droped"));
    }
  }
  tree_.RebuildTree();
}

// No tree rebuild: the table itself stays.
void ObjectCommands::EmptyTable() {
  const std::string table = RememberedTable();
  if (table.empty() || !ConfirmYes(TranslateText("Delete all rows from ") + table + " " +
                                   TranslateText("table ?"))) {
    return;
  }
  const ToolConnection tool(host_.Components(), host_.CurrentDatabase());
  if (RunToolStatement(
          tool, [&] { return "delete from " + QuoteSqlName(table); }, kSqlErrorLine)) {
    host_.AddLogLine(TranslateText("delete all rows from ") + table);
  }
}

void ObjectCommands::ViewData() {
  std::string table = RememberedTable();
  // A view node is accepted too, as long as no table node is remembered.
  if (const std::optional<TreeNode> node = host_.RememberedNode();
      table.empty() && node && node->level == TreeLevel::kObject &&
      node->objectKind == uniaccess::Backend::ObjectKind::kView &&
      !host_.CurrentDatabase().empty()) {
    table = node->text;
  }
  if (table.empty()) {
    return;
  }
  ClientComponents& components = host_.Components();
  components.Q1.Close();
  // The count shown belongs to the result before; whatever follows, that
  // result is gone.
  host_.SetRowCountText({});
  if (!UseSelectedDatabase(host_, components.DB1)) {
    host_.AddLogLine(kSqlErrorLine);
    return;
  }
  components.Q1.SetSQL(platform::StringList{"select * from " + QuoteSqlName(table)});
  // -1: the new result has no ordered column marked.
  host_.MarkOrderedColumn(-1);
  components.Q1.Open();
  host_.SetStatusText({});
  // A cancelled open is checked first; the failure check only follows an open that ran to its end.
  if (ResultOpenCancelled(host_))
    return;
  if (components.Q1.LastRunFailed()) {
    host_.AddLogLine(kSqlErrorLine);
    return;
  }
  host_.ShowResultGrid();
  host_.AddLogLine(TranslateText("View data ") + table);
  host_.SetStatusText("View data from " + table);
  host_.SetRowCountText(std::to_string(components.Q1.RecordCount()));
}

void ObjectCommands::ShowTableStructure() {
  const std::string table = RememberedTable();
  if (table.empty()) {
    return;
  }
  ClientComponents& components = host_.Components();
  ToolConnection tool(components, host_.CurrentDatabase());
  if (!tool.Reached()) {
    host_.AddLogLine(kSqlErrorLine);
    return;
  }
  components.T2.SetTablename(table);
  components.T2.Open();
  if (TableOpenCancelled(host_, components.T2, table))
    return;
  if (components.T2.LastRunFailed()) {
    host_.AddLogLine(kSqlErrorLine);
    return;
  }
  // The script goes to the log directly: a scratch file beside the program
  // would fail wherever the program's folder is read-only.
  std::vector<std::string> lines = {"-------------Show table structure -------------"};
  // The script is built from T2's fields and indexes while T2 is open; it is closed only
  // afterwards.
  for (std::string& line : TableScript(ScriptPart::kBoth, table, components.T2,
                                       components.T2.GetIndexes(), QuoteSqlName)) {
    lines.push_back(std::move(line));
  }
  lines.push_back("-----------------------------------------------");
  components.T2.Close();
  tool.KeepOpen();
  ListInLog(host_, lines);
}

void ObjectCommands::ReindexTable() {
  const std::optional<TreeNode> node = host_.RememberedNode();
  if (!node) {
    return;
  }
  ClientComponents& components = host_.Components();
  ToolConnection tool(components, host_.CurrentDatabase());
  if (!tool.Reached()) {
    host_.AddLogLine(kSqlErrorLine);
    return;
  }
  // Opened first, as the listing alone would answer a missing table (or a
  // node that is no table) with no indexes, and an empty script would
  // replace the last one without a word.
  components.T2.SetTablename(node->text);
  components.T2.Open();
  if (TableOpenCancelled(host_, components.T2, node->text))
    return;
  if (components.T2.LastRunFailed()) {
    host_.AddLogLine(kSqlErrorLine);
    return;
  }
  const std::vector<uniaccess::IndexInfo> indexes = components.T2.GetIndexes();
  // The file is replaced only after T2 opened, so a failed open keeps the previous script.
  platform::SharedTextFile script(kReindexScriptName, platform::TextFileMode::kReplace);
  for (const std::string& line : ReindexScript(node->text, indexes, QuoteSqlName)) {
    script.WriteLine(line);
  }
  script.Close();
  tool.KeepOpen();
}

void ObjectCommands::DropIndex() {
  const std::optional<TreeNode> node = host_.RememberedNode();
  if (!node || node->level != TreeLevel::kIndex || host_.CurrentDatabase().empty()) {
    return;
  }
  // An entry reads "name (columns)"; the question shows the name, the
  // statement takes it from the listing below.
  const std::string shownName = node->text.substr(0, node->text.rfind(" ("));
  if (!ConfirmYes(TranslateText("Delete the ") + shownName + " " + TranslateText("index ?"))) {
    return;
  }
  ClientComponents& components = host_.Components();
  const ToolConnection tool(components, host_.CurrentDatabase());
  // The index is found by its whole entry, since a name may itself hold
  // blanks or "(".
  std::optional<std::string> name;
  if (tool.Reached()) {
    components.T2.SetTablename(node->parentText);
    const std::vector<uniaccess::IndexInfo> indexes = components.T2.GetIndexes();
    const platform::StringList entries = components.T2.GetIndexNames();
    // Entries and indexes are paired by position, and the loop stops at the shorter of the two.
    for (size_t i = 0; i < entries.Count() && i < indexes.size(); ++i) {
      if (entries[i] == node->text) {
        name = indexes[i].name;
        break;
      }
    }
    // When the tool was not reached, name stays empty. RunToolStatement then returns before
    // calling the lambda, so *name is not read.
    if (!name) {
      ReportFailure(&host_, TranslateText("The index is no longer there: ") + node->text,
                    kSqlErrorLine);
      return;
    }
  }
  if (RunToolStatement(
          tool,
          [&] {
            return "drop index " + QuoteSqlName(*name) + " ON " + QuoteSqlName(node->parentText);
          },
          kSqlErrorLine)) {
    host_.AddLogLine(TranslateText("drop index ") + *name);
  }
}

void ObjectCommands::ShowObject() {
  const std::optional<TreeNode> node = host_.RememberedNode();
  if (!node || node->level != TreeLevel::kObject || !node->objectKind ||
      host_.CurrentDatabase().empty()) {
    return;
  }
  ClientComponents& components = host_.Components();
  const ToolConnection tool(components, host_.CurrentDatabase());
  // The definition comes straight from the active backend of DB2, not through a query.
  uniaccess::Backend* backend = components.DB2.ActiveBackend();
  if (!tool.Reached() || backend == nullptr) {
    host_.AddLogLine(kSqlErrorLine);
    return;
  }
  const uniaccess::Backend::ObjectDefinition definition =
      backend->ShowObject(components.DB2.Handle(), *node->objectKind, node->text);
  // An empty definition counts as failure, and the backend's error text is reported.
  if (definition.create.empty()) {
    ReportFailure(&host_, definition.error, kSqlErrorLine);
    return;
  }
  std::vector<std::string> lines = {"-------------Show " +
                                    std::string(ObjectNoun(*node->objectKind)) + " " + node->text +
                                    " -------------"};
  // The definition as the server holds it, line by line.
  std::string_view rest = definition.create;
  // Splits on LF and drops a trailing CR per line. "a\r\nb" gives "a" and "b"; a final newline
  // adds an empty last line.
  for (;;) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos)
      break;
    rest.remove_prefix(end + 1);
  }
  lines.push_back("-----------------------------------------------");
  ListInLog(host_, lines);
}

}  // namespace app
