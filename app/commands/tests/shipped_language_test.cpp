// The shipped Hungarian messages: every message the program passes through
// the translation has its line in lang/Hungarian/Strings.lng, so choosing
// Hungarian never shows an English message.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/core/dump_completion.h"
#include "settings/sectioned_ini_file.h"
#include "translation/translation.h"
#include "uniaccess/unisql_table.h"

namespace app::testing {
namespace {

const std::filesystem::path kSourceDir = BRINDLE_SOURCE_DIR;

// The text of every TranslateText("...") literal in the program's sources
// (tests left out), with its escapes resolved, and of every literal the CSV
// and XML components pass through their translator (Translated(translator,
// "...")).
std::set<std::string> TranslatedLiterals() {
  static const std::regex call(
      R"re((?:TranslateText|Translated)\((?:\s*\w+,)?\s*"((?:[^"\\]|\\.)*)"\))re");
  std::set<std::string> texts;
  for (const char* folder : {"app", "translation", "querybuilder", "interchange", "uniaccess"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSourceDir / folder)) {
      const std::filesystem::path& path = entry.path();
      const std::string extension = path.extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h") ||
          path.string().find("/tests/") != std::string::npos) {
        continue;
      }
      std::ifstream in(path);
      std::stringstream content;
      content << in.rdbuf();
      const std::string text = content.str();
      for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
        texts.insert(std::regex_replace((*it)[1].str(), std::regex(R"(\\(.))"), "$1"));
      }
    }
  }
  return texts;
}

TEST(ShippedHungarian, EveryMessageHasItsTranslation) {
  settings::TSectionedIniFile strings((kSourceDir / "lang/Hungarian/Strings.lng").string());
  std::set<std::string> messages = TranslatedLiterals();
  ASSERT_GT(messages.size(), 50u);  // the scan found the program's messages
  // Messages that reach the translation through a constant.
  messages.insert(uniaccess::kRowChangedElsewhere);
  messages.insert(uniaccess::kRowNotNamed);
  messages.insert(kIncompleteDumpText);
  messages.insert(uniaccess::kRowsAlike);
  messages.insert(uniaccess::kRowsNotCounted);
  for (const std::string& message : messages) {
    EXPECT_NE(strings.ReadString(translation::kSection, message, translation::kMissing),
              translation::kMissing)
        << message;
  }
}

}  // namespace
}  // namespace app::testing
