// The main window on the embedded engine (SQL mode 9): a data directory
// made empty for the test, databases and tables made with SQL from the
// editor, the tree, the data editor, the table files after reconnecting,
// damaged directories, and files moving between the engines.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include <QtTest/QTest>

#include "app/window/data_editor.h"
#include "app/window/tests/main_window_fixture.h"
#include "dataset/qt/dataset_navigator.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/unisql_database.h"
#include "uniaccess/unisql_query.h"

namespace app::testing {
namespace {

namespace fs = std::filesystem;
using dataset::qt::DatasetNavigator;
using platform::DialogButton;
using platform::qt::StdText;
using platform::testing::ReadFileBytes;
using platform::testing::WriteFileBytes;
using Rows = std::vector<std::vector<std::string>>;

// Each test gets its own empty data directory in data_ and selects the embedded engine through the
// window or through the global SQL mode state.
class MainWindowKestrel : public MainWindowTest {
 protected:
  void TearDown() override {
    MainWindowTest::TearDown();
    // The SQL mode is process-wide state, so it is set back to MySQL after every test, even one
    // that ended early inside MakeShopOnDisk.
    uniaccess::GlobalSqlModeState().sqlMode = uniaccess::kSqlModeMySql;
  }
  std::string DataDirectory() const { return data_.Path().string() + "/"; }
  fs::path Shop() const { return data_.Path() / "shop"; }
  // Starts the window on the data directory with "shop" chosen.
  TFormBrindle& StartOnShop() {
    TFormBrindle& window = Start();
    ConnectToKestrel(DataDirectory());
    // Choosing "shop" in the database box makes the editor's SQL run against it; one test relies
    // on this choice to create the directory.
    window.CBDatabase->setCurrentText("shop");
    return window;
  }
  // Stop and Start give a new window, so everything it then shows has to come from the table files
  // on disk.
  void Reconnect() {
    Stop();
    Start();
    ConnectToKestrel(DataDirectory());
    window_->CBDatabase->setCurrentText("shop");
  }
  // The rows of a query run from the editor, as the result grid shows them.
  Rows GridRows(const std::string& sql) {
    // Cells are read as the grid displays them, so a NULL arrives as an empty string, as the
    // tests' expected rows show.
    RunEditorSql(sql);
    Rows rows;
    QAbstractItemModel* model = window_->DBGrid->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      std::vector<std::string> cells;
      for (int column = 0; column < model->columnCount(); ++column)
        cells.push_back(StdText(model->data(model->index(row, column)).toString()));
      rows.push_back(std::move(cells));
    }
    return rows;
  }
  std::vector<std::string> ChildTexts(QTreeWidgetItem* node) {
    std::vector<std::string> texts;
    // A null node gives an empty list, which fails the comparison rather than crashing.
    for (int i = 0; node != nullptr && i < node->childCount(); ++i)
      texts.push_back(StdText(node->child(i)->text(0)));
    return texts;
  }
  // Makes "shop" with two tables through a connection of its own, then
  // lets it go, so the directory is on disk as a user would find it.
  void MakeShopOnDisk() {
    // This bypasses the window and selects the engine directly through the global state, which is
    // set back to MySQL at the end.
    uniaccess::GlobalSqlModeState().sqlMode = uniaccess::kSqlModeKestrel;
    uniaccess::SetDataDirectory(DataDirectory());
    uniaccess::TUniSQLDatabase db;
    db.SetDatabasename("shop");
    db.Connect();
    for (const char* sql : {"CREATE TABLE good (x INTEGER)", "INSERT INTO good VALUES (5)",
                            "CREATE TABLE bad (y INTEGER)", "INSERT INTO bad VALUES (6)"}) {
      ASSERT_TRUE(db.ActiveBackend()->Execute(db.Handle(), sql)) << sql;
    }
    // Disconnecting lets the engine write its tables out, so the test can then alter the files the
    // way a user would find them.
    db.Disconnect();
    uniaccess::GlobalSqlModeState().sqlMode = uniaccess::kSqlModeMySql;
  }

