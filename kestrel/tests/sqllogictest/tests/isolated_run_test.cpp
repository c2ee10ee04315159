// Scripts run in worker processes over an engine that crashes, hangs and
// runs out of memory on cue: each costs its record only, is reported with
// its line, and the records after it run on the state the statements
// before it built.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kestrel/tests/sqllogictest/slt_isolated_run.h"
#include "kestrel/tests/sqllogictest/slt_worker.h"
#include "platform/testing/line_worker.h"
#include "platform/testing/temp_directory.h"

namespace kestrel::slt {
namespace {

// An engine of a few words: "insert" adds one to a counter that the query
// "count" returns; "refuse" is refused; "crash", "hang" and "allocate" do
// what they say; the query "env" returns SLT_TEST_VARIABLE.
class CueEngine : public SltEngine {
 public:
  // Runs the cue first. Then it refuses "refuse", counts "insert" and accepts every other
  // statement.
  SltStatementResult RunStatement(const std::string& sql) override {
    Cue(sql);
    if (sql == "refuse") {
      return {false, "refused on cue"};
    }
    count_ += sql == "insert" ? 1 : 0;
    return {true, {}};
  }

  // Every query answers one row with one column: the count for "count", the variable (or "unset")
  // for "env", and -1 for anything else.
  SltQueryResult RunQuery(const std::string& sql) override {
    Cue(sql);
    if (sql == "env") {
      const char* value = std::getenv("SLT_TEST_VARIABLE");
      return {true, {}, 1, {{SltValue::Text(value != nullptr ? value : "unset")}}};
    }
    return {true, {}, 1, {{SltValue::Integer(sql == "count" ? count_ : -1)}}};
  }

 private:
  // Shared by statements and queries, so a cue works in either kind of record.
  static void Cue(const std::string& sql) {
    if (sql == "crash") {
      // Flushed before the signal so that the line reaches the crash's captured log, which the
      // first test checks.
      std::fprintf(stderr, "about to crash\n");
      std::fflush(stderr);
      ::raise(SIGSEGV);
    }
    if (sql == "hang") {
      // Never returns; only the per-record time limit ends it.
      for (;;) {
        ::pause();
      }
    }
    if (sql == "allocate") {
      std::vector<std::unique_ptr<char[]>> blocks;
      for (;;) {
        // Allocates 64 MiB blocks without end. Under a 256 MiB address-space limit an allocation
        // fails after at most four blocks and throws std::bad_alloc.
        blocks.push_back(std::make_unique_for_overwrite<char[]>(std::size_t{64} << 20));
        blocks.back()[0] = 1;
      }
    }
  }

