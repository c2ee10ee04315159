// Long calls run off the window's event thread: the window keeps handling
// events while a statement runs, the commands on the busy connection are
// disabled, Cancel stops the statement (or a batch file, or a dump), and
// closing the window while something runs cancels it first.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QtTest/QTest>

#include "app/commands/tests/run_line_matcher.h"
#include "app/core/query_history.h"
#include "app/window/background_runner.h"
#include "app/window/data_editor.h"
#include "app/window/tests/main_window_fixture.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/temp_directory.h"

namespace app::testing {
namespace {

using platform::qt::StdText;
using Rows = std::vector<std::vector<std::string>>;

// Far above what a cancelled SLEEP(5) takes, well below the five seconds it
// takes when nothing stops it.
constexpr qint64 kCancelledWithinMs = 4000;

class MainWindowBackground : public MainWindowTest {
 protected:
  TFormBrindle& StartConnected() {
    TFormBrindle& window = Start();
    ConnectToTestServer();
    window.CBDatabase->setCurrentText(QString::fromStdString(database_));
    return window;
  }
  std::string LastLogLine() const {
    const QStringList lines = window_->MemoMessages->toPlainText().split('\n');
    return StdText(lines.last());
  }
  // Runs `what` once the runner is busy (checked every few milliseconds),
  // from the event loop that the running command keeps going.
  void WhenBusy(std::function<void()> what) {
    auto* poll = new QTimer(window_.get());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, what = std::move(what)] {
      if (!window_->Runner().Busy())
        return;
      poll->stop();
      poll->deleteLater();
      what();
    });
    poll->start();
  }
  // A view "slow" whose one row takes as many seconds as pause_for says
  // (none at first), in the tree.
  void MakeSlowView() {
    Run("create table pause_for (s int)");
    Run("insert into pause_for values (0)");
    Run("create view slow as select sleep((select s from pause_for)) as s");
    window_->Commands().tree.RebuildTree();
  }
  // Whether this process holds the file open.
  static bool FileIsOpen(const std::string& path) {
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
      if (!error && target == wanted)
        return true;
    }
    return false;
  }
};

// What the window looked like while the statement ran.
struct WhileRunning {
  bool seen = false;
  bool cancelEnabled = false;
  bool runEnabled = true;
  bool runMenuEnabled = true;
  bool editorEnabled = false;
  std::string running;
};

TEST_F(MainWindowBackground, StatementRunsWhileEventsFlowAndCancelStopsIt) {
  struct Way {
    const char* how;
    std::function<void(TFormBrindle&)> cancel;
  };
  const std::vector<Way> ways = {
      {"the toolbar button", [](TFormBrindle& window) { window.SBCancel->click(); }},
      {"Esc in the editor",
       [](TFormBrindle& window) { QTest::keyClick(window.MemoSQL, Qt::Key_Escape); }},
  };
  TFormBrindle& window = StartConnected();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    // Started before the statement: it can only fire if the event loop runs
    // while the statement does.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start();
    WhileRunning seen;
    WhenBusy([&] {
      // Let the server start sleeping, and the status line tick, first.
      QTimer::singleShot(400, window_.get(), [&] {
        seen.seen = true;
        seen.cancelEnabled = window.SBCancel->isEnabled();
        seen.runEnabled = window.BtnRun->isEnabled();
        seen.runMenuEnabled = window.findChild<QAction*>("RunAllSQL1")->isEnabled();
        seen.editorEnabled = window.MemoSQL->isEnabled();
        seen.running = StdText(window.LabelRunning->text());
        way.cancel(window);
      });
    });
    QElapsedTimer clock;
    clock.start();
    RunEditorSql("select sleep(5)");
    const qint64 took = clock.elapsed();
    ticker.stop();

    ASSERT_TRUE(seen.seen) << "the window handled no event while the statement ran";
    EXPECT_GT(ticks, 5);
    EXPECT_TRUE(seen.cancelEnabled);
    EXPECT_FALSE(seen.runEnabled);
    EXPECT_FALSE(seen.runMenuEnabled);
    EXPECT_TRUE(seen.editorEnabled);
    EXPECT_EQ(seen.running.rfind("Running ", 0), 0u) << seen.running;
    EXPECT_LT(took, kCancelledWithinMs);
    EXPECT_TRUE(IsRunLine(LastLogLine(), "select sleep(5)", "cancelled"));
    EXPECT_FALSE(window.Runner().Busy());
    EXPECT_FALSE(window.SBCancel->isEnabled());
    EXPECT_TRUE(window.BtnRun->isEnabled());
    EXPECT_TRUE(window.LabelRunning->text().isEmpty());
    EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();

    // The connection goes on.
    RunEditorSql("select 41 + 1");
    EXPECT_TRUE(IsRunLine(LastLogLine(), "select 41 + 1", "1 row"));
    QAbstractItemModel* grid = window.DBGrid->model();
    EXPECT_EQ(grid->data(grid->index(0, 0)).toString(), "42");
  }
}

