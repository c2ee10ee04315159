/*
 * Tests for the command-line parser: ParseCliOptions turns arguments into a CliOptions, and
 * PasswordArgumentIndexes plus HidePasswordArguments find and overwrite password values. The cases
 * cover the slash forms of the main program beside the long options, the order of sources,
 * subcommands with their dump switches, and command lines that must throw UsageError.
 */
#include "app/cli/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/password.h"

namespace app::cli {
namespace {

// One argument may hold several slash options separated by spaces, and the test expects
// "/SQLMOD:9" and "--mode kestrel" to give the same sqlMode of 9.
TEST(CliOptions, TheMainProgramsFormsAndTheLongFormsSetTheSameConnection) {
  const CliOptions mainForms =
      ParseCliOptions({"/HOST:db1 /PORT:3307 /USER:anna /DB:shop", "/SQLMOD:9", "-e", "select 1"});
  const CliOptions longForms =
      ParseCliOptions({"--host", "db1", "--port=3307", "--user", "anna", "--database=shop",
                       "--mode", "kestrel", "-e", "select 1"});
  for (const CliOptions* options : {&mainForms, &longForms}) {
    EXPECT_EQ(options->connection.host, "db1");
    EXPECT_EQ(options->connection.port, "3307");
    EXPECT_EQ(options->connection.user, "anna");
    EXPECT_EQ(options->connection.database, "shop");
    EXPECT_EQ(options->connection.sqlMode, 9);
    ASSERT_EQ(options->sources.size(), 1u);
    EXPECT_TRUE(options->sources[0].isText);
  }
}

// "/tmp/a.sql" matches no slash option, so it stays a file; after "--" even "--odd.sql" is read as
// a file.
TEST(CliOptions, SourcesKeepTheirOrderAndAFileStartingWithASlashIsAFile) {
  const CliOptions options =
      ParseCliOptions({"-e", "select 1", "/tmp/a.sql", "-", "/RUN:b.sql", "--", "--odd.sql"});
  ASSERT_EQ(options.sources.size(), 5u);
  EXPECT_EQ(options.sources[0].value, "select 1");
  EXPECT_EQ(options.sources[1].value, "b.sql");  // main-program options are taken first
  EXPECT_EQ(options.sources[2].value, "/tmp/a.sql");
  EXPECT_EQ(options.sources[3].value, "-");
  EXPECT_EQ(options.sources[4].value, "--odd.sql");
}

// A bare "--password" or "-p" sets askPassword and leaves password empty, while an attached value
// ("=s3cret" or "-ps3cret") is taken as given and asks nothing.
TEST(CliOptions, APasswordOptionWithoutAValueAsksForIt) {
  EXPECT_TRUE(ParseCliOptions({"--password"}).connection.askPassword);
  EXPECT_FALSE(ParseCliOptions({"--password"}).connection.password.has_value());
  EXPECT_TRUE(ParseCliOptions({"-p"}).connection.askPassword);
  for (const char* argument : {"--password=s3cret", "-ps3cret"}) {
    const CliOptions given = ParseCliOptions({argument});
    EXPECT_FALSE(given.connection.askPassword) << argument;
    EXPECT_EQ(given.connection.password, "s3cret") << argument;
  }
}

TEST(CliOptions, PasswordsAreFoundWhereverTheyStand) {
  const std::vector<std::string> arguments = {
      "--host", "h", "--password=x", "/HOST:h /psw:y", "/PSW:z", "-pw", "-p", "--", "/PSW:file"};
  EXPECT_EQ(PasswordArgumentIndexes(arguments), (std::vector<std::size_t>{2, 3, 4, 5}));
}

TEST(CliOptions, PasswordsAreBlankedOutOfTheArgumentsInPlace) {
  std::vector<std::string> texts = {
      "brindle-sql", "--password=ab", "/HOST:h /PSW:cd /DB:d", "-pef", "-p", "-e"};
  std::vector<char*> argv;
  for (std::string& text : texts)
    argv.push_back(text.data());
  // The indexes count from the first argument after the program name, while argv keeps that name
  // at 0, so index 0 stands for argv[1].
  const std::vector<std::string> arguments(texts.begin() + 1, texts.end());
  HidePasswordArguments(argv.data(), static_cast<int>(argv.size()),
                        PasswordArgumentIndexes(arguments));
  // Each value is overwritten with "x" at its own length, so argv keeps its size and the other
  // options in a combined argument survive.
  EXPECT_EQ(std::string(argv[1]), "--password=xx");
  EXPECT_EQ(std::string(argv[2]), "/HOST:h /PSW:xx /DB:d");
  EXPECT_EQ(std::string(argv[3]), "-pxx");
  EXPECT_EQ(std::string(argv[4]), "-p");
  EXPECT_EQ(std::string(argv[5]), "-e");
}

TEST(CliOptions, SubcommandsTakeTheirDatabaseAndFile) {
  // "--table" given before the subcommand still applies to it.
  const CliOptions dump = ParseCliOptions({"--table", "t1", "dump", "shop"});
  EXPECT_EQ(dump.subcommand, Subcommand::kDump);
  EXPECT_EQ(dump.connection.database, "shop");
  EXPECT_EQ(dump.table, "t1");
  EXPECT_TRUE(dump.dump.triggers && dump.dump.routines && dump.dump.events && dump.dump.definers)
      << "a dump carries everything by default";
  const CliOptions lean = ParseCliOptions(
      {"dump", "--no-triggers", "--no-routines", "--no-events", "--no-definers", "shop"});
  EXPECT_FALSE(lean.dump.triggers || lean.dump.routines || lean.dump.events || lean.dump.definers);
  const CliOptions load = ParseCliOptions({"load", "shop", "in.sql"});
  EXPECT_EQ(load.subcommand, Subcommand::kLoad);
  EXPECT_EQ(load.file, "in.sql");
  const CliOptions import = ParseCliOptions({"import", "--table=t", "shop", "rows.csv"});
  EXPECT_EQ(import.subcommand, Subcommand::kImport);
  EXPECT_EQ(import.file, "rows.csv");
}

TEST(CliOptions, BadCommandLinesAreRefused) {
  // Among the refusals are a value given to a plain switch, dump switches outside dump, and "-e"
  // together with a subcommand.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"--format", "yaml"},
      {"--mode", "oracle"},
      {"--host"},
      {"--continue=yes"},
      {"/SQLMOD:x"},
      {"dump"},
      {"dump", "a", "b"},
      {"export", "shop"},
      {"import", "--table", "t", "shop"},
      {"-e", "select 1", "load", "shop"},
      {"--no-routines", "-e", "select 1"},
      {"load", "--no-triggers", "shop", "in.sql"},
      {"dump", "--no-events=1", "shop"},
  };
  for (const auto& arguments : bad) {
    std::string line;
    // The joined line only names the failing case in the test output.
    for (const auto& argument : arguments)
      line += argument + " ";
    EXPECT_THROW(ParseCliOptions(arguments), UsageError) << line;
  }
}

}  // namespace
}  // namespace app::cli
