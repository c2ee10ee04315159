/*
 * Fills the database tree. RebuildTree points DB2 at DB1's server and lists its databases through
 * a tool connection to the system database. TablesOf, ContentsOf and IndexesOf list the tables,
 * the object groups or a table's indexes through DB2 and T2. TablesOf and ContentsOf first make
 * the given database current, while IndexesOf uses the current one. Each call holds its own
 * ToolConnection only for its duration.
 */
#include "app/commands/tree_commands.h"

#include "app/commands/command_guard.h"
#include "app/commands/command_scope.h"
#include "platform/user_dialogs.h"
#include "translation/translation.h"
#include "uniaccess/sql_mode.h"

namespace app {

void TreeCommands::RebuildTree() {
  const platform::BusyCursor busy;
  // The tree is emptied first, so a failed listing leaves it empty rather than stale.
  host_.ShowDatabases({});
  ClientComponents& components = host_.Components();
  // DB2 takes DB1's host, user, password and port so the tool connection reaches the same server.
  components.DB2.SetHost(components.DB1.Host());
  components.DB2.SetUser(components.DB1.User());
  components.DB2.Setpassword(components.DB1.password());
  components.DB2.SetPort(components.DB1.Port());
  platform::StringList names;
  // Errors here are not the user's business beyond what the connection
  // showed: the tree just stays empty.
  CaughtFailure([&] {
    const ToolConnection tool(components, uniaccess::GlobalSqlModeState().systemDatabaseName);
    names = components.DB2.GetDatabaseNames();
  });
  host_.ShowDatabases(names);
  host_.AddLogLine(translation::TranslateText("Database \"tre\" refresh"));
}

platform::StringList TreeCommands::TablesOf(const std::string& database) {
  // The database is made current before the connection is opened to it.
  host_.SetCurrentDatabase(database);
  ClientComponents& components = host_.Components();
  const ToolConnection tool(components, database);
  return components.DB2.GetTableNames();
}

std::string ObjectGroupCaption(uniaccess::Backend::ObjectKind kind) {
  using Kind = uniaccess::Backend::ObjectKind;
  switch (kind) {
    case Kind::kView:
      return translation::TranslateText("Views");
    case Kind::kProcedure:
      return translation::TranslateText("Procedures");
    case Kind::kFunction:
      return translation::TranslateText("Functions");
    case Kind::kTrigger:
      return translation::TranslateText("Triggers");
    case Kind::kEvent:
      return translation::TranslateText("Events");
  }
  // A kind outside the switch gets an empty caption.
  return {};
}

DatabaseContents TreeCommands::ContentsOf(const std::string& database) {
  using Kind = uniaccess::Backend::ObjectKind;
  host_.SetCurrentDatabase(database);
  ClientComponents& components = host_.Components();
  const ToolConnection tool(components, database);
  DatabaseContents contents;
  contents.tables = components.DB2.GetTableNames();
  uniaccess::Backend* backend = components.DB2.ActiveBackend();
  // Tables are still returned when objects cannot be listed.
  if (!tool.Reached() || backend == nullptr || !backend->DumpsObjects())
    return contents;
  for (const Kind kind :
       {Kind::kView, Kind::kProcedure, Kind::kFunction, Kind::kTrigger, Kind::kEvent}) {
    platform::StringList names = backend->ListObjects(components.DB2.Handle(), kind);
    // Kinds with no objects get no group.
    if (!names.Empty())
      contents.groups.push_back({kind, std::move(names)});
  }
  return contents;
}

platform::StringList TreeCommands::IndexesOf(const std::string& table) {
  ClientComponents& components = host_.Components();
  const ToolConnection tool(components, host_.CurrentDatabase());
  // The listing needs the table's name only, not its rows.
  components.T2.SetTablename(table);
  return components.T2.GetIndexNames();
}

}  // namespace app
