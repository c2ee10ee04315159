// The merge window offscreen against the test server: its lists, OK with
// the counts and grids of every page, the merged table row by row, the NULL
// repair, link labels and pages, ordering by a title, a cancelled merge,
// and the SQL mode put back when it closes; and its opening from the main
// window's Tools menu.

#include "app/window/merge_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/window/tests/main_window_fixture.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/testing/mysql_test_server.h"

namespace app::testing {
namespace {

using platform::qt::QText;
using platform::qt::StdText;
using Rows = std::vector<std::vector<std::string>>;

// Wraps a name in backticks and doubles any backtick inside it, so x`y becomes `x``y`. Database,
// table and column names the tests build statements from, awkward ones included, pass through
// here.
std::string Quoted(const std::string& name) {
  std::string quoted = "`";
  for (char c : name)
    quoted += c == '`' ? std::string("``") : std::string(1, c);
  return quoted + "`";
}

// Each test gets a second database, named after the test server's database with "_2" added, and a
// shown merge window whose connection fields point at the test server.
class MergeWindowTest : public uniaccess::testing::MysqlTest {
 protected:
  void SetUp() override {
    MysqlTest::SetUp();
    database2_ = database_ + "_2";
    // Created with utf8mb4 so it can hold tables copied from the first database.
    Run("CREATE DATABASE " + Quoted(database2_) + " CHARACTER SET utf8mb4");
    window_ = std::make_unique<TFormMerge>();
    window_->show();
    window_->EditHost->setText(QText(server_.host));
    window_->EditPort->setText(QText(server_.port));
    window_->EditUser->setText(QText(server_.user));
    window_->EditPsw->setText(QText(server_.password));
  }
  void TearDown() override {
    // The window is freed first, before the second database is dropped and before the base class
    // tears down. Freeing a shown window also puts the SQL mode back, as
    // EveryWayOfClosingRestoresTheMode checks.
    window_.reset();
    Run("DROP DATABASE IF EXISTS " + Quoted(database2_));
    MysqlTest::TearDown();
  }

  // Sets the four choice boxes by text. Key box i gets keys[i], and boxes past the end of keys are
  // cleared with an empty string. An empty entry, as in {"id", "", "yr"}, also leaves its box
  // empty.
  void Choose(const std::string& db1, const std::string& table1, const std::string& db2,
              const std::string& table2, const std::vector<std::string>& keys) {
    window_->CBDB1->setCurrentText(QText(db1));
    window_->CBTable1->setCurrentText(QText(table1));
    window_->CBDB2->setCurrentText(QText(db2));
    window_->CBtable2->setCurrentText(QText(table2));
    for (size_t key = 0; key < window_->CBkey.size(); ++key)
      window_->CBkey[key]->setCurrentText(key < keys.size() ? QText(keys[key]) : QString());
  }
  void ClickOK() {
    // Processing events after the click lets posted work, such as repaints and any queued
    // progress, finish before the test reads the window.
    QTest::mouseClick(window_->BtnOK, Qt::LeftButton);
    QApplication::processEvents();
  }
  // The count labels: table 1, table 2, Summa, Paired, Odd 1, Odd 2.
  std::vector<std::string> Counts() const {
    std::vector<std::string> counts;
    // Texts are returned as shown, so the Summa label carries its suffix, for example "5. db".
    for (QLabel* label : {window_->Label1cc, window_->Label2cc, window_->Label11,
                          window_->LabelParos, window_->LabelParatlan1, window_->LabelParatlan2})
      counts.push_back(StdText(label->text()));
    return counts;
  }
  // Rows shown by each page's grid.
  std::vector<int> GridRows() const {
    std::vector<int> rows;
    // One entry per grid, in the order of Grids, which is the page index that Cell and LinkColour
    // also use.
    for (QTableView* grid : window_->Grids)
      rows.push_back(grid->model()->rowCount());
    return rows;
  }
  std::string Cell(int page, int row, int column) const {
    QAbstractItemModel* model = window_->Grids[static_cast<size_t>(page)]->model();
    // A cell with no value reads as an empty string, which the ordering case relies on.
    return StdText(model->data(model->index(row, column), Qt::DisplayRole).toString());
  }
  std::string LinkColour(int page) const {
    // The whole style sheet string is returned, so tests compare against exact text such as
    // "color: red".
    return StdText(window_->LinkLabels[static_cast<size_t>(page)]->styleSheet());
  }
  static void Leave(QWidget* widget) {
    // Sent straight to the widget with sendEvent, which delivers it at once, so the window's leave
    // handling runs without real focus moving to another widget.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &out);
  }
  Rows Tables(const std::string& database) {
    // Binary order sorts by byte value, so the upper-case WTMP comes before t1.
    return Query("select table_name from information_schema.tables where table_schema = '" +
                 database + "' order by binary table_name");
  }

