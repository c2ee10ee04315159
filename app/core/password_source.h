#pragma once
// Where a connection's password comes from when the programs start, so that
// scripts never need it on a command line (where the process list shows it
// from the first moment, before any program can blank it): from
// BRINDLE_PASSWORD, or from the first line of standard input when the
// password given is "-". One given on the command line anyway is blanked
// out of the process's arguments as the program starts.

#include <optional>
#include <string>

namespace app {

inline constexpr char kPasswordVariable[] = "BRINDLE_PASSWORD";
// As the password's value ("/PSW:-", "--password=-"): read it from
// standard input.
inline constexpr char kPasswordFromInput[] = "-";

// The password to use for the one given (or none): "-" reads a line from
// inputFd; none takes BRINDLE_PASSWORD when that is set; else none. Throws
// platform::Exception when "-" finds no line to read.
std::optional<std::string> ResolvePassword(const std::optional<std::string>& given,
                                           int inputFd = 0);

// One line from the descriptor without its ending (LF or CR LF), read a
// byte at a time so that nothing after it is taken from the stream; none
// at the end of input.
std::optional<std::string> ReadPasswordLine(int fd);

// Overwrites, in place, the value of every "/PSW:" option (any letter case,
// up to the next blank) in the argument with "x".
void BlankPasswordOptions(char* argument);

}  // namespace app
