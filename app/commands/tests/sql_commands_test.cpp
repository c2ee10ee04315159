// Running SQL through the commands: the editor's last statement, the whole
// text, the statement under the caret and a selection, a result per
// statement that returns rows, the log's lines, the history, rejected
// statements, batch files that stop at a failure.

#include "app/commands/sql_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/commands/command_guard.h"
#include "app/commands/tests/command_test.h"

namespace app::testing {
namespace {

using platform::DialogButton;
using Rows = std::vector<std::vector<std::string>>;

class SqlCommandsTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Run("create table t (id int, name varchar(10))");
    Run("insert into t values (1, 'b'), (2, 'a'), (3, 'c')");
    ConnectHost();
  }
};

TEST_F(SqlCommandsTest, RunLastSqlRunsOnlyTheLastStatementAndTerminatesTheEditor) {
  host_->editor = "update t set name = 'x';\nselect id, name from t order by id;  ";
  commands_->sql.RunLastSql();
  EXPECT_EQ(Query("select count(*) from t where name = 'x'"), (Rows{{"0"}}));
  EXPECT_TRUE(host_->gridVisible);
  EXPECT_EQ(host_->rowCount, "3");
  EXPECT_TRUE(IsRunLine(host_->LastLog(), "select id, name from t order by id", "3 rows"));
  EXPECT_EQ(host_->editor, "update t set name = 'x';\nselect id, name from t order by id;\n");
  // The statement run is marked where it stands in the editor afterwards.
  ASSERT_EQ(host_->flashed.size(), 1u);
  EXPECT_EQ(host_->editor.substr(host_->flashed[0].start,
                                 host_->flashed[0].end - host_->flashed[0].start),
            "\nselect id, name from t order by id");

  // A statement typed after the terminator becomes the last one.
  host_->editor += "update t set name = 'y' where id = 3";
  commands_->sql.RunLastSql();
  EXPECT_EQ(Query("select name from t where id = 3"), (Rows{{"y"}}));
  EXPECT_FALSE(host_->gridVisible);
  EXPECT_TRUE(
      IsRunLine(host_->LastLog(), "update t set name = 'y' where id = 3", "1 row affected"));
  EXPECT_TRUE(host_->editor.ends_with("where id = 3;\n"));

  // A blank editor runs nothing and stays blank.
  host_->editor = "  \n ";
  const std::size_t logged = host_->log.size();
  commands_->sql.RunLastSql();
  EXPECT_EQ(host_->editor, "");
  EXPECT_EQ(host_->log.size(), logged);
}

