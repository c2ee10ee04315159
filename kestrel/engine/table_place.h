#pragma once
// One table as the dataset components and the SQL statements name it: the
// connection it is reached through, its name, and how many records its
// memory storage grows by.

#include <cstdint>
#include <memory>
#include <string>

#include "kestrel/engine/connection.h"
#include "kestrel/storage/cursors/cursor.h"

namespace kestrel {

struct TKestrelTablePlace {
  TKestrelConnection Connection;
  std::string TableName;
  int32_t AllocBy = 1000;
};

// A cursor on the table, not opened; "Missing TableName property" without
// a name.
std::unique_ptr<TKestrelLocalCursor> TableCursor(const TKestrelTablePlace& place);
// The same, opened.
std::unique_ptr<TKestrelLocalCursor> OpenTableCursor(const TKestrelTablePlace& place);

}  // namespace kestrel
