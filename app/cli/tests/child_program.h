#pragma once
// The built brindle-sql run as a child process for a test: its arguments,
// extra environment, standard input, and its standard output and error
// read as it writes them; or, on a pseudo terminal, a session as a user at
// a terminal has it (the password prompt, interactive mode).

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace app::cli::testing {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;  // on a terminal everything arrives in `out`
};

class ChildProgram {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;
  // Starts the program; on a terminal its standard streams are one pseudo
  // terminal, which is also its controlling terminal.
  ChildProgram(const std::vector<std::string>& arguments, const Environment& environment,
               bool onTerminal = false);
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

 private:
  // Reads what is ready; false when both outputs are at their end.
  bool ReadSome();

  pid_t pid_ = -1;
  int inFd_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  bool onTerminal_ = false;
  ProgramResult result_;
};

// Runs to the end with this input.
ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::string& input = {},
                         const ChildProgram::Environment& environment = {});

// The program's arguments as the process list shows them (NULs as blanks).
std::string ProcessCommandLine(pid_t pid);

}  // namespace app::cli::testing
