#pragma once
// How a dataset, a table operation or a statement reaches the engine: through
// the database component named DatabaseName, unless the table lives in the
// engine's memory database (InMemory) or no component has that name; else
// through the session named SessionName (empty: the default session) and
// the database it has open.

#include <string>

#include "kestrel/storage/records/database_data.h"

namespace kestrel {

class TKestrelDatabase;
class TKestrelSession;

struct TKestrelConnection {
  std::string DatabaseName;
  std::string SessionName;
  bool InMemory = false;

  // The database component of the name (letter case ignored), or null.
  TKestrelDatabase* DatabaseComponent() const;
  TKestrelSession& Session() const;
  // "Cannot open database" style error when the session has none open.
  TKestrelDatabaseData& DatabaseData() const;
  // "Error - database is in read only mode" when a read-only database
  // component is in the way.
  void CheckWritable() const;
};

}  // namespace kestrel
