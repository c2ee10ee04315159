// The embedded sample: where its script is looked up, the database built
// from the shipped script, and the first start's profile, which never
// replaces what is there already.

#include "app/commands/sample_database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/profiles.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/unisql_database.h"
#include "uniaccess/unisql_query.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadFileBytes;
using platform::testing::TempDirectory;
using platform::testing::WriteFileBytes;
using Rows = std::vector<std::vector<std::string>>;

// The shipped script is read from the source tree named by the BRINDLE_SOURCE_DIR build
// definition.
const std::string kShippedScript = std::string(BRINDLE_SOURCE_DIR) + "/samples/sample_shop.sql";

// Inside one temporary root, "bin" plays the program directory and "data" the data directory. Both
// paths end in '/'.
class SampleDatabaseTest : public ::testing::Test {
 protected:
  // Query switches the process-wide SQL mode to Kestrel, so it is set back to MySQL after each
  // test. Otherwise later tests would inherit it.
  void TearDown() override { uniaccess::GlobalSqlModeState().sqlMode = uniaccess::kSqlModeMySql; }
  // The trailing '/' lets callers append file names by plain concatenation, as IniPath does.
  std::string ProgramDirectory() const { return (root_.Path() / "bin").string() + "/"; }
  std::string DataDirectory() const { return (root_.Path() / "data").string() + "/"; }
  std::string IniPath() const { return ProgramDirectory() + "Brindle.ini"; }
  // Writes a file under the program directory and creates its parent directories first.
  void PutScript(const fs::path& relative, const std::string& text) {
    const fs::path path = fs::path(ProgramDirectory()) / relative;
    fs::create_directories(path.parent_path());
    WriteFileBytes(path, text);
  }
  // The rows of a query on the database of the data directory.
  Rows Query(const std::string& database, const std::string& sql) {
    // The global mode and data directory are set before connecting, so the connection opens the
    // embedded database under this test's data directory.
    uniaccess::GlobalSqlModeState().sqlMode = uniaccess::kSqlModeKestrel;
    uniaccess::SetDataDirectory(DataDirectory());
    uniaccess::TUniSQLDatabase db;
    db.SetDatabasename(database);
    db.Connect();
    uniaccess::TUniSQLQuery query;
    query.SetDatabase(&db);
    query.SetSQL(sql);
    query.Open();
    Rows rows;
    // Walks every row from First until Eof, taking each field as a string.
    for (query.First(); !query.Eof(); query.Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < query.FieldCount(); ++i)
        row.push_back(query.Fields(i).AsString());
      rows.push_back(std::move(row));
    }
    query.Close();
    db.Disconnect();
    return rows;
  }

  TempDirectory root_;
  platform::testing::ScriptedUserDialogs dialogs_;
};

TEST_F(SampleDatabaseTest, TheScriptIsFoundBesideTheProgramFirstThenInTheInstalledLayout) {
  const fs::path beside = fs::path("samples") / "sample_shop.sql";
  const fs::path installed = fs::path("..") / "share" / "brindle" / "samples" / "sample_shop.sql";
  fs::create_directories(ProgramDirectory());
  // With no script in either place the result is an empty string.
  EXPECT_EQ(SampleScriptPath(ProgramDirectory()), "");
  PutScript(installed, "x");
  // The installed layout, "../share/brindle/samples" from bin, comes back already resolved under
  // the root, without "..".
  EXPECT_EQ(SampleScriptPath(ProgramDirectory()),
            (root_.Path() / "share" / "brindle" / "samples" / "sample_shop.sql").string());
  PutScript(beside, "x");
  // Once a script also sits beside the program, that one wins. It is returned as the program
  // directory plus the relative path.
  EXPECT_EQ(SampleScriptPath(ProgramDirectory()), ProgramDirectory() + beside.string());
  // The same without the trailing separator.
  EXPECT_EQ(SampleScriptPath((root_.Path() / "bin").string()),
            ProgramDirectory() + beside.string());
}