// A result read whole (view data, refresh, ordering by a title) that is
// cancelled is told as cancelled: neither logged as done nor shown as a
// result.
TEST_F(MainWindowBackground, ACancelledViewRefreshOrOrderingIsToldAsCancelled) {
  TFormBrindle& window = StartConnected();
  MakeSlowView();
  struct Case {
    const char* how;
    std::function<void()> start;
    const char* doneLine;
  };
  const std::vector<Case> cases = {
      {"view data",
       [&] {
         RightClick(TableNode(database_, "slow"));
         Trigger("Viewdata1");
       },
       "View data slow"},
      {"refresh", [&] { Trigger("Refresh1"); }, "Result grid is refresh"},
      {"ordering by a title", [&] { window.DBGrid->horizontalHeader()->sectionClicked(0); },
       nullptr},
  };
  for (const Case& way : cases) {
    SCOPED_TRACE(way.how);
    // First quickly, so that there is a result to refresh or order.
    Run("update pause_for set s = 0");
    RightClick(TableNode(database_, "slow"));
    Trigger("Viewdata1");
    ASSERT_EQ(LastLogLine(), "View data slow");
    Run("update pause_for set s = 5");
    const std::size_t logBefore = Log().size();
    WhenBusy([&] { QTimer::singleShot(300, window_.get(), [&] { window.SBCancel->click(); }); });
    QElapsedTimer clock;
    clock.start();
    way.start();
    EXPECT_LT(clock.elapsed(), kCancelledWithinMs);
    const std::string told = Log().substr(logBefore);
    EXPECT_EQ(LastLogLine().rfind("Cancelled: select * from ", 0), 0u) << told;
    if (way.doneLine != nullptr) {
      EXPECT_EQ(told.find(way.doneLine), std::string::npos) << told;
    }
    EXPECT_FALSE(window.Components().Q1.Active());
    EXPECT_TRUE(StdText(window.EditRowNo->text()).empty());
    EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  }
  RunEditorSql("select 41 + 1");
  EXPECT_TRUE(IsRunLine(LastLogLine(), "select 41 + 1", "1 row"));
}

// An export whose table is cancelled while it opens stops there: no file
// with the rows missing, no line saying it was done.
TEST_F(MainWindowBackground, AnExportCancelledWhileItsTableOpensWritesNothing) {
  TFormBrindle& window = StartConnected();
  MakeSlowView();
  Run("update pause_for set s = 5");
  const std::string csv = programDirectory_.File("slow.CSV");
  RightClick(TableNode(database_, "slow"));
  dialogs_->AnswerSaveFile(csv);
  WhenBusy([&] { QTimer::singleShot(300, window_.get(), [&] { window.SBCancel->click(); }); });
  QElapsedTimer clock;
  clock.start();
  Trigger("Export2");
  EXPECT_LT(clock.elapsed(), kCancelledWithinMs);
  EXPECT_EQ(LastLogLine().rfind("The opening of slow was cancelled; nothing was written", 0), 0u)
      << Log();
  EXPECT_EQ(Log().find("Export table data slow --> "), std::string::npos) << Log();
  EXPECT_FALSE(std::filesystem::exists(csv));
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  RunEditorSql("select 41 + 1");
  EXPECT_TRUE(IsRunLine(LastLogLine(), "select 41 + 1", "1 row"));
}