  // Kept per engine. Each worker builds a fresh engine, so after a restart the count comes only
  // from replayed inserts.
  int64_t count_ = 0;
};

std::unique_ptr<SltEngine> MakeCueEngine() {
  return std::make_unique<CueEngine>();
}

// The trailing numbers are each record's command line, which the reports cite. The inserts at 1
// and 4 make count 2. The crash at 12 ends the first worker. The next worker replays 1 and 4,
// passes over 12 and starts at 15, so count is 3 at 18. The hang at 23 times out, and the third
// worker passes over 12 and 23, so count is still 3 at 28.
constexpr char kScript[] =
    "statement ok\ninsert\n\n"            // line 1
    "statement ok\ninsert\n\n"            // 4
    "query I nosort\ncount\n----\n2\n\n"  // 7
    "statement ok\ncrash\n\n"             // 12
    "statement ok\ninsert\n\n"            // 15
    "query I nosort\ncount\n----\n3\n\n"  // 18
    "query I nosort\nhang\n----\n3\n\n"   // 23
    "query I nosort\ncount\n----\n3\n\n"  // 28
    "statement ok\nrefuse\n\n"            // 33
    "statement error\nrefuse\n\n"         // 36
    "query I nosort\nwrong\n----\n3\n\n"  // 39
    "query T nosort\nenv\n----\nset\n";   // 44

// 500 ms per record cuts the hang short. The variable reaches the workers only through
// environment, and up to 10 failures are described.
SltIsolation Quick() {
  SltIsolation isolation;
  isolation.recordTimeLimit = std::chrono::milliseconds(500);
  isolation.environment = {{"SLT_TEST_VARIABLE", "set"}};
  isolation.describeFailures = 10;
  return isolation;
}

TEST(SltIsolatedRun, ACrashAndAHangCostTheirRecordsOnly) {
  platform::testing::TempDirectory folder;
  platform::testing::WriteFileBytes(folder.File("cues.test"), kScript);
  const SltFileReport report = RunSltFileIsolated(folder.File("cues.test"), MakeCueEngine, Quick());
  EXPECT_EQ(report.error, "");
  ASSERT_EQ(report.crashes.size(), 1u);
  EXPECT_EQ(report.crashes[0].line, 12);
  EXPECT_EQ(report.crashes[0].what, "SIGSEGV");
  EXPECT_EQ(report.crashes[0].sql, "crash");
  EXPECT_NE(report.crashes[0].log.find("about to crash"), std::string::npos)
      << report.crashes[0].log;
  ASSERT_EQ(report.hangs.size(), 1u);
  EXPECT_EQ(report.hangs[0].line, 23);
  EXPECT_EQ(report.hangs[0].what, "no end after 500 ms");
  // Both counts of 3 passed: the second worker replayed the inserts before
  // the crash and passed over the crash itself.
  EXPECT_EQ(report.tally.queriesRun, 6);
  // The queries that pass are at 7, 18, 28 and 44; the hang at 23 and the wrong answer at 39 do
  // not.
  EXPECT_EQ(report.tally.queriesPassed, 4);
  EXPECT_EQ(report.tally.queriesRefused, 0);
  EXPECT_EQ(report.tally.statementsRun, 6);
  // Statements 1, 4, 15 and 36 behave as expected; the crash at 12 and the refusal at 33, under
  // "statement ok", do not.
  EXPECT_EQ(report.tally.statementsAsExpected, 4);
  // Only 33 and 39 are described as failures; the crash and the hang are reported apart.
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_NE(report.failures[0].find("cues.test:33: refused: refused on cue\n    refuse\n"),
            std::string::npos)
      << report.failures[0];
  EXPECT_NE(report.failures[1].find("cues.test:39: wrong result: value 1 is -1, expected 3\n"
                                    "    wrong\n  expected:\n    3\n  actual:\n    -1\n"),
            std::string::npos)
      << report.failures[1];
  const std::string lines = SltBrokenLines(report, false);
  EXPECT_NE(lines.find("crash at " + folder.File("cues.test") + ":12 (SIGSEGV): crash"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("hang at " + folder.File("cues.test") + ":23"), std::string::npos) << lines;
}

TEST(SltIsolatedRun, InProcessTheSameScriptCountsTheSame) {
  std::string script = kScript;
  for (const char* cue : {"crash", "hang"}) {
    // The first "crash" and the first "hang" are the cues' own SQL lines, so both become inserts.
    script.replace(script.find(cue), std::string(cue).size(), "insert");
  }
  // The hang became a query of -1; the counts after the crash are one more.
  platform::testing::TempDirectory folder;
  platform::testing::WriteFileBytes(folder.File("calm.test"), script);
  CueEngine engine;
  ::setenv("SLT_TEST_VARIABLE", "set", 1);
  const SltFileReport inProcess = RunSltFileInProcess(folder.File("calm.test"), engine, 0);
  const SltFileReport isolated =
      RunSltFileIsolated(folder.File("calm.test"), MakeCueEngine, Quick());
  ::unsetenv("SLT_TEST_VARIABLE");
  for (const SltFileReport* report : {&inProcess, &isolated}) {
    EXPECT_EQ(report->tally.queriesRun, 6);
    // Four inserts make the count 4, so the counts expecting 3 at 18 and 28 fail; only 7 (count 2)
    // and 44 pass.
    EXPECT_EQ(report->tally.queriesPassed, 2) << "the count and the variable";
    EXPECT_EQ(report->tally.statementsRun, 6);
    // Only 33, the refusal under "statement ok", is unexpected.
    EXPECT_EQ(report->tally.statementsAsExpected, 5);
    EXPECT_TRUE(report->crashes.empty());
    EXPECT_TRUE(report->hangs.empty());
  }
  // These are 18, 23, 28, 33 and 39, within Quick's limit of 10.
  EXPECT_EQ(isolated.failures.size(), 5u);
  EXPECT_TRUE(inProcess.failures.empty()) << "none asked for";
}

TEST(SltIsolatedRun, AWorkerThatRunsAwayWithMemoryIsStopped) {
  if (platform::testing::UnderShadowMemorySanitizer()) {
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  }
  platform::testing::TempDirectory folder;
  platform::testing::WriteFileBytes(
      folder.File("memory.test"),
      "statement ok\ninsert\n\nstatement ok\nallocate\n\nquery I nosort\ncount\n----\n1\n");
  SltIsolation isolation = Quick();
  // Ten seconds lets the allocation loop fail on the address-space limit rather than on time, so
  // it ends as out of memory, not as a hang.
  isolation.recordTimeLimit = std::chrono::seconds(10);
  isolation.addressSpaceBytes = uint64_t{256} << 20;
  const SltFileReport report =
      RunSltFileIsolated(folder.File("memory.test"), MakeCueEngine, isolation);
  ASSERT_EQ(report.crashes.size(), 1u) << report.error << SltBrokenLines(report, true);
  EXPECT_EQ(report.crashes[0].what, "out of memory");
  EXPECT_EQ(report.crashes[0].line, 4);
  // The next worker replays the insert at 1 and passes over 4, so count is 1.
  EXPECT_EQ(report.tally.queriesPassed, 1);
}

TEST(SltIsolatedRun, AnUnreadableScriptIsAnError) {
  platform::testing::TempDirectory folder;
  platform::testing::WriteFileBytes(folder.File("bad.test"), "statement ok\nSELECT 1\n\nselect\n");
  const SltFileReport report = RunSltFileIsolated(folder.File("bad.test"), MakeCueEngine, Quick());
  EXPECT_EQ(report.error, "line 4: unknown record select");
  EXPECT_EQ(report.tally.statementsRun, 0);
}

}  // namespace
}  // namespace kestrel::slt
