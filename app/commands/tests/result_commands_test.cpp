// The result grid's commands on the current result: ordering, refreshing
// and closing it, saving it to files; a refresh that fails and a save that
// cannot be written; the same commands on Q1 ("View data").

#include "app/commands/result_commands.h"

#include <gtest/gtest.h>

#include "app/commands/command_guard.h"
#include "app/commands/tests/command_test.h"

namespace app::testing {
namespace {

using platform::DialogButton;

// The fixture holds a table whose names run b, a, c against ids 1, 2, 3, so ordering by name and
// ordering by id give different first rows. Each test starts with that select as the current
// result of three rows.
class ResultCommandsTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Run("create table t (id int, name varchar(10))");
    Run("insert into t values (1, 'b'), (2, 'a'), (3, 'c')");
    ConnectHost();
    host_->editor = "select id, name from t";
    commands_->sql.RunAllSql();
    // ASSERT stops the test here, so no test runs its commands without a current result.
    ASSERT_TRUE(IsRunLine(host_->LastLog(), "select id, name from t", "3 rows"));
  }
  // Joins the current result's SQL lines, each followed by a newline, so a two-line query compares
  // as "line1\nline2\n".
  std::string Sql() {
    std::string text;
    for (const std::string& line : host_->ResultQuery().SQL())
      text += line + "\n";
    return text;
  }
  // This is the name on the current record, which is the first row right after the query opens or
  // reorders.
  std::string FirstName() { return host_->ResultQuery().FieldByName("name").AsString(); }
};

TEST_F(ResultCommandsTest, OrderingKeepsOneOrderByAndRefreshKeepsTheMark) {
  // Column indexes are 0-based here, so index 1 is name and 'a' comes first.
  commands_->result.OrderResultBy(1);
  EXPECT_EQ(FirstName(), "a");
  EXPECT_EQ(host_->orderedColumn, 1);
  commands_->result.OrderResultBy(0);
  EXPECT_EQ(FirstName(), "b");
  // Ordering twice leaves one ORDER BY, so the second clause replaced the first. The 0-based
  // column 0 is written as the 1-based "ORDER BY 1".
  EXPECT_EQ(Sql(), "select id, name from t\nORDER BY 1\n");
  EXPECT_EQ(host_->orderedColumn, 0);

  // The row is added behind the result's back, so only a re-run of the query can show four rows.
  Run("insert into t values (4, 'd')");
  commands_->result.RefreshResult();
  EXPECT_EQ(host_->rowCount, "4");
  EXPECT_EQ(host_->orderedColumn, 0);
  EXPECT_EQ(host_->LastLog(), "Result grid is refresh");

  // The status is set here so the next checks can show that closing the result clears it.
  host_->status = "View data from t";
  commands_->result.CloseResult();
  EXPECT_TRUE(host_->results.empty()) << "its tab went with it";
  EXPECT_EQ(host_->CurrentResult(), nullptr);
  EXPECT_FALSE(host_->gridVisible);
  EXPECT_EQ(host_->rowCount, "");
  EXPECT_EQ(host_->status, "");
  // -1 marks that no column is ordered.
  EXPECT_EQ(host_->orderedColumn, -1);
  EXPECT_EQ(host_->LastLog(), "Query closed");

  // On a closed result they do nothing.
  const std::size_t logged = host_->log.size();
  // The log size is taken before these calls, so any line they wrote would show up as growth.
  commands_->result.RefreshResult();
  commands_->result.OrderResultBy(1);
  commands_->result.SaveResult();
  EXPECT_EQ(host_->log.size(), logged);
}

TEST_F(ResultCommandsTest, TheCommandsActOnTheResultOfTheCurrentTabOnly) {
  host_->editor = "select id, name from t; select name from t where id = 2";
  // Two statements give two result slots.
  commands_->sql.RunAllSql();
  ASSERT_EQ(host_->results.size(), 2u);
  ResultSlot* first = host_->results[0].get();
  ResultSlot* second = host_->results[1].get();
  // Makes the first slot current, so the commands below must leave the second alone.
  host_->ShowResult(*first);
  commands_->result.OrderResultBy(1);
  EXPECT_EQ(first->Query().FieldByName("name").AsString(), "a");
  EXPECT_EQ(second->Query().SQL().Items(),
            (std::vector<std::string>{"select name from t where id = 2"}));
  commands_->result.CloseResult();
  ASSERT_EQ(host_->results.size(), 1u);
  // Closing removes only the current slot. The one left is the same object, still open.
  EXPECT_EQ(host_->results[0].get(), second);
  EXPECT_TRUE(second->Query().Active());

  // "View data" shows Q1; closing it empties Q1 and hides its tab.
  RememberTable("t");
  // "View data" on the remembered table uses the fixed Q1 result and adds no slot.
  commands_->objects.ViewData();
  EXPECT_EQ(host_->CurrentResult(), &host_->q1Result);
  commands_->result.OrderResultBy(1);
  EXPECT_EQ(host_->components.Q1.FieldByName("name").AsString(), "a");
  // Closing Q1 deactivates it instead of removing anything, because Q1 is not one of the results
  // slots.
  commands_->result.CloseResult();
  EXPECT_FALSE(host_->components.Q1.Active());
  EXPECT_FALSE(host_->gridVisible);
  EXPECT_EQ(host_->LastLog(), "Query closed");
}

