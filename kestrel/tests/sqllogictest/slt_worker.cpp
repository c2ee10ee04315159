/*
 * Runs a script's records in this process and reports each step through a callback. RunSltRecords
 * visits the records in order: it skips those in passOver, replays those before plan.start, and
 * runs the rest through one SltRecordRunner. RunSltFileInProcess reads a file, runs all of it
 * under a default plan and folds every message into its report.
 */
#include "kestrel/tests/sqllogictest/slt_worker.h"

#include <chrono>
#include <new>

namespace kestrel::slt {

void RunSltRecords(const std::vector<SltRecord>& records, const SltWorkPlan& plan,
                   SltEngine& engine, const SltTell& tell) {
  SltRecordRunner runner(engine);
  int described = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (plan.passOver.count(i) != 0) {
      continue;
    }
    const bool replay = i < plan.start;
    // Begin is told before the record runs, so a begin with no end marks the record during which
    // the process stopped.
    tell({SltMessage::Kind::kBegin, i, {}, {}});
    SltRecordResult result;
    try {
      if (replay) {
        runner.Replay(records[i]);
        result.outcome = SltOutcome::kReplayed;
      } else {
        // Details are asked for only while fewer than describeFailures records have produced one;
        // with 0, none are.
        result = runner.Run(records[i], described < plan.describeFailures);
      }
    } catch (const std::bad_alloc&) {
      tell({SltMessage::Kind::kOutOfMemory, i, {}, {}});
      throw;
    }
    if (!result.detail.empty()) {
      ++described;
      tell({SltMessage::Kind::kDetail, i, {}, result.detail});
    }
    tell({SltMessage::Kind::kEnd, i, result.outcome, {}});
  }
  tell({SltMessage::Kind::kDone, 0, {}, {}});
}

SltFileReport RunSltFileInProcess(const std::string& path, SltEngine& engine,
                                  int describeFailures) {
  const auto started = std::chrono::steady_clock::now();
  SltFileReport report;
  std::vector<SltRecord> records;
  if (!ReadSltFile(path, report, records)) {
    return report;
  }
  // The default plan has start 0 and no passOver, so every record runs and none is replayed.
  SltWorkPlan plan;
  plan.describeFailures = describeFailures;
  RunSltRecords(records, plan, engine, [&](const SltMessage& message) {
    report.Take(message, records, describeFailures);
  });
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return report;
}

}  // namespace kestrel::slt
