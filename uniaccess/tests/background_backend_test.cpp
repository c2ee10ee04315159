// The backend wrapper that sends long calls through the installed runner:
// which calls go there, that Cancel reaches the connection of the call that
// runs, and that the reading calls go straight through.

#include "uniaccess/background_backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/blocking_call.h"
#include "uniaccess/record_layout.h"
#include "uniaccess/sql_mode.h"

namespace uniaccess {
namespace {

struct FakeConnection : BackendConnection {};
struct FakeResult : BackendResult {};

// Answers every call and remembers the cancels it was asked for.
class FakeBackend : public Backend {
 public:
  std::string Name() const override { return "Fake"; }
  bool Connect(std::unique_ptr<BackendConnection>& handle, const ConnectParams&) override {
    handle = std::make_unique<FakeConnection>();
    return true;
  }
  void Disconnect(std::unique_ptr<BackendConnection>) override {}
  platform::StringList ListDatabases(BackendConnection*) override { return {}; }
  platform::StringList ListTables(BackendConnection*) override { return {}; }
  std::vector<IndexInfo> ListIndexDetails(BackendConnection*, std::string_view) override {
    return {};
  }
  bool Execute(BackendConnection*, std::string_view statement) override {
    if (statement == "raise")
      throw std::runtime_error("raised inside");
    return true;
  }
  int64_t AffectedRows(BackendConnection*) override { return 7; }
  void DiscardPendingRows(BackendConnection*) override {}
  std::unique_ptr<BackendResult> OpenResult(BackendConnection*) override {
    return std::make_unique<FakeResult>();
  }
  int64_t FetchMoreRows(BackendResult&, int64_t maxRows) override { return maxRows; }
  void Cancel(BackendConnection* handle) override { cancelled.push_back(handle); }
  int64_t RowCount(BackendResult&) override { return 3; }
  std::vector<UniFieldDesc> DescribeFields(BackendResult&) override { return {}; }
  bool FetchRow(BackendResult&, int64_t, const RecordLayout&, uint8_t*, std::string&) override {
    return true;
  }
  std::string LastError(BackendConnection*) override { return "last"; }
  std::string FormatDate(platform::DateTime) const override { return "'d'"; }
  std::string FormatDateTime(platform::DateTime) const override { return "'dt'"; }
  std::string QuoteString(BackendConnection*, std::string_view text) override {
    return "'" + std::string(text) + "'";
  }
  std::string QuoteName(std::string_view name) const override {
    return "[" + std::string(name) + "]";
  }
  StreamOutcome StreamRowLiterals(BackendConnection*, std::string_view,
                                  const RowLiteralsSink& row) override {
    row("1,2");
    return StreamOutcome::kDone;
  }

  std::vector<BackendConnection*> cancelled;
};

// Runs the work at once and keeps the last cancel it was handed.
class RecordingRunner : public platform::BlockingCallRunner {
 public:
  RecordingRunner() : previous_(platform::InstallBlockingCallRunner(this)) {}
  ~RecordingRunner() override { platform::InstallBlockingCallRunner(previous_); }
  RecordingRunner(const RecordingRunner&) = delete;
  RecordingRunner& operator=(const RecordingRunner&) = delete;

  void Run(const std::function<void()>& work, const std::function<void()>& cancel) override {
    ++calls;
    lastCancel = cancel;
    work();
  }

  int calls = 0;
  std::function<void()> lastCancel;

