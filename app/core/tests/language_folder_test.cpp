// A language's folder: the user's own beside the settings file, else the
// one shipped beside the program or under share/brindle/, else the user's
// own to be made.

#include "app/core/language_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "platform/testing/temp_directory.h"

namespace app {
namespace {

using platform::testing::TempDirectory;

TEST(LanguageFolder, TheUsersOwnThenTheShippedOneThenANewOne) {
  struct Case {
    const char* name;
    const char* made;      // folders made under the prefix; "" none
    const char* expected;  // relative to the prefix
    bool shipped;
  };
  const Case cases[] = {
      {"build tree", "bin/Hungarian", "bin/Hungarian", true},
      {"installed", "share/brindle/Hungarian", "share/brindle/Hungarian", true},
      {"the user's own first", "config/Hungarian share/brindle/Hungarian", "config/Hungarian",
       false},
      {"none: the user's, to be made", "", "config/Hungarian", false},
  };
  for (const Case& c : cases) {
    TempDirectory prefix;
    std::filesystem::create_directories(prefix.Path() / "bin");
    std::filesystem::create_directories(prefix.Path() / "config");
    std::istringstream made(c.made);
    for (std::string folder; made >> folder;) {
      std::filesystem::create_directories(prefix.Path() / folder);
    }
    const LanguageFolder found =
        FindLanguageFolder((prefix.Path() / "bin").string() + "/",
                           (prefix.Path() / "config").string() + "/", "Hungarian");
    EXPECT_EQ(found.path, (prefix.Path() / c.expected).string()) << c.name;
    EXPECT_EQ(found.shipped, c.shipped) << c.name;
  }
}

TEST(LanguageFolder, AShippedFileOfTheLanguagesNameIsNoFolder) {
  TempDirectory prefix;
  platform::testing::WriteFileBytes(prefix.Path() / "English", "not a folder");
  const LanguageFolder found = FindLanguageFolder(prefix.Path().string() + "/",
                                                  prefix.Path().string() + "/config/", "English");
  EXPECT_EQ(found.path, prefix.Path().string() + "/config/English");
  EXPECT_FALSE(found.shipped);
}

}  // namespace
}  // namespace app
