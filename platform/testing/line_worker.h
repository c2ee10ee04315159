#pragma once
// A piece of work run in a forked child that tells its progress in lines,
// for tests that drive code which may crash, hang or run away with memory
// (an engine on generated input): the watching test reads the lines as
// they come and learns how the child ended, and a crash costs the child,
// not the test.
//
// The child's lines may hold any text: backslashes and newlines travel
// escaped. Its error output goes to a temporary file, whose first lines
// (a sanitizer's report) come with its end. The child's address space can
// be bounded (RLIMIT_AS; not under AddressSanitizer or ThreadSanitizer,
// whose shadow memory needs all of it), and variables set in its environment before the work
// starts. A child that writes no line for longer than the silence limit is
// killed.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::testing {

struct LineWorkerLimits {
  std::chrono::milliseconds silence{10000};
  std::vector<std::pair<std::string, std::string>> environment;
  uint64_t addressSpaceBytes = 0;  // 0: no limit
};

struct LineWorkerEnd {
  bool silent = false;  // killed after the silence limit
  int status = 0;       // as waitpid gives it
  std::string log;      // the first lines of the child's error output

  // The work returned and the child exited normally.
  bool Clean() const;
  // "SIGSEGV", "out of memory" (std::bad_alloc left the work), "exit code
  // 1" (a sanitizer's report), "no line for 500 ms".
  std::string What(std::chrono::milliseconds silence) const;
};

class LineWorker {
 public:
  using Send = std::function<void(std::string_view line)>;
  using Work = std::function<void(const Send& send)>;

  // Forks the child, which runs work and exits; an exception that leaves
  // work ends it with a code of its own (std::bad_alloc: out of memory).
  LineWorker(const Work& work, const LineWorkerLimits& limits);
  // A child still running is killed.
  ~LineWorker();
  LineWorker(const LineWorker&) = delete;
  LineWorker& operator=(const LineWorker&) = delete;

  // The next line the child sent; nothing once it has ended or was silent
  // too long (and then killed).
  std::optional<std::string> NextLine();
  // Waits for the child's end; reads and drops the lines not read yet.
  LineWorkerEnd Finish();

 private:
  pid_t pid_ = -1;
  int lines_ = -1;
  std::FILE* log_ = nullptr;
  std::chrono::milliseconds silence_;
  std::string pending_;
  bool silent_ = false;
};

// Whether this program runs under AddressSanitizer or ThreadSanitizer
// (their shadow memory takes the address space a bound would forbid).
bool UnderShadowMemorySanitizer();

}  // namespace platform::testing
