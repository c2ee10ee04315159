// The editor area driven with keys, against the test server: the statement
// under the caret (Ctrl+Enter), a selection, the whole text in result tabs
// of their own (Ctrl+Shift+Enter), F3 from anywhere, query tabs with their
// own texts, results and files, their texts kept and restored by a new
// window after the old one was destroyed without closing, the history, the
// completion of an alias's columns, find and replace, go to line, comments
// and indentation, and the parts of the log's lines.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTreeWidget>

#include <QtTest/QTest>

#include "app/commands/name_catalog.h"
#include "app/commands/tests/run_line_matcher.h"
#include "app/window/find_bar.h"
#include "app/window/history_panel.h"
#include "app/window/query_tab.h"
#include "app/window/query_tabs.h"
#include "app/window/result_page.h"
#include "app/window/sql_editor.h"
#include "app/window/tests/main_window_fixture.h"
#include "platform/qt/qt_text.h"

namespace app::testing {
namespace {

using platform::DialogButton;
using platform::qt::QText;
using platform::qt::StdText;
using Rows = std::vector<std::vector<std::string>>;

// Each test starts a window of its own through StartConnected, then drives the current query tab's
// editor with real key clicks and checks the editor's text, the result tabs, the log and the
// history. The helpers always look things up through window_, so they follow whichever tab or
// window is current.
class MainWindowEditor : public MainWindowTest {
 protected:
  // The three rows (1,'b'), (2,'a') and (3,'c') are what the tests count on: for example "where id
  // > 1 order by id" yields (2,'a') then (3,'c'), so cell (0,1) is "a". The database is picked in
  // the toolbar before Run, so it is the one the editor's statements run in.
  TFormBrindle& StartConnected() {
    TFormBrindle& window = Start();
    ConnectToTestServer();
    window.CBDatabase->setCurrentText(QText(database_));
    Run("create table t (id int, name varchar(10))");
    Run("insert into t values (1, 'b'), (2, 'a'), (3, 'c')");
    return window;
  }
  // MemoSQL follows the current query tab (a restored window's MemoSQL equals the current tab's
  // Editor), so this returns another editor after a tab switch. The static_cast does not check the
  // type.
  SqlEditor& Editor() { return *static_cast<SqlEditor*>(window_->MemoSQL); }
  QueryTabs& Tabs() { return window_->Queries(); }
  // Types into the editor (replacing its text) and puts the caret before
  // the first "|" of the text, which is taken out.
  void Type(const std::string& text) {
    // Only the first "|" is taken out; any later one stays in the text. For "sel|" the text
    // becomes "sel" and the caret goes to Position(3).
    std::string plain = text;
    const std::size_t caret = plain.find('|');
    if (caret != std::string::npos)
      plain.erase(caret, 1);
    Editor().setPlainText(QText(plain));
    QTextCursor cursor = Editor().textCursor();
    // Without a "|", the caret goes to the end: characterCount() counts the document's closing
    // paragraph separator, so one less is the last position.
    cursor.setPosition(caret == std::string::npos ? Editor().document()->characterCount() - 1
                                                  : Editor().Position(caret));
    Editor().setTextCursor(cursor);
    // The focus is needed because Key sends its clicks to the editor widget and the shortcuts are
    // read from there.
    Editor().setFocus();
  }
  void Select(int from, int to) {
    QTextCursor cursor = Editor().textCursor();
    cursor.setPosition(from);
    // The anchor stays at from and the caret ends at to, so a backwards range keeps the caret at
    // the smaller position.
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    Editor().setTextCursor(cursor);
  }
  void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The offscreen platform leaves the completion list active once it has
    // shown; a desktop gives the window its activation back, and with it
    // the window's keys.
    if (QApplication::activeWindow() != window_.get() &&
        QApplication::activePopupWidget() == nullptr) {
      window_->activateWindow();
      QApplication::processEvents();
    }
    // Processing events after the click lets the slots and deferred work that the key started
    // finish before the caller's checks read the window.
    QTest::keyClick(widget, key, modifiers);
    QApplication::processEvents();
  }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    // QString::split keeps empty parts, so an empty log still yields one empty line, and
    // LastLogLine's back() always has an element.
    for (const QString& line : window_->MemoMessages->toPlainText().split('\n'))
      lines.push_back(StdText(line));
    return lines;
  }
  std::string LastLogLine() const { return LogLines().back(); }
  QTabWidget* Results() { return Tabs().Current()->Results; }
  // The page at index tab is assumed to be a ResultPage, and the cell is read as a display string
  // from its grid's model.
  QString ResultCell(int tab, int row, int column) {
    QAbstractItemModel* model = static_cast<ResultPage*>(Results()->widget(tab))->Grid->model();
    return model->data(model->index(row, column)).toString();
  }
  std::string Text() { return StdText(Editor().toPlainText()); }
};