  platform::testing::TempDirectory data_;
};

TEST_F(MainWindowKestrel, AFreshDirectoryGetsTablesAndRowsThatComeBackFromTheFiles) {
  TFormBrindle& window = Start();
  ConnectToKestrel(DataDirectory());
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  RunEditorSql("CREATE DATABASE shop");
  // The tree is not rebuilt on its own after editor SQL, so each test rebuilds it before looking
  // for new nodes.
  window.Commands().tree.RebuildTree();
  ASSERT_NE(DatabaseNode("shop"), nullptr) << Log();
  window.CBDatabase->setCurrentText("shop");
  // Covers a bracketed name with a space, non-ASCII table and column names, a doubled quote in a
  // string, and a NULL date.
  RunEditorSql(
      "CREATE TABLE people (id INTEGER, name VARCHAR(20), born DATE, PRIMARY KEY (id));\n"
      "CREATE INDEX people_name ON people (name);\n"
      "CREATE TABLE [two words] (n INTEGER);\n"
      "CREATE TABLE vevő (név VARCHAR(20));\n"
      "INSERT INTO people VALUES (1, 'Ann', '1990-01-02');\n"
      "INSERT INTO people VALUES (2, 'O''Brien', NULL);\n"
      "INSERT INTO [two words] VALUES (7);\n"
      "INSERT INTO vevő VALUES ('Árvíztűrő')");
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  window.Commands().tree.RebuildTree();
  // The lambda expands "shop" first so that its table children are there to list.
  EXPECT_EQ(ChildTexts([&] {
              QTreeWidgetItem* shop = DatabaseNode("shop");
              if (shop != nullptr)
                shop->setExpanded(true);
              return shop;
            }()),
            (std::vector<std::string>{"people", "two words", "vevő"}));
  QTreeWidgetItem* people = TableNode("shop", "people");
  ASSERT_NE(people, nullptr);
  people->setExpanded(true);
  ASSERT_EQ(people->childCount(), 2) << "the key and the index";

  // The data editor: one row changed, one added, one deleted.
  RightClick(TableNode("shop", "people"));
  // Registered before Trigger because the editor blocks Trigger while it is open. The steps run
  // from the editor's own event loop: row 0 becomes "Anna", row 3 "Zoë" is inserted, First then
  // Next lands on O'Brien, which is deleted without a prompt, and accept closes the editor.
  WhenShown([&window] { return window.FormdataEditor->isVisible(); },
            [&] {
              TFormdataEditor& editor = *window.FormdataEditor;
              QAbstractItemModel* model = editor.DBGrid1->model();
              EXPECT_EQ(model->rowCount(), 2);
              EXPECT_TRUE(model->setData(model->index(0, 1), "Anna", Qt::EditRole));
              editor.DBNavigator1->Click(DatasetNavigator::nbPost);
              editor.DBNavigator1->Click(DatasetNavigator::nbInsert);
              editor.Table1.FieldByName("id").SetAsInteger(3);
              editor.Table1.FieldByName("name").SetAsString("Zoë");
              editor.DBNavigator1->Click(DatasetNavigator::nbPost);
              editor.Table1.First();
              editor.Table1.Next();  // O'Brien
              editor.DBNavigator1->SetConfirmDelete(false);
              editor.DBNavigator1->Click(DatasetNavigator::nbDelete);
              editor.accept();
            });
  Trigger("EditTable1");
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  // Zoë's born was never set, so it reads back as an empty cell.
  const Rows expected = {{"1", "Anna", "1990-01-02"}, {"3", "Zoë", ""}};
  EXPECT_EQ(GridRows("SELECT id, name, born FROM people ORDER BY id"), expected);

  // Everything is in the table files: a new window loads it from them.
  Reconnect();
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  // The list file holds the names in creation order, each ending in CRLF, and each table's file is
  // its name plus ".smt".
  EXPECT_EQ(ReadFileBytes(Shop() / "Tablenames.tns"), "people\r\ntwo words\r\nvevő\r\n");
  EXPECT_TRUE(fs::exists(Shop() / "vevő.smt"));
  EXPECT_EQ(GridRows("SELECT id, name, born FROM people ORDER BY id"), expected);
  EXPECT_EQ(GridRows("SELECT n FROM [two words]"), (Rows{{"7"}}));
  EXPECT_EQ(GridRows("SELECT név FROM vevő"), (Rows{{"Árvíztűrő"}}));

  // DROP TABLE IF EXISTS: a table that is there goes, file and all; one
  // that is not is no error.
  RunEditorSql("DROP TABLE IF EXISTS [two words];\nDROP TABLE IF EXISTS never");
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  // The file of the dropped table is removed at once, before any reconnect.
  EXPECT_FALSE(fs::exists(Shop() / "two words.smt"));
  Reconnect();
  // The reconnect confirms that the list file was rewritten without the dropped name.
  EXPECT_EQ(ReadFileBytes(Shop() / "Tablenames.tns"), "people\r\nvevő\r\n");
}

TEST_F(MainWindowKestrel, ViewOrderStructureAndTheAwkwardNamesInTheTree) {
  TFormBrindle& window = Start();
  ConnectToKestrel(DataDirectory());
  RunEditorSql("CREATE DATABASE shop");
  window.CBDatabase->setCurrentText("shop");
  RunEditorSql(
      "CREATE TABLE [two words] (id INTEGER, name VARCHAR(20), PRIMARY KEY (id));\n"
      "INSERT INTO [two words] VALUES (1, 'b');\n"
      "INSERT INTO [two words] VALUES (2, 'a');\n"
      "INSERT INTO [two words] VALUES (3, 'c')");
  window.Commands().tree.RebuildTree();

  RightClick(TableNode("shop", "two words"));
  Trigger("Viewdata1");
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  // The row-count box shows 3 for the three inserted rows.
  EXPECT_EQ(StdText(window.EditRowNo->text()), "3");
  // A click on the second title orders the rows by it.
  QHeaderView* header = window.DBGrid->horizontalHeader();
  // The point is 5 pixels inside column 1's title, so it hits the name header; sorting turns b, a,
  // c into a, b, c.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 5, 5));
  QApplication::processEvents();
  QAbstractItemModel* model = window.DBGrid->model();
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->data(model->index(0, 1)).toString(), "a");
  EXPECT_EQ(model->data(model->index(2, 1)).toString(), "c");

