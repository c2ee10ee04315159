#include "platform/testing/line_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace platform::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Exit codes of a child whose work threw.
constexpr int kOutOfMemoryExit = 93;
constexpr int kExceptionExit = 94;
// Lines kept of the child's error output.
constexpr int kLogLines = 40;

std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string Unescaped(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      plain += text[i] == 'n' ? '\n' : text[i];
    } else {
      plain += text[i];
    }
  }
  return plain;
}

void WriteAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      ::_exit(kExceptionExit);  // nobody reads any more
    }
    written += static_cast<std::size_t>(count);
  }
}

[[noreturn]] void RunChild(const LineWorker::Work& work, const LineWorkerLimits& limits, int fd) {
  for (const auto& [name, value] : limits.environment) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  if (limits.addressSpaceBytes > 0 && !UnderShadowMemorySanitizer()) {
    const rlimit bound{limits.addressSpaceBytes, limits.addressSpaceBytes};
    ::setrlimit(RLIMIT_AS, &bound);
  }
  ::signal(SIGPIPE, SIG_DFL);
  try {
    work([fd](std::string_view line) { WriteAll(fd, Escaped(line) + "\n"); });
  } catch (const std::bad_alloc&) {
    ::_exit(kOutOfMemoryExit);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "work failed: %s\n", error.what());
    std::fflush(stderr);
    ::_exit(kExceptionExit);
  } catch (...) {
    ::_exit(kExceptionExit);
  }
  ::_exit(0);
}

}  // namespace

bool LineWorkerEnd::Clean() const {
  return !silent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string LineWorkerEnd::What(std::chrono::milliseconds silence) const {
  if (silent) {
    return "no line for " + std::to_string(silence.count()) + " ms";
  }
  if (WIFSIGNALED(status)) {
    const char* name = ::sigabbrev_np(WTERMSIG(status));
    return name != nullptr ? std::string("SIG") + name
                           : "signal " + std::to_string(WTERMSIG(status));
  }
  if (WEXITSTATUS(status) == kOutOfMemoryExit) {
    return "out of memory";
  }
  if (WEXITSTATUS(status) == kExceptionExit) {
    return "an exception left the work";
  }
  return "exit code " + std::to_string(WEXITSTATUS(status));
}

LineWorker::LineWorker(const Work& work, const LineWorkerLimits& limits)
    : silence_(limits.silence) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  log_ = std::tmpfile();
  // What this process has buffered must not be written twice.
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(pipe[0]);
    ::close(pipe[1]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (pid_ == 0) {
    ::close(pipe[0]);
    if (log_ != nullptr) {
      ::dup2(::fileno(log_), STDERR_FILENO);
    }
    RunChild(work, limits, pipe[1]);
  }
  ::close(pipe[1]);
  lines_ = pipe[0];
}

LineWorker::~LineWorker() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (lines_ >= 0) {
    ::close(lines_);
  }
  if (log_ != nullptr) {
    std::fclose(log_);
  }
}

std::optional<std::string> LineWorker::NextLine() {
  const Clock::time_point deadline = Clock::now() + silence_;
  for (;;) {
    if (const std::size_t newline = pending_.find('\n'); newline != std::string::npos) {
      std::string line = Unescaped(std::string_view(pending_).substr(0, newline));
      pending_.erase(0, newline + 1);
      return line;
    }
    if (lines_ < 0) {
      return std::nullopt;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd ready{lines_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left > 0 ? left : 0));
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled == 0) {
      silent_ = true;
      ::kill(pid_, SIGKILL);
      ::close(lines_);
      lines_ = -1;
      return std::nullopt;
    }
    char buffer[65536];
    const ssize_t count = ::read(lines_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      ::close(lines_);
      lines_ = -1;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(count));
  }
}

LineWorkerEnd LineWorker::Finish() {
  while (NextLine().has_value()) {
  }
  LineWorkerEnd end;
  end.silent = silent_;
  while (::waitpid(pid_, &end.status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (log_ != nullptr) {
    std::rewind(log_);
    char line[1024];
    for (int count = 0; count < kLogLines && std::fgets(line, sizeof line, log_) != nullptr;
         ++count) {
      end.log += line;
    }
  }
  return end;
}

bool UnderShadowMemorySanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace platform::testing
