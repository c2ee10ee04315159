#pragma once
// The SQL editor's file commands, on the current query tab: open a script
// (into the tab, or into a tab of its own when the current one holds
// text), save the tab to its file, save it as another file, clear it; and
// the question a modified tab asks before it closes. The SQL file
// directory follows the file chosen; the tab's file is the one proposed
// when saving.

#include <string>

#include "app/commands/command_host.h"

namespace app {

class SqlFileCommands {
 public:
  explicit SqlFileCommands(CommandHost& host) : host_(host) {}

  // A file that cannot be read or written leaves the editor, the tab's file
  // and the directory as they were; a save that fails part way leaves the
  // file it was to replace as it was.
  void OpenSqlFile();
  // "Save SQL as": asks for the file, proposing the tab's own.
  void SaveSqlFile();
  // "Save SQL" (Ctrl+S): to the tab's file; a tab without one asks as
  // "Save SQL as" does. False when nothing was saved (cancelled).
  bool SaveSql();
  void ClearSqlEditor();
  // Whether the current tab may close: a modified tab that has a file, or
  // one without a file that holds text, asks whether to save it first (Yes
  // saves, No drops the text, Cancel keeps the tab). A save that fails or
  // is cancelled keeps the tab open.
  bool ConfirmCloseTab();

  std::string CurrentSqlFile() const { return host_.EditorFileName(); }
  void ForgetCurrentSqlFile() { host_.SetEditorFileName({}); }

 private:
  // Writes the editor's text to the file; the tab takes its name.
  void WriteSqlFile(const std::string& fileName);

  CommandHost& host_;
};

}  // namespace app
