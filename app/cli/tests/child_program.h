#pragma once
// The built brindle-sql run as a child process for a test
// (platform/testing/child_program.h with the program filled in).

#include <string>
#include <vector>

#include "platform/testing/child_program.h"

namespace app::cli::testing {

using platform::testing::ProcessCommandLine;
using platform::testing::ProgramResult;

class ChildProgram : public platform::testing::ChildProgram {
 public:
  ChildProgram(const std::vector<std::string>& arguments, const Environment& environment,
               bool onTerminal = false)
      : platform::testing::ChildProgram(BRINDLE_SQL_PROGRAM, arguments, environment, onTerminal) {}
};

// Runs to the end with this input.
inline ProgramResult RunProgram(const std::vector<std::string>& arguments,
                                const std::string& input = {},
                                const ChildProgram::Environment& environment = {}) {
  return platform::testing::RunProgram(BRINDLE_SQL_PROGRAM, arguments, input, environment);
}

}  // namespace app::cli::testing