// Editing a table, its structure or its reindex script: a table cancelled
// while it opens has no columns to go on with, and is told as cancelled.
TEST_F(MainWindowBackground, ATableCancelledWhileItOpensIsNotUsed) {
  TFormBrindle& window = StartConnected();
  MakeSlowView();
  Run("update pause_for set s = 5");
  struct Case {
    const char* action;
    const char* doneLine;
  };
  const std::vector<Case> cases = {{"EditTable1", "Edit table slow"},
                                   {"Showtablestructure1", "CREATE TABLE"},
                                   {"Reindextable1", nullptr}};
  for (const Case& way : cases) {
    SCOPED_TRACE(way.action);
    const std::size_t logBefore = Log().size();
    RightClick(TableNode(database_, "slow"));
    // The editor must not show for a table without its columns.
    bool editorShown = false;
    WhenShown([&window] { return window.FormdataEditor->isVisible(); },
              [&] {
                editorShown = true;
                window.FormdataEditor->reject();
              });
    WhenBusy([&] { QTimer::singleShot(300, window_.get(), [&] { window.SBCancel->click(); }); });
    QElapsedTimer clock;
    clock.start();
    Trigger(way.action);
    EXPECT_LT(clock.elapsed(), kCancelledWithinMs);
    const std::string told = Log().substr(logBefore);
    EXPECT_EQ(LastLogLine(), "The opening of slow was cancelled") << told;
    if (way.doneLine != nullptr) {
      EXPECT_EQ(told.find(way.doneLine), std::string::npos) << told;
    }
    EXPECT_FALSE(editorShown);
    EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  }
  RunEditorSql("select 41 + 1");
  EXPECT_TRUE(IsRunLine(LastLogLine(), "select 41 + 1", "1 row"));
}

TEST_F(MainWindowBackground, ClosingWhileAStatementRunsCancelsItAndCloses) {
  TFormBrindle& window = StartConnected();
  bool closeAnswer = true;
  WhenBusy([&] { QTimer::singleShot(300, window_.get(), [&] { closeAnswer = window.close(); }); });
  QElapsedTimer clock;
  clock.start();
  RunEditorSql("select sleep(5)");
  EXPECT_LT(clock.elapsed(), kCancelledWithinMs);
  EXPECT_FALSE(closeAnswer) << "the close waits for the running command";
  // The close comes back once the command has ended.
  QApplication::processEvents();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(IsRunLine(LastLogLine(), "select sleep(5)", "cancelled"));
  EXPECT_FALSE(window.Components().DB1.Connected());
  EXPECT_TRUE(std::filesystem::exists(IniPath())) << "the settings were written on closing";
  window_.reset();
}

TEST_F(MainWindowBackground, CancelStopsABatchFileBetweenItsStatements) {
  TFormBrindle& window = StartConnected();
  Run("create table t (id int)");
  const std::string batch = programDirectory_.File("batch.SQL");
  platform::testing::WriteFileBytes(
      batch, "insert into t values (1);\r\nselect sleep(5);\r\ninsert into t values (2);\r\n");
  RightClick(DatabaseNode(database_));
  dialogs_->AnswerOpenFile(batch);
  WhenBusy([&] {
    // Cancel once the first statement's row is on the server (read on a
    // connection of the test's own): a fixed wait is too short on a loaded
    // machine, where the first insert may still be running.
    auto* poll = new QTimer(window_.get());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, &window] {
      if (Query("select count(*) from t") != Rows{{"1"}})
        return;
      poll->stop();
      poll->deleteLater();
      window.SBCancel->click();
    });
    poll->start();
  });
  QElapsedTimer clock;
  clock.start();
  Trigger("Import2");
  EXPECT_LT(clock.elapsed(), kCancelledWithinMs);
  EXPECT_NE(Log().find("The batch run was cancelled after 1 statements"), std::string::npos)
      << Log();
  EXPECT_EQ(Query("select id from t order by id"), (Rows{{"1"}}));
  EXPECT_FALSE(FileIsOpen(batch));
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  RunEditorSql("select count(*) from t");
  EXPECT_TRUE(IsRunLine(LastLogLine(), "select count(*) from t", "1 row"));
}

