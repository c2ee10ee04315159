/*
 * Runs one script file in a series of LineWorker child processes and turns the lines they send
 * into a report. RunSltFileIsolated reads the records and then loops. Each pass starts a worker
 * through RunWorker with the current SltWorkPlan; RunWorker decodes every line, tracks which
 * record is open between begin and end, and passes each message to the report. When a worker does
 * not finish cleanly, the open record is charged as a crash or a hang and added to the plan's
 * passOver set, and the plan's start moves past it so the next worker goes on after it. The loop
 * stops on a clean finish, on a death between records, or after too many broken records.
 */
#include "kestrel/tests/sqllogictest/slt_isolated_run.h"

#include <algorithm>
#include <optional>

#include "kestrel/tests/sqllogictest/slt_worker.h"
#include "platform/testing/line_worker.h"

namespace kestrel::slt {
namespace {

using Clock = std::chrono::steady_clock;
using platform::testing::LineWorker;

// What one worker's run came to.
struct WorkerEnd {
  // Set only by a kDone message; with a clean process end it ends the retry loop.
  bool done = false;
  bool outOfMemory = false;
  // Set by kBegin and cleared by kEnd, so it is left holding the record's index when the worker
  // dies inside a record; that is how the broken record is found.
  std::optional<std::size_t> current;  // the record it was in
  platform::testing::LineWorkerEnd end;
};

WorkerEnd RunWorker(const std::vector<SltRecord>& records, const SltWorkPlan& plan,
                    const SltEngineFactory& makeEngine, const SltIsolation& isolation,
                    SltFileReport& report) {
  platform::testing::LineWorkerLimits limits;
  limits.silence = isolation.recordTimeLimit;
  limits.environment = isolation.environment;
  limits.addressSpaceBytes = isolation.addressSpaceBytes;
  LineWorker worker(
      [&](const LineWorker::Send& send) {
        const std::unique_ptr<SltEngine> engine = makeEngine();
        RunSltRecords(records, plan, *engine,
                      [&send](const SltMessage& message) { send(EncodeSltMessage(message)); });
      },
      limits);
  WorkerEnd end;
  while (const std::optional<std::string> line = worker.NextLine()) {
    SltMessage message;
    // A line that does not decode is passed over rather than ending the run.
    if (!DecodeSltMessage(*line, message)) {
      continue;
    }
    switch (message.kind) {
      case SltMessage::Kind::kBegin:
        end.current = message.record;
        break;
      case SltMessage::Kind::kEnd:
        end.current.reset();
        break;
      case SltMessage::Kind::kOutOfMemory:
        end.outOfMemory = true;
        break;
      case SltMessage::Kind::kDone:
        end.done = true;
        break;
      case SltMessage::Kind::kDetail:
        break;
    }
    // Every decoded message goes to the report, which keeps only the kEnd and kDetail ones.
    report.Take(message, records, isolation.describeFailures);
  }
  end.end = worker.Finish();
  return end;
}

// Each line of the worker's error output indented under the record's line.
std::string Indented(const std::string& log) {
  std::string indented;
  std::size_t start = 0;
  while (start < log.size()) {
    const std::size_t newline = std::min(log.find('\n', start), log.size());
    indented += "    " + log.substr(start, newline - start) + "\n";
    start = newline + 1;
  }
  return indented;
}

}  // namespace

SltFileReport RunSltFileIsolated(const std::string& path, const SltEngineFactory& makeEngine,
                                 const SltIsolation& isolation) {
  const Clock::time_point started = Clock::now();
  SltFileReport report;
  std::vector<SltRecord> records;
  if (!ReadSltFile(path, report, records)) {
    return report;
  }
  SltWorkPlan plan;
  for (;;) {
    // The description budget shrinks by the failures already kept, so a new worker asks only for
    // what remains; a budget of 10 with 4 kept asks for 6.
    plan.describeFailures = isolation.describeFailures - static_cast<int>(report.failures.size());
    const WorkerEnd end = RunWorker(records, plan, makeEngine, isolation, report);
    // A worker that sent done but did not end cleanly is still treated as broken below.
    if (end.done && end.end.Clean()) {
      break;
    }
    // Silence past the record time limit counts as a hang. Otherwise the out-of-memory message
    // names the cause, and failing that, the LineWorker's own account does.
    const bool hang = end.end.silent;
    const std::string what =
        hang ? "no end after " + std::to_string(isolation.recordTimeLimit.count()) + " ms"
        : end.outOfMemory ? "out of memory"
                          : end.end.What(isolation.recordTimeLimit);
    const std::string log = Indented(end.end.log);
    // With no record open there is no record to pass over, so the file ends with an error instead
    // of another worker.
    if (!end.current.has_value()) {
      report.error = "the worker ended between records (" + what + ")\n" + log;
      break;
    }
    const std::size_t broken = *end.current;
    const SltRecord& record = records[broken];
    (hang ? report.hangs : report.crashes).push_back({record.line, record.sql, what, log});
    // Only a record at or past plan.start is counted as run here; one below it broke while being
    // replayed for state.
    if (broken >= plan.start) {
      report.tally.AddBroken(record);
    }
    plan.passOver.insert(broken);
    // std::max keeps start from moving back when the broken record was one being replayed; start
    // 40 and a crash in record 12 leave start at 40.
    plan.start = std::max(plan.start, broken + 1);
    // passOver holds each broken record once, so with the default limit of 500 the five-hundredth
    // distinct broken record ends the file.
    if (static_cast<int>(plan.passOver.size()) >= isolation.maxBrokenRecords) {
      report.error = "given up after " + std::to_string(plan.passOver.size()) + " broken records";
      break;
    }
  }
  // The time covers reading the file, every worker and every replay.
  report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return report;
}

}  // namespace kestrel::slt
