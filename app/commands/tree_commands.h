#pragma once
// The database tree's listings, each read through the tool connection DB2
// connected for that listing only: the server's databases under the root
// (and in the toolbar's list), a database's tables and other objects, a
// table's indexes.

#include <string>
#include <vector>

#include "app/commands/command_host.h"
#include "platform/string_list.h"

namespace app {

// A database's objects of one kind, under their group node.
struct ObjectGroup {
  uniaccess::Backend::ObjectKind kind;
  platform::StringList names;
};

struct DatabaseContents {
  platform::StringList tables;
  std::vector<ObjectGroup> groups;  // the kinds it has, in the tree's order
};

// A group node's text: "Views", "Procedures", "Functions", "Triggers",
// "Events" (translated).
std::string ObjectGroupCaption(uniaccess::Backend::ObjectKind kind);

class TreeCommands {
 public:
  explicit TreeCommands(CommandHost& host) : host_(host) {}

  // Lists the databases anew through the system database, with DB1's
  // server and login. An unreachable server leaves only the root (the
  // connection has shown why); the log says the tree was refreshed.
  void RebuildTree();
  // A database's tables; the database becomes the toolbar's.
  platform::StringList TablesOf(const std::string& database);
  // A database's tables and, where the backend keeps them, its other
  // objects by kind, each kind it has (a view stays among the tables too,
  // where the table commands work on it); the database becomes the
  // toolbar's.
  DatabaseContents ContentsOf(const std::string& database);
  // A table's index entries ("name (a,b)"), in the toolbar's database.
  platform::StringList IndexesOf(const std::string& table);

 private:
  CommandHost& host_;
};

}  // namespace app