TEST_F(SqlCommandsTest, RunAllSqlOpensQueriesAndExecutesTheRest) {
  const struct {
    const char* text;
    bool opened;
    const char* lastStatement;
    const char* outcome;
  } cases[] = {
      {"-- update nothing\r\nselect * from t", true, "select * from t", "3 rows"},
      // A literal's words never decide.
      {"select 'drop ' as a from t", true, "select 'drop ' as a from t", "3 rows"},
      {"update t set name = 'z' where id = 1;\ninsert into t values (4, 'd;e')", false,
       "insert into t values (4, 'd;e')", "1 row affected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    host_->editor = c.text;
    commands_->sql.RunAllSql();
    EXPECT_EQ(host_->gridVisible, c.opened);
    EXPECT_TRUE(IsRunLine(host_->LastLog(), c.lastStatement, c.outcome));
    EXPECT_EQ(host_->editor, c.text) << "the editor is not changed";
  }
  EXPECT_EQ(Query("select id, name from t where id in (1, 4) order by id"),
            (Rows{{"1", "z"}, {"4", "d;e"}}));
}

TEST_F(SqlCommandsTest, ARejectedStatementShowsTheServersTextAndTheNextOneRuns) {
  const char* rejected[] = {"select * from no_such_table", "delete from no_such_table"};
  for (std::size_t i = 0; i < std::size(rejected); ++i) {
    SCOPED_TRACE(rejected[i]);
    host_->gridVisible = false;
    dialogs_->AnswerMessage(DialogButton::kOk);
    host_->editor = rejected[i];
    commands_->sql.RunAllSql();
    ASSERT_EQ(dialogs_->MessageTexts().size(), i + 1);
    EXPECT_EQ(dialogs_->MessageTexts().back().rfind("MySQL Error /", 0), 0u)
        << dialogs_->MessageTexts().back();
    EXPECT_TRUE(
        IsRunLine(host_->LastLog(), rejected[i], "error: " + dialogs_->MessageTexts().back()));
    EXPECT_FALSE(host_->gridVisible);
    EXPECT_TRUE(host_->results.empty()) << "a failed query leaves no result tab";

    host_->editor = "select * from t";
    commands_->sql.RunAllSql();
    EXPECT_TRUE(IsRunLine(host_->LastLog(), "select * from t", "3 rows"));
    EXPECT_EQ(host_->rowCount, "3");
  }
}

TEST_F(SqlCommandsTest, AServerThatCannotBeReachedIsToldOnceAndNothingRuns) {
  host_->editor = "select * from t";
  commands_->sql.RunAllSql();
  ASSERT_EQ(host_->rowCount, "3");
  uniaccess::TUniSQLDatabase& main = host_->components.DB1;
  main.Disconnect();
  main.SetHost("127.0.0.1");
  main.SetPort("1");
  const std::string typed = "update t set name = 'x';\nselect * from t";
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "Run Last SQL" : "Run All SQL");
    host_->editor = typed;
    dialogs_->AnswerMessage(DialogButton::kOk);
    const std::size_t shown = dialogs_->MessageTexts().size();
    if (last) {
      commands_->sql.RunLastSql();
    } else {
      commands_->sql.RunAllSql();
    }
    ASSERT_EQ(dialogs_->MessageTexts().size(), shown + 1) << "one box, not one more per statement";
    EXPECT_EQ(dialogs_->MessageTexts().back().rfind("MySQL Error /", 0), 0u)
        << dialogs_->MessageTexts().back();
    EXPECT_EQ(host_->LastLog(), "SQL ERROR");
    EXPECT_EQ(host_->rowCount, "");
    EXPECT_EQ(host_->editor, typed);
  }
  EXPECT_EQ(Query("select count(*) from t where name = 'x'"), (Rows{{"0"}}));
}

TEST_F(SqlCommandsTest, EachStatementThatReturnsRowsGetsAResultOfItsOwnAndEveryOneALogLine) {
  host_->editor =
      "select id from t order by id;\n"
      "update t set name = 'q' where id > 1;\n"
      "select name from t where id = 3;\n"
      "select * from nowhere;\n"
      "select 7 as seven";
  dialogs_->AnswerMessage(DialogButton::kOk);  // the missing table
  commands_->sql.RunAllSql();
  ASSERT_EQ(host_->results.size(), 3u);
  EXPECT_EQ(host_->results[0]->Query().RecordCount(), 3);
  EXPECT_EQ(host_->results[1]->Query().FieldByName("name").AsString(), "q");
  EXPECT_EQ(host_->results[2]->Query().FieldByName("seven").AsString(), "7");
  EXPECT_EQ(host_->currentResult, host_->results[2].get()) << "the last one is shown";
  ASSERT_GE(host_->log.size(), 5u);
  const std::vector<std::string> lines(host_->log.end() - 5, host_->log.end());
  EXPECT_TRUE(IsRunLine(lines[0], "select id from t order by id", "3 rows"));
  EXPECT_TRUE(IsRunLine(lines[1], "update t set name = 'q' where id > 1", "2 rows affected"));
  EXPECT_TRUE(IsRunLine(lines[2], "select name from t where id = 3", "1 row"));
  EXPECT_EQ(PartsOfRunLine(lines[3]).outcome.rfind("error: MySQL Error /Table ", 0), 0u)
      << lines[3];
  EXPECT_TRUE(IsRunLine(lines[4], "select 7 as seven", "1 row"));
  // Each statement was marked in the editor while it ran.
  ASSERT_EQ(host_->flashed.size(), 5u);
  EXPECT_EQ(host_->editor.substr(host_->flashed[3].start,
                                 host_->flashed[3].end - host_->flashed[3].start),
            "select * from nowhere");

  // The next run replaces them.
  host_->editor = "select 1";
  commands_->sql.RunAllSql();
  EXPECT_EQ(host_->results.size(), 1u);
}