  RightClick(TableNode("shop", "two words"));
  Trigger("Showtablestructure1");
  // The structure is written to the message log rather than to the grid.
  EXPECT_NE(Log().find("CREATE TABLE [two words] ("), std::string::npos) << Log();
}

// The data editor's statements run off the event thread. A click that
// arrives while one runs is handled once it has ended, as when the window
// waited for it: a second click on Post does not post the row again, and a
// click on First is not lost.
TEST_F(MainWindowKestrel, TheDataEditorTakesClicksOnlyBetweenItsStatements) {
  TFormBrindle& window = Start();
  ConnectToKestrel(DataDirectory());
  RunEditorSql("CREATE DATABASE shop");
  window.CBDatabase->setCurrentText("shop");
  RunEditorSql("CREATE TABLE notes (id INTEGER, body VARCHAR(20))");
  window.Commands().tree.RebuildTree();

  // A user's click, delivered by the event loop that runs while the
  // statement of the click after it does.
  const auto clickDuringNextStatement = [](QWidget* button) {
    const QPointF centre = QRectF(button->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QCoreApplication::postEvent(
          button, new QMouseEvent(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                  Qt::NoModifier));
    }
  };
  int currentAfterFirst = -1;
  RightClick(TableNode("shop", "notes"));
  WhenShown(
      [&window] { return window.FormdataEditor->isVisible(); },
      [&] {
        TFormdataEditor& editor = *window.FormdataEditor;
        DatasetNavigator& navigator = *editor.DBNavigator1;
        // Row 1 gets an extra Post click during its own Post; row 2 gets a First click during its
        // Post.
        for (const auto& [id, body, during] : {std::tuple{1, "once", DatasetNavigator::nbPost},
                                               std::tuple{2, "twice", DatasetNavigator::nbFirst}}) {
          navigator.Click(DatasetNavigator::nbInsert);
          editor.Table1.FieldByName("id").SetAsInteger(id);
          editor.Table1.FieldByName("body").SetAsString(body);
          clickDuringNextStatement(navigator.ButtonAt(during));
          navigator.Click(DatasetNavigator::nbPost);
          // Flushes any click that was held back until the statement ended.
          QApplication::processEvents();
        }
        // This reads 1 only if the First click was applied after row 2 was posted.
        currentAfterFirst = editor.Table1.FieldByName("id").AsInteger();
        editor.accept();
      });
  Trigger("EditTable1");
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  EXPECT_EQ(currentAfterFirst, 1) << "the click on First was lost";
  EXPECT_EQ(GridRows("SELECT id, body FROM notes ORDER BY id"),
            (Rows{{"1", "once"}, {"2", "twice"}}));
}