  std::string database2_;
  // Records the messages the window shows and gives the answers queued with AnswerMessage. It is
  // declared before window_, so it is destroyed after the window.
  platform::testing::ScriptedUserDialogs dialogs_;
  std::unique_ptr<TFormMerge> window_;
};

TEST_F(MergeWindowTest, ListsFollowTheChosenDatabaseAndTable) {
  Run("create table people (id int, `last name` varchar(9))");
  window_->CBDB1->setCurrentText(QText(database_));
  // Opening the popup is what fills the list with the server's databases. The typed text must
  // survive the refill.
  window_->CBDB1->showPopup();
  window_->CBDB1->hidePopup();
  EXPECT_GE(window_->CBDB1->findText(QText(database2_)), 0);
  EXPECT_EQ(StdText(window_->CBDB1->currentText()), database_);
  // Leaving the box copies the database name, followed by a dot, into Lbdb1.
  Leave(window_->CBDB1);
  EXPECT_EQ(StdText(window_->Lbdb1->text()), database_ + ".");

  window_->CBTable1->showPopup();
  window_->CBTable1->hidePopup();
  // The only table in the test database is people.
  ASSERT_EQ(window_->CBTable1->count(), 1);
  window_->CBTable1->setCurrentIndex(0);
  Leave(window_->CBTable1);
  for (QComboBox* key : window_->CBkey) {
    // Two columns give two entries in each key box. The column with a space is listed by its bare
    // name, without quoting.
    ASSERT_EQ(key->count(), 2);
    EXPECT_EQ(StdText(key->itemText(1)), "last name");
  }
  EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(MergeWindowTest, MergeShowsCountsPagesAndTheRepairedTable) {
  const std::string columns = " (id int, yr int, name varchar(20), born date)";
  Run("create table t1" + columns);
  Run("create table " + Quoted(database2_) + ".t2" + columns);
  Run("insert into t1 values (1, 2020, 'anna', '2001-02-03'), (2, 2020, NULL, NULL),"
      " (3, 2020, 'cecil', NULL)");
  Run("insert into " + Quoted(database2_) +
      ".t2 values (1, 2020, 'x', NULL), (2, 2020, 'bob', '2002-02-02'),"
      " (4, 2021, NULL, NULL), (4, 2021, NULL, NULL), (1, 2021, 'late', NULL)");
  // Keys are id and yr, with the second key box left empty. Rows pair only where both id and yr
  // match.
  Choose(database_, "t1", database2_, "t2", {"id", "", "yr"});
  ClickOK();

  // Pairs on (id, yr) are (1,2020) and (2,2020), which gives 2. Odd 1 is t1's (3,2020). Odd 2
  // holds the distinct keys (4,2021) and (1,2021), so the duplicate row counts once and Odd 2 is
  // 2. Summa is 2+1+2=5, while the table counts are raw rows: 3 and 5.
  EXPECT_EQ(Counts(), (std::vector<std::string>{"3", "5", "5. db", "2", "1", "2"}));
  // Pages in order: merged 5 rows, paired 2, odd 1 1, odd 2 2.
  EXPECT_EQ(GridRows(), (std::vector<int>{5, 2, 1, 2}));
  // Paired rows keep table 1's values even where they are NULL: (2,2020) keeps its NULL name, not
  // bob. The repair then turns NULL text into '' and a NULL date into 1900-01-01.
  EXPECT_EQ(Query("select * from WTMP order by id, yr"), (Rows{{"1", "2020", "anna", "2001-02-03"},
                                                               {"1", "2021", "late", "1900-01-01"},
                                                               {"2", "2020", "", "1900-01-01"},
                                                               {"3", "2020", "cecil", "1900-01-01"},
                                                               {"4", "2021", "", "1900-01-01"}}));
  // The merged grid's fifth and last row holds key 4.
  EXPECT_EQ(Cell(0, 4, 0), "4");
  EXPECT_EQ(Cell(3, 0, 0), "1");
  EXPECT_EQ(window_->PageControl1->currentIndex(), 0);
  // The page shown has a red link label, and every other page's label is blue.
  EXPECT_EQ(LinkColour(0), "color: red");
  EXPECT_EQ(LinkColour(1), "color: blue");

  // A link label shows its page; its label turns red.
  QTest::mouseClick(window_->LinkLabels[3], Qt::LeftButton);
  EXPECT_EQ(window_->PageControl1->currentIndex(), 3);
  EXPECT_EQ(LinkColour(3), "color: red");
  EXPECT_EQ(LinkColour(0), "color: blue");

  // A title click orders the grid by that field, its title bold.
  QHeaderView* titles = window_->Grids[3]->horizontalHeader();
  // Emits the header's signal directly, as a click on the third title would.
  emit titles->sectionClicked(2);
  EXPECT_TRUE(window_->TitleBold(3, 2));
  EXPECT_FALSE(window_->TitleBold(3, 0));
  // Odd 2 holds (1,2021,late) and (4,2021,NULL). Ordered by name, the NULL sorts first and shows
  // empty.
  EXPECT_EQ(Cell(3, 0, 2), "");
  EXPECT_EQ(Cell(3, 1, 2), "late");
  // The field name is quoted with backticks in the last SQL line of that page's query.
  EXPECT_EQ(window_->Commands().Qparatlan2cc.SQL().Items().back(), "order by `name`");

  // Back to page 0, so the saved picture shows the merged table.
  QTest::mouseClick(window_->LinkLabels[0], Qt::LeftButton);
  const std::string path = std::string(BRINDLE_SCREENSHOT_DIR) + "/merge_window.png";
  ASSERT_TRUE(window_->grab().save(QString::fromStdString(path)));
  // A size above 1000 bytes shows the picture was actually drawn and saved.
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
  EXPECT_TRUE(dialogs_.Shown().empty());
}

// Other shapes of input through the window: the same table on both sides,
// NULL keys, names that are no plain identifiers.
TEST_F(MergeWindowTest, SameTableNullKeysAndAwkwardNames) {
  const std::string awkward = "x`; drop table y";
  Run("create table y (v int)");
  Run("create table same (k int, v varchar(3))");
  Run("insert into same values (1, 'a'), (1, 'a'), (NULL, 'n')");
  Run("create table " + Quoted(awkward) + " (" + Quoted(awkward) + " int, v int)");
  Run("create table " + Quoted(database2_) + "." + Quoted(awkward) + " (" + Quoted(awkward) +
      " int, v int)");
  Run("insert into " + Quoted(awkward) + " values (1, 10), (NULL, 11)");
  Run("insert into " + Quoted(database2_) + "." + Quoted(awkward) +
      " values (1, 20), (NULL, 21), (3, NULL)");
  const struct {
    const char* what;
    std::string db2;
    std::string table;
    std::vector<std::string> counts;
    Rows merged;
  } cases[] = {
      // A NULL key pairs with nothing, not even itself; the repair makes it 0.
      {"same table",
       database_,
       "same",
       {"3", "3", "3. db", "1", "1", "1"},
       Rows{{"0", "n"}, {"0", "n"}, {"1", "a"}}},
      {"awkward names",
       database2_,
       awkward,
       {"2", "3", "4. db", "1", "1", "2"},
       Rows{{"0", "11"}, {"0", "21"}, {"1", "10"}, {"3", "0"}}},
  };
  for (const auto& c : cases) {
    Choose(database_, c.table, c.db2, c.table, {c.table == "same" ? "k" : awkward});
    // The output name contains a space, and each case writes its own table.
    window_->EditOuttabla->setText(QText(c.table + " out"));
    ClickOK();
    EXPECT_EQ(Counts(), c.counts) << c.what;
    EXPECT_EQ(Query("select * from " + Quoted(c.table + " out") + " order by 1, 2"), c.merged)
        << c.what;
  }
  // y still exists with no rows, so no part of the awkward name ran as its own statement.
  EXPECT_EQ(Query("select count(*) from y"), (Rows{{"0"}}));
  EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(MergeWindowTest, CancelledMergeLeavesTheMergedTableAndCloseRestoresTheMode) {
  Run("create table t1 (k int)");
  Run("insert into t1 values (1), (2)");
  // A table named WTMP is made beforehand, with a different column. With no output name set the
  // merge writes WTMP, as the second test shows, so this table must come through the cancel
  // untouched.
  Run("create table WTMP (old varchar(9))");
  Run("insert into WTMP values ('kept')");
  Choose(database_, "t1", database_, "t1", {"k"});
  // Cancel as soon as the progress display shows.
  QTimer canceller;
  int cancels = 0;
  // The timer runs on each pass of the event loop. It cancels the progress dialog, found by its
  // object name, only once it is visible and not yet cancelled, so cancels counts the one cancel.
  QObject::connect(&canceller, &QTimer::timeout, [this, &cancels] {
    if (auto* progress = window_->findChild<QProgressDialog*>("TransferProgress");
        progress != nullptr && progress->isVisible() && !progress->wasCanceled()) {
      progress->cancel();
      ++cancels;
    }
  });
  canceller.start(0);
  ClickOK();
  canceller.stop();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(Query("select * from WTMP"), (Rows{{"kept"}}));
  // Only the source and the old WTMP remain: the cancelled merge left no other table behind.
  EXPECT_EQ(Tables(database_), (Rows{{"WTMP"}, {"t1"}}));
  // The Summa label stays empty, since no merge finished.
  EXPECT_EQ(StdText(window_->Label11->text()), "");

  // A merged table named as its source is refused with a message.
  window_->EditOuttabla->setText("t1");
  // Queues the OK answer for the refusal message.
  dialogs_.AnswerMessage(platform::DialogButton::kOk);
  ClickOK();
  ASSERT_EQ(dialogs_.MessageTexts().size(), 1u);
  EXPECT_NE(dialogs_.MessageTexts()[0].find("cannot be a source table"), std::string::npos);
  // The source table keeps both rows.
  EXPECT_EQ(Query("select count(*) from t1"), (Rows{{"2"}}));

  // The window switched to MySQL; closing it puts the mode of before back.
  window_.reset();
  uniaccess::SqlModeState& state = uniaccess::GlobalSqlModeState();
  // Set before the window is made, so the new window finds Kestrel mode as the mode to restore.
  state.sqlMode = uniaccess::kSqlModeKestrel;
  window_ = std::make_unique<TFormMerge>();
  window_->show();
  window_->EditHost->setText(QText(server_.host));
  window_->EditPort->setText(QText(server_.port));
  window_->EditUser->setText(QText(server_.user));
  window_->EditPsw->setText(QText(server_.password));
  Choose(database_, "t1", database_, "t1", {"k"});
  // NULL repair is off for this run, and the output goes to its own table named merged.
  window_->CBnotNULL->setChecked(false);
  window_->EditOuttabla->setText("merged");
  ClickOK();
  // t1 merged with itself pairs keys 1 and 2, so Summa is 2.
  EXPECT_EQ(StdText(window_->Label11->text()), "2. db");
  EXPECT_EQ(state.sqlMode, uniaccess::kSqlModeMySql);
  QTest::mouseClick(window_->BtnCancel, Qt::LeftButton);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(state.sqlMode, uniaccess::kSqlModeKestrel);
  // The mode state is global, so it is set back to MySQL for the tests that follow.
  state.sqlMode = uniaccess::kSqlModeMySql;
}

// However the window goes, the mode and backend of before come back.
TEST_F(MergeWindowTest, EveryWayOfClosingRestoresTheMode) {
  uniaccess::SqlModeState& state = uniaccess::GlobalSqlModeState();
  // The installed backend is kept so each round can check that closing the window puts back the
  // same one.
  uniaccess::Backend* before = uniaccess::InstalledBackend();
  const struct {
    const char* how;
    std::function<void(std::unique_ptr<TFormMerge>&)> close;
  } ways[] = {
      {"Cancel", [](auto& window) { QTest::mouseClick(window->BtnCancel, Qt::LeftButton); }},
      {"Escape", [](auto& window) { QTest::keyClick(window.get(), Qt::Key_Escape); }},
      {"title bar", [](auto& window) { window->close(); }},
      {"freed while shown", [](auto& window) { window.reset(); }},
  };
  for (const auto& way : ways) {
    window_.reset();
    // Each round starts from Kestrel mode and its own system database name, with a fresh window.
    state.sqlMode = uniaccess::kSqlModeKestrel;
    state.systemDatabaseName = "KestrelTable";
    window_ = std::make_unique<TFormMerge>();
    window_->show();
    window_->EditHost->setText(QText(server_.host));
    window_->EditPort->setText(QText(server_.port));
    window_->EditUser->setText(QText(server_.user));
    window_->EditPsw->setText(QText(server_.password));
    // Opening the list reads the server's databases. Finding the test database shows the window
    // talks to MySQL while it is open.
    window_->CBDB1->showPopup();
    window_->CBDB1->hidePopup();
    EXPECT_GE(window_->CBDB1->findText(QText(database_)), 0) << way.how;
    EXPECT_EQ(state.sqlMode, uniaccess::kSqlModeMySql) << way.how;
    way.close(window_);
    // After the freeing round window_ is null, and after the other rounds the window is hidden.
    EXPECT_TRUE(window_ == nullptr || !window_->isVisible()) << way.how;
    EXPECT_EQ(state.sqlMode, uniaccess::kSqlModeKestrel) << way.how;
    EXPECT_EQ(state.systemDatabaseName, "KestrelTable") << way.how;
    EXPECT_EQ(uniaccess::InstalledBackend(), before) << way.how;
  }
  // Puts the global state back to MySQL defaults for later tests.
  state.sqlMode = uniaccess::kSqlModeMySql;
  state.systemDatabaseName = "mysql";
}

// Reuses the main window fixture unchanged.
class MergeFromMainWindow : public MainWindowTest {};

TEST_F(MergeFromMainWindow, ToolsMenuOpensTheMergeWindow) {
  Start();
  std::string caption;
  // Trigger returns only after the merge window closes. The zero timer fires inside the merge
  // window's modal loop, reads its title and rejects it, which lets Trigger return.
  QTimer::singleShot(0, [&caption] {
    if (auto* merge = dynamic_cast<TFormMerge*>(QApplication::activeModalWidget())) {
      caption = StdText(merge->windowTitle());
      merge->reject();
    }
  });
  Trigger("Mergetables1");
  // The caption stays empty if no modal merge window was open when the timer fired.
  EXPECT_EQ(caption, "Merge Tables");
}

}  // namespace
}  // namespace app::testing
