#pragma once
// The names the editor's completion offers (app/core/sql_completion.h) for
// the main connection: its databases, the tables and views of the current
// database and their columns. They are read once per connection and
// database, on a connection of their own opened on a thread of their own,
// so typing never waits for the server; what has arrived so far is handed
// out at once. The tree's Refresh forgets them (Invalidate), and the next
// request reads them again.
//
// Columns come in one statement where the server has an information
// schema to stream them from (MySQL, MariaDB), or table by table
// (Backend::ColumnTypes) elsewhere. A reading the window no longer needs
// (another database, another connection, the window closing) is stopped:
// its statement is cancelled and its connection closed by its own thread,
// which the catalogue waits for only when it goes.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/sql_completion.h"
#include "uniaccess/unisql_database.h"

namespace app {

class NameCatalog {
 public:
  NameCatalog();
  // Stops every reading and waits for their threads.
  ~NameCatalog();
  NameCatalog(const NameCatalog&) = delete;
  NameCatalog& operator=(const NameCatalog&) = delete;

  // The names read so far for the connection's server and login in the
  // current SQL mode and this database; starts reading them when they are
  // not the ones read or being read. Never waits. Empty names while there
  // is no database or no backend.
  std::shared_ptr<const CompletionNames> Names(const uniaccess::TUniSQLDatabase& connection,
                                               const std::string& database);
  // Forgets what was read; the next Names reads again.
  void Invalidate();
  // Whether the last reading started is still under way.
  bool Loading() const;
  // Waits until the last reading started ended; false when it did not
  // within the time.
  bool WaitUntilLoaded(std::chrono::milliseconds timeout);

 private:
  struct Load;
  // Stops the current reading and keeps its thread to be joined; joins
  // the kept ones that have ended.
  void Retire();

  std::unique_ptr<Load> current_;
  std::vector<std::unique_ptr<Load>> retired_;
};

}  // namespace app
