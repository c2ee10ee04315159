#pragma once
// Runs a script's records one by one on an engine and tells each record's
// outcome; keeps what records carry over to the ones after them (the hash
// threshold, a halt). A failing record can be described: its SQL, what the
// record expects and what the engine gave.

#include <string>

#include "kestrel/tests/sqllogictest/slt_engine.h"
#include "kestrel/tests/sqllogictest/slt_script.h"

namespace kestrel::slt {

enum class SltOutcome {
  kSkipped,              // a condition names another engine, or after a halt
  kControl,              // hash-threshold, halt
  kStatementAsExpected,  // statement ok that ran, statement error that failed
  kStatementUnexpected,  // the other way round
  kQueryPassed,          // the expected values
  kQueryWrong,           // other values
  kQueryRefused,         // the engine raised an error
  kReplayed,             // run only to rebuild the state before a later record
};

// Whether the outcome is one that fails its record.
bool SltOutcomeFails(SltOutcome outcome);
// Its word in the runner's messages ("passed", "wrong", ...) and back.
const char* SltOutcomeName(SltOutcome outcome);
bool SltOutcomeFromName(const std::string& name, SltOutcome& outcome);

struct SltRecordResult {
  SltOutcome outcome = SltOutcome::kSkipped;
  std::string detail;  // for a failing record when asked for
};

class SltRecordRunner {
 public:
  explicit SltRecordRunner(SltEngine& engine) : engine_(engine) {}

  SltRecordResult Run(const SltRecord& record, bool describeFailure);
  // Runs a statement (or takes a hash threshold) for its effect only;
  // queries are passed over.
  void Replay(const SltRecord& record);

 private:
  SltEngine& engine_;
  int hashThreshold_ = 0;
  bool halted_ = false;
};

}  // namespace kestrel::slt
