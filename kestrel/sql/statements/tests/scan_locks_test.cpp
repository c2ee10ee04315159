// The locks a query holds while its filter runs a subquery: the scan of
// the outer table lets go of that table's lock before the subquery opens
// its own table, so that two sessions querying the two tables the other way
// round (or one creating a table meanwhile) never wait for each other.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "kestrel/components/kestrel_table.h"
#include "kestrel/engine/engine.h"
#include "kestrel/engine/session.h"
#include "kestrel/sql/statements/sql_processor.h"
#include "kestrel/storage/records/database_data.h"

namespace kestrel::test {
namespace {

void Exec(const std::string& sql) {
  TKestrelLocalSQLProcessor processor("", "", false, true);
  processor.Parse(sql);
  processor.Execute(true);
}

int64_t Number(const std::string& sql, const std::string& session = "") {
  TKestrelLocalSQLProcessor processor("", session, false, true);
  processor.Parse(sql);
  processor.Execute(true);
  bool readOnly = true;
  std::unique_ptr<TKestrelLocalCursor> cursor = processor.ResultCursor(readOnly);
  return cursor == nullptr ? -1 : cursor->FieldValue(cursor->Projection().front()).AsLargeInt();
}

void DropTable(const char* name) {
  TKestrelTable table;
  table.SetTableName(name);
  if (table.Exists())
    table.DeleteTable();
}

class ScanLocks : public ::testing::Test {
 protected:
  ScanLocks() {
    Exec("CREATE TABLE SCAN_OUTER (ID INTEGER)");
    Exec("CREATE TABLE SCAN_INNER (ID INTEGER)");
    for (int id = 1; id <= 5; ++id)
      Exec("INSERT INTO SCAN_OUTER VALUES (" + std::to_string(id) + ")");
    for (int id = 2; id <= 3; ++id)
      Exec("INSERT INTO SCAN_INNER VALUES (" + std::to_string(id) + ")");
  }
  ~ScanLocks() override {
    DropTable("SCAN_OUTER");
    DropTable("SCAN_INNER");
  }
};

// Another session holds the inner table, as a statement over it does, and
// the query has to wait for it. Meanwhile the outer table must be free:
// the holder of the inner table may want it next, and would then wait
// forever for a query that waits for it.
TEST_F(ScanLocks, AScanLetsGoOfItsTableWhileItsSubqueryWaitsForAnother) {
  const struct {
    const char* name;
    const char* sql;
    int64_t count;
  } cases[] = {
      {"EXISTS", "SELECT COUNT(*) FROM SCAN_OUTER WHERE EXISTS (SELECT * FROM SCAN_INNER)", 5},
      {"IN", "SELECT COUNT(*) FROM SCAN_OUTER WHERE ID IN (SELECT ID FROM SCAN_INNER)", 2},
      {"NOT IN and a key condition",
       "SELECT COUNT(*) FROM SCAN_OUTER WHERE ID > 1 AND ID NOT IN (SELECT ID FROM SCAN_INNER)", 2},
  };
  TKestrelDatabaseData& memory = TKestrelEngine::Instance().MemoryDatabase();
  TKestrelTableData& outer = *memory.FindTableData("SCAN_OUTER");
  TKestrelTableData& inner = *memory.FindTableData("SCAN_INNER");
  for (const auto& test : cases) {
    std::unique_lock innerHeld(inner.Lock());
    std::future<int64_t> query = std::async(std::launch::async, [&] { return Number(test.sql); });
    // The subquery waits for the inner table while it holds the database
    // lock (opening a table takes both): busy for a while in a row, it
    // means the query has reached its subquery.
    int busyInARow = 0;
    for (int poll = 0; poll < 1000 && busyInARow < 5; ++poll) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (memory.Lock().try_lock()) {
        memory.Lock().unlock();
        busyInARow = 0;
      } else {
        ++busyInARow;
      }
    }
    EXPECT_EQ(busyInARow, 5) << test.name << ": the query never waited for the inner table";
    const bool outerFree = outer.Lock().try_lock();
    if (outerFree)
      outer.Lock().unlock();
    EXPECT_TRUE(outerFree) << test.name << ": the scan held its table while its subquery waited";
    innerHeld.unlock();
    EXPECT_EQ(query.get(), test.count) << test.name;
  }
}

// Both directions at once, and a table created meanwhile, many times over:
// with the scan's table held during its subquery these runs could wait for
// each other for ever.
TEST_F(ScanLocks, QueriesTheOtherWayRoundRunSideBySide) {
  constexpr int kRounds = 30;
  // Each in a session of its own, as two connections run them.
  TKestrelSession outwardSession{"ScanOutward"};
  outwardSession.SetSessionName("SCAN_OUTWARD");
  TKestrelSession inwardSession{"ScanInward"};
  inwardSession.SetSessionName("SCAN_INWARD");
  const auto many = [](const std::string& sql, const std::string& session) {
    int64_t sum = 0;
    for (int round = 0; round < kRounds; ++round)
      sum += Number(sql, session);
    return sum;
  };
  auto outward = std::async(
      std::launch::async, many,
      "SELECT COUNT(*) FROM SCAN_OUTER WHERE ID IN (SELECT ID FROM SCAN_INNER)", "SCAN_OUTWARD");
  auto inward = std::async(
      std::launch::async, many,
      "SELECT COUNT(*) FROM SCAN_INNER WHERE ID IN (SELECT ID FROM SCAN_OUTER)", "SCAN_INWARD");
  for (int round = 0; round < kRounds; ++round) {
    Exec("CREATE TABLE SCAN_SIDE (ID INTEGER)");
    DropTable("SCAN_SIDE");
  }
  ASSERT_EQ(outward.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  ASSERT_EQ(inward.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  EXPECT_EQ(outward.get(), 2 * kRounds);
  EXPECT_EQ(inward.get(), 2 * kRounds);
}

}  // namespace
}  // namespace kestrel::test
