#include "app/core/command_line.h"

#include <vector>

#include "platform/errors.h"
#include "platform/text.h"

namespace app {
namespace {

constexpr std::string_view kRun = "/RUN:";

std::vector<std::string_view> SplitAtBlanks(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) {
      tokens.push_back(text.substr(start));
      return tokens;
    }
    tokens.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
}

// The value after prefix when the token begins with it.
std::optional<std::string> ValueAfter(std::string_view token, std::string_view prefix) {
  if (!platform::StartsWithText(token, prefix)) {
    return std::nullopt;
  }
  return std::string(token.substr(prefix.size()));
}

bool IsOption(std::string_view token) {
  for (const std::string_view prefix :
       {"/DB:", "/HOST:", "/USER:", "/PSW:", "/PORT:", "/SQLMOD:"}) {
    if (platform::StartsWithText(token, prefix)) {
      return true;
    }
  }
  return platform::StartsWithText(token, kRun);
}

// Takes one token's option into options; false when it is none.
bool TakeToken(std::string_view token, CommandLineOptions& options) {
  if (auto value = ValueAfter(token, "/DB:")) {
    options.database = std::move(value);
  } else if (auto host = ValueAfter(token, "/HOST:")) {
    options.host = std::move(host);
  } else if (auto user = ValueAfter(token, "/USER:")) {
    options.user = std::move(user);
  } else if (auto password = ValueAfter(token, "/PSW:")) {
    options.password = std::move(password);
  } else if (auto port = ValueAfter(token, "/PORT:")) {
    options.port = std::move(port);
  } else if (auto mode = ValueAfter(token, "/SQLMOD:")) {
    if (mode->size() != 1 || (*mode)[0] < '0' || (*mode)[0] > '9') {
      throw platform::EConvertError("'" + *mode + "' is not a valid integer value");
    }
    options.sqlMode = (*mode)[0] - '0';
  } else if (auto run = ValueAfter(token, kRun)) {
    options.runFile = std::move(run);
  } else {
    return false;
  }
  return true;
}

void TakeArgument(std::string_view text, CommandLineOptions& options) {
  const std::string_view argument = platform::Trim(text);
  if (argument.empty()) {
    return;
  }
  const std::vector<std::string_view> tokens = SplitAtBlanks(argument);
  // "/RUN:my script.sql" on its own: the file name is the whole rest.
  if (tokens.size() > 1 && platform::StartsWithText(tokens[0], kRun)) {
    bool onlyRun = true;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      onlyRun = onlyRun && !IsOption(tokens[i]);
    }
    if (onlyRun) {
      options.runFile = std::string(argument.substr(kRun.size()));
      return;
    }
  }
  for (const std::string_view token : tokens) {
    TakeToken(token, options);
  }
}

}  // namespace

CommandLineOptions ParseCommandLine(std::string_view argument) {
  CommandLineOptions options;
  TakeArgument(argument, options);
  return options;
}

CommandLineOptions ParseCommandLine(std::span<const std::string> arguments) {
  CommandLineOptions options;
  for (const std::string& argument : arguments) {
    TakeArgument(argument, options);
  }
  return options;
}

bool AsksForRun(std::span<const std::string> arguments) {
  for (const std::string& argument : arguments) {
    for (const std::string_view token : SplitAtBlanks(platform::Trim(argument))) {
      if (platform::StartsWithText(token, kRun)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace app