 private:
  platform::BlockingCallRunner* previous_;
};

class BackgroundBackendTest : public ::testing::Test {
 protected:
  // The constructor body runs after every member, runner_ included, is built, so this Connect
  // already goes through the recording runner and counts one call; tests therefore compare against
  // a saved count rather than zero.
  BackgroundBackendTest() : wrapper_(inner_) { wrapper_.Connect(connection_, {}); }
  FakeBackend inner_;
  BackgroundBackend wrapper_;
  std::unique_ptr<BackendConnection> connection_;
  // Declared last, so it is destroyed first and puts the previous runner back while the wrapper
  // and connection still exist.
  RecordingRunner runner_;
};

TEST_F(BackgroundBackendTest, LongCallsRunThroughTheRunnerAndCancelTheirConnection) {
  // The handle Connect produced; each cancel below must reach exactly this pointer.
  BackendConnection* handle = connection_.get();
  FakeResult result;
  // Each entry names one wrapper call that should pass through the runner; the name goes to
  // SCOPED_TRACE so a failure says which call broke.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"ListDatabases", [&] { wrapper_.ListDatabases(handle); }},
      {"ListTables", [&] { wrapper_.ListTables(handle); }},
      {"ListIndexes", [&] { wrapper_.ListIndexes(handle, "t"); }},
      {"ListIndexDetails", [&] { wrapper_.ListIndexDetails(handle, "t"); }},
      {"ColumnTypes", [&] { wrapper_.ColumnTypes(handle, "t"); }},
      {"Execute", [&] { EXPECT_TRUE(wrapper_.Execute(handle, "select 1")); }},
      {"StartStatement", [&] { wrapper_.StartStatement(handle, "insert"); }},
      {"FinishStatement", [&] { wrapper_.FinishStatement(handle); }},
      {"DiscardPendingRows", [&] { wrapper_.DiscardPendingRows(handle); }},
      {"OpenResult", [&] { EXPECT_NE(wrapper_.OpenResult(handle), nullptr); }},
      {"OpenStreamingResult", [&] { EXPECT_NE(wrapper_.OpenStreamingResult(handle), nullptr); }},
      {"ServerCreateStatement", [&] { wrapper_.ServerCreateStatement(handle, "t"); }},
      {"ListViews", [&] { wrapper_.ListViews(handle); }},
      {"StreamRowLiterals",
       [&] {
         std::string seen;
         // FakeBackend hands exactly one row, "1,2", to the sink and answers kDone, so both the
         // row and the outcome must come back through the wrapper unchanged.
         EXPECT_EQ(wrapper_.StreamRowLiterals(handle, "select",
                                              [&](std::string_view row) {
                                                seen = row;
                                                return true;
                                              }),
                   Backend::StreamOutcome::kDone);
         EXPECT_EQ(seen, "1,2");
       }},
      {"StreamRowTexts", [&] { wrapper_.StreamRowTexts(handle, "select", {}); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    const int before = runner_.calls;
    call();
    // Exactly one runner call per wrapper call: a call that went around the runner, or through it
    // twice, fails here.
    EXPECT_EQ(runner_.calls, before + 1);
    // Cleared between the call and its cancel, so the comparison sees only what this cancel
    // reached; each Run replaces lastCancel, so the cancel is the one captured by this entry's
    // call.
    inner_.cancelled.clear();
    ASSERT_TRUE(runner_.lastCancel);
    runner_.lastCancel();
    EXPECT_EQ(inner_.cancelled, std::vector<BackendConnection*>{handle});
  }
}

TEST_F(BackgroundBackendTest, AFetchIsCancelledOnTheConnectionThatOpenedTheResult) {
  // The result is opened through the wrapper, so the wrapper can tie it to connection_:
  // FetchMoreRows takes only the result, yet its cancel must reach that connection.
  std::unique_ptr<BackendResult> result = wrapper_.OpenStreamingResult(connection_.get());
  // FakeBackend returns the requested count, so 50 in gives 50 out.
  EXPECT_EQ(wrapper_.FetchMoreRows(*result, 50), 50);
  runner_.lastCancel();
  EXPECT_EQ(inner_.cancelled, std::vector<BackendConnection*>{connection_.get()});

  // Once the connection is closed its results have nothing to cancel.
  BackendConnection* closed = connection_.get();
  // After Disconnect the closed pointer is kept only for the failure message; a cancel issued for
  // a fetch on the old result must then reach no connection.
  wrapper_.Disconnect(std::move(connection_));
  inner_.cancelled.clear();
  wrapper_.FetchMoreRows(*result, 1);
  runner_.lastCancel();
  EXPECT_TRUE(inner_.cancelled.empty()) << "cancelled " << closed << " after it was closed";
}

TEST_F(BackgroundBackendTest, ReadingCallsGoStraightToTheInnerBackend) {
  FakeResult result;
  RecordLayout layout;
  std::string problem;
  // Taken after the fixture's Connect, so only the reading calls below are counted; none of them
  // may reach the runner.
  const int before = runner_.calls;
  EXPECT_EQ(wrapper_.Name(), "Fake");
  // The inner backend's fixed answers (7, 3, "last", the bracket and quote forms) show each value
  // is passed through unchanged.
  EXPECT_EQ(wrapper_.AffectedRows(connection_.get()), 7);
  EXPECT_EQ(wrapper_.RowCount(result), 3);
  // FakeBackend::FetchRow ignores its buffer, so a null one is enough here.
  EXPECT_TRUE(wrapper_.FetchRow(result, 0, layout, nullptr, problem));
  EXPECT_EQ(wrapper_.LastError(connection_.get()), "last");
  EXPECT_EQ(wrapper_.QuoteName("a"), "[a]");
  EXPECT_EQ(wrapper_.QuoteString(connection_.get(), "a"), "'a'");
  EXPECT_EQ(wrapper_.FormatDate(0), "'d'");
  EXPECT_EQ(runner_.calls, before);
}

TEST_F(BackgroundBackendTest, AFailureInsideTheCallReachesTheCaller) {
  // The recording runner runs the work inline, so the exception thrown by FakeBackend for "raise"
  // must leave Run and the wrapper as the same type.
  EXPECT_THROW(wrapper_.Execute(connection_.get(), "raise"), std::runtime_error);
}

TEST(InstalledBackend, TheInstalledBackendSendsItsLongCallsThroughTheRunner) {
  constexpr int kFakeMode = 5;
  // The SQL mode is saved before it is changed; it is restored and the factory unregistered at the
  // end.
  const SavedSqlMode saved = SaveSqlMode();
  RegisterBackendFactory(
      kFakeMode, []() -> std::unique_ptr<Backend> { return std::make_unique<FakeBackend>(); });
  GlobalSqlModeState().sqlMode = kFakeMode;
  Backend* installed = InstallBackendForCurrentMode();
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ(installed->Name(), "Fake");
  // Created only after InstallBackendForCurrentMode, so the single expected call means Connect
  // uses the runner installed when it runs.
  RecordingRunner runner;
  std::unique_ptr<BackendConnection> connection;
  EXPECT_TRUE(installed->Connect(connection, {}));
  EXPECT_EQ(runner.calls, 1);
  RestoreSqlMode(saved);
  UnregisterBackendFactory(kFakeMode);
}

}  // namespace
}  // namespace uniaccess