TEST_F(SqlCommandsTest, CtrlEnterRunsTheStatementUnderTheCaretOrTheSelection) {
  host_->editor =
      "update t set name = 'u' where id = 1;\nselect name from t where id = 1;\n"
      "update t set name = 'v' where id = 2";
  const std::size_t second = host_->editor.find("select");
  host_->selection = {second + 3, second + 3};
  commands_->sql.RunStatementAtCaret();
  EXPECT_EQ(Query("select count(*) from t where name in ('u', 'v')"), (Rows{{"0"}}))
      << "only the statement under the caret ran";
  ASSERT_EQ(host_->results.size(), 1u);
  EXPECT_TRUE(IsRunLine(host_->LastLog(), "select name from t where id = 1", "1 row"));

  // A selection runs its own statements, whatever the caret.
  host_->selection = {0, second + std::string("select name from t where id = 1").size()};
  commands_->sql.RunStatementAtCaret();
  EXPECT_EQ(Query("select name from t where id = 1"), (Rows{{"u"}}));
  EXPECT_EQ(Query("select name from t where id = 2"), (Rows{{"a"}})) << "not selected";
  EXPECT_TRUE(IsRunLine(host_->LastLog(), "select name from t where id = 1", "1 row"));
}

TEST_F(SqlCommandsTest, AFailedStatementPutsTheCaretWhereTheServerSaysItFailed) {
  host_->editor = "select 1;\nselect id,\n  name frm t\n  where id = 1;\nselect 2";
  dialogs_->AnswerMessage(DialogButton::kOk);
  commands_->sql.RunAllSql();
  const std::size_t failed = host_->editor.find("t\n  where");
  EXPECT_EQ(host_->selection.start, failed);
  EXPECT_EQ(host_->selection.end, failed);
  const auto failedLine = std::find_if(
      host_->log.begin(), host_->log.end(),
      [](const std::string& line) { return PartsOfRunLine(line).outcome.starts_with("error"); });
  ASSERT_NE(failedLine, host_->log.end());
  EXPECT_EQ(
      PartsOfRunLine(*failedLine).outcome.rfind("error at line 2, column 12: MySQL Error /", 0), 0u)
      << *failedLine;
  EXPECT_TRUE(IsRunLine(host_->LastLog(), "select 2", "1 row")) << "the run went on";
}

// A user who reads an error box for a while.
class SlowReader : public platform::testing::ScriptedUserDialogs {
 public:
  platform::DialogButton ShowMessageBox(const platform::MessageRequest& request) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return ScriptedUserDialogs::ShowMessageBox(request);
  }
};

TEST_F(SqlCommandsTest, TheTimeOfAFailedStatementLeavesOutTheTimeItsErrorWasRead) {
  for (const char* failing : {"select * from nowhere", "delete from nowhere"}) {
    SCOPED_TRACE(failing);
    SlowReader reader;
    reader.AnswerMessage(DialogButton::kOk);
    host_->editor = failing;
    commands_->sql.RunAllSql();
    const RunLineParts line = PartsOfRunLine(host_->LastLog());
    ASSERT_EQ(line.outcome.rfind("error", 0), 0u) << host_->LastLog();
    EXPECT_TRUE(line.elapsed.ends_with(" ms")) << host_->LastLog();
  }
}

TEST_F(SqlCommandsTest, EveryStatementRunIsKeptInTheHistoryWithoutItsSecrets) {
  host_->history = std::make_unique<QueryHistory>(directory_.File("history.txt"));
  host_->components.profileName = "Test server";
  host_->editor =
      "select id from t;\nupdate t set name = 'h' where id = 1;\nselect password('s3cr3t')";
  commands_->sql.RunAllSql();
  const std::vector<HistoryEntry> entries = host_->history->Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].statement, "select id from t");
  EXPECT_EQ(entries[0].rows, 3);
  EXPECT_EQ(entries[0].outcome, "3 rows");
  EXPECT_EQ(entries[0].profile, "Test server");
  EXPECT_EQ(entries[0].database, database_);
  EXPECT_FALSE(entries[0].failed);
  EXPECT_EQ(entries[0].time.size(), 19u) << entries[0].time;
  EXPECT_EQ(entries[1].rows, 1);
  EXPECT_EQ(entries[1].outcome, "1 row affected");
  EXPECT_EQ(entries[2].statement, "select password('***')");
  EXPECT_EQ(platform::testing::ReadFileBytes(directory_.File("history.txt")).find("s3cr3t"),
            std::string::npos);
  EXPECT_EQ(host_->LastLog().find("s3cr3t"), std::string::npos) << host_->LastLog();

  // A failure is kept as such; a history that cannot be written is told once.
  dialogs_->AnswerMessage(DialogButton::kOk);
  host_->editor = "select * from nowhere";
  commands_->sql.RunAllSql();
  EXPECT_TRUE(host_->history->Entries().back().failed);
  EXPECT_EQ(host_->history->Entries().back().rows, -1);
  host_->history = std::make_unique<QueryHistory>(UnwritablePath("history.txt"));
  host_->editor = "select 1; select 2";
  commands_->sql.RunAllSql();
  EXPECT_EQ(std::count_if(host_->log.begin(), host_->log.end(),
                          [](const std::string& line) {
                            return line.starts_with("The statement history could not be written:");
                          }),
            1);
  EXPECT_TRUE(IsRunLine(host_->LastLog(), "select 2", "1 row"));
}

