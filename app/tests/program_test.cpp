// The built brindle program started as a script or a scheduler starts it:
// without a display, a batch run that ends with its outcome and never
// hangs; the option forms the help shows; and a password kept off the
// process list.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/child_program.h"
#include "platform/testing/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ChildProgram;
using platform::testing::ProgramResult;
using platform::testing::RunProgramWithin;
using platform::testing::TempDirectory;
using platform::testing::WriteFileBytes;

constexpr std::chrono::seconds kLimit{30};

class BrindleProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_.Path() / "config/brindle");
    fs::create_directories(home_.Path() / "data");
    WriteFileBytes(home_.File("script.sql"),
                   "CREATE TABLE t (id INTEGER);\nINSERT INTO t (id) VALUES (1);\n");
  }
  // A user's session without a display.
  ChildProgram::Environment Environment() const {
    return {{"HOME", home_.Path().string()},           {"XDG_CONFIG_HOME", home_.File("config")},
            {"XDG_DATA_HOME", home_.File("data")},     {"DISPLAY", ChildProgram::kUnset},
            {"WAYLAND_DISPLAY", ChildProgram::kUnset}, {"QT_QPA_PLATFORM", ChildProgram::kUnset},
            {"BRINDLE_PASSWORD", ChildProgram::kUnset}};
  }
  void WriteSettings(const std::string& lines) const {
    WriteFileBytes(home_.File("config/brindle/Brindle.ini"), "[INI]\r\n" + lines);
  }
  ProgramResult Brindle(const std::vector<std::string>& arguments, const std::string& input = {},
                        ChildProgram::Environment extra = {}) const {
    ChildProgram::Environment environment = Environment();
    environment.insert(environment.end(), extra.begin(), extra.end());
    return RunProgramWithin(kLimit, BRINDLE_PROGRAM, arguments, input, environment);
  }
  std::string Script() const { return home_.File("script.sql"); }
  // The table files of the Kestrel database "shop".
  int TableFiles() const {
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(home_.Path() / "data/brindle/shop", error)) {
      count += entry.path().extension() == ".smt" ? 1 : 0;
    }
    return count;
  }

  TempDirectory home_;
};

// The forms the no-display hint and the README show, and the run option as
// an argument of its own, run the script and end with 0.
TEST_F(BrindleProgramTest, EveryShownFormOfABatchRunsAndEnds) {
  const std::vector<std::vector<std::string>> forms = {
      {"/SQLMOD:9 /DB:shop /RUN:" + Script()},
      {"/RUN:" + Script() + " /SQLMOD:9 /DB:shop"},
      {"/SQLMOD:9 /DB:shop", "/RUN:" + Script()},
  };
  for (const auto& arguments : forms) {
    SCOPED_TRACE(arguments.front());
    fs::remove_all(home_.Path() / "data");
    const ProgramResult result = Brindle(arguments);
    ASSERT_FALSE(result.timedOut) << "the batch hung";
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(TableFiles(), 1) << "the script's table was made";
  }
}

// Settings that used to stop the start with a message nobody could answer:
// the batch runs with the first language.
TEST_F(BrindleProgramTest, ALanguageSettingThatNamesNoLanguageDoesNotStopABatch) {
  for (const std::string settings : {"LANGUAGENO=99\r\n", "LANGUAGENO=-1\r\n", "LANGUAGES=\r\n",
                                     "LANGUAGES=../../../../etc\r\n"}) {
    SCOPED_TRACE(settings);
    WriteSettings(settings);
    fs::remove_all(home_.Path() / "data");
    const ProgramResult result = Brindle({"/SQLMOD:9 /DB:shop /RUN:" + Script()});
    ASSERT_FALSE(result.timedOut) << "the batch hung";
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_FALSE(fs::exists("/etc/Strings.lng"));
  }
}

// A batch that cannot start ends at once with a non-zero code and the reason.
TEST_F(BrindleProgramTest, ABatchThatCannotStartEndsWithTheReason) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    const char* reason;
  } cases[] = {
      {"a bad mode", {"/SQLMOD:x /RUN:" + Script()}, "'x' is not a valid integer value"},
      {"a missing script",
       {"/SQLMOD:9 /DB:shop", "/RUN:" + home_.File("missing.sql")},
       "File not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult result = Brindle(c.arguments);
    ASSERT_FALSE(result.timedOut) << "the batch hung";
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
}

// Without a display and without a batch, the program says how to run one
// instead of waiting.
TEST_F(BrindleProgramTest, WithoutADisplayAndABatchItExplains) {
  const ProgramResult result = Brindle({"/SQLMOD:9 /DB:shop"});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("/RUN:script.sql"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("/PSW:"), std::string::npos) << "the hint shows no password option";
}

// A password given as "/PSW:" is gone from the process list while the
// program works (here: waiting for its script, a FIFO nobody has written
// yet); "-" reads it from standard input instead, and BRINDLE_PASSWORD is
// taken as well.
TEST_F(BrindleProgramTest, APasswordIsBlankedAndCanStayOffTheCommandLine) {
  const std::string fifo = home_.File("script.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ChildProgram::Environment environment = Environment();
  ChildProgram child(BRINDLE_PROGRAM, {"/SQLMOD:9 /DB:shop /PSW:TopSecret9", "/RUN:" + fifo},
                     environment);
  // The program opens the FIFO for reading once it is at the batch.
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string shown = platform::testing::ProcessCommandLine(child.Pid());
  EXPECT_EQ(shown.find("TopSecret9"), std::string::npos) << shown;
  EXPECT_NE(shown.find("/PSW:xxxxxxxxxx"), std::string::npos) << shown;
  const std::string script = "SELECT COUNT(*) FROM t;\n";
  ASSERT_EQ(::write(writer, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::close(writer);
  const ProgramResult result = child.FinishWithin(kLimit);
  ASSERT_FALSE(result.timedOut);

  // "/PSW:-" with nothing on standard input is a failure that says why.
  const ProgramResult noLine = Brindle({"/SQLMOD:9 /DB:shop /PSW:- /RUN:" + Script()});
  ASSERT_FALSE(noLine.timedOut);
  EXPECT_NE(noLine.exitCode, 0);
  EXPECT_NE(noLine.err.find("standard input"), std::string::npos) << noLine.err;
  const ProgramResult fromInput = Brindle({"/SQLMOD:9 /DB:shop /PSW:- /RUN:" + Script()}, "pw\n");
  ASSERT_FALSE(fromInput.timedOut);
  EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err;
}

// Under a file-size limit (ulimit -f) the batch's save fails like a full
// disk: reported, a failure exit code, never the end by SIGXFSZ.
TEST_F(BrindleProgramTest, ASaveBeyondTheFileSizeLimitIsReportedNotFatal) {
  std::string sql = "CREATE TABLE big (s VARCHAR(200));\nINSERT INTO big (s) VALUES ('" +
                    std::string(190, 'v') + "');\n";
  for (int i = 0; i < 7; ++i) {
    sql += "INSERT INTO big SELECT s FROM big;\n";
  }
  WriteFileBytes(home_.File("big.sql"), sql);
  const ProgramResult result = RunProgramWithin(
      kLimit, "/usr/bin/prlimit",
      {"--fsize=8192", BRINDLE_PROGRAM, "/SQLMOD:9 /DB:shop /RUN:" + home_.File("big.sql")}, "",
      Environment());
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 1) << "ended by signal " << result.exitCode - 128 << "\n"
                                << result.err;
  EXPECT_NE(result.err.find("could not be saved"), std::string::npos) << result.err;
}

}  // namespace