TEST_F(SampleDatabaseTest, TheFirstStartBuildsTheShippedSampleAndSelectsItsProfile) {
  PutScript("samples/sample_shop.sql", ReadFileBytes(kShippedScript));
  // The first start reads the script and builds the database.
  ASSERT_EQ(InstallSampleProfile(IniPath(), ProgramDirectory(), DataDirectory()),
            SampleOutcome::kBuilt);

  const std::vector<std::string> records = ReadProfileRecords(IniPath());
  ASSERT_EQ(records.size(), 1u);
  const ConnectionProfile profile = ParseProfileRecord(records[0]);
  EXPECT_EQ(profile.description, "Sample (embedded)");
  EXPECT_EQ(profile.sqlMode, 9);
  EXPECT_EQ(profile.path, DataDirectory());
  // The sample is the only record, so index 0 selects it.
  EXPECT_EQ(ReadLastProfileIndex(IniPath()), 0);

  EXPECT_EQ(Query("sample", "SELECT COUNT(*) FROM customers"), (Rows{{"400"}}));
  EXPECT_EQ(Query("sample", "SELECT COUNT(*) FROM products"), (Rows{{"80"}}));
  EXPECT_EQ(Query("sample", "SELECT COUNT(*) FROM orders"), (Rows{{"1500"}}));
  const Rows lines = Query("sample", "SELECT COUNT(*) FROM order_lines");
  ASSERT_EQ(lines.size(), 1u);
  // Only a lower bound is checked for order lines.
  EXPECT_GT(std::stoi(lines[0][0]), 2000);
  // Accented names arrive whole, and the keys join.
  EXPECT_EQ(Query("sample", "SELECT full_name, city FROM customers WHERE customer_id = 1"),
            (Rows{{"Balogh Réka", "Szeged"}}));
  // The four-table join counts as many rows as order_lines, so every line finds its order,
  // customer and product.
  EXPECT_EQ(Query("sample",
                  "SELECT COUNT(*) FROM order_lines l, orders o, customers c, products p"
                  " WHERE l.order_id = o.order_id AND o.customer_id = c.customer_id"
                  " AND l.product_id = p.product_id"),
            lines);
  // The table list follows creation order, with CR LF after each name.
  EXPECT_EQ(ReadFileBytes(fs::path(DataDirectory()) / "sample" / "Tablenames.tns"),
            "customers\r\nproducts\r\norders\r\norder_lines\r\n");

  // A second start finds it and does nothing.
  const std::string ini = ReadFileBytes(IniPath());
  // The second call finds the sample and returns kPresent. The ini must stay byte for byte the
  // same.
  EXPECT_EQ(InstallSampleProfile(IniPath(), ProgramDirectory(), DataDirectory()),
            SampleOutcome::kPresent);
  EXPECT_EQ(ReadFileBytes(IniPath()), ini);
}