TEST_F(MainWindowBackground, CancelBetweenTheEditorsStatementsStopsTheRun) {
  TFormBrindle& window = StartConnected();
  constexpr int kStatements = 40;
  std::string script;
  for (int index = 0; index < kStatements; ++index)
    script += "do " + std::to_string(index) + ";\n";
  // Cancel the first time the run is between two statements, once the
  // first is told: no statement is on the server then, and the cancel is
  // for the run.
  bool cancelled = false;
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!window.Runner().Busy() && !cancelled &&
        window.MemoMessages->toPlainText().contains("do 0")) {
      cancelled = true;
      window.SBCancel->click();
    }
  });
  poll.start();
  RunEditorSql(script);
  poll.stop();
  ASSERT_TRUE(cancelled);
  const std::string log = Log();
  int ran = 0;
  for (std::size_t at = log.find("do "); at != std::string::npos; at = log.find("do ", at + 1))
    ++ran;
  EXPECT_GT(ran, 1) << log;
  EXPECT_LT(ran, kStatements) << log;
  EXPECT_TRUE(LastLogLine().starts_with("Cancelled: do ")) << log;
  ASSERT_NE(window.History(), nullptr);
  EXPECT_LT(window.History()->Entries().size(), static_cast<std::size_t>(kStatements - 1));
  // The next run is not cancelled by what was asked of this one.
  RunEditorSql("do 1;\ndo 2;");
  EXPECT_TRUE(IsRunLine(LastLogLine(), "do 2", "0 rows affected")) << Log();
}

TEST_F(MainWindowBackground, CancelInTheProgressDialogStopsADatabaseDump) {
  TFormBrindle& window = StartConnected();
  Run("create table big (id int primary key, filler varchar(60))");
  Run("set max_recursive_iterations = 1000000");
  Run("insert into big with recursive seq(n) as (select 1 union all select n + 1 from seq "
      "where n < 400000) select n, repeat('x', 60) from seq");
  const std::string dump = programDirectory_.File("dump.SQL");
  RightClick(DatabaseNode(database_));
  dialogs_->AnswerSaveFile(dump);
  // The dialog appears at the first report, from the stream on the worker.
  bool cancelled = false;
  auto* poll = new QTimer(window_.get());
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [&window, &cancelled, poll] {
    auto* progress = window.findChild<QProgressDialog*>("TransferProgress");
    if (progress == nullptr || !progress->isVisible())
      return;
    poll->stop();
    cancelled = true;
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
  });
  poll->start();
  Trigger("Export2");
  poll->stop();
  ASSERT_TRUE(cancelled) << "the progress dialog never showed";
  EXPECT_NE(Log().find("The dump of big was cancelled after"), std::string::npos) << Log();
  EXPECT_NE(Log().find("nothing was written"), std::string::npos) << Log();
  EXPECT_FALSE(std::filesystem::exists(dump));
  EXPECT_FALSE(window.Runner().Busy());
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  RunEditorSql("select count(*) from big");
  EXPECT_TRUE(IsRunLine(LastLogLine(), "select count(*) from big", "1 row"));
  QAbstractItemModel* grid = window.DBGrid->model();
  EXPECT_EQ(grid->data(grid->index(0, 0)).toString(), "400000");
}

