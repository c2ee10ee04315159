#pragma once
// The engine's process-wide objects: the "MEMORY" database that holds the
// user's tables, the "TEMP" database of work tables and result sets (both
// with the B-tree index factory), the list of session components and the
// session component named "Default" that every component naming no session
// uses. They are made on first use and live until the process ends; the
// session list is guarded by its own lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/storage/records/database_data.h"

namespace kestrel {

class TKestrelSession;

class TKestrelEngine {
 public:
  static TKestrelEngine& Instance();
  TKestrelEngine(const TKestrelEngine&) = delete;
  TKestrelEngine& operator=(const TKestrelEngine&) = delete;

  TKestrelDatabaseData& MemoryDatabase() { return *memory_; }
  TKestrelDatabaseData& TempDatabase() { return *temp_; }
  TKestrelSession& DefaultSession() { return *default_; }

  // A session number no other session has had.
  int32_t NextSessionNo();

  // The session list. Sessions register themselves as they are made and
  // leave it as they are destroyed.
  void AddSession(TKestrelSession& session);
  void RemoveSession(TKestrelSession& session);
  // The session of the name (any letter case); an empty name is the
  // default session. Null when there is none.
  TKestrelSession* FindSession(std::string_view name) const;
  // FindSession or "Invalid session name '%s'".
  TKestrelSession& SessionByName(std::string_view name) const;
  std::vector<TKestrelSession*> Sessions() const;

 private:
  TKestrelEngine();
  ~TKestrelEngine();

  std::unique_ptr<TKestrelDatabaseData> memory_;
  std::unique_ptr<TKestrelDatabaseData> temp_;
  mutable std::recursive_mutex lock_;
  std::vector<TKestrelSession*> sessions_;
  int32_t lastSessionNo_ = 0;
  std::unique_ptr<TKestrelSession> default_;
};

// A decimal random number below 2147483647 (new components' names).
std::string RandomComponentNumber();

}  // namespace kestrel
