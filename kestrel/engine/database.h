#pragma once
// The database component: a named connection of a session to the engine's
// memory database. Datasets name it through DatabaseName; a read-only
// database refuses to create, delete and rename tables.

#include <string>

#include "kestrel/storage/records/database_data.h"

namespace kestrel {

class TKestrelSession;

class TKestrelDatabase {
 public:
  // Named "KestrelTableDB_" and a random number until named otherwise.
  TKestrelDatabase();
  ~TKestrelDatabase();
  TKestrelDatabase(const TKestrelDatabase&) = delete;
  TKestrelDatabase& operator=(const TKestrelDatabase&) = delete;

  const std::string& DatabaseName() const { return databaseName_; }
  // "Cannot perform this operation on an open database" while connected.
  void SetDatabaseName(const std::string& value);
  const std::string& DatabaseFileName() const { return databaseFileName_; }
  void SetDatabaseFileName(const std::string& value);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& value);
  bool Connected() const { return connected_; }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool HandleShared() const { return handleShared_; }
  void SetHandleShared(bool value) { handleShared_ = value; }
  bool KeepConnection() const { return keepConnection_; }
  void SetKeepConnection(bool value) { keepConnection_ = value; }
  bool LocalDatabase() const { return localDatabase_; }
  void SetLocalDatabase(bool value) { localDatabase_ = value; }

  // The session it connects through (the default one for an empty name).
  TKestrelSession& Session() const;
  // The engine's database; connects first.
  TKestrelDatabaseData& DatabaseData();
  // "Error - database is in read only mode" when ReadOnly.
  void CheckWritable() const;

  // The database component of the name among the live ones (letter case
  // ignored), or null.
  static TKestrelDatabase* Find(const std::string& databaseName);

 private:
  void CheckDisconnected() const;

  std::string databaseName_;
  std::string databaseFileName_;
  std::string sessionName_;
  bool connected_ = false;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool handleShared_ = false;
  bool keepConnection_ = true;
  bool localDatabase_ = true;
  TKestrelDatabaseData* data_ = nullptr;
};

}  // namespace kestrel