TEST_F(MainWindowBackground, AMillionRowsShowAsTheyArriveAndCanBeCancelledHalfWay) {
  TFormBrindle& window = StartConnected();
  constexpr int kTotal = 1000000;
  Run("create table d (n int)");
  Run("insert into d with recursive seq(n) as (select 0 union all select n + 1 from seq "
      "where n < 999) select n from seq");
  // The digest keeps the server busy long enough for a cancel to reach it
  // before it has sent every row.
  const std::string million =
      "select a.n * 1000 + b.n as id, md5(a.n * 1000 + b.n) as label from d a cross join d b";
  // Each run's result has a query of its own: the one shown now.
  const auto shownQuery = [&window]() -> uniaccess::TUniSQLQuery* {
    ResultSlot* result = window.Host().CurrentResult();
    return result != nullptr ? &result->Query() : nullptr;
  };

  // Cancelled once the first rows show.
  int shownWhileRunning = -1;
  auto* poll = new QTimer(window_.get());
  poll->setInterval(2);
  QObject::connect(poll, &QTimer::timeout, poll, [&] {
    uniaccess::TUniSQLQuery* query = shownQuery();
    if (!window.Runner().Busy() || query == nullptr || !query->Active() ||
        query->RecordCount() == 0)
      return;
    poll->stop();
    shownWhileRunning = query->RecordCount();
    window.SBCancel->click();
  });
  poll->start();
  RunEditorSql(million);
  // The command returned with the first rows; the rest arrive meanwhile.
  window.Runner().WaitUntilIdle();
  poll->stop();
  ASSERT_GT(shownWhileRunning, 0) << "no rows showed while the result arrived";
  EXPECT_LT(shownWhileRunning, kTotal);
  ASSERT_NE(shownQuery(), nullptr);
  uniaccess::TUniSQLQuery& query = *shownQuery();
  const int kept = query.RecordCount();
  EXPECT_GE(kept, shownWhileRunning);
  EXPECT_LT(kept, kTotal) << "the cancel came after every row had arrived";
  EXPECT_TRUE(query.FetchCancelled());
  EXPECT_EQ(window.DBGrid->model()->rowCount(), kept);
  EXPECT_EQ(StdText(window.EditRowNo->text()), std::to_string(kept));
  EXPECT_TRUE(IsRunLine(LastLogLine(), million,
                        "cancelled, partial result: " + std::to_string(kept) + " rows"));
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  // The rows kept are readable, the first one as it came.
  QAbstractItemModel* grid = window.DBGrid->model();
  const QString firstId = grid->data(grid->index(0, 0)).toString();
  EXPECT_EQ(grid->data(grid->index(0, 1)).toString(),
            QCryptographicHash::hash(firstId.toUtf8(), QCryptographicHash::Md5).toHex());

  // Again, uncancelled: Ctrl+End in the grid waits for the last row.
  int rowsBeforeEnd = -1;
  poll = new QTimer(window_.get());
  poll->setInterval(2);
  QObject::connect(poll, &QTimer::timeout, poll, [&] {
    uniaccess::TUniSQLQuery* arriving = shownQuery();
    if (!window.Runner().Busy() || arriving == nullptr || !arriving->Active() ||
        arriving->RecordCount() == 0)
      return;
    poll->stop();
    rowsBeforeEnd = arriving->RecordCount();
    window.DBGrid->setFocus();
    window.DBGrid->setCurrentIndex(window.DBGrid->model()->index(0, 0));
    QTest::keyClick(window.DBGrid, Qt::Key_End, Qt::ControlModifier);
  });
  poll->start();
  RunEditorSql(million);
  window.Runner().WaitUntilIdle();
  poll->stop();
  ASSERT_GT(rowsBeforeEnd, 0);
  EXPECT_LT(rowsBeforeEnd, kTotal);
  EXPECT_EQ(shownQuery()->RecordCount(), kTotal);
  EXPECT_EQ(window.DBGrid->currentIndex().row(), kTotal - 1);
  EXPECT_TRUE(IsRunLine(LastLogLine(), million, std::to_string(kTotal) + " rows"));
  EXPECT_EQ(StdText(window.EditRowNo->text()), std::to_string(kTotal));
}

}  // namespace
}  // namespace app::testing
