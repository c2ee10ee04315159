/*
 * Finds the session and database data a connection uses, trying a named database component first,
 * then the engine's memory database, then the database the named session has open.
 */
#include "kestrel/engine/connection.h"

#include "kestrel/engine/component_errors.h"
#include "kestrel/engine/database.h"
#include "kestrel/engine/engine.h"
#include "kestrel/engine/session.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

TKestrelDatabase* TKestrelConnection::DatabaseComponent() const {
  // InMemory bypasses every component, even one whose name matches.
  return DatabaseName.empty() || InMemory ? nullptr : TKestrelDatabase::Find(DatabaseName);
}

TKestrelSession& TKestrelConnection::Session() const {
  if (TKestrelDatabase* database = DatabaseComponent()) {
    return database->Session();
  }
  return TKestrelEngine::Instance().SessionByName(SessionName);
}

TKestrelDatabaseData& TKestrelConnection::DatabaseData() const {
  if (TKestrelDatabase* database = DatabaseComponent()) {
    return database->DatabaseData();
  }
  if (InMemory) {
    return TKestrelEngine::Instance().MemoryDatabase();
  }
  TKestrelDatabaseData* data = Session().LocalSession().Database();
  if (data == nullptr) {
    throw EKestrelException(kDatabaseOpenError, kErrDatabaseOpenError);
  }
  return *data;
}

// Without a component nothing is checked, so memory and session connections always pass.
void TKestrelConnection::CheckWritable() const {
  if (TKestrelDatabase* database = DatabaseComponent()) {
    database->CheckWritable();
  }
}

}  // namespace kestrel
