// Random queries run on Kestrel and on SQLite (":memory:") over the same
// generated tables, their result sets compared.
//
// The generator (differential/query_generator.h) writes each query twice:
// the Kestrel text, and an SQLite text that states Kestrel's own rules
// where the two engines differ (both have SQL's three-valued comparisons,
// IN, BETWEEN and subqueries):
//   - LIKE is case-sensitive;
//   - a predicate that begins with "(" is a parenthesised condition, so a
//     scalar subquery is only ever the right operand of a comparison;
//   - TOP n, m is SQLite's LIMIT n OFFSET m - 1.
// Strings are lower-case letters, whose locale order is their byte order,
// and floats are halves, so sums are exact.
//
// The queries run in a worker process (differential/differential_run.h),
// so that a crash or a hang is counted as one, and each query's outcome
// (same rows, refused by Kestrel, refused by both, different rows, crash,
// hang) is counted per feature group and printed. The test fails on a
// query made only of the groups the engine is expected to agree on
// (kExpectedToAgree in differential/differential_features.cpp) that does
// not give the same rows; the other groups are measured, not failed.
//
// A second test runs random INSERT, UPDATE and DELETE sequences, on tables
// with and without a unique key, and compares the table's rows and the rows
// each statement affected after every statement; a statement that one
// engine refuses (a key violation) must be refused by the other and leave
// both tables as they were. Some of the statements run inside transactions
// (drawn from a generator of their own, so the statements stay the same),
// ended by COMMIT or ROLLBACK; the tables are compared after each of those
// words too.
//
// KESTREL_DIFF_QUERIES sets the number of queries (10,000 by default) and
// KESTREL_DIFF_SEED the seed; a mismatch prints the seed, the query number,
// its groups, both texts, both results and the tables as shell directives.
// KESTREL_DIFF_EXAMPLES=N prints, for each group not yet expected to
// agree, the first N queries of that group alone (and N of several such
// groups) of each outcome other than the same rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kestrel/sql/statements/tests/differential/differential_engines.h"
#include "kestrel/sql/statements/tests/differential/differential_run.h"

namespace kestrel::test {
namespace {

// Random data-change statements over DT_X, written for both engines.
class ChangeGenerator {
 public:
  explicit ChangeGenerator(uint64_t seed) : random_(seed) {}

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::string Value(Kind kind) {
    if (Pick(8) == 0) {
      return "NULL";
    }
    switch (kind) {
      case Kind::kInt:
        return std::to_string(Pick(10));
      case Kind::kFloat:
        return FormatNumber((Pick(21) - 10) / 2.0);
      case Kind::kText:
        return std::string("'") + kWords[Pick(std::size(kWords))] + "'";
    }
    return "NULL";
  }

  // Conditions that are never NULL-sensitive in a way the engines differ
  // on: =, < and > are false for NULL in both.
  std::string Condition() {
    switch (Pick(6)) {
      case 0:
        return "A > " + std::to_string(Pick(8));
      case 1:
        return "B = " + std::to_string(Pick(4));
      case 2:
        return "ID < " + std::to_string(Pick(10));
      case 3:
        return "S = '" + std::string(kWords[Pick(std::size(kWords))]) + "'";
      case 4:
        return "F > " + FormatNumber((Pick(21) - 10) / 2.0) + " AND A < " + std::to_string(Pick(8));
      default:
        return "ID = " + std::to_string(Pick(10));
    }
  }

