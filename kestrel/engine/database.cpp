/*
 * Keeps every live database component in a process-wide list guarded by a mutex, so that Find can
 * look one up by name without regard to letter case. Property setters refuse changes while the
 * component is connected. Connecting fetches the session's open database and fails with the
 * database-open error when there is none.
 */
#include "kestrel/engine/database.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "kestrel/engine/component_errors.h"
#include "kestrel/engine/engine.h"
#include "kestrel/engine/session.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

namespace {

struct DatabaseList {
  std::mutex lock;
  std::vector<TKestrelDatabase*> items;
};

DatabaseList& Databases() {
  // A function-local static, so the list exists before the first component registers, whatever the
  // order of static initialization.
  static DatabaseList list;
  return list;
}

}  // namespace

// Registers in the constructor and unregisters in the destructor, so a destroyed component drops
// out of Find's list.
TKestrelDatabase::TKestrelDatabase() : databaseName_("KestrelTableDB_" + RandomComponentNumber()) {
  std::lock_guard guard(Databases().lock);
  Databases().items.push_back(this);
}

TKestrelDatabase::~TKestrelDatabase() {
  std::lock_guard guard(Databases().lock);
  std::erase(Databases().items, this);
}

TKestrelDatabase* TKestrelDatabase::Find(const std::string& databaseName) {
  std::lock_guard guard(Databases().lock);
  for (TKestrelDatabase* database : Databases().items) {
    // When two components share a name, the first one registered is returned.
    if (platform::SameText(database->databaseName_, databaseName)) {
      return database;
    }
  }
  return nullptr;
}

void TKestrelDatabase::CheckDisconnected() const {
  if (connected_) {
    throw EKestrelException(kDatabaseOpen, kErrDatabaseOpen);
  }
}

void TKestrelDatabase::SetDatabaseName(const std::string& value) {
  CheckDisconnected();
  databaseName_ = value;
}

void TKestrelDatabase::SetDatabaseFileName(const std::string& value) {
  CheckDisconnected();
  databaseFileName_ = value;
}

void TKestrelDatabase::SetSessionName(const std::string& value) {
  CheckDisconnected();
  sessionName_ = value;
}

void TKestrelDatabase::SetExclusive(bool value) {
  CheckDisconnected();
  exclusive_ = value;
}

void TKestrelDatabase::SetReadOnly(bool value) {
  CheckDisconnected();
  readOnly_ = value;
}

TKestrelSession& TKestrelDatabase::Session() const {
  return TKestrelEngine::Instance().SessionByName(sessionName_);
}

void TKestrelDatabase::SetConnected(bool value) {
  if (value == connected_) {
    return;
  }
  // Disconnecting only forgets the pointer; nothing on the session side is closed.
  if (!value) {
    data_ = nullptr;
    connected_ = false;
    return;
  }
  if (databaseName_.empty()) {
    throw EKestrelException(kDatabaseNameMissing, kErrDatabaseNameMissing);
  }
  // An engine exception from the session lookup becomes the same database-open error as a session
  // with no database, so callers see one error for both cases.
  try {
    TKestrelLocalSession& local = Session().LocalSession();
    data_ = local.Database();
  } catch (const EKestrelException&) {
    data_ = nullptr;
  }
  if (data_ == nullptr) {
    throw EKestrelException(kDatabaseOpenError, kErrDatabaseOpenError);
  }
  connected_ = true;
}

// Connects on demand, so asking a disconnected component for its data can throw the name-missing
// or database-open error.
TKestrelDatabaseData& TKestrelDatabase::DatabaseData() {
  SetConnected(true);
  return *data_;
}

void TKestrelDatabase::CheckWritable() const {
  if (readOnly_) {
    throw EKestrelException(kDatabaseReadOnly, kErrDatabaseReadOnly);
  }
}

}  // namespace kestrel