TEST_F(SampleDatabaseTest, WhatIsThereAlreadyIsNeverReplaced) {
  PutScript("samples/sample_shop.sql",
            "CREATE TABLE fresh (x INTEGER);\nINSERT INTO fresh VALUES (1);\n");
  struct Case {
    const char* what;
    bool profileThere;
    bool databaseThere;
  };
  // Each case first removes the data directory and the ini, so one case cannot leak into the
  // other.
  for (const Case& c : {Case{"a profile of that name", true, false},
                        Case{"a database of that name", false, true}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(DataDirectory());
    fs::remove(IniPath());
    if (c.profileThere) {
      // This profile has the sample's description but a host of its own, so only the name matches.
      ConnectionProfile mine;
      mine.description = "Sample (embedded)";
      mine.host = "db1";
      WriteProfileRecords(IniPath(), {BuildProfileRecord(mine)});
    }
    if (c.databaseThere) {
      fs::create_directories(fs::path(DataDirectory()) / "sample");
      WriteFileBytes(fs::path(DataDirectory()) / "sample" / "Tablenames.tns", "mine\r\n");
    }
    // An empty string stands for "no ini", so the two states compare directly.
    const std::string iniBefore = fs::exists(IniPath()) ? ReadFileBytes(IniPath()) : "";
    EXPECT_EQ(InstallSampleProfile(IniPath(), ProgramDirectory(), DataDirectory()),
              SampleOutcome::kPresent);
    EXPECT_EQ(fs::exists(IniPath()) ? ReadFileBytes(IniPath()) : "", iniBefore);
    if (c.databaseThere) {
      EXPECT_EQ(ReadFileBytes(fs::path(DataDirectory()) / "sample" / "Tablenames.tns"), "mine\r\n");
    } else {
      // When only the profile existed, no database directory may be created.
      EXPECT_FALSE(fs::exists(fs::path(DataDirectory()) / "sample"));
    }
  }
}

// An existing profile is selected at index 0. The sample is appended after it, and the selection
// stays on index 0.
TEST_F(SampleDatabaseTest, AnotherProfileInUseKeepsItsSelection) {
  PutScript("samples/sample_shop.sql", "CREATE TABLE fresh (x INTEGER);\n");
  ConnectionProfile mine;
  mine.description = "Shop server";
  WriteProfileRecords(IniPath(), {BuildProfileRecord(mine)});
  WriteLastProfileIndex(IniPath(), 0);
  ASSERT_EQ(InstallSampleProfile(IniPath(), ProgramDirectory(), DataDirectory()),
            SampleOutcome::kBuilt);
  const std::vector<std::string> records = ReadProfileRecords(IniPath());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(ParseProfileRecord(records[0]).description, "Shop server");
  EXPECT_EQ(ParseProfileRecord(records[1]).description, "Sample (embedded)");
  EXPECT_EQ(ReadLastProfileIndex(IniPath()), 0);
}

TEST_F(SampleDatabaseTest, AFailingScriptLeavesNoHalfDatabaseAndNoProfile) {
  // The third statement inserts into a table that was never created, so the build fails partway.
  PutScript("samples/sample_shop.sql",
            "CREATE TABLE fresh (x INTEGER);\nINSERT INTO fresh VALUES (1);\n"
            "INSERT INTO missing VALUES (2);\n");
  try {
    InstallSampleProfile(IniPath(), ProgramDirectory(), DataDirectory());
    // Reaching this line means no exception was thrown, which counts as a test failure.
    FAIL() << "the failing statement was not reported";
  } catch (const std::exception& error) {
    // The message counts statements from 1, so the failing insert is statement 3.
    EXPECT_NE(std::string(error.what()).find("statement 3 failed"), std::string::npos)
        << error.what();
  }
  // The two statements that succeeded left nothing behind: no directory and no profile.
  EXPECT_FALSE(fs::exists(fs::path(DataDirectory()) / "sample"));
  EXPECT_TRUE(ReadProfileRecords(IniPath()).empty());
  // Nothing is held: the next start builds it.
  PutScript("samples/sample_shop.sql", "CREATE TABLE fresh (x INTEGER);\n");
  // With a working script the build now succeeds, so the failed run left no mark that counts as
  // present.
  EXPECT_EQ(InstallSampleProfile(IniPath(), ProgramDirectory(), DataDirectory()),
            SampleOutcome::kBuilt);
}

TEST_F(SampleDatabaseTest, AMissingScriptDoesNothing) {
  fs::create_directories(ProgramDirectory());
  // Without a script nothing is created: no ini and no database directory.
  EXPECT_EQ(InstallSampleProfile(IniPath(), ProgramDirectory(), DataDirectory()),
            SampleOutcome::kNoScript);
  EXPECT_FALSE(fs::exists(IniPath()));
  EXPECT_FALSE(fs::exists(fs::path(DataDirectory()) / "sample"));
}

}  // namespace
}  // namespace app