TEST_F(MainWindowKestrel, ALineForAMissingFileAndADamagedFileAreToldAndKept) {
  MakeShopOnDisk();
  // The list now names "ghost", which has no file, and "bad.smt" is overwritten with text that is
  // not a table file.
  WriteFileBytes(Shop() / "Tablenames.tns", "good\r\nbad\r\nghost\r\n");
  WriteFileBytes(Shop() / "bad.smt", "not a table file");
  TFormBrindle& window = Start();
  ConnectToKestrel(DataDirectory());
  window.CBDatabase->setCurrentText("shop");
  QTreeWidgetItem* shop = DatabaseNode("shop");
  ASSERT_NE(shop, nullptr);
  // Every load tells: the tree's listing (its connection is let go after
  // it, so the tables are saved and unloaded) and the query's connection.
  dialogs_->AnswerMessage(DialogButton::kOk);
  shop->setExpanded(true);
  EXPECT_EQ(ChildTexts(shop), (std::vector<std::string>{"good", "bad", "ghost"}))
      << "the names stay listed";
  dialogs_->AnswerMessage(DialogButton::kOk);
  EXPECT_EQ(GridRows("SELECT x FROM good"), (Rows{{"5"}}));
  const std::vector<std::string> messages = dialogs_->MessageTexts();
  ASSERT_EQ(messages.size(), 2u);
  for (const std::string& told : messages) {
    // An rfind from position 0 that returns 0 means the message starts with this text.
    EXPECT_EQ(told.rfind("SMT Error Some tables could not be loaded:", 0), 0u) << told;
    EXPECT_NE(told.find("Table 'bad': "), std::string::npos) << told;
    EXPECT_NE(told.find("Table 'ghost': Cannot open file"), std::string::npos) << told;
    EXPECT_EQ(told.find("Table 'good'"), std::string::npos) << told;
  }
  // Closing the window makes the tables save, so the checks below prove that the save kept the
  // unloadable lines and files.
  Stop();
  // Nothing is lost: the lines stay, the damaged file is not written over.
  EXPECT_EQ(ReadFileBytes(Shop() / "Tablenames.tns"), "good\r\nbad\r\nghost\r\n");
  EXPECT_EQ(ReadFileBytes(Shop() / "bad.smt"), "not a table file");
}

