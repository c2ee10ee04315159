// The history panel's commands: a search, a copy into the editor, and a
// run again in the database the statement ran in; a statement kept with
// its secrets masked is copied, never run as it stands.

#include "app/commands/history_commands.h"

#include <gtest/gtest.h>

#include "app/commands/tests/command_test.h"

namespace app::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class HistoryCommandsTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Run("create table t (id int)");
    ConnectHost();
    host_->history = std::make_unique<QueryHistory>(directory_.File("history.txt"));
  }
};

TEST_F(HistoryCommandsTest, EntriesAreFoundCopiedAndRunAgainWhereTheyRan) {
  EXPECT_TRUE(HistoryCommands(*host_, commands_->sql).Search("").empty());
  host_->editor = "insert into t values (1);\nselect count(*) from t";
  commands_->sql.RunAllSql();
  const std::vector<HistoryEntry> found = commands_->history.Search("INSERT");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].statement, "insert into t values (1)");
  EXPECT_EQ(commands_->history.Search("count").size(), 1u);

  host_->editor = "-- kept";
  commands_->history.CopyToEditor(found[0]);
  EXPECT_EQ(host_->editor, "-- kept\ninsert into t values (1);\n");

  // Run again goes to the database it ran in, whatever the toolbar shows.
  host_->currentDatabase = "mysql";
  commands_->history.RunAgain(found[0]);
  EXPECT_EQ(host_->currentDatabase, database_);
  EXPECT_EQ(Query("select count(*) from t"), (Rows{{"2"}}));
  EXPECT_TRUE(IsRunLine(host_->LastLog(), "insert into t values (1)", "1 row affected"));
  EXPECT_EQ(commands_->history.Search("insert").size(), 2u) << "the run again is kept too";
}

TEST_F(HistoryCommandsTest, AStatementKeptMaskedIsCopiedNotRun) {
  HistoryEntry masked;
  masked.statement = "create user nobody identified by '***'";
  masked.database = database_;
  host_->editor = "";
  dialogs_->AnswerMessage(platform::DialogButton::kOk);
  const std::size_t logged = host_->log.size();
  commands_->history.RunAgain(masked);
  EXPECT_EQ(host_->editor, "create user nobody identified by '***';\n");
  EXPECT_EQ(host_->log.size(), logged) << "nothing ran";
  EXPECT_NE(dialogs_->MessageTexts().back().find("masked"), std::string::npos);
}

}  // namespace
}  // namespace app::testing
