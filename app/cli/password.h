#pragma once
// Passwords of brindle-sql: asked for on the terminal with echo off, and
// blanked out of the program's own arguments (what the process list shows)
// when the user gave one there anyway. A password is never written to a
// file or handed to another process.

#include <optional>
#include <string>
#include <vector>

namespace app::cli {

// Asks on the controlling terminal (or on standard input and error when
// they are one); nothing when there is no terminal to ask on.
std::optional<std::string> AskPassword(const std::string& prompt);

// Overwrites the password values inside the given arguments of argv with
// "x" ("--password=xxxx", "/PSW:xxxx"), in place.
void HidePasswordArguments(char** argv, int argc, const std::vector<std::size_t>& indexes);

}  // namespace app::cli