// The rows of the same columns read from each engine, as texts.
class MainWindowKestrelAndServer : public MainWindowKestrel {
 protected:
  // Both engines are queried with the same column list, so their rows compare cell by cell.
  static constexpr const char* kColumns = "id, name, born, score";
  void MakeServerTables() {
    Run("create table people (id int primary key, name varchar(20), born date, score double)");
    Run("insert into people values (1, 'Ann', '1990-01-02', 1.5), (2, 'Árvíztűrő', NULL, -2),"
        " (3, NULL, '2000-02-29', NULL)");
    Run("create table tags (tag varchar(10))");
    Run("insert into tags values ('x'), ('y')");
  }
  void MakeKestrelTables() {
    RunEditorSql("CREATE DATABASE shop");
    window_->CBDatabase->setCurrentText("shop");
    RunEditorSql(
        "CREATE TABLE people (id INTEGER, name VARCHAR(20), born DATE, score FLOAT,"
        " PRIMARY KEY (id));\n"
        "INSERT INTO people VALUES (1, 'Ann', '1990-01-02', 1.5);\n"
        "INSERT INTO people VALUES (2, 'Árvíztűrő', NULL, -2);\n"
        "INSERT INTO people VALUES (3, NULL, '2000-02-29', NULL);\n"
        "CREATE TABLE tags (tag VARCHAR(10));\n"
        "INSERT INTO tags VALUES ('x');\n"
        "INSERT INTO tags VALUES ('y')");
    ASSERT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  }
  // What the server holds, in the forms the grid shows.
  Rows ServerPeople(const std::string& database) {
    // The server query names the database in backticks, and its NULL text is emptied to match how
    // the grid shows NULL.
    Rows rows =
        Query(std::string("select ") + kColumns + " from `" + database + "`.people order by id");
    for (auto& row : rows) {
      for (auto& cell : row) {
        if (cell == "NULL")
          cell.clear();
      }
    }
    return rows;
  }
  Rows KestrelPeople() {
    return GridRows(std::string("SELECT ") + kColumns + " FROM people ORDER BY id");
  }
};

TEST_F(MainWindowKestrelAndServer, AKestrelDatabaseDumpLoadsIntoTheServer) {
  TFormBrindle& window = Start();
  ConnectToKestrel(DataDirectory());
  MakeKestrelTables();
  window.Commands().tree.RebuildTree();
  window.CBDatabase->setCurrentText("shop");
  const Rows kestrelRows = KestrelPeople();
  ASSERT_EQ(kestrelRows.size(), 3u);
  const std::string dump = data_.File("shop.sql");
  RightClick(DatabaseNode("shop"));
  dialogs_->AnswerSaveFile(dump);
  Trigger("Export2");
  ASSERT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();

  // Runs the mariadb command-line client through the shell; the password follows -p with no space,
  // the dump is fed from standard input, and its path is single-quoted.
  const std::string command = "mariadb --no-defaults --default-character-set=utf8mb4 -h " +
                              server_.host + " -P " + server_.port + " -u " + server_.user + " -p" +
                              server_.password + " " + database_ + " < '" + dump + "'";
  // std::system returning 0 means the client loaded the dump without an error.
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFileBytes(dump);
  // The server rows must match the Kestrel text rows exactly, for example 1.5 and -2 in score and
  // an empty name for row 3.
  EXPECT_EQ(ServerPeople(database_), kestrelRows) << ReadFileBytes(dump);
  EXPECT_EQ(Query("select tag from tags order by tag"), (Rows{{"x"}, {"y"}}));
  // The declared types travel: an INTEGER column is no SMALLINT there.
  EXPECT_EQ(Query("select data_type from information_schema.columns where table_schema = '" +
                  database_ + "' and table_name = 'people' order by ordinal_position"),
            (Rows{{"int"}, {"varchar"}, {"date"}, {"double"}}));

  // The same dump loads into another Kestrel database.
  RunEditorSql("CREATE DATABASE copy");
  window.Commands().tree.RebuildTree();
  window.CBDatabase->setCurrentText("copy");
  RightClick(DatabaseNode("copy"));
  dialogs_->AnswerOpenFile(dump);
  // The same dump is imported into the new Kestrel database "copy", which must then list people
  // and tags in its own list file.
  Trigger("Import2");
  ASSERT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  EXPECT_EQ(KestrelPeople(), kestrelRows);
  EXPECT_EQ(ReadFileBytes(data_.Path() / "copy" / "Tablenames.tns"), "people\r\ntags\r\n");
}

