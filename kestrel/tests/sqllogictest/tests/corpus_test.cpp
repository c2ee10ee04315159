// The shared sqllogictest corpus run on Kestrel, each file in worker
// processes: prints per file the queries passed, the statements as
// expected, the crashes, hangs and time, and the total. Fails on any crash
// or hang; wrong answers and refusals are printed, not failed (raising the
// pass rates is the engine's work, one file family at a time).
//
// The corpus folder is BRINDLE_SQLLOGICTEST, or ../shared/sqllogictest
// beside the source tree. Without it the test is skipped, but in CI
// (CI=true), where the corpus is always checked out beside the clone, it
// fails.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kestrel/tests/sqllogictest/kestrel_slt_engine.h"

namespace kestrel::slt {
namespace {

std::string CorpusFolder() {
  const char* folder = std::getenv("BRINDLE_SQLLOGICTEST");
  return folder != nullptr && *folder != 0 ? folder : BRINDLE_SOURCE_DIR "/../shared/sqllogictest";
}

bool InContinuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

TEST(SqlLogicTestCorpus, EveryFileRunsWithoutACrashOrAHang) {
  const std::string folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) {
    if (InContinuousIntegration()) {
      FAIL() << "no sqllogictest corpus at " << folder << " (set BRINDLE_SQLLOGICTEST)";
    }
    GTEST_SKIP() << "no sqllogictest corpus at " << folder
                 << "; set BRINDLE_SQLLOGICTEST to its folder to run it";
  }
  const std::vector<std::string> files = ListSltScripts(folder);
  ASSERT_FALSE(files.empty()) << "no *.test file in " << folder;
  SltTally total;
  std::size_t crashes = 0;
  std::size_t hangs = 0;
  double seconds = 0;
  for (const std::string& file : files) {
    const SltFileReport report =
        RunSltFileIsolated(file, MakeKestrelSltEngine, KestrelSltIsolation());
    std::printf("%s\n%s", SltSummaryLine(report).c_str(), SltBrokenLines(report, false).c_str());
    std::fflush(stdout);
    EXPECT_EQ(report.error, "") << file;
    EXPECT_EQ(report.crashes.size(), 0u) << SltBrokenLines(report, true);
    EXPECT_EQ(report.hangs.size(), 0u) << file;
    total.Add(report.tally);
    crashes += report.crashes.size();
    hangs += report.hangs.size();
    seconds += report.seconds;
  }
  std::printf("%s\n", SltSummaryLine("total", total, crashes, hangs, seconds).c_str());
  // The files must run, not be skipped wholesale by their conditions.
  EXPECT_GT(total.queriesRun, total.skipped / 4);
}

}  // namespace
}  // namespace kestrel::slt
