#pragma once
// A script file run in worker processes, so that an engine that crashes,
// hangs or runs away with memory costs one record and not the run. The
// worker is a forked child that runs the records and tells each one's
// begin and end through a pipe. When it dies (a signal, a sanitizer's
// exit, running out of memory) or tells nothing for longer than the time
// limit of a record, the record it was in is recorded as a crash or a
// hang, and a new worker replays the statements before it (results
// ignored, the broken records passed over) and goes on after it.
//
// A worker's memory is bounded twice: the engine's own limit (its
// environment variable, read by the engine's allocator) and the process's
// address space (RLIMIT_AS; not under AddressSanitizer, whose shadow
// memory needs the whole address space). The worker is a
// platform::testing::LineWorker.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/tests/sqllogictest/slt_engine.h"
#include "kestrel/tests/sqllogictest/slt_report.h"

namespace kestrel::slt {

struct SltIsolation {
  std::chrono::milliseconds recordTimeLimit{10000};
  // Set in the worker's environment before its engine is made.
  std::vector<std::pair<std::string, std::string>> environment;
  uint64_t addressSpaceBytes = uint64_t{2} << 30;  // 0: no limit
  int describeFailures = 0;
  // A file that breaks more records than this is given up.
  int maxBrokenRecords = 500;
};

// Makes the engine, in the worker.
using SltEngineFactory = std::function<std::unique_ptr<SltEngine>()>;

SltFileReport RunSltFileIsolated(const std::string& path, const SltEngineFactory& makeEngine,
                                 const SltIsolation& isolation);

}  // namespace kestrel::slt