TEST_F(MainWindowKestrel, ATableGoesToCsvXmlAndSqlFilesAndComesBack) {
  // Connecting to "shop" makes its directory.
  TFormBrindle& window = StartOnShop();
  RunEditorSql(
      "CREATE TABLE vevő (id INTEGER, név VARCHAR(30), born DATE, score FLOAT,"
      " PRIMARY KEY (id));\n"
      "INSERT INTO vevő VALUES (1, 'O''Brien; \"x\"', '1990-01-02', 1.25);\n"
      "INSERT INTO vevő VALUES (2, 'Árvíztűrő', NULL, NULL);\n"
      "INSERT INTO vevő VALUES (100000, '', '2000-02-29', -0.5)");
  ASSERT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  const Rows rows = GridRows("SELECT * FROM vevő ORDER BY id");
  ASSERT_EQ(rows.size(), 3u);
  for (const char* name : {"vevő.csv", "vevő.xml", "vevő.sql"}) {
    SCOPED_TRACE(name);
    const std::string file = data_.File(name);
    // SQL files follow a different path: they carry their own CREATE TABLE and raise no report
    // message.
    const bool sql = std::string(name).ends_with(".sql");
    // The tree is rebuilt every round because "restored" is dropped and created again between
    // rounds.
    window.Commands().tree.RebuildTree();
    window.CBDatabase->setCurrentText("shop");
    RightClick(TableNode("shop", "vevő"));
    dialogs_->AnswerSaveFile(file);
    // CSV and XML exports show a report that is answered OK; an SQL export shows none.
    if (!sql)
      dialogs_->AnswerMessage(DialogButton::kOk);  // the export's report
    Trigger("Export2");
    // "restored" is made empty each round, so each import starts from no rows.
    RunEditorSql(
        "DROP TABLE IF EXISTS restored;\n"
        "CREATE TABLE restored (id INTEGER, név VARCHAR(30), born DATE, score FLOAT)");
    if (sql) {
      // A table's SQL file runs as it stands: it re-creates and fills vevő.
      RunEditorSql("DROP TABLE vevő");
    }
    window.Commands().tree.RebuildTree();
    window.CBDatabase->setCurrentText("shop");
    RightClick(TableNode("shop", "restored"));
    dialogs_->AnswerOpenFile(file);
    if (!sql)
      dialogs_->AnswerMessage(DialogButton::kOk);  // the import's report
    Trigger("Import2");
    // Report messages are allowed; the check fails only if the last message shown carries the
    // caption "error".
    ASSERT_TRUE(dialogs_->MessageTexts().empty() ||
                dialogs_->Shown().back().message.caption != "error")
        << dialogs_->MessageTexts().back() << "\n"
        << ReadFileBytes(file);
    // The round trip has to keep the semicolon and double quote in the text, the empty string,
    // NULLs, id 100000 and score -0.5.
    EXPECT_EQ(
        GridRows(std::string("SELECT * FROM ") + (sql ? "vevő" : "restored") + " ORDER BY id"),
        rows)
        << ReadFileBytes(file);
  }
}

TEST_F(MainWindowKestrelAndServer, AServerDatabaseDumpLoadsIntoKestrel) {
  MakeServerTables();
  TFormBrindle& window = Start();
  ConnectToTestServer();
  const std::string dump = data_.File("server.sql");
  window.CBDatabase->setCurrentText(QString::fromStdString(database_));
  RightClick(DatabaseNode(database_));
  dialogs_->AnswerSaveFile(dump);
  // The export here comes from the server connection, so the dump is written in the server's SQL.
  Trigger("Export2");
  ASSERT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  // The window is stopped so that the next one starts fresh and connects to the embedded engine.
  Stop();

  Start();
  ConnectToKestrel(DataDirectory());
  RunEditorSql("CREATE DATABASE copy");
  window_->Commands().tree.RebuildTree();
  window_->CBDatabase->setCurrentText("copy");
  RightClick(DatabaseNode("copy"));
  dialogs_->AnswerOpenFile(dump);
  Trigger("Import2");
  ASSERT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front() << "\n"
                                                << ReadFileBytes(dump);
  // The Kestrel copy is compared with the server's own rows in the grid's text form, NULLs as
  // empty cells.
  EXPECT_EQ(KestrelPeople(), ServerPeople(database_)) << ReadFileBytes(dump);
  EXPECT_EQ(GridRows("SELECT tag FROM tags ORDER BY tag"), (Rows{{"x"}, {"y"}}));
}

}  // namespace
}  // namespace app::testing
