// The window's commands in SQL mode 3: the tree, viewing a table, the data
// editor and a database dump, through the SQL Server backend with SQLite's
// ODBC driver as the provider (every path a SQL Server connection takes, on
// a driver that runs here). A view named sysdatabases stands in for SQL
// Server's catalogue of databases.

#include <gtest/gtest.h>

#include "app/commands/tests/command_test.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/ado/ado_backend.h"
#include "uniaccess/ado/ado_ini.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/unisql_query.h"

namespace app::testing {
namespace {

using platform::DialogButton;

constexpr const char* kDatabase = "shop";

class MssqlCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uniaccess::ado::RegisterAdoBackend();
    uniaccess::GlobalSqlModeState().sqlMode = uniaccess::kSqlModeMsSql;
    uniaccess::ado::SetAdoIniDirectory(directory_.Path().string());
    platform::testing::WriteFileBytes(directory_.File("ADO.INI"), "[INI]\r\nPROVIDER=SQLite3\r\n");
    dialogs_ = std::make_unique<platform::testing::ScriptedUserDialogs>();
    host_ = std::make_unique<TestHost>();
    host_->settingsPath = directory_.File("Brindle.ini");
    host_->settings.outDir = directory_.Path().string() + "/";
    host_->settings.sqlDir = host_->settings.outDir;
    commands_ = std::make_unique<ClientCommands>(*host_);
    for (uniaccess::TUniSQLDatabase* database : {&host_->components.DB1, &host_->components.DB2}) {
      Configure(*database);
    }
    host_->currentDatabase = kDatabase;

    Configure(seed_);
    seed_.Connect();
    ASSERT_NE(seed_.Handle(), nullptr);
    // A unique index on a NOT NULL column: the key the data editor names
    // rows by, and an index the dump writes.
    Run("create table people (id int not null, name varchar(20), score decimal(8,2))");
    Run("create unique index people_id on people (id)");
    Run("insert into people values (1, 'O''Brien', 12.5)");
    Run("insert into people values (2, NULL, NULL)");
    Run("create view sysdatabases as select 'shop' as name");
  }
  void TearDown() override {
    commands_.reset();
    host_->dataEditorTable.Close();
    host_->components.CloseAll();
    host_.reset();
    seed_.Disconnect();
    dialogs_.reset();
    uniaccess::ado::SetAdoIniDirectory("");
    uniaccess::GlobalSqlModeState().sqlMode = uniaccess::kSqlModeMySql;
    uniaccess::UnregisterBackendFactory(uniaccess::kSqlModeMsSql);
  }
  void Configure(uniaccess::TUniSQLDatabase& database) const {
    database.SetHost(directory_.File("shop.db"));
    database.SetUser("sa");
    database.Setpassword("");
    database.SetDatabasename(kDatabase);
  }
  void Run(const std::string& sql) {
    uniaccess::TUniSQLQuery query;
    query.SetDatabase(&seed_);
    query.SetSQL(sql);
    query.ExecSQL();
    ASSERT_FALSE(query.LastRunFailed()) << sql;
  }
  std::vector<std::string> Column(const std::string& sql) {
    uniaccess::TUniSQLQuery query;
    query.SetDatabase(&seed_);
    query.SetSQL(sql);
    query.Open();
    std::vector<std::string> values;
    for (; !query.Eof(); query.Next())
      values.push_back(query.Fields(0).IsNull() ? "NULL" : query.Fields(0).AsString());
    return values;
  }

  platform::testing::TempDirectory directory_;
  std::unique_ptr<platform::testing::ScriptedUserDialogs> dialogs_;
  std::unique_ptr<TestHost> host_;
  std::unique_ptr<ClientCommands> commands_;
  uniaccess::TUniSQLDatabase seed_;
};

TEST_F(MssqlCommandsTest, TheTreeListsDatabasesAndTables) {
  commands_->tree.RebuildTree();
  EXPECT_EQ(host_->databases, (platform::StringList{"shop"}));
  EXPECT_EQ(commands_->tree.TablesOf(kDatabase), (platform::StringList{"people"}));
  EXPECT_TRUE(dialogs_->Shown().empty()) << ::testing::PrintToString(dialogs_->MessageTexts());
}

TEST_F(MssqlCommandsTest, ViewDataShowsTheTable) {
  host_->remembered = TreeNode{TreeLevel::kTable, "people", kDatabase};
  commands_->objects.ViewData();
  EXPECT_TRUE(host_->gridVisible);
  EXPECT_EQ(host_->rowCount, "2");
  EXPECT_EQ(host_->LastLog(), "View data people");
  uniaccess::TUniSQLQuery& shown = host_->components.Q1;
  shown.First();
  EXPECT_EQ(shown.FieldByName("name").AsString(), "O'Brien");
  EXPECT_EQ(shown.FieldByName("score").AsString(), "12.5");
  EXPECT_TRUE(dialogs_->Shown().empty()) << ::testing::PrintToString(dialogs_->MessageTexts());
}

