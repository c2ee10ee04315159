#include "kestrel/testing/clean_engine.h"

#include <gtest/gtest.h>

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "kestrel/engine/engine.h"
#include "kestrel/engine/session.h"
#include "kestrel/sql/statements/transaction.h"

namespace kestrel::testing {
namespace {

void DropTables(TKestrelDatabaseData& database) {
  std::lock_guard guard(database.Lock());
  std::vector<std::string> names;
  database.GetTableNames(names);
  for (const std::string& name : names) {
    TKestrelTableData* table = database.FindTableData(name);
    if (table == nullptr || table->OtherClientCount(nullptr) > 0) {
      continue;  // a cursor of a component the test program keeps
    }
    database.DeleteTable(*table, nullptr);
  }
}

class CleanEngineListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { CleanEngine(); }
};

// Registered before main runs, so that every test of the program starts
// clean, the first one included.
const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CleanEngineListener);
  return true;
}();

}  // namespace

void CleanEngine() {
  TKestrelEngine& engine = TKestrelEngine::Instance();
  for (TKestrelSession* session : engine.Sessions()) {
    try {
      RollbackSessionTransaction(session->LocalSession());
    } catch (const std::exception&) {
      // The journal is gone whatever its playback met.
    }
  }
  DropTables(engine.MemoryDatabase());
  DropTables(engine.TempDatabase());
}

}  // namespace kestrel::testing
