#pragma once
// Kestrel as the sqllogictest runner's engine: every record's SQL runs
// through the engine's query component, in the process's memory database
// and default session, as a client's query would. An error the engine
// raises on purpose (platform::Exception: EKestrelException and the
// dataset's errors) is a refusal; any other exception is a refusal marked
// "unexpected", as it is an engine fault all the same; std::bad_alloc
// passes on.

#include <memory>
#include <string>

#include "kestrel/tests/sqllogictest/slt_engine.h"
#include "kestrel/tests/sqllogictest/slt_isolated_run.h"

namespace kestrel::slt {

class KestrelSltEngine : public SltEngine {
 public:
  // Applies the engine memory limit of the environment
  // (KESTREL_MEMORY_LIMIT), also when the engine was in use before.
  KestrelSltEngine();
  SltStatementResult RunStatement(const std::string& sql) override;
  SltQueryResult RunQuery(const std::string& sql) override;
};

std::unique_ptr<SltEngine> MakeKestrelSltEngine();

// How a Kestrel worker is bounded: 10 s a record, the engine's memory
// limit at 512 MB, its address space at 2 GB.
SltIsolation KestrelSltIsolation();

}  // namespace kestrel::slt
