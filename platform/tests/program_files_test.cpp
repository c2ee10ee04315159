// Shipped files are found beside the program or under ../share/brindle/,
// and the user's configuration folder follows XDG_CONFIG_HOME.

#include "platform/program_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/testing/temp_directory.h"

namespace platform {
namespace {

using platform::testing::TempDirectory;
using platform::testing::WriteFileBytes;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  // The old value is copied before setenv, which may invalidate the string getenv returned; a null
  // value unsets the variable.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the saved value, or unsets the variable if it had none before.
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Copies are barred so each saved value is put back exactly once.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // Not owned: the name must outlive this object, as the string literals in these tests do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ProgramFiles, ShippedFilesBesideTheProgramOrUnderShare) {
  struct Case {
    const char* name;
    bool beside;
    bool installed;
    const char* expected;  // relative to the prefix; null: not found
  };
  const Case cases[] = {
      {"build tree", true, false, "bin/Hungarian/Strings.lng"},
      {"installed", false, true, "share/brindle/Hungarian/Strings.lng"},
      {"both: beside wins", true, true, "bin/Hungarian/Strings.lng"},
      {"neither", false, false, nullptr},
  };
  for (const Case& c : cases) {
    TempDirectory prefix;
    // bin always exists, since the search starts from it as the program folder.
    std::filesystem::create_directories(prefix.Path() / "bin");
    if (c.beside) {
      std::filesystem::create_directories(prefix.Path() / "bin/Hungarian");
      WriteFileBytes(prefix.Path() / "bin/Hungarian/Strings.lng", "x");
    }
    if (c.installed) {
      std::filesystem::create_directories(prefix.Path() / "share/brindle/Hungarian");
      WriteFileBytes(prefix.Path() / "share/brindle/Hungarian/Strings.lng", "x");
    }
    const std::optional<std::string> found =
        FindShippedFile((prefix.Path() / "bin").string() + "/", "Hungarian/Strings.lng");
    if (c.expected == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.name;
    } else {
      EXPECT_EQ(found, (prefix.Path() / c.expected).string()) << c.name;
    }
  }
}

TEST(ProgramFiles, ExecutableDirectoryIsTheRunningProgramsFolder) {
  const std::string directory = ExecutableDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), '/');
  // The test binary itself, platform_tests, must be in the folder found.
  EXPECT_TRUE(std::filesystem::exists(directory + "platform_tests")) << directory;
}

TEST(ProgramFiles, UserConfigDirectoryFollowsXdg) {
  // HOME is fixed so the fallback paths below are predictable.
  const ScopedEnvironment home("HOME", "/home/anna");
  {
    const ScopedEnvironment xdg("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(UserConfigDirectory(), "/srv/config/brindle/");
  }
  {
    // A relative XDG path is ignored, as the base directory rules say.
    const ScopedEnvironment xdg("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(UserConfigDirectory(), "/home/anna/.config/brindle/");
  }
  {
    const ScopedEnvironment xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(UserConfigDirectory(), "/home/anna/.config/brindle/");
    EXPECT_EQ(UserHomeDirectory(), "/home/anna/");
    // With HOME unset, the home folder falls back to the current folder.
    const ScopedEnvironment noHome("HOME", nullptr);
    EXPECT_EQ(UserHomeDirectory(), "./");
  }
}

}  // namespace
}  // namespace platform
