// Cancel and streaming results against the real MariaDB test server: the
// statement runs on a std::thread while the test's thread cancels it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "uniaccess/mysql/mysql_backend.h"
#include "uniaccess/testing/mysql_test_server.h"
#include "uniaccess/unisql_database.h"
#include "uniaccess/unisql_query.h"

namespace uniaccess {
namespace {

using platform::testing::ScriptedUserDialogs;

// Far more rows than the test waits for: a fetch that was not stopped
// would run for minutes.
constexpr const char* kEndlessRows = "SELECT seq, CONCAT('row ', seq) FROM seq_1_to_100000000";

class MysqlCancel : public testing::MysqlTest {
 protected:
  void SetUp() override {
    testing::MysqlTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    Configure(database_component_);
    database_component_.SetConnected(true);
    ASSERT_NE(database_component_.Handle(), nullptr);
    backend_ = database_component_.ActiveBackend();
    handle_ = database_component_.Handle();
  }

  // Waits until the server runs a statement starting with `start` on the
  // component's connection.
  void AwaitRunning(const std::string& start) {
    const std::string probe =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '" + start +
        "%' AND ID <> CONNECTION_ID()";
    while (Query(probe).at(0).at(0) == "0")
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // Runs SELECT SLEEP(5) on a thread and cancels it from this one once the
  // server runs it; whether the statement still succeeded. The server
  // sends the columns before it sleeps: Execute returns, and the wait (and
  // its interruption) comes with the rows.
  bool SleepCancelled(BackendConnection* on) {
    std::atomic<bool> executed{true};
    std::thread worker([&] {
      try {
        executed = backend_->Execute(on, "SELECT SLEEP(5)") && backend_->OpenResult(on);
      } catch (const platform::Exception&) {
        executed = false;
      }
    });
    AwaitRunning("SELECT SLEEP");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    backend_->Cancel(on);
    worker.join();
    return executed;
  }

  // The connection answers a new statement after the cancel.
  void ExpectUsable() {
    ASSERT_TRUE(backend_->Execute(handle_, "SELECT 1")) << backend_->LastError(handle_);
    std::unique_ptr<BackendResult> one = backend_->OpenResult(handle_);
    EXPECT_EQ(backend_->RowCount(*one), 1);
    EXPECT_FALSE(backend_->LastRunCancelled(handle_));
  }

  ScriptedUserDialogs dialogs_;  // no dialog may appear
  TUniSQLDatabase database_component_;
  Backend* backend_ = nullptr;
  BackendConnection* handle_ = nullptr;
};

TEST_F(MysqlCancel, StopsASleepingStatement) {
  EXPECT_FALSE(SleepCancelled(handle_));
  EXPECT_TRUE(backend_->LastRunCancelled(handle_));
  EXPECT_NE(backend_->LastError(handle_).find("interrupted"), std::string::npos)
      << backend_->LastError(handle_);
  ExpectUsable();
}

// A connection made on another port than its parameters name (made
// outside Connect, which dials the asked-for port only): the cancel
// reaches the server the connection is on.
TEST_F(MysqlCancel, CancelDialsThePortTheConnectionWasMadeOn) {
  MYSQL* made = mysql_init(nullptr);
  ASSERT_NE(
      mysql_real_connect(made, server_.host.c_str(), server_.user.c_str(), server_.password.c_str(),
                         nullptr, static_cast<unsigned>(std::stoi(server_.port)), nullptr, 0),
      nullptr)
      << mysql_error(made);
  // Nothing listens on port 1.
  mysql::MysqlConnection connection(made, {server_.host, server_.user, server_.password, "", "1"});
  EXPECT_EQ(connection.Port(), static_cast<unsigned>(std::stoi(server_.port)));
  EXPECT_FALSE(SleepCancelled(&connection));
  EXPECT_TRUE(backend_->LastRunCancelled(&connection));
}

TEST_F(MysqlCancel, CancelledOpenIsRememberedNotShown) {
  TUniSQLQuery query;
  query.SetDatabase(&database_component_);
  query.SetSQL("SELECT SLEEP(5) AS s");
  std::thread worker([&] { query.Open(); });
  AwaitRunning("SELECT SLEEP");
  backend_->Cancel(handle_);
  worker.join();
  EXPECT_TRUE(query.LastRunCancelled());
  EXPECT_FALSE(query.LastRunFailed());
  EXPECT_TRUE(dialogs_.MessageTexts().empty());
  EXPECT_TRUE(query.Active());
  EXPECT_EQ(query.RecordCount(), 0);
  query.Close();
  ExpectUsable();
}

TEST_F(MysqlCancel, DoesNothingWhenNothingRuns) {
  backend_->Cancel(handle_);
  ExpectUsable();
  // A failure of its own is not a cancel.
  EXPECT_FALSE(backend_->Execute(handle_, "SELECT * FROM no_such_table"));
  EXPECT_FALSE(backend_->LastRunCancelled(handle_));
}

TEST_F(MysqlCancel, StreamingResultStopsHalfWayAndKeepsItsRows) {
  ASSERT_TRUE(backend_->Execute(handle_, kEndlessRows));
  std::unique_ptr<BackendResult> result = backend_->OpenStreamingResult(handle_);
  ASSERT_EQ(backend_->DescribeFields(*result).size(), 2u);
  EXPECT_FALSE(backend_->ResultComplete(*result));
  std::atomic<int64_t> fetched{0};
  std::thread worker([&] {
    while (const int64_t added = backend_->FetchMoreRows(*result, 1000))
      fetched += added;
  });
  while (backend_->RowCount(*result) < 20000)
    std::this_thread::yield();
  backend_->Cancel(handle_);
  worker.join();
  EXPECT_FALSE(backend_->ResultComplete(*result));
  EXPECT_TRUE(backend_->LastRunCancelled(handle_));
  const int64_t rows = backend_->RowCount(*result);
  EXPECT_EQ(rows, fetched.load());
  EXPECT_GE(rows, 20000);
  EXPECT_LT(rows, 100000000);
  // The rows that arrived stay readable.
  std::string last;
  ASSERT_TRUE(backend_->BlobBytes(*result, rows - 1, 1, last));
  EXPECT_EQ(last, "row " + std::to_string(rows));
  result.reset();
  ExpectUsable();
}

TEST_F(MysqlCancel, StreamingResultClosedEarlyStopsTheStatement) {
  ASSERT_TRUE(backend_->Execute(handle_, kEndlessRows));
  std::unique_ptr<BackendResult> result = backend_->OpenStreamingResult(handle_);
  EXPECT_EQ(backend_->FetchMoreRows(*result, 100), 100);
  // Without stopping the statement, this would read the other rows first.
  result.reset();
  ExpectUsable();
}

// A streaming dataset whose connection is closed, or made anew, under it:
// it keeps the rows that arrived, fetches no more, and closes without
// reaching the closed connection (run under AddressSanitizer to see it).
TEST_F(MysqlCancel, StreamingDatasetOutlivesItsConnection) {
  for (const bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect ? "reconnect" : "disconnect");
    database_component_.SetConnected(true);
    handle_ = database_component_.Handle();
    TUniSQLQuery query;
    query.SetDatabase(&database_component_);
    query.SetStreaming(true);
    query.SetSQL(kEndlessRows);
    query.Open();
    ASSERT_TRUE(query.Active());
    ASSERT_EQ(query.FetchMoreRows(100), 100);
    query.PublishArrivedRows();
    if (reconnect)
      database_component_.Connect();
    else
      database_component_.Disconnect();
    EXPECT_EQ(query.FetchMoreRows(100), 0);
    EXPECT_TRUE(query.FetchEnded());
    EXPECT_FALSE(query.AllRowsArrived());
    EXPECT_EQ(query.RecordCount(), 100);
    query.Last();
    EXPECT_EQ(query.FieldByName("seq").AsInteger(), 100);
    query.Close();
    if (reconnect) {
      handle_ = database_component_.Handle();
      ExpectUsable();
    }
  }
}

TEST_F(MysqlCancel, StreamingResultReadsEveryRowToTheEnd) {
  ASSERT_TRUE(backend_->Execute(handle_,
                                "SELECT seq, IF(seq % 3 = 0, NULL, CONCAT('v', seq)) "
                                "FROM seq_1_to_5000"));
  std::unique_ptr<BackendResult> result = backend_->OpenStreamingResult(handle_);
  ASSERT_EQ(backend_->DescribeFields(*result).size(), 2u);
  int64_t total = 0;
  while (const int64_t added = backend_->FetchMoreRows(*result, 777))
    total += added;
  EXPECT_EQ(total, 5000);
  EXPECT_TRUE(backend_->ResultComplete(*result));
  EXPECT_FALSE(backend_->LastRunCancelled(handle_));
  ASSERT_EQ(backend_->RowCount(*result), 5000);
  for (const int64_t row : {0, 2, 4998, 4999}) {
    std::string text;
    ASSERT_TRUE(backend_->BlobBytes(*result, row, 1, text));
    EXPECT_EQ(text, (row + 1) % 3 == 0 ? "" : "v" + std::to_string(row + 1)) << row;
  }
  std::string past;
  EXPECT_FALSE(backend_->BlobBytes(*result, 5000, 1, past));
}

TEST_F(MysqlCancel, CancelledScriptStopsAndIsNotShownAsAFailure) {
  Run("CREATE TABLE t (n INT)");
  TUniSQLQuery query;
  query.SetDatabase(&database_component_);
  query.SetSQL("SELECT SLEEP(5);\nINSERT INTO t VALUES (1)");
  std::thread worker([&] { query.ExecSQL(); });
  AwaitRunning("SELECT SLEEP");
  backend_->Cancel(handle_);
  worker.join();
  EXPECT_TRUE(query.LastRunCancelled());
  EXPECT_FALSE(query.LastRunFailed());
  EXPECT_TRUE(dialogs_.MessageTexts().empty());
  EXPECT_EQ(Query("SELECT COUNT(*) FROM t").at(0).at(0), "0");
  // A failure after it is shown as before.
  query.SetSQL("SELECT * FROM no_such_table");
  dialogs_.AnswerMessage(platform::DialogButton::kOk);
  query.Open();
  EXPECT_TRUE(query.LastRunFailed());
  EXPECT_FALSE(query.LastRunCancelled());
  EXPECT_EQ(dialogs_.MessageTexts().size(), 1u);
}

TEST_F(MysqlCancel, DatasetPublishesArrivingRowsAndKeepsThemWhenCancelled) {
  constexpr int kRows = 100000;
  TUniSQLQuery query;
  query.SetDatabase(&database_component_);
  query.SetStreaming(true);
  // Wide rows: more than the sockets buffer, so the server is still
  // sending when the cancel comes.
  query.SetSQL("SELECT seq, CONCAT('row ', seq, REPEAT('.', 300)) AS name FROM seq_1_to_" +
               std::to_string(kRows));
  query.Open();
  ASSERT_TRUE(query.Active());
  EXPECT_FALSE(query.FetchEnded());
  std::atomic<bool> halfWay{false};
  std::atomic<bool> cancelled{false};
  std::thread worker([&] {
    int64_t fetched = 0;
    while (const int64_t added = query.FetchMoreRows(500)) {
      fetched += added;
      if (fetched >= kRows / 2 && !halfWay) {
        halfWay = true;
        while (!cancelled)
          std::this_thread::yield();
      }
    }
  });
  // Meanwhile this thread publishes and reads what has arrived; the
  // current record stays where it was put.
  int keptRecNo = 0;
  while (!halfWay) {
    query.PublishArrivedRows();
    const int count = query.RecordCount();
    if (count < 10)
      continue;
    if (keptRecNo == 0) {
      ASSERT_EQ(query.RecNo(), 1);
      keptRecNo = 10;
      query.SetRecNo(keptRecNo);
    }
    ASSERT_EQ(query.RecNo(), keptRecNo);
    query.SetRecNo(count);
    ASSERT_EQ(query.FieldByName("seq").AsInteger(), count);
    query.SetRecNo(keptRecNo);
  }
  backend_->Cancel(handle_);
  cancelled = true;
  worker.join();
  query.PublishArrivedRows();
  EXPECT_TRUE(query.FetchEnded());
  EXPECT_TRUE(query.FetchCancelled());
  EXPECT_FALSE(query.AllRowsArrived());
  EXPECT_TRUE(dialogs_.MessageTexts().empty());
  const int count = query.RecordCount();
  EXPECT_GE(count, kRows / 2);
  EXPECT_LT(count, kRows);
  EXPECT_EQ(query.RecNo(), keptRecNo);
  query.Last();
  EXPECT_EQ(query.FieldByName("seq").AsInteger(), count);
  EXPECT_EQ(query.FieldByName("name").AsString().substr(0, 4 + std::to_string(count).size()),
            "row " + std::to_string(count));
  query.Close();
  query.SetStreaming(false);
  query.SetSQL("SELECT 1");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 1);
  EXPECT_FALSE(query.LastRunFailed());
}

TEST_F(MysqlCancel, DatasetStreamsEveryRowAndWalksThemAll) {
  TUniSQLQuery query;
  query.SetDatabase(&database_component_);
  query.SetStreaming(true);
  query.SetSQL("SELECT seq FROM seq_1_to_3000");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 0);
  while (query.FetchMoreRows(1000) > 0) {
    query.PublishArrivedRows();
    // Walked to the end of what has arrived: Eof until more arrive.
    while (!query.Eof())
      query.Next();
  }
  query.PublishArrivedRows();
  EXPECT_TRUE(query.AllRowsArrived());
  EXPECT_FALSE(query.FetchCancelled());
  EXPECT_EQ(query.RecordCount(), 3000);
  int walked = 0;
  int64_t sum = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    ++walked;
    sum += query.FieldByName("seq").AsInteger();
  }
  EXPECT_EQ(walked, 3000);
  EXPECT_EQ(sum, 3000 * 3001 / 2);
}

TEST_F(MysqlCancel, ACancelStopsOnlyTheStatementItCameFor) {
  // Short statements one after another while cancels keep coming: one that
  // fails was stopped by a cancel that came while it ran, and says so; a
  // cancel never lands in the statement after.
  std::atomic<bool> done{false};
  std::vector<std::string> shownAsErrors;
  std::thread worker([&] {
    for (int i = 0; i < 3000; ++i) {
      if (!backend_->Execute(handle_, "DO SLEEP(0.002)") && !backend_->LastRunCancelled(handle_))
        shownAsErrors.push_back(backend_->LastError(handle_));
    }
    done = true;
  });
  while (!done) {
    backend_->Cancel(handle_);
    std::this_thread::sleep_for(std::chrono::microseconds(700));
  }
  worker.join();
  EXPECT_TRUE(shownAsErrors.empty())
      << shownAsErrors.size() << " failures, the first: " << shownAsErrors.front();
  ExpectUsable();
}

}  // namespace
}  // namespace uniaccess
