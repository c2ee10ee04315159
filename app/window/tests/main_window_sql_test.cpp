// Running SQL from the main window against the test server: the last
// statement, the whole text, the result grid and its commands, batch files,
// and the SQL builder's statement sent to the editor.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>

#include <QtTest/QTest>

#include "app/commands/tests/run_line_matcher.h"
#include "app/window/tests/main_window_fixture.h"
#include "dataset/qt/dataset_table_model.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/temp_directory.h"
#include "querybuilder/qt/wren_area.h"
#include "querybuilder/qt/wren_form.h"

namespace app::testing {
namespace {

using platform::DialogButton;
using Rows = std::vector<std::vector<std::string>>;

using platform::qt::StdText;

// Fixture for the SQL tests: a connected start with a three-row table t, plus helpers that read
// the log, click grid titles and read grid cells.
class MainWindowSql : public MainWindowTest {
 protected:
  TFormBrindle& StartConnected() {
    TFormBrindle& window = Start();
    ConnectToTestServer();
    window.CBDatabase->setCurrentText(QString::fromStdString(database_));
    Run("create table t (id int, name varchar(10))");
    // Names b, a, c are out of id order, so ordering by name puts "a" first while ordering by id
    // puts "b" first.
    Run("insert into t values (1, 'b'), (2, 'a'), (3, 'c')");
    return window;
  }
  std::string LastLogLine() {
    // QString::split always yields at least one element, so an empty log gives an empty last line
    // rather than an error.
    const QStringList lines = window_->MemoMessages->toPlainText().split('\n');
    return StdText(lines.last());
  }
  void ClickTitle(int column) {
    QHeaderView* header = window_->DBGrid->horizontalHeader();
    // Clicks 5 pixels inside the left edge of the column's header section; processEvents lets the
    // click's handling finish before the caller looks at the grid.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, 5));
    QApplication::processEvents();
  }
  QString Cell(int row, int column) {
    QAbstractItemModel* model = window_->DBGrid->model();
    // Reads the display value from whatever model the grid holds at the moment, so it reflects
    // re-ordering and refreshes.
    return model->data(model->index(row, column)).toString();
  }
};

TEST_F(MainWindowSql, RunLastSqlRunsOnlyTheLastStatementAndTerminatesTheEditor) {
  TFormBrindle& window = StartConnected();
  // Two statements, the last followed by spaces; only the select should run, so the update's 'x'
  // never reaches the table.
  window.MemoSQL->setPlainText("update t set name = 'x';\nselect id, name from t order by id;  ");
  Trigger("RunLastSQL1");
  EXPECT_EQ(Query("select count(*) from t where name = 'x'"), (Rows{{"0"}}));
  EXPECT_TRUE(window.DBGrid->isVisible());
  EXPECT_EQ(window.PCBottom->currentIndex(), 0);
  EXPECT_EQ(StdText(window.EditRowNo->text()), "3");
  EXPECT_TRUE(IsRunLine(LastLogLine(), "select id, name from t order by id", "3 rows"));
  EXPECT_EQ(Cell(0, 1), "b");
  // Running the last statement rewrites the editor: the trailing spaces go and a newline follows
  // the terminator.
  EXPECT_EQ(StdText(window.MemoSQL->toPlainText()),
            "update t set name = 'x';\nselect id, name from t order by id;\n");

  // A statement typed after the terminator becomes the last one; F3 runs it.
  window.MemoSQL->moveCursor(QTextCursor::End);
  // The typed update has no semicolon of its own; the run must add the terminator and newline
  // checked at the end.
  QTest::keyClicks(window.MemoSQL, "update t set name = 'y' where id = 3");
  QTest::keyClick(window.MemoSQL, Qt::Key_F3);
  QApplication::processEvents();
  EXPECT_EQ(Query("select name from t where id = 3"), (Rows{{"y"}}));
  // A statement without a result set hides the grid.
  EXPECT_FALSE(window.DBGrid->isVisible());
  EXPECT_TRUE(IsRunLine(LastLogLine(), "update t set name = 'y' where id = 3", "1 row affected"));
  EXPECT_TRUE(StdText(window.MemoSQL->toPlainText()).ends_with("where id = 3;\n"));
}

TEST_F(MainWindowSql, RunAllSqlExecutesTheWholeTextAndLogsIt) {
  TFormBrindle& window = StartConnected();
  // A leading comment line and a quoted semicolon: 'd;e' must arrive as one value, so the
  // semicolon inside the quotes must not end a statement.
  const std::string text =
      "-- update the names\nupdate t set name = 'z' where id = 1;\ninsert into t values (4, 'd;e')";
  window.MemoSQL->setPlainText(QString::fromStdString(text));
  Trigger("RunAllSQL1");
  EXPECT_EQ(Query("select id, name from t where id in (1, 4) order by id"),
            (Rows{{"1", "z"}, {"4", "d;e"}}));
  EXPECT_TRUE(IsRunLine(LastLogLine(), "insert into t values (4, 'd;e')", "1 row affected"));
  // Unlike running the last statement, running all leaves the editor text as typed.
  EXPECT_EQ(StdText(window.MemoSQL->toPlainText()), text);  // unchanged

  // A comment mentioning update does not turn a SELECT into a statement.
  window.MemoSQL->setPlainText("-- update nothing\nselect * from t");
  Trigger("RunAllSQL1");
  EXPECT_TRUE(window.DBGrid->isVisible());
  // Four rows: the original three plus id 4 inserted above.
  EXPECT_EQ(StdText(window.EditRowNo->text()), "4");
}

TEST_F(MainWindowSql, AFailingStatementShowsTheServersTextAndLogsSqlError) {
  TFormBrindle& window = StartConnected();
  // The answer is queued before the trigger because the failure shows a message box.
  dialogs_->AnswerMessage(DialogButton::kOk);
  window.MemoSQL->setPlainText("select * from no_such_table");
  Trigger("RunAllSQL1");
  ASSERT_FALSE(dialogs_->MessageTexts().empty());
  // The server's text is expected to start with "MySQL Error /", and the log repeats that same
  // text after "error: ".
  EXPECT_EQ(dialogs_->MessageTexts().back().rfind("MySQL Error /", 0), 0u);
  EXPECT_TRUE(IsRunLine(LastLogLine(), "select * from no_such_table",
                        "error: " + dialogs_->MessageTexts().back()));
  EXPECT_FALSE(window.DBGrid->isVisible());

  dialogs_->AnswerMessage(DialogButton::kOk);
  // The same error path, this time for a statement that returns no rows.
  window.MemoSQL->setPlainText("delete from no_such_table");
  Trigger("RunAllSQL1");
  EXPECT_TRUE(IsRunLine(LastLogLine(), "delete from no_such_table",
                        "error: " + dialogs_->MessageTexts().back()));
}

TEST_F(MainWindowSql, OrderingByTitlesKeepsOneOrderByAndMarksTheColumnRed) {
  TFormBrindle& window = StartConnected();
  window.MemoSQL->setPlainText("select id, name from t");
  Trigger("RunAllSQL1");
  // Title 1 orders by name, so "a" comes first; title 0 then orders by id. The query keeps a
  // single ORDER BY holding the last clicked column's 1-based number, not one clause per click.
  ClickTitle(1);
  EXPECT_EQ(Cell(0, 1), "a");
  ClickTitle(0);
  EXPECT_EQ(Cell(0, 0), "1");
  std::string sql;
  for (const std::string& line : window.Host().CurrentResult()->Query().SQL())
    sql += line + "\n";
  EXPECT_EQ(sql, "select id, name from t\nORDER BY 1\n");
  auto titleColor = [&](int column) {
    return window.DBGrid->model()->headerData(column, Qt::Horizontal, Qt::ForegroundRole);
  };
  EXPECT_EQ(titleColor(0).value<QColor>(), QColor(255, 0, 0));
  // Only the ordered column's title gets a foreground colour; the others have no value for that
  // role.
  EXPECT_FALSE(titleColor(1).isValid());

  // Refresh keeps the red title; close hides the grid and clears the count.
  Run("insert into t values (5, 'e')");
  Trigger("Refresh1");
  EXPECT_EQ(StdText(window.EditRowNo->text()), "4");
  EXPECT_EQ(titleColor(0).value<QColor>(), QColor(255, 0, 0));
  EXPECT_EQ(LastLogLine(), "Result grid is refresh");
  Trigger("Close1");
  // Closing removes the current result as well as hiding the grid.
  EXPECT_EQ(window.Host().CurrentResult(), nullptr) << "the result's tab went with it";
  EXPECT_FALSE(window.DBGrid->isVisible());
  EXPECT_TRUE(window.EditRowNo->text().isEmpty());
  EXPECT_EQ(LastLogLine(), "Query closed");
}

TEST_F(MainWindowSql, RunBatchFileRunsAFileStatementByStatement) {
  TFormBrindle& window = StartConnected();
  platform::testing::TempDirectory directory;
  const std::string path = directory.File("batch.sql");
  // CRLF line ends, statements that span lines, a semicolon inside quotes and a space after a
  // terminator all have to be split correctly.
  platform::testing::WriteFileBytes(path,
                                    "insert into t values (10, 'ten');\r\n"
                                    "insert into t\r\nvalues (11, 'a;b');\r\n"
                                    "update t set name = 'x'\r\nwhere id = 10; \r\n"
                                    "delete from t where id = 1;\r\n");
  // DB2 is pointed at the test database before the run, since the batch statements name no
  // database.
  window.Components().DB2.SetDatabasename(database_);
  platform::SharedTextFile file(path, platform::TextFileMode::kReset);
  EXPECT_TRUE(window.Commands().sql.RunBatchFile(file).Succeeded());
  // Id 10 was renamed by the later update, and 11 keeps its quoted semicolon.
  EXPECT_EQ(Query("select id, name from t where id >= 10 order by id"),
            (Rows{{"10", "x"}, {"11", "a;b"}}));
}

TEST_F(MainWindowSql, SaveResultWritesTheGridAsCsvOrXmlByTheChosenName) {
  TFormBrindle& window = StartConnected();
  window.MemoSQL->setPlainText("select id, name from t order by id");
  Trigger("RunAllSQL1");
  platform::testing::TempDirectory directory;
  // No extension: the selected filter decides (the second one is CSV).
  dialogs_->AnswerSaveFile(directory.File("result"), 2);
  dialogs_->AnswerMessage(DialogButton::kOk);
  Trigger("SaveResult1");
  const std::string csv = platform::testing::ReadFileBytes(directory.File("result.csv"));
  // The CSV writes quoted values separated by semicolons, with three newline characters in all for
  // this result.
  EXPECT_NE(csv.find("\"b\";"), std::string::npos) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv;
  EXPECT_EQ(LastLogLine(), directory.File("result.csv") + "  Result grid saved.");

  // With an explicit extension, here in capitals, the file keeps that name and is written as XML.
  dialogs_->AnswerSaveFile(directory.File("grid.XML"), 1);
  dialogs_->AnswerMessage(DialogButton::kOk);
  Trigger("SaveResult1");
  const std::string xml = platform::testing::ReadFileBytes(directory.File("grid.XML"));
  EXPECT_NE(xml.find("UTF-8"), std::string::npos);
  EXPECT_NE(xml.find(">c<"), std::string::npos) << xml;
}

// Runs a "/RUN:" script without showing the window (a short name: the
// scratch database is named after the test and "/DB:" takes 32 characters).
TEST_F(MainWindowSql, RunOption) {
  Run("create table b (id int)");
  platform::testing::TempDirectory directory;
  const std::string good = directory.File("good.sql");
  platform::testing::WriteFileBytes(good, "insert into b values (1);\ninsert into b values (2);\n");
  // Connection options built from the test server's settings; every run below reuses them and adds
  // its own /RUN: script.
  const std::string options = "/HOST:" + server_.host + " /PORT:" + server_.port +
                              " /USER:" + server_.user + " /PSW:" + server_.password +
                              " /DB:" + database_ + " /SQLMOD:0";
  {
    // The false argument starts the window without showing it; an exit code of 0 means every
    // statement succeeded.
    TFormBrindle& window = Start(options + " /RUN:" + good, false);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.ExitCode(), 0);
    // The window is destroyed before the next Start, which creates a new one.
    window_.reset();
  }
  EXPECT_EQ(Query("select count(*) from b"), (Rows{{"2"}}));
  EXPECT_FALSE(std::filesystem::exists(IniPath())) << "a batch run writes no settings";

