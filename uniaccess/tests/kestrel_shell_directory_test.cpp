// The engine's shell opens a database directory made by the client, and
// the client opens what the shell left there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "platform/testing/scripted_user_dialogs.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/kestrel/kestrel_backend.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/unisql_database.h"
#include "uniaccess/unisql_query.h"

namespace uniaccess::kestrelbackend {
namespace {

struct ShellRun {
  int exitCode = -1;
  std::string output;  // standard output and error
};

ShellRun RunShell(const std::string& arguments) {
  ShellRun run;
  const std::string command = std::string(KESTREL_SHELL) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return run;
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.output.append(buffer, got);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

class KestrelShellDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalSqlModeState().sqlMode = kSqlModeKestrel;
    SetDataDirectory(data_.Path().string());
    db_.SetDatabasename("shop");
  }
  void TearDown() override {
    db_.Disconnect();
    GlobalSqlModeState().sqlMode = kSqlModeMySql;
  }
  bool Run(const std::string& sql) { return db_.ActiveBackend()->Execute(db_.Handle(), sql); }
  std::string Shop() const { return (data_.Path() / "shop").string(); }

  platform::testing::TempDirectory data_;
  platform::testing::ScriptedUserDialogs dialogs_;
  TUniSQLDatabase db_;
};

TEST_F(KestrelShellDirectoryTest, TheClientsDirectoryOpensInTheShellAndBack) {
  db_.Connect();
  ASSERT_TRUE(Run("CREATE TABLE tbl (id INTEGER, name VARCHAR(10))"));
  ASSERT_TRUE(Run("INSERT INTO tbl VALUES (1, 'Ági')"));
  // While the client holds the directory, the shell is refused.
  const ShellRun refused = RunShell(Quoted(Shop()) + " -c \"SELECT * FROM tbl\"");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.output.find("is in use by process"), std::string::npos) << refused.output;
  db_.Disconnect();

  const ShellRun shell = RunShell(Quoted(Shop()) +
                                  " -c \"INSERT INTO tbl VALUES (2, 'Bo'); "
                                  "CREATE TABLE fromshell (x INTEGER); "
                                  "INSERT INTO fromshell VALUES (9); "
                                  "SELECT id, name FROM tbl ORDER BY id\"");
  ASSERT_EQ(shell.exitCode, 0) << shell.output;
  EXPECT_EQ(shell.output, "id\tname\n1\tÁgi\n2\tBo\n");

  db_.Connect();
  EXPECT_EQ(db_.GetTableNames().CommaText(), "tbl,fromshell");
  TUniSQLQuery query;
  query.SetDatabase(&db_);
  query.SetSQL("SELECT x FROM fromshell");
  query.Open();
  ASSERT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.Fields(0).AsInteger(), 9);
  query.Close();
  query.SetSQL("SELECT id FROM tbl");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 2);
  query.Close();
}

// A COMMIT writes the directory at once: a shell killed after it (so it
// never reaches its final save) leaves what was committed, and nothing of
// what came after.
TEST_F(KestrelShellDirectoryTest, CommitSavesTheDirectoryBeforeTheShellEnds) {
  // The shell runs its -c text, then opens the FIFO as a script file and
  // waits there: when the test's open for writing returns, the COMMIT and
  // the INSERT after it have run, and the shell is killed at that point.
  const std::string fifo = (data_.Path() / "more.sql").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string shop = Shop();
  std::filesystem::create_directories(shop);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    execl(KESTREL_SHELL, KESTREL_SHELL, shop.c_str(), "-c",
          "CREATE TABLE kept (x INTEGER); INSERT INTO kept VALUES (1); COMMIT; "
          "INSERT INTO kept VALUES (2)",
          fifo.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Opening without a reader fails at once; the shell ending instead of
  // reaching the FIFO fails the test rather than hanging it.
  int writer = -1;
  int status = 0;
  bool ended = false;
  while (writer < 0 && !ended) {
    writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) {
      ended = waitpid(child, &status, WNOHANG) == child;
      usleep(2000);
    }
  }
  ASSERT_FALSE(ended) << "the shell ended before reading its script file";
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  close(writer);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the shell ended on its own";

  // The dead shell's lock is taken over.
  db_.Connect();
  EXPECT_EQ(db_.GetTableNames().CommaText(), "kept");
  TUniSQLQuery query;
  query.SetDatabase(&db_);
  query.SetSQL("SELECT x FROM kept");
  query.Open();
  ASSERT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.Fields(0).AsInteger(), 1);
  query.Close();
}

}  // namespace
}  // namespace uniaccess::kestrelbackend
