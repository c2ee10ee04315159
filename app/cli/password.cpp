/*
 * Reads a password from a terminal with echo turned off, and overwrites password values in argv in
 * place. AskPassword prefers /dev/tty. When that cannot be opened, it falls back to standard
 * input, with the prompt on standard error, but only if standard input is a terminal. An EchoOff
 * guard lives only while the line is read.
 */
#include "app/cli/password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "app/core/password_source.h"
#include "platform/text.h"

namespace app::cli {
namespace {

// The terminal's echo off for the object's lifetime.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    // If the settings cannot be read, active_ stays false and the destructor restores nothing.
    if (::tcgetattr(fd_, &saved_) != 0) {
      return;
    }
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the newline, so the cursor moves on after Enter.
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH discards input typed before the prompt, so typed-ahead text never becomes part of
    // the password.
    active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) {
      ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// Loops because write may take fewer bytes than asked. It gives up silently on an error or a
// zero-byte write.
void WriteAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count <= 0) {
      return;
    }
    written += static_cast<std::size_t>(count);
  }
}

}  // namespace

std::optional<std::string> AskPassword(const std::string& prompt) {
  int inFd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  int outFd = inFd;
  const bool ownTerminal = inFd >= 0;
  if (!ownTerminal) {
    if (!::isatty(STDIN_FILENO)) {
      return std::nullopt;
    }
    inFd = STDIN_FILENO;
    outFd = STDERR_FILENO;
  }
  std::string password;
  bool gotLine = false;
  {
    // The guard's scope ends before close, so the settings are restored while the descriptor is
    // still open.
    const EchoOff quiet(inFd);
    WriteAll(outFd, prompt);
    char c = 0;
    for (;;) {
      const ssize_t count = ::read(inFd, &c, 1);
      if (count <= 0) {
        break;
      }
      // Set by the first byte read. An immediate Enter returns an empty password; end of input
      // with nothing read returns nullopt.
      gotLine = true;
      if (c == '\n' || c == '\r') {
        break;
      }
      password += c;
    }
  }
  if (ownTerminal) {
    ::close(inFd);
  }
  if (!gotLine) {
    return std::nullopt;
  }
  return password;
}

void HidePasswordArguments(char** argv, int argc, const std::vector<std::size_t>& indexes) {
  for (const std::size_t index : indexes) {
    // argv[0] is the program; the indexes count from the first argument.
    if (index + 1 >= static_cast<std::size_t>(argc)) {
      continue;
    }
    // Index 0 is argv[1]. "--password=abc" has length 14, so 14 - 11 = 3 bytes become "xxx".
    char* argument = argv[index + 1];
    const std::size_t length = std::strlen(argument);
    if (std::strncmp(argument, "--password=", 11) == 0) {
      std::memset(argument + 11, 'x', length - 11);
      continue;
    }
    // "-psecret" becomes "-pxxxxxx"; a bare "-p" has length 2 and nothing is overwritten.
    if (std::strncmp(argument, "-p", 2) == 0) {
      std::memset(argument + 2, 'x', length - 2);
      continue;
    }
    BlankPasswordOptions(argument);
  }
}

}  // namespace app::cli
