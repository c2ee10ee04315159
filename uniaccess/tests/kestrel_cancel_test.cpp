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

// Statements whose long part is a scan, a sort or an index build stop
// within it and leave the table as it was.
TEST_F(KestrelCancel, LongDeletesSortsAndIndexBuildsStopMidWay) {
  // 1,048,576 rows.
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(Run("INSERT INTO t (id, v) SELECT id + 1 AS id, v + 1 AS v FROM t"), "");
  const std::string count = Single("SELECT COUNT(*) FROM t");
  for (const char* sql : {"DELETE FROM t WHERE v > 11", "SELECT id, v FROM t ORDER BY v DESC, id",
                          "CREATE INDEX tv ON t (v)"}) {
    SCOPED_TRACE(sql);
    EXPECT_FALSE(RunCancelled(sql));
    EXPECT_TRUE(backend_->LastRunCancelled(db_.Handle())) << backend_->LastError(db_.Handle());
    EXPECT_EQ(Single("SELECT COUNT(*) FROM t"), count);
  }
  // The stopped build left no index behind: the same one builds whole now.
  EXPECT_EQ(Run("CREATE INDEX tv ON t (v)"), "");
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

TEST_F(KestrelCancel, StreamingFetchStopsAtACancelBetweenSteps) {
  TUniSQLQuery rows;
  rows.SetDatabase(&db_);
  rows.SetStreaming(true);
  rows.SetSQL("SELECT id, v FROM t");
  rows.Open();
  ASSERT_EQ(rows.FetchMoreRows(1000), 1000);
  // The result is still being read: the cancel is for it.
  backend_->Cancel(db_.Handle());
  EXPECT_EQ(rows.FetchMoreRows(1000), 0);
  rows.PublishArrivedRows();
  EXPECT_TRUE(rows.FetchEnded());
  EXPECT_TRUE(rows.FetchCancelled());
  EXPECT_FALSE(rows.AllRowsArrived());
  EXPECT_EQ(rows.RecordCount(), 1000);
  EXPECT_TRUE(dialogs_.MessageTexts().empty());
  rows.Close();
  EXPECT_EQ(Single("SELECT COUNT(*) FROM t"), "16384");
  EXPECT_FALSE(backend_->LastRunCancelled(db_.Handle()));
}

TEST_F(KestrelCancel, StreamingFetchStopsAtACancelWithinAStep) {
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(Run("INSERT INTO t (id, v) SELECT id + 1 AS id, v + 1 AS v FROM t"), "");
  TUniSQLQuery rows;
  rows.SetDatabase(&db_);
  rows.SetStreaming(true);
  rows.SetSQL("SELECT id, v FROM t");
  rows.Open();
  std::atomic<bool> done{false};
  int64_t first = 0;
  int64_t after = 0;
  std::thread worker([&] {
    // One step for every row: only a cancel within it stops it early.
    first = rows.FetchMoreRows(1 << 30);
    after = rows.FetchMoreRows(1 << 30);
    done = true;
  });
  while (!done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    backend_->Cancel(db_.Handle());
  }
  worker.join();
  rows.PublishArrivedRows();
  EXPECT_LT(first, 262144);
  EXPECT_EQ(after, 0);
  EXPECT_TRUE(rows.FetchCancelled());
  EXPECT_FALSE(rows.AllRowsArrived());
  EXPECT_EQ(rows.RecordCount(), first);
  EXPECT_TRUE(dialogs_.MessageTexts().empty());
}

// A streaming dataset whose connection is closed, or made anew, under it
// keeps the rows it copied and closes without reaching the closed
// connection's engine query.
TEST_F(KestrelCancel, StreamingDatasetOutlivesItsConnection) {
  for (const bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect ? "reconnect" : "disconnect");
    db_.SetConnected(true);
    backend_ = db_.ActiveBackend();
    TUniSQLQuery rows;
    rows.SetDatabase(&db_);
    rows.SetStreaming(true);
    rows.SetSQL("SELECT id, v FROM t ORDER BY v");
    rows.Open();
    ASSERT_EQ(rows.FetchMoreRows(1000), 1000);
    rows.PublishArrivedRows();
    if (reconnect)
      db_.Connect();
    else
      db_.Disconnect();
    EXPECT_EQ(rows.FetchMoreRows(1000), 0);
    EXPECT_TRUE(rows.FetchEnded());
    EXPECT_FALSE(rows.AllRowsArrived());
    EXPECT_EQ(rows.RecordCount(), 1000);
    rows.Last();
    // 1 + 14 + 91 + 364 rows hold 10 to 13; the 1,000th holds 14.
    EXPECT_EQ(rows.FieldByName("v").AsInteger(), 14);
    rows.Close();
  }
  db_.SetConnected(true);
  EXPECT_EQ(Single("SELECT COUNT(*) FROM t"), "16384");
}

// Two connections' statements run at once: a cancel stops the one of its
// connection only, and a statement starting on one connection does not
// clear a cancel meant for the other.
TEST_F(KestrelCancel, CancelStopsOnlyTheStatementOfItsConnection) {
  ASSERT_EQ(Run("CREATE TABLE u (id INT)"), "");
  // 1,471 rows (v from 10 to 14): a join of two million rows, long enough
  // to be running when the cancel of the other connection comes.
  ASSERT_EQ(Run("INSERT INTO u (id) SELECT id FROM t WHERE v <= 14"), "");
  TUniSQLDatabase other;
  other.SetDatabasename("shop");
  other.Connect();
  ASSERT_TRUE(other.Connected());
  bool otherExecuted = false;
  std::thread otherWorker(
      [&] { otherExecuted = backend_->Execute(other.Handle(), "SELECT COUNT(*) FROM u a, u b"); });
  // This connection's statement is cancelled while the other one runs.
  EXPECT_FALSE(RunCancelled("SELECT COUNT(*) FROM t a, t b, t c"));
  EXPECT_TRUE(backend_->LastRunCancelled(db_.Handle()));
  otherWorker.join();
  EXPECT_TRUE(otherExecuted) << backend_->LastError(other.Handle());
  EXPECT_FALSE(backend_->LastRunCancelled(other.Handle()));
  other.Disconnect();
}

}  // namespace
}  // namespace uniaccess::kestrelbackend
