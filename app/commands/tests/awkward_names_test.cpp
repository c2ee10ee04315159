// Every command that builds SQL from a name, on tables, columns, indexes and
// databases whose names are no plain identifiers: each works on its object
// and touches nothing else (a sentinel table beside them stays as it was).

#include <gtest/gtest.h>

#include "app/commands/tests/command_test.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/statement_splitter.h"

namespace app::testing {
namespace {

using platform::DialogButton;
using Rows = std::vector<std::vector<std::string>>;

std::string Quoted(const std::string& name) {
  std::string quoted = "`";
  for (char c : name)
    quoted += c == '`' ? std::string("``") : std::string(1, c);
  return quoted + "`";
}

class AwkwardNamesTest : public CommandTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    uniaccess::GlobalSqlModeState().systemDatabaseName = "mysql";
    name_ = GetParam();
    table_ = Quoted(name_);
    Run("create table sentinel (v int)");
    Run("insert into sentinel values (7)");
    // The name is the table's, its first column's and its index's.
    Run("create table " + table_ + " (" + table_ + " varchar(20), `group by` int," +
        " big bigint unsigned, key " + table_ + " (" + table_ + "))");
    Run("insert into " + table_ + " values ('a', 1, 18446744073709551615), ('a', 1, NULL)");
    ConnectHost();
  }
  void TearDown() override {
    EXPECT_EQ(Query("select v from sentinel"), (Rows{{"7"}})) << "the sentinel changed";
    CommandTest::TearDown();
  }
  Rows Rows_() { return Query("select * from " + table_ + " order by `group by`, big"); }

  std::string name_;
  std::string table_;
};

TEST_P(AwkwardNamesTest, TreeViewAndStructureCommands) {
  EXPECT_GE(commands_->tree.TablesOf(database_).IndexOf(name_), 0);
  const platform::StringList indexes = commands_->tree.IndexesOf(name_);
  ASSERT_EQ(indexes.Count(), 1u);
  EXPECT_EQ(indexes[0], name_ + " (" + name_ + ")");

  RememberTable(name_);
  commands_->objects.ViewData();
  EXPECT_EQ(host_->rowCount, "2");
  host_->components.Q1.First();
  EXPECT_EQ(host_->components.Q1.FieldByName("big").AsString(), "18446744073709551615");

  commands_->objects.ShowTableStructure();
  EXPECT_TRUE(host_->Logged("CREATE INDEX " + table_ + " ON " + table_ + " (" + table_ + ");"));

  {
    platform::testing::TempDirectory work;
    const platform::testing::ScopedWorkingDirectory here(work.Path());
    commands_->objects.ReindexTable();
    const std::string script = platform::testing::ReadFileBytes(work.File("_WORK.SQL"));
    // The script runs as it stands, cut where the server would cut it.
    const std::vector<std::string> statements =
        uniaccess::SplitStatements(script, uniaccess::ScriptDialect::kMySql);
    EXPECT_EQ(statements.size(), 2u);
    for (const std::string& statement : statements)
      Run(statement);
  }

  host_->remembered = TreeNode{TreeLevel::kIndex, indexes[0], name_};
  dialogs_->AnswerMessage(DialogButton::kYes);
  commands_->objects.DropIndex();
  EXPECT_TRUE(commands_->tree.IndexesOf(name_).Empty());

  RememberTable(name_);
  dialogs_->AnswerMessage(DialogButton::kYes);
  commands_->objects.EmptyTable();
  EXPECT_TRUE(Rows_().empty());
  dialogs_->AnswerMessage(DialogButton::kYes);
  commands_->objects.DropTable();
  EXPECT_EQ(Query("show tables"), (Rows{{"sentinel"}}));
}

TEST_P(AwkwardNamesTest, TheDataEditorWritesTheRowMeant) {
  RememberTable(name_);
  host_->onDataEditor = [&](uniaccess::TUniSQLTable& table) {
    table.First();
    table.Edit();
    table.FieldByName("big").SetAsString("18446744073709551614");
    table.Post();  // of the two like rows, this one only
    table.Append();
    table.Fields(0).SetAsString("new");
    table.FieldByName("group by").SetAsInteger(3);
    table.Post();
    table.Last();
    table.Prior();
    table.Delete();  // the other 'a' row
  };
  commands_->dataEditor.EditTable();
  EXPECT_EQ(dialogs_->MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(Rows_(), (Rows{{"a", "1", "18446744073709551614"}, {"new", "3", "NULL"}}));
}

TEST_P(AwkwardNamesTest, TableAndDatabaseDumpsAndFilesComeBack) {
  const Rows before = Rows_();
  for (const char* file : {"t.sql", "t.csv", "t.xml"}) {
    SCOPED_TRACE(file);
    const std::string path = directory_.File(file);
    const bool sql = std::string(file).ends_with(".sql");
    RememberTable(name_);
    dialogs_->AnswerSaveFile(path);
    if (!sql)
      dialogs_->AnswerMessage(DialogButton::kOk);
    commands_->transfers.ExportNode();
    Run("delete from " + table_);
    if (sql)
      Run("alter table " + table_ + " drop index " + table_);  // the dump re-creates it
    RememberTable(name_);
    dialogs_->AnswerOpenFile(path);
    if (!sql)
      dialogs_->AnswerMessage(DialogButton::kOk);
    commands_->transfers.ImportNode();
    EXPECT_EQ(Rows_(), before);
    EXPECT_EQ(Query("show index from " + table_).size(), 1u);
  }
  const std::string dump = directory_.File("db.sql");
  RememberDatabase(database_);
  dialogs_->AnswerSaveFile(dump);
  commands_->transfers.ExportNode();
  Run("drop table " + table_);
  Run("update sentinel set v = 8");
  RememberDatabase(database_);
  dialogs_->AnswerOpenFile(dump);
  commands_->transfers.ImportNode();
  EXPECT_EQ(Rows_(), before);
  EXPECT_EQ(Query("show index from " + table_).size(), 1u);
  for (const std::string& text : dialogs_->MessageTexts())  // the files' reports only
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
}

TEST_P(AwkwardNamesTest, CreateAndDropDatabase) {
  dialogs_->AnswerInput(name_);
  commands_->objects.CreateDatabase();
  const auto exists = [&] {
    return !Query("select 1 from information_schema.schemata where schema_name = '" +
                  std::string(name_ == "it's \"q\"" ? "it''s \"q\"" : name_) + "'")
                .empty();
  };
  EXPECT_TRUE(exists());
  host_->currentDatabase = name_;
  dialogs_->AnswerInput(name_);
  dialogs_->AnswerMessage(DialogButton::kYes);
  commands_->objects.DropDatabase();
  EXPECT_FALSE(exists());
  host_->currentDatabase = database_;
}

INSTANTIATE_TEST_SUITE_P(Names, AwkwardNamesTest,
                         ::testing::Values("order", "with blank", "keep`; drop table sentinel",
                                           "it's \"q\"", "Árvíz; tükör",
                                           "x*/ drop table sentinel; /*", std::string(64, 'n'),
                                           // a line ending in ";" and a name cut at a
                                           // line break reach other tables
                                           "sentinel;\n drop table sentinel;\r\nx"));

}  // namespace
}  // namespace app::testing
