// A server that goes away while the client is connected: a second
// throwaway server is started, used, and stopped under the commands. Every
// command family then shows the failure once and logs it, leaves nothing
// half-open (nor the busy cursor on), and the commands work again once
// pointed at a running server.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/commands/command_guard.h"
#include "app/commands/tests/command_test.h"
#include "uniaccess/testing/throwaway_server.h"

namespace app::testing {
namespace {

using platform::DialogButton;

// The fixture can aim the client at another server. It also hands out, one batch at a time, the
// messages shown since the last look.
class ServerLoss : public CommandTest {
 protected:
  void PointAt(const uniaccess::testing::MysqlServerAddress& address, const std::string& name) {
    // Closes every component first, so no open connection keeps the old settings.
    host_->components.CloseAll();
    // DB1 and DB2 get the same address and database, so both connections follow the switch.
    for (uniaccess::TUniSQLDatabase* database : {&host_->components.DB1, &host_->components.DB2}) {
      database->SetHost(address.host);
      database->SetPort(address.port);
      database->SetUser(address.user);
      database->Setpassword(address.password);
      database->SetDatabasename(name);
    }
    host_->currentDatabase = name;
  }
  // Every message shown since the last call.
  std::vector<std::string> NewMessages() {
    const std::vector<std::string> all = dialogs_->MessageTexts();
    // seen_ counts the messages already handed out. With 3 shown and seen_ at 1, the last 2 are
    // returned and seen_ becomes 3.
    std::vector<std::string> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  std::size_t seen_ = 0;
};

TEST_F(ServerLoss, EachCommandReportsTheLostServerAndTheNextServerWorks) {
  uniaccess::testing::ThrowawayMysqlServer other;
  ASSERT_TRUE(other.Running());
  // Starts in "mysql" so the statements can create the "lost" database before anything is pointed
  // at it.
  PointAt(other.Address(), "mysql");
  host_->editor =
      "create database lost; create table lost.t (id int); "
      "insert into lost.t values (1), (2)";
  commands_->sql.RunAllSql();
  ASSERT_TRUE(IsRunLine(host_->LastLog(), "insert into lost.t values (1), (2)", "2 rows affected"));
  // From now on "lost" is the database in use, so the unqualified "t" resolves there.
  PointAt(other.Address(), "lost");
  host_->editor = "select * from t";
  commands_->sql.RunAllSql();
  ASSERT_EQ(host_->rowCount, "2");
  // DB1 holds an open link that the stop below will leave dead.
  ASSERT_TRUE(host_->components.DB1.Connected());

  // A dump to import, written while the server was there.
  const std::string dump = directory_.File("lost.sql");
  RememberTable("t");
  dialogs_->AnswerSaveFile(dump);
  // The dump written here is the file the import cases read after the server is gone.
  commands_->transfers.ExportNode();
  ASSERT_EQ(host_->LastLog(), "Export table data t --> " + dump);
  host_->editor = "select * from t";
  commands_->sql.RunAllSql();
  ASSERT_EQ(host_->rowCount, "2");

  // From here both connections fail: DB1 through its dead link, DB2 at connect.
  other.Stop();

  // Every family once. The main connection still holds its lost link and
  // fails at the first statement; the tool connection cannot connect. Each
  // tells the failure once (after the questions it asks) and logs it.
  const std::string out = directory_.File("out.sql");
  // The reindex case runs with this directory as its working directory, so any script it wrote
  // would land here. It is checked empty below.
  platform::testing::TempDirectory work;
  const TreeNode table{TreeLevel::kTable, "t", "lost"};
  const TreeNode database{TreeLevel::kDatabase, "lost", "root"};
  const TreeNode index{TreeLevel::kIndex, "PRIMARY (id)", "t"};
  // Commands that rebuild the tree after failing end with this line. Their failure is looked for
  // earlier, in loggedBefore.
  const std::string refreshed = "Database \"tre\" refresh";
  struct Case {
    const char* what;
    std::optional<TreeNode> node;
    std::function<void()> answers;  // what the command asks before it fails
    std::function<void()> command;
    int dialogs;  // the questions asked and the failures shown
    std::string logged;
    std::string loggedBefore = {};  // the failure, when a tree rebuild follows it
    // A run of the editor's statement: its line tells the server's error.
    bool runLine = false;
  };
  // Each case lists the node to remember, the answers to queue, the command, the dialogs expected
  // and the log lines expected.
  const Case cases[] = {
      {"order the result", {}, [] {}, [&] { commands_->result.OrderResultBy(0); }, 1, "SQL ERROR"},
      {"refresh the result",
       {},
       [] {},
       [&] { commands_->result.RefreshResult(); },
       1,
       "Result grid refresh failed"},
      {"run all SQL",
       {},
       [] {},
       [&] { commands_->sql.RunAllSql(); },
       1,
       "select * from t",
       {},
       true},
      {"run the last SQL",
       {},
       [] {},
       [&] { commands_->sql.RunLastSql(); },
       1,
       "select * from t",
       {},
       true},
      {"view data", table, [] {}, [&] { commands_->objects.ViewData(); }, 1, "SQL Error"},
      {"edit the table", table, [] {}, [&] { commands_->dataEditor.EditTable(); }, 1, "SQL Error"},
      {"export a table", table, [&] { dialogs_->AnswerSaveFile(out); },
       [&] { commands_->transfers.ExportNode(); }, 2, "Export table data t --> " + out + " failed"},
      {"export the database", database, [&] { dialogs_->AnswerSaveFile(out); },
       [&] { commands_->transfers.ExportNode(); }, 2,
       "Export database lost --> " + out + " failed"},
      {"import into a table", table, [&] { dialogs_->AnswerOpenFile(dump); },
       [&] { commands_->transfers.ImportNode(); }, 2,
       "Import table data t <-- " + dump + " failed"},
      {"import the database", database, [&] { dialogs_->AnswerOpenFile(dump); },
       [&] { commands_->transfers.ImportNode(); }, 2,
       "Import database lost --> " + dump + " failed"},
      {"show the table's structure", table, [] {}, [&] { commands_->objects.ShowTableStructure(); },
       1, "SQL Error"},
      {"write the reindex script", table, [] {},
       [&] {
         const platform::testing::ScopedWorkingDirectory here(work.Path());
         commands_->objects.ReindexTable();
       },
       1, "SQL Error"},
      {"empty the table", table, [&] { dialogs_->AnswerMessage(DialogButton::kYes); },
       [&] { commands_->objects.EmptyTable(); }, 2, "SQL Error"},
      {"drop an index", index, [&] { dialogs_->AnswerMessage(DialogButton::kYes); },
       [&] { commands_->objects.DropIndex(); }, 2, "SQL Error"},
      {"drop the table", table, [&] { dialogs_->AnswerMessage(DialogButton::kYes); },
       [&] { commands_->objects.DropTable(); }, 3, refreshed, "SQL Error"},
      {"create a database",
       {},
       [&] { dialogs_->AnswerInput("other"); },
       [&] { commands_->objects.CreateDatabase(); },
       3,
       refreshed,
       "SQL ERROR "},
      {"drop the database",
       {},
       [&] {
         dialogs_->AnswerInput("lost");
         dialogs_->AnswerMessage(DialogButton::kYes);
       },
       [&] { commands_->objects.DropDatabase(); },
       4,
       refreshed,
       "SQL ERROR "},
      {"rebuild the tree", {}, [] {}, [&] { commands_->tree.RebuildTree(); }, 1, refreshed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The database and the remembered node are reset for each case, so one case's change cannot
    // steer the next.
    host_->currentDatabase = "lost";
    host_->remembered = c.node;
    c.answers();
    // The queued questions count toward the total. For "drop the table", one Yes is queued, so
    // with 3 dialogs expected two OKs are added for the failures.
    const std::size_t questions = dialogs_->PendingAnswers();
    for (int i = static_cast<int>(questions); i < c.dialogs; ++i) {
      dialogs_->AnswerMessage(DialogButton::kOk);
    }
    const std::size_t logged = host_->log.size();
    // true means the failure was handled inside the command rather than escaping it.
    EXPECT_TRUE(RunGuarded(host_.get(), c.command)) << "told by the data access, not raised";
    std::vector<std::string> shown = NewMessages();
    // Texts with '?' are the confirmations. Every other text must be a server error.
    std::erase_if(shown, [](const std::string& text) {
      return text.find('?') != std::string::npos;  // the confirmations
    });
    EXPECT_FALSE(shown.empty());
    for (const std::string& text : shown) {
      EXPECT_EQ(text.rfind("MySQL Error /", 0), 0u) << text;
    }
    // No answer is left over, so no fewer dialogs were shown than expected.
    EXPECT_EQ(dialogs_->PendingAnswers(), 0u) << "as many dialogs as expected";
    if (c.runLine) {
      // A run's log line carries the statement and an outcome that starts with the server's error.
      const RunLineParts line = PartsOfRunLine(host_->LastLog());
      EXPECT_EQ(line.statement, c.logged);
      EXPECT_EQ(line.outcome.rfind("error: MySQL Error /", 0), 0u) << host_->LastLog();
    } else {
      EXPECT_EQ(host_->LastLog(), c.logged);
    }
    if (!c.loggedBefore.empty()) {
      // loggedBefore is searched only among the lines this case added.
      EXPECT_TRUE(std::find(host_->log.begin() + static_cast<long>(logged), host_->log.end(),
                            c.loggedBefore) != host_->log.end());
    }
    // After every failure the tool connection and T2 are closed and the busy cursor is off.
    EXPECT_FALSE(host_->components.DB2.Connected()) << "nothing of the tool connection is left";
    EXPECT_FALSE(host_->components.T2.Active());
    EXPECT_EQ(dialogs_->BusyDepth(), 0);
  }
  EXPECT_TRUE(host_->databases.Empty());
  EXPECT_TRUE(host_->dataEditorCaptions.empty());
  // Only the dump made before the stop exists, so no failed export left a file.
  EXPECT_EQ(platform::testing::FileNamesIn(directory_.Path()),
            (std::vector<std::string>{"lost.sql"}))
      << "no export was written";
  EXPECT_TRUE(platform::testing::FileNamesIn(work.Path()).empty());

  // Pointed at a running server, the same commands work.
  PointAt(server_, database_);
  Run("create table t (id int)");
  host_->editor = "select * from t";
  commands_->sql.RunAllSql();
  EXPECT_TRUE(IsRunLine(host_->LastLog(), "select * from t", "0 rows"));
  commands_->tree.RebuildTree();
  // A non-negative index means the rebuilt tree lists the database again.
  EXPECT_GE(host_->databases.IndexOf(database_), 0);
  host_->currentDatabase = database_;
  RememberTable("t");
  dialogs_->AnswerSaveFile(directory_.File("t.sql"));
  commands_->transfers.ExportNode();
  EXPECT_EQ(host_->LastLog(), "Export table data t --> " + directory_.File("t.sql"));
  // No message has appeared since the last call, so none of these commands showed an error.
  EXPECT_TRUE(NewMessages().empty());
}

}  // namespace
}  // namespace app::testing