  const std::string bad = directory.File("bad.sql");
  platform::testing::WriteFileBytes(bad, "insert into nowhere values (1);\n");
  dialogs_->AnswerMessage(DialogButton::kOk);  // the server's text
  dialogs_->AnswerMessage(DialogButton::kOk);  // where the run stopped
  {
    TFormBrindle& window = Start(options + " /RUN:" + bad, false);
    // A failing statement gives a non-zero exit code after the two messages queued above.
    EXPECT_NE(window.ExitCode(), 0);
    window_.reset();
  }
  // A missing script gives one message, and that message names the file.
  dialogs_->AnswerMessage(DialogButton::kOk);
  {
    TFormBrindle& window = Start(options + " /RUN:" + directory.File("missing.sql"), false);
    EXPECT_NE(window.ExitCode(), 0);
    EXPECT_NE(dialogs_->MessageTexts().back().find("missing.sql"), std::string::npos);
    window_.reset();
  }
}

TEST_F(MainWindowSql, SqlBuilderOpensOnTheCurrentDatabaseAndSendsItsStatementToTheEditor) {
  TFormBrindle& window = StartConnected();
  window.MemoSQL->setPlainText("select 1;\n");
  bool driven = false;
  // WhenShown waits until a modal widget is up and then drives the builder form from inside its
  // loop.
  WhenShown([] { return QApplication::activeModalWidget() != nullptr; },
            [&] {
              auto* form =
                  dynamic_cast<querybuilder::qt::TWrenForm*>(QApplication::activeModalWidget());
              ASSERT_NE(form, nullptr);
              EXPECT_EQ(StdText(form->windowTitle()), "Wrenfold [" + database_ + "]");
              EXPECT_FALSE(form->BtnSaveResults->isVisible());
              ASSERT_EQ(form->TableList->count(), 1);
              // Dropping t, ticking field 1 and generating builds "SELECT t.id"; running it in the
              // form shows the row count as the grid's tooltip.
              form->Area->DropTable("t", QPoint(10, 10));
              querybuilder::TWrenTable* table = form->Model().FindTable("t");
              ASSERT_NE(table, nullptr);
              form->Area->CheckField(*table, 1, true);
              form->BtnGenerateSQL->trigger();
              form->BtnRunSQL->trigger();
              EXPECT_EQ(StdText(form->ResultsGrid->toolTip()), "3 rows");
              driven = true;
              // OK closes the builder and sends the generated statement to the editor.
              form->BtnOK->trigger();
            });
  Trigger("SQLbuilder1");
  EXPECT_TRUE(driven);
  // The builder's statement is appended after the existing text, with its own terminator and
  // newline.
  EXPECT_EQ(StdText(window.MemoSQL->toPlainText()), "select 1;\nSELECT  t.id\nFROM  t t;\n");
}

}  // namespace
}  // namespace app::testing
