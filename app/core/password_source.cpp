/*
 * Resolves a connection password from the command line, standard input or the environment, and
 * blanks "/PSW:" values in an argument in place.
 */
#include "app/core/password_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"
#include "platform/text.h"

namespace app {

std::optional<std::string> ReadPasswordLine(int fd) {
  std::string line;
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    // A read cut short by a signal is retried; an error or end of input ends the line.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    any = true;
    if (c == '\n') {
      break;
    }
    line += c;
  }
  // any tells a lone line break, which gives an empty line, from input that ended before any byte,
  // which gives none.
  if (!any) {
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

std::optional<std::string> ResolvePassword(const std::optional<std::string>& given, int inputFd) {
  if (given && *given == kPasswordFromInput) {
    std::optional<std::string> line = ReadPasswordLine(inputFd);
    if (!line) {
      throw platform::Exception(
          "The password was to come from standard input, but there was no line to read");
    }
    return line;
  }
  if (given) {
    return given;
  }
  if (const char* fromEnvironment = std::getenv(kPasswordVariable)) {
    return std::string(fromEnvironment);
  }
  return std::nullopt;
}

void BlankPasswordOptions(char* argument) {
  const std::size_t length = std::strlen(argument);
  const std::string upper = platform::UpperCase(argument);
  // Positions found in the upper-case copy, so any letter case matches, are overwritten in the
  // original argument.
  for (std::size_t at = upper.find("/PSW:"); at != std::string::npos;
       at = upper.find("/PSW:", at + 5)) {
    for (std::size_t i = at + 5; i < length && argument[i] != ' '; ++i) {
      argument[i] = 'x';
    }
  }
}

}  // namespace app
