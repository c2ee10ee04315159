#pragma once
// Generated queries run on Kestrel and SQLite in a worker process, each
// query's outcome classified (differential_features.h) and counted per
// feature group. A query that kills the worker (a signal, a sanitizer's
// report, running out of the engine's memory) or gives no answer within
// the time limit is recorded as a crash or a hang, and a new worker goes
// on after it. The queries are drawn from the seed and their number
// alone, so that any one of them is made again for its description.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/sql/statements/tests/differential/differential_features.h"
#include "kestrel/sql/statements/tests/differential/differential_sql.h"

namespace kestrel::test {

struct DifferentialPlan {
  uint64_t seed = 0;
  int64_t queries = 0;
  std::chrono::milliseconds queryTimeLimit{10000};
  int64_t memoryLimitBytes = int64_t{512} << 20;  // the engine's, in the worker
  uint64_t addressSpaceBytes = uint64_t{2} << 30;
  int failuresDescribed = 5;  // of the queries of expected groups only
  int examplesPerGroup = 0;   // of each other group's outcomes but "same"
};

struct DifferentialReport {
  FeatureTally tally;
  int64_t compared = 0;
  int64_t withRows = 0;      // queries whose SQLite answer has rows
  int64_t expectedOnly = 0;  // queries of the groups expected to agree only
  // Queries of expected groups only that did not give the same rows.
  int64_t failures = 0;
  std::vector<std::string> failureTexts;
  // Examples of the other groups' outcomes, by group and outcome: of the
  // queries of one such group, and of those of several.
  std::vector<std::string> examples;
  std::string error;  // a worker that ended outside any query
};

// The tables of the block of queries that query number q belongs to.
std::vector<Table> DifferentialTables(uint64_t seed, int64_t q);
// Query number q of the seed, its groups and whether its order counts.
Sql DifferentialQuery(uint64_t seed, int64_t q, bool& ordered, FeatureSet& features);

DifferentialReport RunDifferentialQueries(const DifferentialPlan& plan);

}  // namespace kestrel::test
