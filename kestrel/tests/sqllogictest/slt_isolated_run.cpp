#include "kestrel/tests/sqllogictest/slt_isolated_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "kestrel/tests/sqllogictest/slt_worker.h"

namespace kestrel::slt {
namespace {

using Clock = std::chrono::steady_clock;

// Exit codes of a worker that did not end by a signal.
constexpr int kOutOfMemoryExit = 3;
constexpr int kFailureExit = 4;
// Lines kept of a worker's error output (a sanitizer's report starts it).
constexpr int kLogLines = 40;

struct Worker {
  pid_t pid = -1;
  int messages = -1;         // read end of the pipe
  std::FILE* log = nullptr;  // the worker's error output
};

void WriteAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      ::_exit(kFailureExit);  // the watcher is gone
    }
    written += static_cast<std::size_t>(count);
  }
}

[[noreturn]] void WorkerMain(const std::vector<SltRecord>& records, const SltWorkPlan& plan,
                             const SltEngineFactory& makeEngine, const SltIsolation& isolation,
                             int fd) {
  for (const auto& [name, value] : isolation.environment) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  if (isolation.addressSpaceBytes > 0 && !UnderAddressSanitizer()) {
    const rlimit limit{isolation.addressSpaceBytes, isolation.addressSpaceBytes};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  try {
    const std::unique_ptr<SltEngine> engine = makeEngine();
    RunSltRecords(records, plan, *engine,
                  [fd](const SltMessage& message) { WriteAll(fd, EncodeSltMessage(message)); });
  } catch (const std::bad_alloc&) {
    ::_exit(kOutOfMemoryExit);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "worker: %s\n", error.what());
    ::_exit(kFailureExit);
  } catch (...) {
    ::_exit(kFailureExit);
  }
  ::_exit(0);
}

Worker StartWorker(const std::vector<SltRecord>& records, const SltWorkPlan& plan,
                   const SltEngineFactory& makeEngine, const SltIsolation& isolation) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  Worker worker;
  worker.log = std::tmpfile();
  // What this process has buffered must not be written twice.
  std::fflush(nullptr);
  worker.pid = ::fork();
  if (worker.pid < 0) {
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (worker.pid == 0) {
    ::close(pipe[0]);
    if (worker.log != nullptr) {
      ::dup2(::fileno(worker.log), STDERR_FILENO);
    }
    ::signal(SIGPIPE, SIG_DFL);
    WorkerMain(records, plan, makeEngine, isolation, pipe[1]);
  }
  ::close(pipe[1]);
  worker.messages = pipe[0];
  return worker;
}

// The first lines the worker wrote to its error output.
std::string LogHead(std::FILE* log) {
  if (log == nullptr) {
    return {};
  }
  std::string head;
  std::rewind(log);
  char line[1024];
  for (int count = 0; count < kLogLines && std::fgets(line, sizeof line, log) != nullptr; ++count) {
    head += "    ";
    head += line;
  }
  std::fclose(log);
  return head;
}

std::string Ending(int status, bool outOfMemory) {
  if (outOfMemory || (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryExit)) {
    return "out of memory";
  }
  if (WIFSIGNALED(status)) {
    const char* name = ::sigabbrev_np(WTERMSIG(status));
    return name != nullptr ? std::string("SIG") + name
                           : "signal " + std::to_string(WTERMSIG(status));
  }
  return "exit code " + std::to_string(WEXITSTATUS(status));
}

// What one worker's run came to.
struct WorkerEnd {
  bool done = false;
  bool timedOut = false;
  bool outOfMemory = false;
  std::optional<std::size_t> current;  // the record it was in
  int status = 0;
  std::string log;
};

WorkerEnd Watch(Worker& worker, const std::vector<SltRecord>& records,
                const SltIsolation& isolation, SltFileReport& report) {
  WorkerEnd end;
  std::string pending;
  Clock::time_point deadline = Clock::now() + isolation.recordTimeLimit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd ready{worker.messages, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<int64_t>(left, 0)));
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled == 0) {
      end.timedOut = true;
      ::kill(worker.pid, SIGKILL);
      break;
    }
    char buffer[65536];
    const ssize_t count = ::read(worker.messages, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    deadline = Clock::now() + isolation.recordTimeLimit;
    pending.append(buffer, static_cast<std::size_t>(count));
    std::size_t newline = 0;
    while ((newline = pending.find('\n')) != std::string::npos) {
      SltMessage message;
      const bool known = DecodeSltMessage(std::string_view(pending).substr(0, newline), message);
      pending.erase(0, newline + 1);
      if (!known) {
        continue;
      }
      switch (message.kind) {
        case SltMessage::Kind::kBegin:
          end.current = message.record;
          break;
        case SltMessage::Kind::kEnd:
          end.current.reset();
          break;
        case SltMessage::Kind::kOutOfMemory:
          end.outOfMemory = true;
          break;
        case SltMessage::Kind::kDone:
          end.done = true;
          break;
        case SltMessage::Kind::kDetail:
          break;
      }
      report.Take(message, records, isolation.describeFailures);
    }
  }
  ::close(worker.messages);
  while (::waitpid(worker.pid, &end.status, 0) < 0 && errno == EINTR) {
  }
  end.log = LogHead(worker.log);
  return end;
}

}  // namespace

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

SltFileReport RunSltFileIsolated(const std::string& path, const SltEngineFactory& makeEngine,
                                 const SltIsolation& isolation) {
  const Clock::time_point started = Clock::now();
  SltFileReport report;
  report.file = path;
  std::vector<SltRecord> records;
  try {
    records = ReadSltScript(path);
  } catch (const SltScriptError& error) {
    report.error = error.what();
    return report;
  }
  SltWorkPlan plan;
  for (;;) {
    plan.describeFailures = isolation.describeFailures - static_cast<int>(report.failures.size());
    Worker worker = StartWorker(records, plan, makeEngine, isolation);
    const WorkerEnd end = Watch(worker, records, isolation, report);
    if (end.done && !end.timedOut) {
      break;
    }
    const std::string what =
        end.timedOut ? "no end after " + std::to_string(isolation.recordTimeLimit.count()) + " ms"
                     : Ending(end.status, end.outOfMemory);
    if (!end.current.has_value()) {
      report.error = "the worker ended between records (" + what + ")\n" + end.log;
      break;
    }
    const std::size_t broken = *end.current;
    const SltRecord& record = records[broken];
    (end.timedOut ? report.hangs : report.crashes)
        .push_back({record.line, record.sql, what, end.log});
    if (broken >= plan.start) {
      report.tally.AddBroken(record);
    }
    plan.passOver.insert(broken);
    plan.start = std::max(plan.start, broken + 1);
    if (static_cast<int>(plan.passOver.size()) >= isolation.maxBrokenRecords) {
      report.error = "given up after " + std::to_string(plan.passOver.size()) + " broken records";
      break;
    }
  }
  report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return report;
}

}  // namespace kestrel::slt
