#pragma once
// The start-up options on the program's command line: several options in
// one argument, separated by blanks ("/DB:shop /HOST:srv1"), or spread over
// several arguments. Option names match in any letter case; values are kept
// exactly and whole as typed.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace app {

struct CommandLineOptions {
  std::optional<std::string> database;  // "/DB:"
  std::optional<std::string> host;      // "/HOST:"
  std::optional<std::string> user;      // "/USER:"
  std::optional<std::string> password;  // "/PSW:"
  std::optional<std::string> port;      // "/PORT:"
  std::optional<int> sqlMode;           // "/SQLMOD:", one digit
  // "/RUN:", anywhere; an argument that holds only this option may name a
  // file with blanks in it.
  std::optional<std::string> runFile;
};

// One argument's options; later tokens override earlier ones. Throws
// platform::EConvertError when "/SQLMOD:" is not followed by exactly one
// digit.
CommandLineOptions ParseCommandLine(std::string_view argument);
// Every argument's options, later ones overriding earlier ones.
CommandLineOptions ParseCommandLine(std::span<const std::string> arguments);
// Whether any argument asks for a "/RUN:" batch; never throws, so a batch
// with another bad option is still known to be one.
bool AsksForRun(std::span<const std::string> arguments);

}  // namespace app
