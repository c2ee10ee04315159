#include "platform/testing/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace platform::testing {
namespace {

[[noreturn]] void ExecProgram(std::string program, const std::vector<std::string>& arguments,
                              const ChildProgram::Environment& environment) {
  for (const auto& [name, value] : environment) {
    if (value == ChildProgram::kUnset) {
      ::unsetenv(name.c_str());
    } else {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const Environment& environment, bool onTerminal)
    : onTerminal_(onTerminal) {
  // A child ended early must not end the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  if (onTerminal) {
    int master = -1;
    pid_ = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid_ < 0)
      throw std::runtime_error("forkpty failed");
    if (pid_ == 0)
      ExecProgram(program, arguments, environment);
    inFd_ = master;
    outFd_ = ::dup(master);
    return;
  }
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0)
    throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ExecProgram(program, arguments, environment);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  inFd_ = in[1];
  outFd_ = out[0];
  errFd_ = err[0];
}

ChildProgram::~ChildProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (const int fd : {inFd_, outFd_, errFd_}) {
    if (fd >= 0)
      ::close(fd);
  }
}

void ChildProgram::Write(const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(inFd_, text.data() + written, text.size() - written);
    if (count <= 0)
      return;  // the program stopped reading
    written += static_cast<std::size_t>(count);
  }
}

void ChildProgram::CloseInput() {
  if (onTerminal_) {
    Write("\x04");  // end of input at a terminal
    return;
  }
  if (inFd_ >= 0) {
    ::close(inFd_);
    inFd_ = -1;
  }
}

bool ChildProgram::ReadSome(int timeoutMillis) {
  pollfd fds[2];
  int count = 0;
  for (const int fd : {outFd_, errFd_}) {
    if (fd >= 0)
      fds[count++] = {fd, POLLIN, 0};
  }
  if (count == 0)
    return false;
  const int ready = ::poll(fds, static_cast<nfds_t>(count), timeoutMillis);
  if (ready < 0)
    return errno == EINTR;
  if (ready == 0)
    return true;
  char buffer[65536];
  for (int i = 0; i < count; ++i) {
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
      continue;
    const ssize_t read = ::read(fds[i].fd, buffer, sizeof buffer);
    std::string& target = fds[i].fd == outFd_ ? result_.out : result_.err;
    if (read > 0) {
      target.append(buffer, static_cast<std::size_t>(read));
      continue;
    }
    // The end (a terminal whose other side closed answers EIO).
    ::close(fds[i].fd);
    (fds[i].fd == outFd_ ? outFd_ : errFd_) = -1;
  }
  return true;
}

bool ChildProgram::WaitForOutput(const std::string& text) {
  while (result_.out.find(text) == std::string::npos) {
    if (!ReadSome(-1))
      return false;
  }
  return true;
}

ProgramResult ChildProgram::Finish() {
  CloseInput();
  while (ReadSome(-1)) {
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result_;
}

ProgramResult ChildProgram::FinishWithin(std::chrono::milliseconds limit) {
  CloseInput();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      pid_ = -1;
      while (ReadSome(20) && (outFd_ >= 0 || errFd_ >= 0)) {
        // What is left in the pipes; a grandchild holding them open does
        // not keep the test waiting.
        if (std::chrono::steady_clock::now() > deadline)
          break;
      }
      result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return result_;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      result_.timedOut = true;
      result_.exitCode = -1;
      return result_;
    }
    ReadSome(20);
  }
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const ChildProgram::Environment& environment) {
  ChildProgram child(program, arguments, environment);
  child.Write(input);
  return child.Finish();
}

ProgramResult RunProgramWithin(std::chrono::milliseconds limit, const std::string& program,
                               const std::vector<std::string>& arguments, const std::string& input,
                               const ChildProgram::Environment& environment) {
  ChildProgram child(program, arguments, environment);
  child.Write(input);
  return child.FinishWithin(limit);
}

std::string ProcessCommandLine(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (char& c : text) {
    if (c == '\0')
      c = ' ';
  }
  return text;
}

}  // namespace platform::testing
