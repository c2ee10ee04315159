/*
 * Builds a result that either owns a fresh query bound to the connection, with a data source
 * reading it, or borrows a query and source kept elsewhere. Only the owned query is closed on
 * destruction, quietly.
 */
#include "app/commands/result_slot.h"

#include "app/commands/command_scope.h"

namespace app {

ResultSlot::ResultSlot(uniaccess::TUniSQLDatabase& connection)
    : ownQuery_(std::make_unique<uniaccess::TUniSQLQuery>()),
      ownSource_(std::make_unique<dataset::TDataSource>()),
      query_(ownQuery_.get()),
      source_(ownSource_.get()) {
  ownQuery_->SetDatabase(&connection);
  ownSource_->SetDataSet(ownQuery_.get());
}

ResultSlot::ResultSlot(uniaccess::TUniSQLQuery& query, dataset::TDataSource& source)
    : query_(&query), source_(&source) {}

ResultSlot::~ResultSlot() {
  if (ownQuery_)
    CloseQuietly(*ownQuery_);
}

}  // namespace app