  std::string Statement(bool keyed) {
    switch (Pick(9)) {
      case 0:
      case 1:
        return "INSERT INTO DT_X VALUES (" + std::to_string(Pick(14)) + ", " + Value(Kind::kInt) +
               ", " + Value(Kind::kInt) + ", " + Value(Kind::kText) + ", " + Value(Kind::kFloat) +
               ")";
      case 2:
        return "INSERT INTO DT_X (S, ID) VALUES (" + Value(Kind::kText) + ", " +
               std::to_string(Pick(14)) + ")";
      case 3:
        return "INSERT INTO DT_X (ID, A, B, S, F) SELECT ID + " + std::to_string(Pick(3) * 7) +
               ", B, A, S, F FROM DT_X WHERE " + Condition();
      case 4:
      case 5:
        return "UPDATE DT_X SET A = A + 1, S = " + Value(Kind::kText) + ", F = F * 2 WHERE " +
               Condition();
      case 6:
        // A key change touches one row at most, so a violation does not
        // depend on the order in which rows are visited.
        return keyed ? "UPDATE DT_X SET ID = " + std::to_string(Pick(14)) + ", B = B - 1" +
                           " WHERE ID = " + std::to_string(Pick(14))
                     : "UPDATE DT_X SET ID = " + std::to_string(Pick(14)) + " WHERE " + Condition();
      case 7:
        return "DELETE FROM DT_X WHERE " + Condition();
      default:
        return Pick(10) == 0 ? "DELETE FROM DT_X" : "DELETE FROM DT_X WHERE " + Condition();
    }
  }

 private:
  std::mt19937_64 random_;
};

int64_t EnvironmentNumber(const char* name, int64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != 0 ? std::strtoll(text, nullptr, 10) : fallback;
}

TEST(DifferentialTest, RandomQueriesAgreeWithSqlite) {
  DifferentialPlan plan;
  plan.queries = EnvironmentNumber("KESTREL_DIFF_QUERIES", 10000);
  plan.seed = static_cast<uint64_t>(EnvironmentNumber("KESTREL_DIFF_SEED", 20261213));
  plan.examplesPerGroup = static_cast<int>(EnvironmentNumber("KESTREL_DIFF_EXAMPLES", 0));
  const DifferentialReport report = RunDifferentialQueries(plan);
  for (const std::string& example : report.examples) {
    std::printf("%s\n", example.c_str());
  }
  std::printf("%s", report.tally.Table().c_str());
  for (const std::string& failure : report.failureTexts) {
    ADD_FAILURE() << failure;
  }
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(report.compared, plan.queries);
  // A query SQLite refuses is the generator's fault, whatever its groups.
  EXPECT_EQ(report.tally.Total(Outcome::kSqliteRefused) + report.tally.Total(Outcome::kBothRefused),
            0);
  EXPECT_EQ(report.failures, 0) << "queries of the groups expected to agree that did not, of "
                                << report.compared << " (seed " << plan.seed << ")";
  // The generated data must give the comparison something to look at.
  EXPECT_GT(report.withRows, report.compared / 3);
  // Most of them must be of the groups expected to agree, that can fail.
  EXPECT_GT(report.expectedOnly, report.compared / 3);
  std::printf(
      "%lld queries compared, %lld with rows, %lld of the groups expected to agree only, %lld "
      "failures (seed %llu)\n",
      static_cast<long long>(report.compared), static_cast<long long>(report.withRows),
      static_cast<long long>(report.expectedOnly), static_cast<long long>(report.failures),
      static_cast<unsigned long long>(plan.seed));
}

class DifferentialChangesTest : public ::testing::Test {
 protected:
  ~DifferentialChangesTest() override { DifferentialEngines::DropKestrelTables(); }

