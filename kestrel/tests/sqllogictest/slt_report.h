#pragma once
// What a run of a script file came to: records counted by outcome, the
// records that crashed or hung the engine, the descriptions of the first
// failing records, the time; and the one-line summaries printed per file
// and for a whole run.

#include <string>
#include <vector>

#include "kestrel/tests/sqllogictest/slt_message.h"
#include "kestrel/tests/sqllogictest/slt_script.h"

namespace kestrel::slt {

struct SltTally {
  int queriesRun = 0;
  int queriesPassed = 0;
  int queriesRefused = 0;  // of those not passed, the engine's errors
  int statementsRun = 0;
  int statementsAsExpected = 0;
  int skipped = 0;

  void Add(SltOutcome outcome);
  // A record that crashed or hung: run and not passed.
  void AddBroken(const SltRecord& record);
  void Add(const SltTally& other);
};

// A record that crashed the engine's process or did not end in time.
struct SltBrokenRecord {
  int line = 0;
  std::string sql;
  std::string what;  // "SIGSEGV", "out of memory", "no end after 10 s"
  std::string log;   // the end of what the process wrote to its error output
};

struct SltFileReport {
  std::string file;
  SltTally tally;
  std::vector<SltBrokenRecord> crashes;
  std::vector<SltBrokenRecord> hangs;
  std::vector<std::string> failures;  // "file:line: why", SQL, values
  double seconds = 0;
  std::string error;  // the file could not be read or run

  // Takes a worker's message about records (kEnd and kDetail; the others
  // are the watcher's business). Failures are kept up to the limit.
  void Take(const SltMessage& message, const std::vector<SltRecord>& records, int failureLimit);
};

// Starts the report of a file and reads its records; false, with the
// report's error, when the file cannot be read.
bool ReadSltFile(const std::string& path, SltFileReport& report, std::vector<SltRecord>& records);

// "name  queries P/R passed (E refused)  statements S/T as expected  crashes C
// hangs H  T s", aligned for a table of files.
std::string SltSummaryLine(const std::string& name, const SltTally& tally, std::size_t crashes,
                           std::size_t hangs, double seconds);
std::string SltSummaryLine(const SltFileReport& report);
// The crash and hang lines of a report (with the error output's end when
// withLog), and its error; empty when it has none.
std::string SltBrokenLines(const SltFileReport& report, bool withLog);

}  // namespace kestrel::slt