TEST_F(SqlCommandsTest, ABatchFileStopsAtItsFirstFailingStatementAndSaysWhere) {
  // Each batch here fails once: the server's text is shown.
  auto runBatch = [this](const char* name, const char* text) {
    const std::string path = directory_.File(name);
    platform::testing::WriteFileBytes(path, text);
    dialogs_->AnswerMessage(DialogButton::kOk);
    platform::SharedTextFile file(path, platform::TextFileMode::kReset);
    return commands_->sql.RunBatchFile(file);
  };
  const BatchResult result = runBatch("batch.sql",
                                      "insert into t values (10, 'ten');\r\n"
                                      "insert into t\r\nvalues (11, 'a;b');\r\n"
                                      "insert into nowhere\r\nvalues (1);\r\n"
                                      "delete from t;\r\n");
  EXPECT_EQ(result.statementsRun, 3);
  EXPECT_EQ(result.failedStatement, 3);
  EXPECT_EQ(result.failedLine, 4);
  EXPECT_EQ(BatchStopText(result), "stopped at statement 3 (line 4)");
  EXPECT_EQ(Query("select count(*) from t"), (Rows{{"5"}})) << "the delete did not run";
  EXPECT_EQ(host_->status, "") << "the status text is cleared";
  EXPECT_EQ(dialogs_->MessageTexts().size(), 1u) << "one box for the failure, not one per line";

  // A line holding several statements stops at the failing one too.
  const BatchResult stopped = runBatch("line.sql",
                                       "insert into t values (20, 'x'); insert into nowhere values "
                                       "(1); insert into t values (21, 'y');\r\n"
                                       "insert into t values (22, 'z');\r\n");
  EXPECT_EQ(BatchStopText(stopped), "stopped at statement 1 (line 1)");
  EXPECT_EQ(Query("select id from t where id >= 20"), (Rows{{"20"}}));
  EXPECT_EQ(dialogs_->MessageTexts().size(), 2u);
  EXPECT_FALSE(host_->components.Q2.StopsAtFirstFailure()) << "other scripts run on as before";
}

TEST_F(SqlCommandsTest, TheStartupBatchFailsOnAMissingFileOrAFailingStatement) {
  const std::string good = directory_.File("good.sql");
  platform::testing::WriteFileBytes(good, "insert into t values (7, 'g');\n");
  EXPECT_TRUE(commands_->sql.RunStartupBatch(good));
  EXPECT_EQ(Query("select name from t where id = 7"), (Rows{{"g"}}));

  dialogs_->AnswerMessage(DialogButton::kOk);
  const std::string missing = directory_.File("missing.sql");
  EXPECT_FALSE(RunGuarded(host_.get(), [&] { commands_->sql.RunStartupBatch(missing); }));
  EXPECT_EQ(dialogs_->MessageTexts().back(), "File not found: " + missing);
  EXPECT_FALSE(std::filesystem::exists(missing)) << "reading creates no file";

  const std::string bad = directory_.File("bad.sql");
  platform::testing::WriteFileBytes(bad,
                                    "insert into t values (8, 'h');\ninsert into nowhere "
                                    "values (1);\n");
  dialogs_->AnswerMessage(DialogButton::kOk);  // the server's text
  dialogs_->AnswerMessage(DialogButton::kOk);  // where the run stopped
  EXPECT_FALSE(commands_->sql.RunStartupBatch(bad));
  EXPECT_EQ(dialogs_->MessageTexts().back(), bad + ": stopped at statement 2 (line 2)");
}

}  // namespace
}  // namespace app::testing