  DifferentialEngines engines_;
};

TEST_F(DifferentialChangesTest, RandomChangesAgreeWithSqlite) {
  const int64_t sequences = EnvironmentNumber("KESTREL_DIFF_SEQUENCES", 300);
  const auto seed = static_cast<uint64_t>(EnvironmentNumber("KESTREL_DIFF_SEED", 20261213));
  constexpr int kStatements = 20;
  int mismatches = 0;
  int64_t refused = 0;
  int64_t changed = 0;
  int64_t rollbacks = 0;
  const std::string select = "SELECT ID, A, B, S, F FROM DT_X";
  for (int64_t sequence = 0; sequence < sequences; ++sequence) {
    ChangeGenerator generator(seed * 7919 + static_cast<uint64_t>(sequence));
    const bool keyed = sequence % 2 == 1;
    DifferentialEngines::DropKestrelTables();
    engines_.ExecSqlite("DROP TABLE IF EXISTS DT_X");
    engines_.ExecSqlite("CREATE TABLE DT_X (ID INTEGER, A INTEGER, B INTEGER, S TEXT, F REAL)");
    std::string error;
    int64_t count = 0;
    std::vector<std::string> script = {
        "CREATE TABLE DT_X (ID INTEGER, A INTEGER, B INTEGER, S VARCHAR(8), F DOUBLE)"};
    if (keyed) {
      engines_.ExecSqlite("CREATE UNIQUE INDEX DT_X_KEY ON DT_X (ID)");
      script.push_back("CREATE UNIQUE INDEX DT_X_KEY ON DT_X (ID)");
    }
    for (const std::string& sql : script) {
      ASSERT_TRUE(DifferentialEngines::TryKestrel(sql, error, count)) << sql << ": " << error;
    }
    std::mt19937_64 words(seed * 104729 + static_cast<uint64_t>(sequence));
    const auto pick = [&words](int n) {
      return std::uniform_int_distribution<int>(0, n - 1)(words);
    };
    // Runs one statement on both engines and compares the outcome, the
    // rows affected (not for the transaction words, after which SQLite
    // still reports the statement before) and the table.
    const auto compare = [&](const std::string& sql, bool counted) {
      script.push_back(sql);
      std::string liteError;
      std::string kestrelError;
      int64_t liteCount = -1;
      int64_t kestrelCount = -1;
      const bool liteOk =
          engines_.TrySqlite(sql == "START TRANSACTION" ? "BEGIN" : sql, liteError, liteCount);
      const bool kestrelOk = DifferentialEngines::TryKestrel(sql, kestrelError, kestrelCount);
      Rows expected = engines_.RunSqlite(select);
      Rows actual = DifferentialEngines::RunKestrel(select);
      std::sort(expected.begin(), expected.end());
      std::sort(actual.begin(), actual.end());
      if (counted) {
        refused += liteOk ? 0 : 1;
        changed += liteOk ? liteCount : 0;
      }
      if (liteOk == kestrelOk && (!liteOk || !counted || liteCount == kestrelCount) &&
          actual == expected) {
        return;
      }
      ++mismatches;
      std::string text;
      for (const std::string& line : script) {
        text += "    " + line + "\n";
      }
      ADD_FAILURE() << "seed " << seed << ", sequence " << sequence << ", statement "
                    << script.size() - 1 << "\n"
                    << text << "  SQLite: " << (liteOk ? "ok, " : "error " + liteError)
                    << (liteOk ? std::to_string(liteCount) + " rows" : "")
                    << "\n  Kestrel: " << (kestrelOk ? "ok, " : "error " + kestrelError)
                    << (kestrelOk ? std::to_string(kestrelCount) + " rows" : "")
                    << "\n  Kestrel rows:\n"
                    << RowsText(actual) << "  SQLite rows:\n"
                    << RowsText(expected);
    };
    bool inTransaction = false;
    const auto endTransaction = [&] {
      const bool rollback = pick(2) == 0;
      rollbacks += rollback ? 1 : 0;
      compare(rollback ? "ROLLBACK" : "COMMIT", false);
      inTransaction = false;
    };
    for (int n = 0; n < kStatements && mismatches < 5; ++n) {
      if (!inTransaction && pick(4) == 0) {
        compare("START TRANSACTION", false);
        inTransaction = true;
      } else if (inTransaction && pick(4) == 0) {
        endTransaction();
      }
      compare(generator.Statement(keyed), true);
    }
    if (inTransaction) {
      endTransaction();
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The sequences must both change rows and run into the key.
  EXPECT_GT(changed, sequences * 5);
  EXPECT_GT(refused, 0);
  EXPECT_GT(rollbacks, sequences / 4);
  std::printf(
      "%lld change sequences compared, %lld rows changed, %lld statements refused, %lld "
      "rollbacks\n",
      static_cast<long long>(sequences), static_cast<long long>(changed),
      static_cast<long long>(refused), static_cast<long long>(rollbacks));
}

}  // namespace
}  // namespace kestrel::test