TEST_F(ResultCommandsTest, ARefreshThatFailsSaysSoAndTheNextQueryRuns) {
  commands_->result.OrderResultBy(1);
  Run("drop table t");
  // Queues the OK answer for the error box the failed refresh shows.
  dialogs_->AnswerMessage(DialogButton::kOk);
  commands_->result.RefreshResult();
  ASSERT_EQ(dialogs_->MessageTexts().size(), 1u);
  // rfind with position 0 returns 0 only when the text starts with the prefix.
  EXPECT_EQ(dialogs_->MessageTexts()[0].rfind("MySQL Error /Table", 0), 0u)
      << dialogs_->MessageTexts()[0];
  EXPECT_EQ(host_->LastLog(), "Result grid refresh failed");
  EXPECT_FALSE(host_->Logged("Result grid is refresh"));
  EXPECT_EQ(host_->rowCount, "");
  EXPECT_EQ(host_->orderedColumn, -1);

  host_->editor = "select 42";
  commands_->sql.RunAllSql();
  EXPECT_TRUE(IsRunLine(host_->LastLog(), "select 42", "1 row"));
  EXPECT_EQ(host_->rowCount, "1");
}

// A failed ordering logs "SQL ERROR", which differs from a failed refresh, yet it clears the same
// state.
TEST_F(ResultCommandsTest, AnOrderingThatFailsClearsTheRowCount) {
  commands_->result.OrderResultBy(1);
  EXPECT_EQ(host_->rowCount, "3");
  Run("drop table t");
  dialogs_->AnswerMessage(DialogButton::kOk);
  commands_->result.OrderResultBy(0);
  ASSERT_EQ(dialogs_->MessageTexts().size(), 1u);
  EXPECT_EQ(dialogs_->MessageTexts()[0].rfind("MySQL Error /Table", 0), 0u);
  EXPECT_EQ(host_->LastLog(), "SQL ERROR");
  EXPECT_EQ(host_->rowCount, "");
  EXPECT_EQ(host_->orderedColumn, -1);
}

TEST_F(ResultCommandsTest, TheResultIsSavedByTheChosenTypeAndAnUnwritableFileIsReported) {
  // No extension: the selected filter decides (the second one is CSV).
  dialogs_->AnswerSaveFile(directory_.File("result"), 2);
  dialogs_->AnswerMessage(DialogButton::kOk);  // the export's report
  commands_->result.SaveResult();
  // ".csv" is appended because the chosen filter was CSV. The quoted "b" followed by ';' shows the
  // field format.
  const std::string csv = platform::testing::ReadFileBytes(directory_.File("result.csv"));
  EXPECT_NE(csv.find("\"b\";"), std::string::npos) << csv;
  // The saved path is followed by two spaces and the message.
  EXPECT_EQ(host_->LastLog(), directory_.File("result.csv") + "  Result grid saved.");
  EXPECT_EQ(host_->progressTitles, (std::vector<std::string>{"Result grid save"}));

  const std::string unwritable = UnwritablePath("grid.xml");
  dialogs_->AnswerSaveFile(unwritable);
  dialogs_->AnswerMessage(DialogButton::kOk);
  // Here the write failure reaches the guard, which returns false. The checks below still expect
  // the failure to be shown and logged.
  EXPECT_FALSE(RunGuarded(host_.get(), [&] { commands_->result.SaveResult(); }));
  EXPECT_NE(dialogs_->MessageTexts().back().find("Not a directory"), std::string::npos)
      << dialogs_->MessageTexts().back();
  // The logged line is the same text as the message shown.
  EXPECT_EQ(host_->LastLog(), dialogs_->MessageTexts().back());
  EXPECT_TRUE(host_->ResultQuery().Active()) << "the result stays";

  // A name that already has an upper-case extension is kept as it is.
  dialogs_->AnswerSaveFile(directory_.File("grid.XML"), 1);
  dialogs_->AnswerMessage(DialogButton::kOk);
  commands_->result.SaveResult();
  EXPECT_NE(platform::testing::ReadFileBytes(directory_.File("grid.XML")).find(">c<"),
            std::string::npos);
}

}  // namespace
}  // namespace app::testing
