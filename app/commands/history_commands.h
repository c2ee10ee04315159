#pragma once
// The history panel's commands: searching the statement history, copying
// an entry's statement into the editor, and running it again in the
// database it ran in. A statement stored with its secrets masked is not run
// again as it stands (its password would be "***"): it is copied, for the
// user to fill them in.

#include <string_view>
#include <vector>

#include "app/commands/command_host.h"
#include "app/commands/sql_commands.h"

namespace app {

class HistoryCommands {
 public:
  HistoryCommands(CommandHost& host, SqlCommands& sql) : host_(host), sql_(sql) {}

  // The entries holding every word, newest first; none without a history.
  std::vector<HistoryEntry> Search(std::string_view words) const;
  // The statement appended to the editor's text on a line of its own.
  void CopyToEditor(const HistoryEntry& entry);
  void RunAgain(const HistoryEntry& entry);

 private:
  CommandHost& host_;
  SqlCommands& sql_;
};

}  // namespace app
