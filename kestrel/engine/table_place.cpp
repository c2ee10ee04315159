/*
 * Builds cursors on a place's table through its connection's database data and session, passing on
 * the place's AllocBy. OpenTableCursor also opens the table.
 */
#include "kestrel/engine/table_place.h"

#include "kestrel/engine/component_errors.h"
#include "kestrel/engine/session.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

std::unique_ptr<TKestrelLocalCursor> TableCursor(const TKestrelTablePlace& place) {
  // An empty name throws before any cursor is made.
  if (place.TableName.empty()) {
    throw EKestrelException(kMissingTableName, kErrMissingTableName);
  }
  auto cursor = std::make_unique<TKestrelLocalCursor>(
      place.Connection.DatabaseData(), place.Connection.Session().LocalSession(), place.TableName);
  cursor->SetAllocBy(place.AllocBy);
  return cursor;
}

std::unique_ptr<TKestrelLocalCursor> OpenTableCursor(const TKestrelTablePlace& place) {
  std::unique_ptr<TKestrelLocalCursor> cursor = TableCursor(place);
  cursor->OpenTable();
  return cursor;
}

}  // namespace kestrel
