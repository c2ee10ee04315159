// A script through Kestrel itself, in a worker process: its values come
// out in the formats the records expect, and passes, refusals and wrong
// answers are counted as such.

#include "kestrel/tests/sqllogictest/kestrel_slt_engine.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_directory.h"

namespace kestrel::slt {
namespace {

// Four statements succeed, and the error on a missing table is expected, making five in all. The
// rowsort query passes with 2.5 as "2.500" and NULLs as "NULL". "TI" prints a as text and
// truncates c's 2.5 to 2, and the empty result matches no lines: three passes. The query on
// no_such_table is refused, and a = 2 gives 2 against 3.
constexpr char kScript[] = R"(statement ok
CREATE TABLE slt_t(a INTEGER, b VARCHAR(10), c FLOAT)

statement ok
INSERT INTO slt_t VALUES(1, 'one', 2.5)

statement ok
INSERT INTO slt_t VALUES(2, 'two', NULL)

statement ok
INSERT INTO slt_t VALUES(NULL, NULL, -1.75)

query ITR rowsort
SELECT a, b, c FROM slt_t
----
1
one
2.500
2
two
NULL
NULL
NULL
-1.750

query TI nosort
SELECT a, c FROM slt_t WHERE a = 1
----
1
2

query I nosort
SELECT a FROM slt_t WHERE a > 100
----

statement error
SELECT * FROM no_such_table

query I nosort
SELECT a FROM no_such_table
----
1

query I nosort
SELECT a FROM slt_t WHERE a = 2
----
3
)";

TEST(KestrelSltEngine, ValuesAndOutcomesOfARealScript) {
  platform::testing::TempDirectory folder;
  platform::testing::WriteFileBytes(folder.File("kestrel.test"), kScript);
  SltIsolation isolation = KestrelSltIsolation();
  // A limit of 5 lets both failures be described, so the checks below have text to search.
  isolation.describeFailures = 5;
  const SltFileReport report =
      RunSltFileIsolated(folder.File("kestrel.test"), MakeKestrelSltEngine, isolation);
  EXPECT_EQ(report.error, "");
  EXPECT_TRUE(report.crashes.empty()) << SltBrokenLines(report, true);
  EXPECT_EQ(report.tally.statementsRun, 5);
  EXPECT_EQ(report.tally.statementsAsExpected, 5);
  EXPECT_EQ(report.tally.queriesRun, 5);
  EXPECT_EQ(report.tally.queriesPassed, 3);
  EXPECT_EQ(report.tally.queriesRefused, 1);
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_NE(report.failures[0].find(": refused: "), std::string::npos) << report.failures[0];
  EXPECT_NE(report.failures[1].find("wrong result: value 1 is 2, expected 3"), std::string::npos)
      << report.failures[1];
}

}  // namespace
}  // namespace kestrel::slt
