/*
 * Picks the folder a language's translations are read from, preferring the user's folder under the
 * settings directory over the shipped one.
 */
#include "app/core/language_folder.h"

#include <filesystem>
#include <optional>

#include "platform/program_files.h"

namespace app {

bool IsLanguageName(std::string_view language) {
  return !language.empty() && language != "." && language != ".." &&
         language.find('/') == std::string_view::npos &&
         language.find('\0') == std::string_view::npos;
}

LanguageFolder FindLanguageFolder(const std::string& programDirectory,
                                  const std::string& settingsDirectory,
                                  const std::string& language) {
  const std::string own = settingsDirectory + language;
  std::error_code error;
  // The shipped folder is looked for only when the user's folder is not a directory; an
  // is_directory error counts as not one.
  if (!language.empty() && !std::filesystem::is_directory(own, error)) {
    if (const std::optional<std::string> shipped =
            platform::FindShippedFile(programDirectory, language);
        shipped && std::filesystem::is_directory(*shipped, error)) {
      return {*shipped, true};
    }
  }
  return {own, false};
}

}  // namespace app
