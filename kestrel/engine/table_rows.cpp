#include "kestrel/engine/table_rows.h"

#include <utility>

namespace kestrel {

TKestrelTableRows::TKestrelTableRows(TKestrelTablePlace place) : place_(std::move(place)) {
  SetDatabaseName(place_.Connection.DatabaseName);
  SetSessionName(place_.Connection.SessionName);
  SetInMemory(place_.Connection.InMemory);
}

TKestrelTableRows::~TKestrelTableRows() {
  CloseForDestruction();
}

void TKestrelTableRows::CursorOpened() {
  // Record order, as a table component without an index reads them.
  Cursor()->SetIndex(-1);
}

}  // namespace kestrel
