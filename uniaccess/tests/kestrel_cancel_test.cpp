// Cancelling Kestrel statements from another thread, and reading a Kestrel
// result while the engine runs a statement of another connection.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/testing/scripted_user_dialogs.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/kestrel/kestrel_backend.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/unisql_database.h"
#include "uniaccess/unisql_query.h"

namespace uniaccess::kestrelbackend {
namespace {

using platform::testing::ScriptedUserDialogs;
using platform::testing::TempDirectory;

class KestrelCancel : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalSqlModeState().sqlMode = kSqlModeKestrel;
    SetDataDirectory(data_.Path().string());
    db_.SetDatabasename("shop");
    db_.Connect();
    ASSERT_TRUE(db_.Connected());
    backend_ = db_.ActiveBackend();
    // 16,384 rows, by doubling.
    ASSERT_EQ(Run("CREATE TABLE t (id INT, v INT)"), "");
    ASSERT_EQ(Run("INSERT INTO t (id, v) VALUES (1, 10)"), "");
    for (int i = 0; i < 14; ++i)
      ASSERT_EQ(Run("INSERT INTO t (id, v) SELECT id + 1 AS id, v + 1 AS v FROM t"), "");
  }
  void TearDown() override {
    db_.Disconnect();
    GlobalSqlModeState().sqlMode = kSqlModeMySql;
  }
  std::string Run(const std::string& sql) {
    if (backend_->Execute(db_.Handle(), sql))
      return {};
    return backend_->LastError(db_.Handle());
  }
  // Runs the statement on a thread and cancels it from this one until it
  // ends (a cancel before the statement has started does nothing).
  bool RunCancelled(const std::string& sql) {
    std::atomic<bool> done{false};
    bool executed = true;
    std::thread worker([&] {
      executed = backend_->Execute(db_.Handle(), sql);
      done = true;
    });
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      backend_->Cancel(db_.Handle());
    }
    worker.join();
    return executed;
  }
  std::string Single(const std::string& sql) {
    TUniSQLQuery query;
    query.SetDatabase(&db_);
    query.SetSQL(sql);
    query.Open();
    return query.RecordCount() == 1 ? query.Fields(0).AsString() : "no row";
  }

  TempDirectory data_;
  ScriptedUserDialogs dialogs_;
  TUniSQLDatabase db_;
  Backend* backend_ = nullptr;
};

TEST_F(KestrelCancel, StopsALongCrossJoin) {
  EXPECT_FALSE(RunCancelled("SELECT COUNT(*) FROM t a, t b, t c"));
  EXPECT_TRUE(backend_->LastRunCancelled(db_.Handle()));
  EXPECT_NE(backend_->LastError(db_.Handle()).find("Statement cancelled - Native error: 30401"),
            std::string::npos)
      << backend_->LastError(db_.Handle());
  // The connection runs the next statement, and that one is not cancelled.
  EXPECT_EQ(Single("SELECT COUNT(*) FROM t"), "16384");
  EXPECT_FALSE(backend_->LastRunCancelled(db_.Handle()));
}

TEST_F(KestrelCancel, CancelledUpdateLeavesTheTableAsItWas) {
  // 262,144 rows: an update long enough to be stopped on its way.
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(Run("INSERT INTO t (id, v) SELECT id + 1 AS id, v + 1 AS v FROM t"), "");
  const std::string before = Single("SELECT SUM(v) FROM t");
  EXPECT_FALSE(RunCancelled("UPDATE t SET v = v * 2 + 1"));
  EXPECT_TRUE(backend_->LastRunCancelled(db_.Handle())) << backend_->LastError(db_.Handle());
  EXPECT_EQ(Single("SELECT SUM(v) FROM t"), before);
  // A later update runs whole.
  ASSERT_EQ(Run("UPDATE t SET v = v + 1"), "");
  EXPECT_EQ(Single("SELECT SUM(v) FROM t"), std::to_string(std::stoll(before) + 262144));
}

TEST_F(KestrelCancel, CancelWhileNothingRunsDoesNothing) {
  backend_->Cancel(db_.Handle());
  EXPECT_EQ(Single("SELECT COUNT(*) FROM t"), "16384");
  EXPECT_FALSE(backend_->LastRunCancelled(db_.Handle()));
}

TEST_F(KestrelCancel, ResultOfOneConnectionReadsWhileAnotherRunsAStatement) {
  TUniSQLDatabase other;
  other.SetDatabasename("shop");
  other.Connect();
  ASSERT_TRUE(other.Connected());
  TUniSQLQuery rows;
  rows.SetDatabase(&db_);
  rows.SetSQL("SELECT id, v FROM t");
  rows.Open();
  ASSERT_EQ(rows.RecordCount(), 16384);
  std::atomic<bool> done{false};
  bool executed = false;
  std::thread worker([&] {
    executed = backend_->Execute(other.Handle(), "SELECT COUNT(*) FROM t a, t b WHERE a.v < b.v");
    done = true;
  });
  // Reading the held rows never waits for the engine.
  int64_t sum = 0;
  int passes = 0;
  do {
    sum = 0;
    for (rows.First(); !rows.Eof(); rows.Next())
      sum += rows.FieldByName("v").AsInteger();
    // Stopped after two passes (asked again until it has started).
    if (++passes >= 2)
      backend_->Cancel(other.Handle());
  } while (!done);
  worker.join();
  EXPECT_EQ(std::to_string(sum), Single("SELECT SUM(v) FROM t"));
  EXPECT_GE(passes, 2);
  EXPECT_FALSE(executed);
  EXPECT_TRUE(backend_->LastRunCancelled(other.Handle()));
  other.Disconnect();
}

TEST_F(KestrelCancel, StreamingDatasetCopiesTheResultInSteps) {
  TUniSQLQuery rows;
  rows.SetDatabase(&db_);
  rows.SetStreaming(true);
  rows.SetSQL("SELECT id, v FROM t ORDER BY v");
  rows.Open();
  EXPECT_EQ(rows.RecordCount(), 0);
  EXPECT_FALSE(rows.AllRowsArrived());
  int steps = 0;
  while (rows.FetchMoreRows(5000) > 0) {
    ++steps;
    rows.PublishArrivedRows();
    EXPECT_EQ(rows.RecordCount(), std::min(steps * 5000, 16384));
  }
  EXPECT_EQ(steps, 4);
  EXPECT_TRUE(rows.AllRowsArrived());
  EXPECT_FALSE(rows.FetchCancelled());
  int64_t sum = 0;
  int64_t previous = 0;
  bool ordered = true;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const int64_t v = rows.FieldByName("v").AsInteger();
    ordered = ordered && v >= previous;
    previous = v;
    sum += v;
  }
  EXPECT_TRUE(ordered);
  EXPECT_EQ(std::to_string(sum), Single("SELECT SUM(v) FROM t"));
}

}  // namespace
}  // namespace uniaccess::kestrelbackend
