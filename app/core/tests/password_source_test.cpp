// Where a password comes from at start: the command line's value, the
// first line of standard input for "-", or BRINDLE_PASSWORD; and its
// blanking out of the process's arguments.

#include "app/core/password_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/errors.h"

namespace app {
namespace {

// A pipe holding text, its writing end closed.
class InputPipe {
 public:
  explicit InputPipe(const std::string& text) {
    EXPECT_EQ(::pipe(fds_), 0);
    EXPECT_EQ(::write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds_[1]);
  }
  ~InputPipe() { ::close(fds_[0]); }
  InputPipe(const InputPipe&) = delete;
  InputPipe& operator=(const InputPipe&) = delete;
  int Fd() const { return fds_[0]; }
  std::string Rest() const {
    std::string rest;
    char c = 0;
    while (::read(fds_[0], &c, 1) == 1) {
      rest += c;
    }
    return rest;
  }

 private:
  int fds_[2] = {-1, -1};
};

class PasswordSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { ::unsetenv(kPasswordVariable); }
  void TearDown() override { ::unsetenv(kPasswordVariable); }
};

TEST_F(PasswordSourceTest, TheValueGivenThenStandardInputThenTheEnvironment) {
  {
    InputPipe input("from input\nSELECT 1;\n");
    EXPECT_EQ(ResolvePassword(std::string("given"), input.Fd()), "given");
    EXPECT_EQ(ResolvePassword(std::nullopt, input.Fd()), std::nullopt);
    // "-" takes exactly one line and leaves the rest (a script) unread.
    EXPECT_EQ(ResolvePassword(std::string("-"), input.Fd()), "from input");
    EXPECT_EQ(input.Rest(), "SELECT 1;\n");
  }
  {
    InputPipe input("with cr lf\r\n");
    EXPECT_EQ(ResolvePassword(std::string("-"), input.Fd()), "with cr lf");
  }
  {
    InputPipe input("no line end");
    EXPECT_EQ(ResolvePassword(std::string("-"), input.Fd()), "no line end");
  }
  {
    InputPipe input("\n");
    EXPECT_EQ(ResolvePassword(std::string("-"), input.Fd()), "");
  }
  {
    InputPipe input("");
    EXPECT_THROW(ResolvePassword(std::string("-"), input.Fd()), platform::Exception);
  }
  ::setenv(kPasswordVariable, "from the environment", 1);
  InputPipe input("unused\n");
  EXPECT_EQ(ResolvePassword(std::nullopt, input.Fd()), "from the environment");
  EXPECT_EQ(ResolvePassword(std::string("given"), input.Fd()), "given");
}

TEST_F(PasswordSourceTest, PasswordOptionsAreBlankedInPlace) {
  const struct {
    const char* argument;
    const char* blanked;
  } cases[] = {
      {"/PSW:secret", "/PSW:xxxxxx"},
      {"/DB:shop /psw:s3 /HOST:h", "/DB:shop /psw:xx /HOST:h"},
      {"/Psw:a /PSW:bb", "/Psw:x /PSW:xx"},
      {"/DB:psw", "/DB:psw"},
      {"/PSW:", "/PSW:"},
  };
  for (const auto& c : cases) {
    std::string argument = c.argument;
    BlankPasswordOptions(argument.data());
    EXPECT_EQ(argument, c.blanked);
  }
}

}  // namespace
}  // namespace app
