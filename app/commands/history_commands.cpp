#include "app/commands/history_commands.h"

#include "app/commands/sql_builder_commands.h"
#include "platform/user_dialogs.h"
#include "translation/translation.h"

namespace app {

using translation::TranslateText;

std::vector<HistoryEntry> HistoryCommands::Search(std::string_view words) const {
  const QueryHistory* history = host_.History();
  return history != nullptr ? SearchHistory(history->Entries(), words)
                            : std::vector<HistoryEntry>{};
}

void HistoryCommands::CopyToEditor(const HistoryEntry& entry) {
  platform::StringList lines;
  std::size_t start = 0;
  for (std::size_t end = entry.statement.find('\n'); end != std::string::npos;
       end = entry.statement.find('\n', start)) {
    lines.Add(entry.statement.substr(start, end - start));
    start = end + 1;
  }
  lines.Add(entry.statement.substr(start));
  host_.SetEditorText(AppendStatement(host_.EditorText(), lines));
}

void HistoryCommands::RunAgain(const HistoryEntry& entry) {
  if (SpeaksOfSecrets(entry.statement)) {
    CopyToEditor(entry);
    platform::Dialogs().ShowMessage(
        TranslateText("The statement was kept with its secrets masked. It is in the editor: "
                      "fill them in and run it from there."));
    return;
  }
  if (!entry.database.empty())
    host_.SetCurrentDatabase(entry.database);
  sql_.RunSqlText(entry.statement);
}

}  // namespace app
