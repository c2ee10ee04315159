#pragma once
// Which folder a language's translation files are read from. The user's own
// folder beside the settings file comes first, so a translator can work on
// a copy; then the folder shipped with the program; a language with neither
// gets the user's folder, created and filled as texts are looked up. A
// shipped folder is only read: see translation::SwitchOn.

#include <string>
#include <string_view>

namespace app {

struct LanguageFolder {
  std::string path;  // without a trailing "/"
  bool shipped = false;
};

// Whether a language entry is a folder name and not a path: not empty, no
// "/" or NUL, not "." or "..".
bool IsLanguageName(std::string_view language);

// REQUIRES: programDirectory and settingsDirectory end in "/"; language is
// a name (IsLanguageName).
LanguageFolder FindLanguageFolder(const std::string& programDirectory,
                                  const std::string& settingsDirectory,
                                  const std::string& language);

}  // namespace app
