#pragma once
// The records of a script run in this process, each step told as a
// message: the body of a worker process, and a whole file's run without
// isolation (for a debugger; a crash ends the caller).

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kestrel/tests/sqllogictest/slt_engine.h"
#include "kestrel/tests/sqllogictest/slt_message.h"
#include "kestrel/tests/sqllogictest/slt_report.h"

namespace kestrel::slt {

struct SltWorkPlan {
  // The first record to run; the statements before it are replayed to
  // rebuild the engine's state, but for those passed over.
  std::size_t start = 0;
  std::set<std::size_t> passOver;  // records that broke a process before
  int describeFailures = 0;        // at most this many failures described
};

using SltTell = std::function<void(const SltMessage&)>;

// Runs the plan on a fresh engine, telling every record's begin and end,
// the failures' details and at last "done". An std::bad_alloc is told
// (kOutOfMemory) and passes on.
void RunSltRecords(const std::vector<SltRecord>& records, const SltWorkPlan& plan,
                   SltEngine& engine, const SltTell& tell);

// Every record of the file on the engine, in this process.
SltFileReport RunSltFileInProcess(const std::string& path, SltEngine& engine, int describeFailures);

}  // namespace kestrel::slt
