#include "app/commands/data_editor_commands.h"

#include "app/commands/command_scope.h"
#include "app/commands/sql_commands.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"
#include "translation/translation.h"

namespace app {
namespace {

constexpr const char* kSqlErrorLine = "SQL Error";

}  // namespace

std::string EditedTableName(std::string_view nodeText) {
  // The node's text is the name as the server listed it; blanks, tabs and
  // line breaks belong to it, and cutting at one would open another table.
  return std::string(nodeText);
}

void DataEditorCommands::EditTable() {
  const std::optional<TreeNode> node = host_.RememberedNode();
  if (!node || node->level != TreeLevel::kTable || host_.CurrentDatabase().empty()) {
    return;
  }
  ClientComponents& components = host_.Components();
  if (!UseSelectedDatabase(host_, components.DB1)) {
    host_.AddLogLine(kSqlErrorLine);
    return;
  }
  const std::string table = EditedTableName(node->text);
  uniaccess::TUniSQLTable& edited = host_.DataEditorTable();
  edited.Close();
  edited.SetIndexFields("");
  edited.SetTablename(table);
  edited.SetDatabase(&components.DB1);
  edited.SetMessageTranslator(translation::TranslateText);
  // However the editor ends, its table is closed after it.
  const ClosedAtEnd closed(edited);
  edited.Open();
  if (TableOpenCancelled(host_, edited, table))
    return;
  if (edited.LastRunFailed()) {
    host_.AddLogLine(kSqlErrorLine);
    return;
  }
  host_.ShowDataEditor(host_.EditTableCaption() + " " + host_.CurrentDatabase() + "." + table);
  edited.Close();
  host_.AddLogLine(translation::TranslateText("Edit table ") + table);
}

bool OrderTableBy(uniaccess::TUniSQLTable& table, int column) {
  if (!table.Active()) {
    return false;
  }
  const platform::BusyCursor busy;
  table.Close();
  table.SetIndexFields(std::to_string(column + 1));
  table.Open();
  return !table.LastRunFailed();
}

}  // namespace app