TEST_F(MssqlCommandsTest, TheDataEditorWritesItsEdits) {
  host_->remembered = TreeNode{TreeLevel::kTable, "people", kDatabase};
  host_->onDataEditor = [](uniaccess::TUniSQLTable& table) {
    ASSERT_TRUE(table.Active());
    ASSERT_EQ(table.RecordCount(), 2);
    table.First();
    ASSERT_EQ(table.FieldByName("id").AsInteger(), 1);
    table.Edit();
    table.FieldByName("name").SetAsString("Őrs 'the' first");
    table.Post();
    table.Append();
    table.FieldByName("id").SetAsInteger(3);
    table.FieldByName("name").SetAsString("Cy");
    table.FieldByName("score").SetAsString("7.25");
    table.Post();
  };
  commands_->dataEditor.EditTable();
  EXPECT_EQ(host_->dataEditorCaptions, (std::vector<std::string>{"Edit Table shop.people"}));
  EXPECT_EQ(Column("select name from people order by id"),
            (std::vector<std::string>{"Őrs 'the' first", "NULL", "Cy"}));
  EXPECT_EQ(Column("select score from people where id = 3"), (std::vector<std::string>{"7.25"}));
  EXPECT_TRUE(dialogs_->Shown().empty()) << ::testing::PrintToString(dialogs_->MessageTexts());
}

TEST_F(MssqlCommandsTest, ADatabaseDumpLoadsBack) {
  const std::string dump = directory_.File("shop.sql");
  host_->remembered = TreeNode{TreeLevel::kDatabase, kDatabase, "root"};
  dialogs_->AnswerSaveFile(dump);
  commands_->transfers.ExportNode();
  EXPECT_EQ(host_->LastLog(), "Export database shop --> " + dump);
  const std::string text = platform::testing::ReadFileBytes(dump);
  // The columns as the server declares them, from the column schema (the
  // table was made through the rewriting, which spaced its types).
  for (const char* line :
       {"[id]                             INT,", "[name]                           VARCHAR( 20 ),",
        "[score]                          DECIMAL( 8 , 2 )"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_NE(text.find("CREATE TABLE [people] ("), std::string::npos) << text;
  EXPECT_NE(text.find("'O''Brien'"), std::string::npos) << text;
  EXPECT_EQ(text.find("sysdatabases"), std::string::npos) << "views are not tables";

  Run("drop table people");
  host_->remembered = TreeNode{TreeLevel::kDatabase, kDatabase, "root"};
  dialogs_->AnswerOpenFile(dump);
  commands_->transfers.ImportNode();
  EXPECT_EQ(Column("select name from people order by id"),
            (std::vector<std::string>{"O'Brien", "NULL"}));
  EXPECT_EQ(Column("select score from people order by id"),
            (std::vector<std::string>{"12.5", "NULL"}));
  EXPECT_EQ(seed_.ActiveBackend()->ListIndexes(seed_.Handle(), "people"),
            (platform::StringList{"people_id (id)"}));
  EXPECT_TRUE(dialogs_->Shown().size() == 2u) << ::testing::PrintToString(dialogs_->MessageTexts());
}

TEST_F(MssqlCommandsTest, ATableGoesToCsvAndXmlAndComesBack) {
  for (const char* name : {"people.csv", "people.xml"}) {
    SCOPED_TRACE(name);
    const std::string file = directory_.File(name);
    host_->remembered = TreeNode{TreeLevel::kTable, "people", kDatabase};
    dialogs_->AnswerSaveFile(file);
    dialogs_->AnswerMessage(DialogButton::kOk);  // the export's report
    commands_->transfers.ExportNode();
    EXPECT_EQ(host_->LastLog(), "Export table data people --> " + file);

    Run("drop table if exists back");
    Run("create table back (id int not null, name varchar(20), score decimal(8,2))");
    host_->remembered = TreeNode{TreeLevel::kTable, "back", kDatabase};
    dialogs_->AnswerOpenFile(file);
    dialogs_->AnswerMessage(DialogButton::kOk);  // the import's report
    commands_->transfers.ImportNode();
    EXPECT_EQ(host_->LastLog(), "Import table data back <-- " + file);
    EXPECT_EQ(Column("select name from back order by id"),
              (std::vector<std::string>{"O'Brien", "NULL"}));
    EXPECT_EQ(Column("select score from back order by id"),
              (std::vector<std::string>{"12.5", "NULL"}));
  }
}

}  // namespace
}  // namespace app::testing
