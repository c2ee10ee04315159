#pragma once
// One result the window shows in a result tab: the query that holds its
// rows and the data source its grid reads them through. A run of the
// editor's statements makes one per statement that returns rows, each with
// a query of its own on the main connection DB1; the tree's "View data"
// shows Q1 through DS1 in a result of their own. The grid's commands
// (refresh, close, order, save, print) act on the result of the current
// result tab (CommandHost::CurrentResult).

#include <memory>

#include "dataset/data_source.h"
#include "uniaccess/unisql_database.h"
#include "uniaccess/unisql_query.h"

namespace app {

class ResultSlot {
 public:
  // A result with a query of its own on the connection.
  explicit ResultSlot(uniaccess::TUniSQLDatabase& connection);
  // A result over a query and data source that live elsewhere (Q1, DS1).
  ResultSlot(uniaccess::TUniSQLQuery& query, dataset::TDataSource& source);
  // Closes the query of its own; one that lives elsewhere stays as it is.
  ~ResultSlot();
  ResultSlot(const ResultSlot&) = delete;
  ResultSlot& operator=(const ResultSlot&) = delete;

  uniaccess::TUniSQLQuery& Query() const { return *query_; }
  dataset::TDataSource& Source() const { return *source_; }
  // Whether the query is the slot's own (a run's result) rather than Q1.
  bool OwnsQuery() const { return ownQuery_ != nullptr; }

 private:
  // Declared before the data source that reads it, so it goes after it.
  std::unique_ptr<uniaccess::TUniSQLQuery> ownQuery_;
  std::unique_ptr<dataset::TDataSource> ownSource_;
  uniaccess::TUniSQLQuery* query_;
  dataset::TDataSource* source_;
};

}  // namespace app
