#include "kestrel/sql/statements/tests/differential/differential_run.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <typeinfo>
#include <utility>

#include "kestrel/sql/statements/tests/differential/differential_engines.h"
#include "kestrel/sql/statements/tests/differential/query_generator.h"
#include "kestrel/storage/memory_manager.h"
#include "platform/errors.h"
#include "platform/testing/line_worker.h"

namespace kestrel::test {
namespace {

using platform::testing::LineWorker;

// Queries run over one pair of tables before the next pair is drawn.
constexpr int64_t kQueriesPerData = 200;

struct Verdict {
  Outcome outcome = Outcome::kSame;
  bool withRows = false;
  std::string detail;  // the errors and rows of a query not answered the same
};

Verdict Compare(DifferentialEngines& engines, const Sql& sql, bool ordered) {
  Verdict verdict;
  Rows expected;
  Rows actual;
  std::string liteError;
  std::string kestrelError;
  try {
    expected = engines.RunSqlite(sql.s);
  } catch (const std::exception& error) {
    liteError = error.what();
  }
  bool fault = false;
  try {
    actual = DifferentialEngines::RunKestrel(sql.k);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const platform::Exception& error) {
    kestrelError = error.what();
  } catch (const std::exception& error) {
    kestrelError = std::string("threw ") + typeid(error).name() + ": " + error.what();
    fault = true;
  }
  if (!ordered) {
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
  }
  verdict.withRows = !expected.empty();
  if (fault) {
    verdict.outcome = Outcome::kCrash;
  } else if (!liteError.empty()) {
    verdict.outcome = kestrelError.empty() ? Outcome::kSqliteRefused : Outcome::kBothRefused;
  } else if (!kestrelError.empty()) {
    verdict.outcome = Outcome::kRefused;
  } else {
    verdict.outcome = actual == expected ? Outcome::kSame : Outcome::kDifferent;
  }
  if (verdict.outcome != Outcome::kSame) {
    verdict.detail = (liteError.empty() ? "" : "  SQLite error: " + liteError + "\n") +
                     (kestrelError.empty() ? "" : "  Kestrel error: " + kestrelError + "\n");
    if (verdict.outcome == Outcome::kDifferent) {
      verdict.detail +=
          "  Kestrel rows:\n" + RowsText(actual) + "  SQLite rows:\n" + RowsText(expected);
    }
  }
  return verdict;
}

// The worker: queries from first on, "begin Q" before each and "end Q
// OUTCOME ROWS DETAIL" (tab-separated) after it.
void RunQueries(const DifferentialPlan& plan, int64_t first, const LineWorker::Send& send) {
  TKestrelMemoryManager::Instance().SetLimit(plan.memoryLimitBytes);
  DifferentialEngines engines;
  int64_t loaded = -1;
  for (int64_t q = first; q < plan.queries; ++q) {
    if (q / kQueriesPerData != loaded) {
      loaded = q / kQueriesPerData;
      engines.Load(DifferentialTables(plan.seed, q));
    }
    bool ordered = false;
    FeatureSet features;
    const Sql sql = DifferentialQuery(plan.seed, q, ordered, features);
    send("begin\t" + std::to_string(q));
    const Verdict verdict = Compare(engines, sql, ordered);
    send("end\t" + std::to_string(q) + "\t" + std::string(OutcomeName(verdict.outcome)) + "\t" +
         (verdict.withRows ? "1" : "0") + "\t" + verdict.detail);
  }
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; fields.size() < 4 && (tab = line.find('\t', start)) != std::string::npos;
       start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::string Describe(const DifferentialPlan& plan, int64_t q, Outcome outcome,
                     const std::string& detail) {
  bool ordered = false;
  FeatureSet features;
  const Sql sql = DifferentialQuery(plan.seed, q, ordered, features);
  std::string groups;
  for (std::size_t f = 0; f < kFeatureCount; ++f) {
    if (features.test(f)) {
      groups += (groups.empty() ? "" : ", ") + std::string(FeatureName(static_cast<Feature>(f)));
    }
  }
  return "seed " + std::to_string(plan.seed) + ", query " + std::to_string(q) +
         (ordered ? " (ordered)" : "") + ": " + std::string(OutcomeName(outcome)) +
         "\n  groups: " + groups + "\n  Kestrel: " + sql.k + "\n  SQLite:  " + sql.s + "\n" +
         detail + "  tables:\n" + TablesDirectives(DifferentialTables(plan.seed, q));
}

class Recorder {
 public:
  Recorder(const DifferentialPlan& plan, DifferentialReport& report)
      : plan_(plan), report_(report) {}

  void Record(int64_t q, Outcome outcome, bool withRows, const std::string& detail) {
    bool ordered = false;
    FeatureSet features;
    DifferentialQuery(plan_.seed, q, ordered, features);
    report_.tally.Add(features, outcome);
    ++report_.compared;
    report_.withRows += withRows ? 1 : 0;
    report_.expectedOnly += OnlyExpected(features) ? 1 : 0;
    if (outcome == Outcome::kSame) {
      return;
    }
    if (OnlyExpected(features)) {
      if (IsFailure(outcome) &&
          report_.failures++ < static_cast<int64_t>(plan_.failuresDescribed)) {
        report_.failureTexts.push_back(Describe(plan_, q, outcome, detail));
      }
      return;
    }
    // An example for each group beyond the expected ones, from the
    // queries of that group only, so that the group is what it shows;
    // the queries of several such groups have examples of their own.
    std::size_t group = kFeatureCount;
    int others = 0;
    for (std::size_t f = 0; f < kFeatureCount; ++f) {
      if (features.test(f) && !ExpectedToAgree(static_cast<Feature>(f))) {
        group = f;
        ++others;
      }
    }
    const bool wanted =
        examples_[{others == 1 ? group : kFeatureCount, outcome}]++ < plan_.examplesPerGroup;
    if (wanted) {
      report_.examples.push_back(Describe(plan_, q, outcome, detail));
    }
  }

 private:
  const DifferentialPlan& plan_;
  DifferentialReport& report_;
  std::map<std::pair<std::size_t, Outcome>, int> examples_;
};

}  // namespace

std::vector<Table> DifferentialTables(uint64_t seed, int64_t q) {
  const int64_t block = q / kQueriesPerData;
  QueryGenerator data(seed * 1000003 + static_cast<uint64_t>(block));
  // No NULL, some and many, block by block.
  static constexpr int kNullPercents[] = {0, 25, 50};
  const int nullPercent = kNullPercents[block % 3];
  Table x = data.MakeTable(nullPercent);
  Table y = data.MakeTable(nullPercent);
  return {std::move(x), std::move(y)};
}

Sql DifferentialQuery(uint64_t seed, int64_t q, bool& ordered, FeatureSet& features) {
  QueryGenerator generator(seed ^ (static_cast<uint64_t>(q) * 0x9E3779B97F4A7C15ull));
  const Sql sql = generator.Query(ordered);
  features = generator.Features();
  return sql;
}

DifferentialReport RunDifferentialQueries(const DifferentialPlan& plan) {
  DifferentialReport report;
  Recorder recorder(plan, report);
  platform::testing::LineWorkerLimits limits;
  limits.silence = plan.queryTimeLimit;
  limits.addressSpaceBytes = plan.addressSpaceBytes;
  int64_t next = 0;
  while (next < plan.queries) {
    LineWorker worker([&plan, next](const LineWorker::Send& send) { RunQueries(plan, next, send); },
                      limits);
    int64_t current = -1;  // the query the worker is in
    while (const std::optional<std::string> line = worker.NextLine()) {
      const std::vector<std::string> fields = Fields(*line);
      const int64_t q = std::stoll(fields.at(1));
      Outcome outcome = Outcome::kSame;
      if (fields[0] == "begin") {
        current = q;
      } else if (fields.size() == 5 && OutcomeFromName(fields[2], outcome)) {
        recorder.Record(q, outcome, fields[3] == "1", fields[4]);
        current = -1;
        next = q + 1;
      }
    }
    const platform::testing::LineWorkerEnd end = worker.Finish();
    if (current < 0) {
      if (!end.Clean()) {
        report.error =
            "the worker ended between queries (" + end.What(limits.silence) + ")\n" + end.log;
      }
      break;
    }
    recorder.Record(current, end.silent ? Outcome::kHang : Outcome::kCrash, false,
                    "  the worker: " + end.What(limits.silence) + "\n" + end.log);
    next = current + 1;
  }
  return report;
}

}  // namespace kestrel::test
