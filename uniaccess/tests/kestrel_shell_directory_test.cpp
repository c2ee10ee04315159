// The engine's shell opens a database directory made by the client, and
// the client opens what the shell left there.

#include <gtest/gtest.h>
#include <sys/wait.h>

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

}  // namespace
}  // namespace uniaccess::kestrelbackend
