#pragma once
// What the sqllogictest runner needs of an engine: run a statement, run a
// query and hand over its rows. An engine's refusal (an error it raises
// with a message) is an outcome, returned; anything else it throws passes
// through to the runner (std::bad_alloc: the engine ran out of memory).

#include <cstddef>
#include <string>

#include "kestrel/tests/sqllogictest/slt_result_check.h"

namespace kestrel::slt {

struct SltStatementResult {
  bool ok = false;
  std::string error;  // the engine's message when it refused
};

struct SltQueryResult {
  bool ok = false;
  std::string error;
  std::size_t columns = 0;
  SltRows rows;
};

class SltEngine {
 public:
  virtual ~SltEngine() = default;
  virtual SltStatementResult RunStatement(const std::string& sql) = 0;
  virtual SltQueryResult RunQuery(const std::string& sql) = 0;
};

}  // namespace kestrel::slt