TEST_F(MainWindowEditor, CtrlEnterRunsTheStatementUnderTheCaretOrTheSelection) {
  TFormBrindle& window = StartConnected();
  // The caret stands after the second statement's semicolon, so Ctrl+Enter runs only the select
  // and neither update.
  Type(
      "update t set name = 'u' where id = 1;\nselect id, name from t where id > 1 order by id;|\n"
      "update t set name = 'v' where id = 2;");
  Key(&Editor(), Qt::Key_Return, Qt::ControlModifier);
  // A count of "0" shows that neither 'u' nor 'v' was written, so neither update ran.
  EXPECT_EQ(Query("select count(*) from t where name in ('u', 'v')"), (Rows{{"0"}}))
      << "only the statement under the caret ran";
  EXPECT_TRUE(
      IsRunLine(LastLogLine(), "select id, name from t where id > 1 order by id", "2 rows"));
  ASSERT_EQ(Results()->count(), 1);
  EXPECT_TRUE(window.DBGrid->isVisible());
  EXPECT_EQ(ResultCell(0, 0, 1), "a");
  // The statement run is marked for a moment.
  EXPECT_EQ(StdText(Editor().FlashedRange().selectedText()),
            "select id, name from t where id > 1 order by id");
  // The wait outlasts the mark, so the check after it sees the flash cleared.
  QTest::qWait(1200);
  EXPECT_TRUE(Editor().FlashedRange().isNull()) << "the mark goes again";

  // A selection runs its own statements: the first two lines here, with
  // the keypad's Enter.
  Select(0, static_cast<int>(Text().find("\nupdate t set name = 'v'")));
  Key(&Editor(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(Query("select name from t where id = 1"), (Rows{{"u"}}));
  EXPECT_EQ(Query("select name from t where id = 2"), (Rows{{"a"}})) << "not selected";
  // With the selection, two statements ran in order, so the update's line is second to last and
  // the select's line is last.
  const std::vector<std::string> lines = LogLines();
  EXPECT_TRUE(
      IsRunLine(lines[lines.size() - 2], "update t set name = 'u' where id = 1", "1 row affected"));
  EXPECT_TRUE(IsRunLine(lines.back(), "select id, name from t where id > 1 order by id", "2 rows"));
}

TEST_F(MainWindowEditor, CtrlShiftEnterShowsEachResultInATabOfItsOwn) {
  TFormBrindle& window = StartConnected();
  // The update gives no rows and so gets no tab: four statements make three result tabs, titled
  // "1" to "3".
  Type(
      "select 'one' as a;\nupdate t set name = 'q' where id = 1;\nselect 'two' as b;\n"
      "select name from t where id = 1");
  Key(&Editor(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(Results()->count(), 3);
  EXPECT_EQ(StdText(Results()->tabText(0)), "1");
  EXPECT_EQ(StdText(Results()->tabText(2)), "3");
  EXPECT_EQ(ResultCell(0, 0, 0), "one");
  EXPECT_EQ(ResultCell(1, 0, 0), "two");
  // The third tab shows "q" because the update ran before the select that reads it.
  EXPECT_EQ(ResultCell(2, 0, 0), "q");
  EXPECT_EQ(Results()->currentIndex(), 2) << "the last result is shown";
  EXPECT_EQ(window.PCBottom->currentIndex(), 0);
  // The statement without rows is in the log, between the others.
  const std::vector<std::string> lines = LogLines();
  // The log ends with "one", the update, "two" and the last select, so the update's line is third
  // from the end.
  EXPECT_TRUE(
      IsRunLine(lines[lines.size() - 3], "update t set name = 'q' where id = 1", "1 row affected"));

  // A result tab closes with its button; the others keep their numbers.
  auto* close =
      qobject_cast<QAbstractButton*>(Results()->tabBar()->tabButton(1, QTabBar::RightSide));
  ASSERT_NE(close, nullptr);
  Click(close);
  ASSERT_EQ(Results()->count(), 2);
  EXPECT_EQ(StdText(Results()->tabText(1)), "3");
  EXPECT_EQ(ResultCell(1, 0, 0), "q");
  EXPECT_EQ(LastLogLine(), "Query closed");

  // The grid's commands act on the tab shown.
  Results()->setCurrentIndex(0);
  // Refresh1 acts on the result tab just made current; its row number field then reads "1".
  Trigger("Refresh1");
  EXPECT_EQ(StdText(window.EditRowNo->text()), "1");
  EXPECT_EQ(LastLogLine(), "Result grid is refresh");
}

TEST_F(MainWindowEditor, F3RunsTheLastStatementWhereverTheFocusIs) {
  TFormBrindle& window = StartConnected();
  // The first update has no "where" and would overwrite every name. Row 1 still reading "b"
  // afterwards shows that F3 ran only the last statement.
  Type("update t set name = 'x';\nupdate t set name = 'f3' where id = 2");
  window.TreeView->setFocus();
  Key(window.TreeView, Qt::Key_F3);
  EXPECT_EQ(Query("select name from t order by id"), (Rows{{"b"}, {"f3"}, {"c"}}));
  EXPECT_TRUE(IsRunLine(LastLogLine(), "update t set name = 'f3' where id = 2", "1 row affected"));
  // The editor gains a ";" and a newline after the statement that F3 ran.
  EXPECT_TRUE(Text().ends_with("id = 2;\n")) << "F3 terminates the editor as it always has";
}

TEST_F(MainWindowEditor, EachQueryTabHasItsOwnTextResultsDatabaseAndName) {
  TFormBrindle& window = StartConnected();
  Type("select 'first' as tab");
  Key(&Editor(), Qt::Key_Return, Qt::ControlModifier);
  QueryTab* first = Tabs().Current();
  EXPECT_NE(StdText(first->LabelConnection->text()).find("database " + database_),
            std::string::npos)
      << StdText(first->LabelConnection->text());

  // Ctrl+T makes and shows a tab with an empty editor and no result.
  Key(&Editor(), Qt::Key_T, Qt::ControlModifier);
  ASSERT_EQ(Tabs().Count(), 2);
  QueryTab* second = Tabs().Current();
  EXPECT_NE(second, first);
  EXPECT_EQ(StdText(window.Queries().Pages->tabText(1)), "Query 2");
  EXPECT_TRUE(Text().empty());
  EXPECT_FALSE(window.DBGrid->isVisible()) << "the new tab has no results yet";
  // With the second tab current, the toolbar's database becomes that tab's own.
  window.CBDatabase->setCurrentText("mysql");
  QTest::keyClicks(&Editor(), "select 'second' as tab, 2 as n");
  Key(&Editor(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(ResultCell(0, 0, 0), "second");
  EXPECT_EQ(StdText(window.Queries().Pages->tabText(1)), "Query 2 *") << "modified";

  // Ctrl+Tab goes back: the first tab's text, result and database.
  Key(&Editor(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(Tabs().Current(), first);
  EXPECT_EQ(Text(), "select 'first' as tab");
  EXPECT_EQ(ResultCell(0, 0, 0), "first");
  EXPECT_EQ(StdText(window.CBDatabase->currentText()), database_);
  EXPECT_EQ(StdText(window.EditRowNo->text()), "1");
  Key(&Editor(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(StdText(window.CBDatabase->currentText()), "mysql");
  EXPECT_NE(StdText(second->LabelConnection->text()).find("database mysql"), std::string::npos);
  // A database the server does not have (kept from another connection) is
  // not put in the toolbar: the tab works in the toolbar's, and says so.
  first->SetDatabase("not_on_this_server");
  Key(&Editor(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(StdText(window.CBDatabase->currentText()), "mysql");
  EXPECT_EQ(first->Database(), "mysql");
  EXPECT_NE(StdText(first->LabelConnection->text()).find("database mysql"), std::string::npos);
  window.CBDatabase->setCurrentText(QText(database_));
  // This restores the first tab's database and makes the second tab current again, which the
  // rename and the Ctrl+W checks below rely on.
  Key(&Editor(), Qt::Key_Tab, Qt::ControlModifier);

  // A double click renames; tabs move.
  dialogs_->AnswerInput("Report");
  const QRect place = window.Queries().Pages->tabBar()->tabRect(1);
  QTest::mouseDClick(window.Queries().Pages->tabBar(), Qt::LeftButton, {}, place.center());
  QApplication::processEvents();
  EXPECT_EQ(StdText(window.Queries().Pages->tabText(1)), "Report *");
  // Moving the tab changes its index but not its object, so At(0) is now the second tab.
  window.Queries().Pages->tabBar()->moveTab(1, 0);
  EXPECT_EQ(Tabs().At(0), second);

  // Ctrl+W on a tab of text without a file asks; Cancel keeps it, No closes.
  ASSERT_EQ(Tabs().Current(), second);
  // Cancel is queued for the first Ctrl+W and No for the second. The question names the tab by its
  // new title.
  dialogs_->AnswerMessage(DialogButton::kCancel);
  Key(&Editor(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(Tabs().Count(), 2);
  EXPECT_NE(dialogs_->Shown().back().message.text.find("Report"), std::string::npos);
  dialogs_->AnswerMessage(DialogButton::kNo);
  Key(&Editor(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(Tabs().Count(), 1);
  EXPECT_EQ(Tabs().Current(), first);
  // The last tab closed leaves an empty one.
  Editor().clear();
  Key(&Editor(), Qt::Key_W, Qt::ControlModifier);
  ASSERT_EQ(Tabs().Count(), 1);
  EXPECT_NE(Tabs().Current(), first);
  EXPECT_TRUE(Text().empty());
}

TEST_F(MainWindowEditor, ARefreshAReconnectOrARestartKeepsEachTabsDatabase) {
  TFormBrindle& window = StartConnected();
  QueryTab* first = Tabs().Current();
  Key(&Editor(), Qt::Key_T, Qt::ControlModifier);
  QueryTab* second = Tabs().Current();
  // The second tab keeps "mysql" while the first keeps the test database.
  window.CBDatabase->setCurrentText("mysql");
  Key(&Editor(), Qt::Key_Tab, Qt::ControlModifier);
  ASSERT_EQ(Tabs().Current(), first);
  ASSERT_EQ(first->Database(), database_);
  // The list is refilled in the server's order, where the test's database
  // is not the first.
  ASSERT_NE(StdText(window.CBDatabase->itemText(0)), database_);
  // Read through window_: the restart below makes a new window.
  const auto expectKept = [&](const char* after) {
    EXPECT_EQ(StdText(window_->CBDatabase->currentText()), database_) << after;
    EXPECT_EQ(Tabs().At(0)->Database(), database_) << after;
    EXPECT_EQ(Tabs().At(1)->Database(), "mysql") << after;
    // expectKept runs in the current tab, which is always the first one here, so database() must
    // return the test database.
    Type("select database()");
    Key(&Editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(StdText(ResultCell(0, 0, 0)), database_) << after;
  };

  Trigger("Refresh2");
  expectKept("a refresh");
  // This looks at the second tab and then goes back, so that the first tab is current for the next
  // expectKept.
  Key(&Editor(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(StdText(window.CBDatabase->currentText()), "mysql");
  EXPECT_EQ(Tabs().Current(), second);
  Key(&Editor(), Qt::Key_Tab, Qt::ControlModifier);

  ConnectToTestServer();
  expectKept("a second connect");

  // Stopping while a save is pending could lose the kept tabs. The wait gives up after 5 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Tabs().SavePending(); }, 5000));
  Stop();
  Start();
  ConnectToTestServer();
  ASSERT_EQ(Tabs().Count(), 2);
  // The tab that was current before the restart is current again.
  ASSERT_EQ(Tabs().Current(), Tabs().At(0));
  expectKept("a restart");
}

TEST_F(MainWindowEditor, AFileTabAsksToSaveItsChangesWhenItCloses) {
  StartConnected();
  const std::string path = programDirectory_.File("report.sql");
  Type("select 1;");
  // The file name is queued before "Save as", whose dialog then returns it.
  dialogs_->AnswerSaveFile(path);
  Trigger("SaveSQLas1");
  // Saving to a file keeps the tab's title and clears its modified mark.
  EXPECT_EQ(StdText(Tabs().Pages->tabText(0)), "Query 1");
  EXPECT_EQ(Tabs().Current()->FileName(), path);
  // The caret is at the end of "select 1;", so Return starts a second line.
  Key(&Editor(), Qt::Key_Return);
  QTest::keyClicks(&Editor(), "select 2;");
  EXPECT_EQ(StdText(Tabs().Pages->tabText(0)), "Query 1 *");
  // Ctrl+S writes the tab's own file without asking.
  Key(&Editor(), Qt::Key_S, Qt::ControlModifier);
  // The file is written with CRLF line ends and a closing CRLF, although the editor's text has no
  // trailing newline.
  EXPECT_EQ(platform::testing::ReadFileBytes(path), "select 1;\r\nselect 2;\r\n");
  EXPECT_EQ(StdText(Tabs().Pages->tabText(0)), "Query 1");

  Key(&Editor(), Qt::Key_Return);
  QTest::keyClicks(&Editor(), "select 3;");
  Key(&Editor(), Qt::Key_T, Qt::ControlModifier);
  // A new tab is opened and then left with Ctrl+Shift+Tab, so the file tab is the one Ctrl+W
  // closes.
  Key(&Editor(), Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  // Yes writes the third line to the file before the tab closes, and the question names the file's
  // path.
  dialogs_->AnswerMessage(DialogButton::kYes);
  Key(&Editor(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_NE(dialogs_->Shown().back().message.text.find(path), std::string::npos);
  EXPECT_EQ(platform::testing::ReadFileBytes(path), "select 1;\r\nselect 2;\r\nselect 3;\r\n");
  EXPECT_EQ(Tabs().Count(), 1);

  // Opening a file into a tab that holds text gives it a tab of its own.
  Type("-- scratch");
  dialogs_->AnswerOpenFile(path);
  Trigger("OpenSQLfile1");
  ASSERT_EQ(Tabs().Count(), 2);
  // The CRLF file reads back as LF lines without the closing newline.
  EXPECT_EQ(Text(), "select 1;\nselect 2;\nselect 3;");
  EXPECT_EQ(Tabs().Current()->FileName(), path);
  EXPECT_EQ(StdText(Tabs().Pages->tabToolTip(1)), path);
}

TEST_F(MainWindowEditor, TabsAreKeptAsTypedAndRestoredAfterTheWindowWasDestroyedWithoutClosing) {
  TFormBrindle& window = StartConnected();
  const std::string path = programDirectory_.File("kept.sql");
  platform::testing::WriteFileBytes(path, "select 'from file'");
  // The first tab starts with "select * from sysdatabases", as the restored text further down
  // shows.
  Editor().moveCursor(QTextCursor::End);
  QTest::keyClicks(&Editor(), " -- and typed ");
  // The é is inserted in one piece instead of as a key click.
  Editor().insertPlainText("é");  // as an input method gives it
  // The new tab is empty, so the file opens into it and the window stays at two tabs.
  Key(&Editor(), Qt::Key_T, Qt::ControlModifier);
  dialogs_->AnswerOpenFile(path);
  Trigger("OpenSQLfile1");
  QTest::keyClicks(&Editor(), ";");
  Key(&Editor(), Qt::Key_Return);
  QTest::keyClicks(&Editor(), "select 2");
  dialogs_->AnswerInput("Second");
  Trigger("RenameQueryTab1");
  window.CBDatabase->setCurrentText("mysql");
  // Kept once typing pauses.
  ASSERT_TRUE(Tabs().SavePending());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Tabs().SavePending(); }, 5000));
  // As a crash or a kill would: the window goes without closing.
  window_.reset();

  TFormBrindle& again = Start();
  QueryTabs& tabs = again.Queries();
  ASSERT_EQ(tabs.Count(), 2);
  EXPECT_EQ(StdText(tabs.At(0)->Editor->toPlainText()),
            "select * from sysdatabases -- and typed é");
  EXPECT_EQ(StdText(tabs.At(1)->Editor->toPlainText()), "select 'from file';\nselect 2");
  // The restored tab's text differs from its file, so the title keeps its "*".
  EXPECT_EQ(StdText(tabs.Pages->tabText(1)), "Second *");
  EXPECT_EQ(tabs.At(1)->FileName(), path);
  EXPECT_EQ(tabs.At(1)->Database(), "mysql");
  EXPECT_EQ(tabs.Current(), tabs.At(1));
  EXPECT_EQ(again.MemoSQL, tabs.At(1)->Editor);

  // A closed tab is not restored; a tab made later gets a new number.
  dialogs_->AnswerMessage(DialogButton::kNo);
  Trigger("CloseQueryTab1");
  Trigger("NewQueryTab1");
  EXPECT_EQ(StdText(tabs.Pages->tabText(1)), "Query 2");
  // This time the window closes normally before it is destroyed, and the third window must not
  // bring back the closed tab.
  again.close();
  window_.reset();
  TFormBrindle& third = Start();
  ASSERT_EQ(third.Queries().Count(), 2);
  EXPECT_EQ(StdText(third.Queries().At(0)->Editor->toPlainText()),
            "select * from sysdatabases -- and typed é");
  EXPECT_TRUE(third.Queries().At(1)->Editor->toPlainText().isEmpty());
}

TEST_F(MainWindowEditor, TheHistoryIsWrittenSearchedCopiedAndRunAgain) {
  TFormBrindle& window = StartConnected();
  Type("select count(*) from t;\nupdate t set name = 'h' where id = 3;\nselect 'other'");
  // All three statements, the update without rows included, each make one history entry.
  Key(&Editor(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_NE(window.History(), nullptr);
  EXPECT_EQ(window.History()->Entries().size(), 3u);

  window.PCBottom->setCurrentWidget(window.PanelHistory);
  HistoryPanel& panel = *window.PanelHistory;
  EXPECT_EQ(panel.ListHistory->topLevelItemCount(), 3);
  // Column 1 holds the statement. Columns 2 and 4 below hold the outcome and the database.
  EXPECT_EQ(StdText(panel.ListHistory->topLevelItem(0)->text(1)), "select 'other'")
      << "newest first";
  // "UPDATE h" is no substring of the update, yet it finds it. The search matches ignoring case
  // and not as one contiguous piece.
  QTest::keyClicks(panel.EditHistorySearch, "UPDATE h");
  QApplication::processEvents();
  ASSERT_EQ(panel.ListHistory->topLevelItemCount(), 1);
  EXPECT_EQ(StdText(panel.ListHistory->topLevelItem(0)->text(2)), "1 row affected");
  EXPECT_EQ(StdText(panel.ListHistory->topLevelItem(0)->text(4)), database_);

  Type("-- copied:");
  Click(panel.BtnHistoryCopy);
  // Copy puts the chosen entry on a line of its own after the editor's text and ends it with a
  // newline.
  EXPECT_EQ(Text(), "-- copied:\nupdate t set name = 'h' where id = 3;\n");

  // The row is set back to 'c', so only the rerun can make it 'h' again.
  Run("update t set name = 'c' where id = 3");
  // The toolbar is switched to mysql, yet the rerun uses the entry's database: t exists only in
  // the test database.
  window.CBDatabase->setCurrentText("mysql");
  Click(panel.BtnHistoryRun);
  EXPECT_EQ(Query("select name from t where id = 3"), (Rows{{"h"}}))
      << "run again in the database it ran in";
  EXPECT_TRUE(IsRunLine(LastLogLine(), "update t set name = 'h' where id = 3", "1 row affected"));
  // Running an entry again adds a new entry and changes none of the old ones.
  EXPECT_EQ(window.History()->Entries().size(), 4u);
}

TEST_F(MainWindowEditor, CompletionOffersTheColumnsOfATableAfterItsAlias) {
  TFormBrindle& window = StartConnected();
  Run("create table orders (order_id int, customer_id int, ordered_at date)");
  Run("create table customers (customer_id int, name varchar(20))");
  // The names are read when the tree is built: the new tables are there
  // once it is refreshed.
  Trigger("Refresh2");
  Type("select | from orders o join customers c on c.customer_id = o.customer_id");
  QTest::keyClicks(&Editor(), "o.");
  // The names load in the background after "o."; the test waits up to 20 seconds for them.
  ASSERT_TRUE(window.CompletionNames().WaitUntilLoaded(std::chrono::seconds(20)));
  // Of orders' columns (order_id, customer_id, ordered_at), only customer_id starts with "c".
  QTest::keyClicks(&Editor(), "c");
  ASSERT_TRUE(Editor().CompletionVisible());
  QAbstractItemModel* offered = Editor().Completer()->completionModel();
  QStringList words;
  for (int row = 0; row < offered->rowCount(); ++row)
    words << offered->index(row, 0).data().toString();
  EXPECT_EQ(words, (QStringList{"customer_id"})) << "only the columns of o's table";
  // Return puts the whole name after "o." and closes the list.
  Key(&Editor(), Qt::Key_Return);
  EXPECT_FALSE(Editor().CompletionVisible());
  EXPECT_EQ(Text(),
            "select o.customer_id from orders o join customers c on c.customer_id = o.customer_id");

  // Ctrl+Space offers at once; keywords of the mode come in the case typed.
  Type("sel|");
  Key(&Editor(), Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(Editor().CompletionVisible());
  EXPECT_EQ(Editor().Completer()->completionModel()->index(0, 0).data().toString(), "select");
  // Escape closes the list without inserting anything, so the text stays "sel".
  Key(&Editor(), Qt::Key_Escape);
  EXPECT_FALSE(Editor().CompletionVisible());
  EXPECT_EQ(Text(), "sel");
}

TEST_F(MainWindowEditor, FindAndReplaceWithCaseWholeWordAndRegularExpression) {
  StartConnected();
  // The positions are 7 for "name", 13 for "Name", 19 for "names" and 39 for the name after
  // "where".
  Type("|select name, Name, names from t1 where name = 't2'");
  Key(&Editor(), Qt::Key_F, Qt::ControlModifier);
  FindBar& bar = *Tabs().Current()->Finder;
  ASSERT_TRUE(bar.isVisible());
  ASSERT_TRUE(bar.EditFind->hasFocus());
  QTest::keyClicks(bar.EditFind, "name");
  auto selectionStart = [&] { return Editor().textCursor().selectionStart(); };
  Key(bar.EditFind, Qt::Key_Return);
  EXPECT_EQ(selectionStart(), 7);
  Key(bar.EditFind, Qt::Key_Return);
  EXPECT_EQ(selectionStart(), 13) << "any letter case";
  Key(bar.EditFind, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(selectionStart(), 7) << "Shift+Enter goes back";
  bar.CBMatchCase->setChecked(true);
  bar.CBWholeWord->setChecked(true);
  // With case and whole word on, going on from 7 skips 13 and 19 and lands on 39. The next search
  // wraps round to 7.
  Key(bar.EditFind, Qt::Key_Return);
  EXPECT_EQ(selectionStart(), 39) << "neither Name nor names";
  Key(bar.EditFind, Qt::Key_Return);
  EXPECT_EQ(selectionStart(), 7);
  EXPECT_EQ(StdText(bar.LabelFindStatus->text()), "Wrapped around");

  // Ctrl+H: a regular expression replaced everywhere, one step to undo.
  Key(&Editor(), Qt::Key_H, Qt::ControlModifier);
  ASSERT_TRUE(bar.EditReplace->isVisible());
  Key(bar.EditFind, Qt::Key_Tab);
  EXPECT_TRUE(bar.EditReplace->hasFocus()) << "Tab goes from what to find to its replacement";
  bar.CBMatchCase->setChecked(false);
  bar.CBWholeWord->setChecked(false);
  bar.CBRegex->setChecked(true);
  // "\1" refers to the captured digit, so t1 and t2 become table_1 and table_2. The "t" in
  // "select" is not followed by a digit and does not match.
  bar.EditFind->setText("t(\\d)");
  bar.EditReplace->setText("table_\\1");
  Click(bar.findChild<QPushButton*>("BtnReplaceAll"));
  EXPECT_EQ(Text(), "select name, Name, names from table_1 where name = 'table_2'");
  EXPECT_EQ(StdText(bar.LabelFindStatus->text()), "2 replaced");
  // One undo brings back both replacements.
  Editor().undo();
  EXPECT_EQ(Text(), "select name, Name, names from t1 where name = 't2'");
  // Enter in the replacement replaces the match found and goes on.
  bar.CBRegex->setChecked(false);
  bar.EditFind->setText("name");
  bar.EditReplace->setText("title");
  // The caret is put back at the start, so the next search finds the "name" at 7.
  Select(0, 0);
  Key(bar.EditFind, Qt::Key_Return);
  Key(bar.EditReplace, Qt::Key_Return);
  EXPECT_EQ(Text(), "select title, Name, names from t1 where name = 't2'");
  // After "title" is put in, the next match that ignores case is "Name" at 14.
  EXPECT_EQ(selectionStart(), 14);
  bar.EditFind->setText("(");
  bar.CBRegex->setChecked(true);
  Key(bar.EditFind, Qt::Key_Return);
  EXPECT_EQ(StdText(bar.LabelFindStatus->text()), "Invalid regular expression");
  // Escape hides the bar and gives the focus back to the editor.
  Key(bar.EditFind, Qt::Key_Escape);
  EXPECT_FALSE(bar.isVisible());
  EXPECT_TRUE(Editor().hasFocus());
}

TEST_F(MainWindowEditor, GoToLineCommentsAndIndentationWorkOnLines) {
  StartConnected();
  Type("select id,\n  name\nfrom t\nwhere id = 1");
  // The queued "3" is a one-based line, so the caret lands on block 2.
  dialogs_->AnswerInput("3");
  Key(&Editor(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(Editor().textCursor().blockNumber(), 2);
  // The caret stood at the end of the four-line text, and the dialog offered 4.
  EXPECT_EQ(dialogs_->Shown().back().initialText, "4");

  // Ctrl+/ on the lines a selection touches, and back.
  Select(2, Editor().document()->findBlockByNumber(1).position() + 3);
  Key(&Editor(), Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(Text(), "-- select id,\n--   name\nfrom t\nwhere id = 1");
  Key(&Editor(), Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(Text(), "select id,\n  name\nfrom t\nwhere id = 1");

  // Tab and Shift+Tab indent and outdent the selected lines.
  Select(Editor().document()->findBlockByNumber(2).position(),
         Editor().document()->characterCount() - 1);
  Key(&Editor(), Qt::Key_Tab);
  EXPECT_EQ(Text(), "select id,\n  name\n  from t\n  where id = 1");
  Key(&Editor(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Text(), "select id,\n  name\nfrom t\nwhere id = 1");
  // Without a selection of lines, Tab puts in two blanks.
  Select(0, 0);
  Key(&Editor(), Qt::Key_Tab);
  EXPECT_EQ(Text(), "  select id,\n  name\nfrom t\nwhere id = 1");
}

TEST_F(MainWindowEditor, AFailedStatementIsLoggedWithItsPlaceAndTheCaretGoesThere) {
  TFormBrindle& window = StartConnected();
  // The failing statement starts on the second line, and its second line is "  nme frm t".
  Type("select 1;\nselect id,\n  nme frm t;\nselect 2");
  // OK is queued for the error box that the failure shows.
  dialogs_->AnswerMessage(DialogButton::kOk);
  Trigger("RunAllSQL1");
  const std::vector<std::string> lines = LogLines();
  const RunLineParts failed = PartsOfRunLine(lines[lines.size() - 2]);
  // The logged statement has its line break and indentation collapsed to single blanks.
  EXPECT_EQ(failed.statement, "select id, nme frm t");
  EXPECT_EQ(failed.outcome.rfind("error at line 2, column 11: MySQL Error /", 0), 0u)
      << failed.outcome;
  EXPECT_TRUE(IsRunLine(lines.back(), "select 2", "1 row")) << "the run went on";
  // The caret stands where the server stopped reading.
  EXPECT_EQ(Editor().textCursor().position(), static_cast<int>(Text().find("t;\nselect 2")));
  EXPECT_EQ(Editor().textCursor().blockNumber(), 2);

  // A failure's line, wider than the log, is the last: the log still shows
  // its lines from their start.
  window.PCBottom->setCurrentWidget(window.MemoMessages);
  Type("select nme frm t");
  dialogs_->AnswerMessage(DialogButton::kOk);
  Key(&Editor(), Qt::Key_Return, Qt::ControlModifier);
  const QScrollBar* across = window.MemoMessages->horizontalScrollBar();
  ASSERT_GT(across->maximum(), 0) << "the line is wider than the log";
  EXPECT_EQ(across->value(), 0);
}

TEST_F(MainWindowEditor, ASecretReachesNeitherTheHistoryNorTheLogNorDoesAnErrorQuotingIt) {
  TFormBrindle& window = StartConnected();
  const struct {
    const char* statement;
    const char* secret;
    bool fails;
  } cases[] = {
      // The server's error quotes the statement, secret and all.
      {"CREATE USER IF NOT EXIST f47_rv IDENTIFIED BY 'S3cretB';", "S3cretB", true},
      // The server runs what a conditional comment holds.
      {"CREATE USER f47_rv@localhost /*!IDENTIFIED BY 'S3cretD' */;", "S3cretD", false},
      {"ALTER USER f47_rv@localhost /*!100100 IDENTIFIED BY 'S3cretE' */;", "S3cretE", false},
  };
  for (const auto& c : cases) {
    Type(c.statement);
    // Only the failing case shows an error box, so an answer is queued only for it.
    if (c.fails)
      dialogs_->AnswerMessage(DialogButton::kOk);
    Key(&Editor(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_NE(window.History(), nullptr);
    ASSERT_FALSE(window.History()->Entries().empty());
    const HistoryEntry last = window.History()->Entries().back();
    EXPECT_EQ(last.failed, c.fails) << c.statement << " -> " << last.outcome;
    EXPECT_EQ(last.statement.find(c.secret), std::string::npos) << last.statement;
    EXPECT_EQ(last.outcome.find(c.secret), std::string::npos) << last.outcome;
    // The history file on disk is checked as well as the entries held in memory.
    EXPECT_EQ(platform::testing::ReadFileBytes(window.History()->Path()).find(c.secret),
              std::string::npos);
    EXPECT_EQ(Log().find(c.secret), std::string::npos) << Log();
    // The newest entry is row 0, and every column of it is checked.
    window.PCBottom->setCurrentWidget(window.PanelHistory);
    const QTreeWidget& shown = *window.PanelHistory->ListHistory;
    ASSERT_GT(shown.topLevelItemCount(), 0);
    for (int column = 0; column < shown.columnCount(); ++column) {
      EXPECT_EQ(StdText(shown.topLevelItem(0)->text(column)).find(c.secret), std::string::npos)
          << StdText(shown.topLevelItem(0)->text(column));
    }
    window.PCBottom->setCurrentWidget(window.MemoMessages);
  }
  // The cases made the user f47_rv, so it is dropped here.
  Run("DROP USER IF EXISTS f47_rv@localhost");
}

}  // namespace
}  // namespace app::testing
