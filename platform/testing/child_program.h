#pragma once
// A built program run as a child process for a test: its arguments, extra
// environment, standard input, and its standard output and error read as it
// writes them; or, on a pseudo terminal, a session as a user at a terminal
// has it (a password prompt, interactive mode). A run can be given a time
// limit, after which the child is killed and the result says so: a program
// that hangs fails its test instead of stopping the whole run.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace platform::testing {

struct ProgramResult {
  int exitCode = -1;  // 128 + the signal when one ended it
  std::string out;
  std::string err;  // on a terminal everything arrives in `out`
  bool timedOut = false;
};

class ChildProgram {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;
  // As the value of an environment entry: the variable is removed.
  static constexpr const char* kUnset = "\x01unset";

  // Starts program; on a terminal its standard streams are one pseudo
  // terminal, which is also its controlling terminal.
  ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
               const Environment& environment, bool onTerminal = false);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t Pid() const { return pid_; }
  void Write(const std::string& text);
  void CloseInput();
  // Reads until the output holds `text`; false when the program ended first.
  bool WaitForOutput(const std::string& text);
  // Closes the input, reads everything and waits for the end.
  ProgramResult Finish();
  // The same, killing the program (timedOut) when it has not ended in time.
  ProgramResult FinishWithin(std::chrono::milliseconds limit);

 private:
  // Waits up to timeoutMillis (-1: for ever) and reads what is ready;
  // false when both outputs are at their end.
  bool ReadSome(int timeoutMillis);

  pid_t pid_ = -1;
  int inFd_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  bool onTerminal_ = false;
  ProgramResult result_;
};

// Runs to the end with this input.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = {},
                         const ChildProgram::Environment& environment = {});
// The same with a time limit.
ProgramResult RunProgramWithin(std::chrono::milliseconds limit, const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& input = {},
                               const ChildProgram::Environment& environment = {});

// The program's arguments as the process list shows them (NULs as blanks).
std::string ProcessCommandLine(pid_t pid);

}  // namespace platform::testing
