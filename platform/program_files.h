#pragma once
// Where the program's own files are. Files shipped with the program (the
// language folders, the ADO.INI defaults, the sample scripts) are read from
// beside the executable in a build tree, or from <prefix>/share/brindle/
// when it is installed under <prefix>/bin; they are never written. What the
// user changes (the settings file, new language files) lives in the user's
// configuration folder, so nothing is written beside the executable.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The running executable's folder, with its trailing "/"; "./" when the
// system does not tell.
std::string ExecutableDirectory();

// The path of a shipped file or folder, `relative` to the shipped data:
// programDirectory + relative when that exists (a build tree), else
// programDirectory + "../share/brindle/" + relative (an installed program).
// Empty when neither exists. REQUIRES: programDirectory ends in "/".
std::optional<std::string> FindShippedFile(const std::string& programDirectory,
                                           std::string_view relative);

// $HOME with its trailing "/"; "./" without it.
std::string UserHomeDirectory();

// $XDG_CONFIG_HOME/brindle/, or ~/.config/brindle/ without it, with its
// trailing "/". Not created here.
std::string UserConfigDirectory();

}  // namespace platform
