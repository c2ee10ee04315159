#include "app/core/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace app {
namespace {

TEST(CommandLine, SeveralOptionsInOneArgumentKeepTheirCase) {
  const CommandLineOptions options =
      ParseCommandLine("  /db:Shop /HOST:srv1 /User:Admin /psw:S3cret /PORT:3307 ");
  EXPECT_EQ(options.database, "Shop");
  EXPECT_EQ(options.host, "srv1");
  EXPECT_EQ(options.user, "Admin");
  EXPECT_EQ(options.password, "S3cret");
  EXPECT_EQ(options.port, "3307");
  EXPECT_FALSE(options.sqlMode);
  EXPECT_FALSE(options.runFile);
}

TEST(CommandLine, LaterTokensWinAndValuesAreKeptWhole) {
  EXPECT_EQ(ParseCommandLine("/DB:a /DB:b").database, "b");
  // A value is never cut: a cut name would silently be another database.
  EXPECT_EQ(ParseCommandLine("/DB:" + std::string(40, 'x')).database, std::string(40, 'x'));
  EXPECT_EQ(ParseCommandLine("/PSW:" + std::string(64, 'p')).password, std::string(64, 'p'));
  EXPECT_EQ(ParseCommandLine("/SQLMOD:3").sqlMode, 3);
  for (const char* bad : {"/SQLMOD:x", "/SQLMOD:", "/SQLMOD:12", "/SQLMOD:99", "/SQLMOD:3x"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseCommandLine(bad), platform::EConvertError);
  }
  EXPECT_FALSE(ParseCommandLine("").database);
  EXPECT_FALSE(ParseCommandLine("/DBX:a").database);
}

// "/RUN:" counts wherever it stands: first (as the no-display hint shows
// it), last, or in an argument of its own, where a file name may hold
// blanks.
TEST(CommandLine, TheRunOptionCountsWhereverItStands) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<std::string> runFile;
    std::optional<std::string> database;
  } cases[] = {
      {{"/RUN:/home/u/Batch.sql"}, "/home/u/Batch.sql", std::nullopt},
      {{"/DB:x /run:/tmp/Run.SQL"}, "/tmp/Run.SQL", "x"},
      {{"/RUN:/tmp/a.sql /DB:x"}, "/tmp/a.sql", "x"},
      {{"/RUN:script.sql /HOST:host /USER:user /PSW:password /DB:db"}, "script.sql", "db"},
      {{"/SQLMOD:9 /DB:x", "/RUN:f.sql"}, "f.sql", "x"},
      {{"/RUN:f.sql", "/DB:y"}, "f.sql", "y"},
      {{"/DB:x", "/RUN:my scripts/run this.sql"}, "my scripts/run this.sql", "x"},
      {{"/RUN:" + std::string(200, 'r')}, std::string(200, 'r'), std::nullopt},
      {{"/DB:x"}, std::nullopt, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const CommandLineOptions options = ParseCommandLine(c.arguments);
    EXPECT_EQ(options.runFile, c.runFile);
    EXPECT_EQ(options.database, c.database);
  }
}

}  // namespace
}  // namespace app
