// The main window's settings as read: what a hand-edited or damaged
// "Brindle.ini" can say about the languages, and what the program makes of
// it (never a failure, never a path).

#include "app/core/main_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/temp_directory.h"

namespace app {
namespace {

using platform::testing::TempDirectory;
using platform::testing::WriteFileBytes;

TEST(MainSettings, LanguagesAreNamesAndTheChoiceAlwaysNamesOne) {
  const struct {
    const char* what;
    std::string ini;
    platform::StringList languages;
    int languageNo;
  } cases[] = {
      {"no file", "", {"English", "Hungarian"}, 0},
      {"the second", "LANGUAGENO=1\r\n", {"English", "Hungarian"}, 1},
      {"past the list", "LANGUAGENO=99\r\n", {"English", "Hungarian"}, 0},
      {"negative", "LANGUAGENO=-1\r\n", {"English", "Hungarian"}, 0},
      {"an empty list", "LANGUAGES=\r\nLANGUAGENO=0\r\n", {"English", "Hungarian"}, 0},
      {"a path", "LANGUAGES=../../../../etc\r\n", {"English", "Hungarian"}, 0},
      {"paths among names",
       "LANGUAGES=English,/etc,..,.,a/b,Hungarian\r\nLANGUAGENO=5\r\n",
       {"English", "Hungarian"},
       1},
      {"a chosen path",
       "LANGUAGES=English,../x,Hungarian\r\nLANGUAGENO=1\r\n",
       {"English", "Hungarian"},
       0},
      {"own names kept",
       "LANGUAGES=English,Klingon\r\nLANGUAGENO=1\r\n",
       {"English", "Klingon"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir;
    if (!c.ini.empty()) {
      WriteFileBytes(dir.File("Brindle.ini"), "[INI]\r\n" + c.ini);
    }
    const MainSettings settings = ReadMainSettings(dir.File("Brindle.ini"), "/home/u");
    EXPECT_EQ(settings.languages, c.languages);
    EXPECT_EQ(settings.languageNo, c.languageNo);
  }
}

// The CSV dialect the user last chose is kept across runs; before the
// first choice there is none and nothing is written.
TEST(MainSettings, TheChosenCsvDialectIsKept) {
  TempDirectory dir;
  const std::string ini = dir.File("Brindle.ini");
  MainSettings settings = ReadMainSettings(ini, "/home/u");
  EXPECT_FALSE(settings.csvDialect);
  WriteMainSettings(ini, settings);
  EXPECT_EQ(platform::testing::ReadFileBytes(ini).find("CSVDIALECT"), std::string::npos);
  settings.csvDialect = "standard";
  WriteMainSettings(ini, settings);
  EXPECT_EQ(ReadMainSettings(ini, "/home/u").csvDialect, "standard");
}

}  // namespace
}  // namespace app
