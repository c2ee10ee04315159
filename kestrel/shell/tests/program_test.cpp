// The built kestrel program as a user runs it: its exit code, and what it
// leaves behind when it is killed in the middle of a query.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/testing/child_program.h"
#include "platform/testing/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ChildProgram;
using platform::testing::ProgramResult;
using platform::testing::RunProgramWithin;
using platform::testing::TempDirectory;

constexpr std::chrono::seconds kLimit{60};

ProgramResult Shell(const std::vector<std::string>& arguments, const std::string& input = {},
                    const ChildProgram::Environment& environment = {}) {
  return RunProgramWithin(kLimit, KESTREL_PROGRAM, arguments, input, environment);
}

// A database directory with one table whose file is cut short.
void MakeDirectoryWithADamagedTable(const TempDirectory& folder, const std::string& database) {
  fs::create_directory(folder.File(database));
  const ProgramResult made =
      Shell({folder.File(database), "-c",
             "CREATE TABLE good (id INTEGER); CREATE TABLE bad (id INTEGER); "
             "INSERT INTO bad (id) VALUES (1); COMMIT;"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const fs::path badFile = fs::path(folder.File(database)) / "bad.smt";
  ASSERT_TRUE(fs::exists(badFile)) << made.out << made.err;
  fs::resize_file(badFile, fs::file_size(badFile) / 2);
}

// A table that failed to load is a failure however the SQL arrives: from
// an argument, a file or standard input.
TEST(KestrelProgram, ATableThatFailedToLoadEndsWithExitCodeOneWhereverTheSqlComesFrom) {
  TempDirectory folder;
  MakeDirectoryWithADamagedTable(folder, "db");
  const std::string directory = folder.File("db");
  platform::testing::WriteFileBytes(folder.File("query.sql"), "SELECT COUNT(*) FROM good;\n");
  const struct {
    const char* how;
    std::vector<std::string> arguments;
    std::string input;
  } runs[] = {
      {"argument", {directory, "-c", "SELECT COUNT(*) FROM good;"}, ""},
      {"file", {directory, folder.File("query.sql")}, ""},
      {"standard input", {directory}, "SELECT COUNT(*) FROM good;\n"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.how);
    const ProgramResult result = Shell(run.arguments, run.input);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.err.find("could not be loaded"), std::string::npos) << result.err;
    // The rest of the directory still answers.
    EXPECT_NE(result.out.find('0'), std::string::npos) << result.out;
  }
}

// Descriptors of the process that lead into folder (named or not).
int FilesOpenIn(pid_t pid, const std::string& folder) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(folder, 0) == 0) {
      ++count;
    }
  }
  return count;
}

// A sort that spills under a small engine memory limit, killed with SIGKILL
// while its spill file is open: the temporary folder is left empty.
TEST(KestrelProgram, AQueryKilledWhileSpillingLeavesNoFileBehind) {
  TempDirectory folder;
  const std::string spillFolder = folder.File("tmp");
  fs::create_directory(spillFolder);
  std::string sql =
      "CREATE TABLE t (a INTEGER, s VARCHAR(40));\n"
      "INSERT INTO t (a, s) VALUES (1, 'abcdefghijabcdefghij');\n";
  for (int step = 1; step <= (1 << 17); step *= 2) {
    sql += "INSERT INTO t SELECT a + " + std::to_string(step) + " AS a, s FROM t;\n";
  }
  sql += "SELECT a, s FROM t ORDER BY a DESC;\nSELECT s, a FROM t ORDER BY s, a DESC;\n";
  int killedWhileSpilling = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    ChildProgram child(KESTREL_PROGRAM, {},
                       {{"TMPDIR", spillFolder}, {"KESTREL_MEMORY_LIMIT", "16M"}});
    child.Write(sql);
    child.CloseInput();
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    bool spilling = false;
    while (!spilling && std::chrono::steady_clock::now() < deadline &&
           ::kill(child.Pid(), 0) == 0) {
      spilling = FilesOpenIn(child.Pid(), spillFolder) > 0;
      if (!spilling) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    ASSERT_TRUE(spilling) << "the query never spilled";
    ::kill(child.Pid(), SIGKILL);
    child.FinishWithin(kLimit);
    ++killedWhileSpilling;
    EXPECT_TRUE(fs::is_empty(spillFolder)) << "attempt " << attempt;
  }
  EXPECT_EQ(killedWhileSpilling, 5);
}

// Under a file-size limit (ulimit -f) a save that would pass it fails like
// a full disk: the message, exit code 1, the old table file kept; never
// the end of the process by SIGXFSZ.
TEST(KestrelProgram, ASaveBeyondTheFileSizeLimitIsReportedNotFatal) {
  TempDirectory folder;
  const std::string directory = folder.File("db");
  fs::create_directory(directory);
  ASSERT_EQ(Shell({directory, "-c", "CREATE TABLE big (s VARCHAR(200)); COMMIT;"}).exitCode, 0);
  const fs::path tableFile = fs::path(directory) / "big.smt";
  const std::string before = platform::testing::ReadFileBytes(tableFile);
  std::string sql = "INSERT INTO big (s) VALUES ('" + std::string(190, 'v') + "');\n";
  for (int i = 0; i < 7; ++i) {
    sql += "INSERT INTO big SELECT s FROM big;\n";
  }
  sql += "COMMIT;\n";
  const ProgramResult result = RunProgramWithin(kLimit, "/usr/bin/prlimit",
                                                {"--fsize=8192", KESTREL_PROGRAM, directory}, sql);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 1) << "ended by signal " << result.exitCode - 128 << "\n"
                                << result.err;
  EXPECT_NE(result.err.find("could not be saved"), std::string::npos) << result.err;
  EXPECT_EQ(platform::testing::ReadFileBytes(tableFile), before) << "the old file stays";
}

}  // namespace
