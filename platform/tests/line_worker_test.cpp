// Work in a forked child that tells its progress in lines: the lines come
// through whole whatever they hold, and each way the child can end (done,
// crashed, silent, out of memory, an exception) is told apart.

#include "platform/testing/line_worker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace platform::testing {
namespace {

// The short silence limit makes the silent child end within 300 ms, and this value appears in the
// expected text for that end.
LineWorkerLimits Quick() {
  LineWorkerLimits limits;
  limits.silence = std::chrono::milliseconds(300);
  return limits;
}

// NextLine gives nullopt once no more lines come, whichever way the child ended, so this loop
// serves every test.
std::vector<std::string> AllLines(LineWorker& worker) {
  std::vector<std::string> lines;
  while (std::optional<std::string> line = worker.NextLine()) {
    lines.push_back(*line);
  }
  return lines;
}

TEST(LineWorker, LinesArriveWholeAndTheEndIsClean) {
  // An empty line, an embedded newline and backslashes, alone or before n, must all come back
  // unchanged, so each send stays one line however it is carried.
  const std::vector<std::string> sent = {"one", "", "two\nlines", "back\\slash\\n", "\\"};
  LineWorker worker(
      [&](const LineWorker::Send& send) {
        for (const std::string& line : sent) {
          send(line);
        }
      },
      Quick());
  EXPECT_EQ(AllLines(worker), sent);
  const LineWorkerEnd end = worker.Finish();
  // What needs the silence limit to word a timeout end.
  EXPECT_TRUE(end.Clean()) << end.What(Quick().silence);
}

TEST(LineWorker, EachEndIsToldApart) {
  const struct {
    const char* name;
    LineWorker::Work work;
    const char* what;
    // log holds what the child wrote to standard error, as the crash and exception cases show.
    const char* log;
  } kCases[] = {
      {"crash",
       [](const LineWorker::Send& send) {
         send("before");
         std::fprintf(stderr, "about to fall\n");
         ::raise(SIGSEGV);
       },
       "SIGSEGV", "about to fall\n"},
      {"silence",
       [](const LineWorker::Send& send) {
         // After this line the child waits in pause, so only the silence limit ends it.
         send("before");
         ::pause();
       },
       "no line for 300 ms", ""},
      {"bad_alloc",
       [](const LineWorker::Send& send) {
         send("before");
         throw std::bad_alloc();
       },
       "out of memory", ""},
      {"exception",
       [](const LineWorker::Send& send) {
         send("before");
         throw std::logic_error("no way");
       },
       "an exception left the work", "work failed: no way\n"},
      {"exit",
       [](const LineWorker::Send& send) {
         send("before");
         std::exit(7);
       },
       "exit code 7", ""},
  };
  for (const auto& c : kCases) {
    LineWorker worker(c.work, Quick());
    // Every case sends one line first, and that line must still arrive before the end is reported.
    EXPECT_EQ(AllLines(worker), std::vector<std::string>{"before"}) << c.name;
    const LineWorkerEnd end = worker.Finish();
    EXPECT_FALSE(end.Clean()) << c.name;
    EXPECT_EQ(end.What(Quick().silence), c.what) << c.name;
    EXPECT_EQ(end.log, c.log) << c.name;
  }
}

TEST(LineWorker, TheChildGetsItsEnvironmentAndItsAddressSpaceBound) {
  LineWorkerLimits limits = Quick();
  // A long silence limit keeps the allocation loop from being cut short as silent.
  limits.silence = std::chrono::seconds(10);
  limits.environment = {{"LINE_WORKER_TEST", "set"}};
  // The bound is 256 MiB, while the loop below asks for 64 blocks of 64 MiB, 4 GiB in all. An
  // allocation therefore fails long before the second send.
  limits.addressSpaceBytes = uint64_t{256} << 20;
  LineWorker worker(
      [](const LineWorker::Send& send) {
        const char* value = std::getenv("LINE_WORKER_TEST");
        send(value != nullptr ? value : "unset");
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < 64; ++i) {
          blocks.push_back(std::make_unique_for_overwrite<char[]>(std::size_t{64} << 20));
          blocks.back()[0] = 1;
        }
        send("4 GB taken");
      },
      limits);
  ASSERT_EQ(worker.NextLine(), "set");
  // Under the sanitizer the address-space bound is not applied, so only the environment check
  // runs.
  if (UnderShadowMemorySanitizer()) {
    GTEST_SKIP() << "no address-space bound under AddressSanitizer";
  }
  EXPECT_EQ(worker.NextLine(), std::nullopt);
  EXPECT_EQ(worker.Finish().What(limits.silence), "out of memory");
}

TEST(LineWorker, AWorkerLeftRunningIsKilled) {
  pid_t child = -1;
  {
    LineWorker worker(
        [](const LineWorker::Send& send) {
          send(std::to_string(::getpid()));
          ::pause();
        },
        Quick());
    // The child sends its own process id, which is read here before the worker leaves scope.
    child = std::stoi(worker.NextLine().value());
  }
  // Signal 0 only tests whether the process exists, and a zombie would still pass, so failure
  // shows the child was both killed and reaped.
  EXPECT_NE(::kill(child, 0), 0) << "the child is gone";
}

}  // namespace
}  // namespace platform::testing
