// Exports and imports through the commands: tables to and from SQL, CSV and
// XML files, databases to and from dumps; files that cannot be written or
// do not exist, and dumps whose statements the server rejects.

#include "app/commands/transfer_commands.h"

#include <gtest/gtest.h>

#include "app/commands/command_guard.h"
#include "app/commands/tests/command_test.h"
#include "platform/testing/file_size_limit.h"
#include "uniaccess/testing/every_type_table.h"

namespace app::testing {
namespace {

using platform::DialogButton;
using Rows = std::vector<std::vector<std::string>>;

// Every test starts from a table people of two rows. One name holds a quote and the other row has
// NULL name and date, so every round trip checks both quoting and NULLs. The host is connected
// only after the rows are in.
class TransferCommandsTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Run("create table people (id int primary key, name varchar(20), born date)");
    // The doubled quote stores O'Brien. Row 2's NULLs must come back as NULL, which Query shows as
    // the text "NULL".
    Run("insert into people values (1, 'O''Brien', '1990-01-02'), (2, NULL, NULL)");
    ConnectHost();
  }
  // Nothing of the tool connection is left open by a command.
  void ExpectToolClosed() {
    EXPECT_FALSE(host_->components.T2.Active());
    EXPECT_FALSE(host_->components.DB2.Connected());
    // An empty status means the Scope's status text was taken down once the command returned.
    EXPECT_EQ(host_->status, "");
  }
};

TEST_F(TransferCommandsTest, ATableGoesToEachFileTypeAndComesBack) {
  for (const char* name : {"people.csv", "people.xml", "people.sql"}) {
    SCOPED_TRACE(name);
    const std::string file = directory_.File(name);
    // Only CSV and XML exports and imports show a report needing an answer; the SQL path logs its
    // line without a message, so no answer is queued for it.
    const bool sql = std::string(name).ends_with(".sql");
    RememberTable("people");
    dialogs_->AnswerSaveFile(file);
    if (!sql)
      dialogs_->AnswerMessage(DialogButton::kOk);  // the export's report
    commands_->transfers.ExportNode();
    EXPECT_EQ(host_->LastLog(), "Export table data people --> " + file);
    // The export directory follows the chosen file, with a trailing slash, and becomes the next
    // dialog's initial directory.
    EXPECT_EQ(host_->settings.outDir, directory_.Path().string() + "/");
    ExpectToolClosed();

    // The target table is made again on each pass so rows from an earlier file type cannot add to
    // this one's.
    Run("drop table if exists back");
    Run("create table back like people");
    if (sql) {
      Run("drop table people");  // the dump re-creates it
    }
    RememberTable("back");
    dialogs_->AnswerOpenFile(file);
    if (!sql)
      dialogs_->AnswerMessage(DialogButton::kOk);  // the import's report
    commands_->transfers.ImportNode();
    EXPECT_EQ(host_->LastLog(), "Import table data back <-- " + file);
    // An SQL dump names its own table, so its rows land in people even though the import ran on
    // node back; CSV and XML go into the opened table back.
    EXPECT_EQ(Query("select * from " + std::string(sql ? "people" : "back") + " order by id"),
              (Rows{{"1", "O'Brien", "1990-01-02"}, {"2", "NULL", "NULL"}}));
    ExpectToolClosed();
  }
}

// The table dialogs offer CSV in the program's own form and the standard
// one; the dialect last chosen is remembered in the settings and used when
// the file is named .csv under another filter.
TEST_F(TransferCommandsTest, TheCsvDialectIsChosenInTheDialogAndRemembered) {
  // Filter indexes count from 1 in the order of the table filter: SQL, XML, CSV, CSV (standard).
  constexpr int kOwnCsv = 3;
  constexpr int kStandardCsv = 4;
  const std::string file = directory_.File("people.csv");
  // The standard dialect writes a header row, CRLF line ends and empty fields for NULLs.
  const std::string standard = "id,name,born\r\n1,O'Brien,1990-01-02\r\n2,,\r\n";
  const struct {
    int filterIndex;
    bool standardWritten;
    const char* remembered;
  } cases[] = {
      {1, false, nullptr},  // nothing chosen yet: the program's own
      {kStandardCsv, true, "standard"},
      {1, true, "standard"},  // the SQL filter, a .csv name: the one remembered
      {kOwnCsv, false, "brindle"},
  };
  // The cases run in order and build on each other: the dialect remembered by one case is what the
  // next case starts from.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filterIndex);
    RememberTable("people");
    dialogs_->AnswerSaveFile(file, c.filterIndex);
    dialogs_->AnswerMessage(DialogButton::kOk);
    commands_->transfers.ExportNode();
    ASSERT_EQ(host_->LastLog(), "Export table data people --> " + file);
    // The file's bytes are printed on failure so the dialect actually written can be seen.
    EXPECT_EQ(platform::testing::ReadFileBytes(file) == standard, c.standardWritten)
        << platform::testing::ReadFileBytes(file);
    // value_or("(none)") lets an unset setting be told apart from any dialect name.
    EXPECT_EQ(host_->settings.csvDialect.value_or("(none)"),
              c.remembered != nullptr ? c.remembered : "(none)");
  }
  // The import reads the dialect chosen for it.
  RememberTable("people");
  dialogs_->AnswerSaveFile(file, kStandardCsv);
  dialogs_->AnswerMessage(DialogButton::kOk);
  commands_->transfers.ExportNode();
  Run("create table back like people");
  RememberTable("back");
  dialogs_->AnswerOpenFile(file, kStandardCsv);
  dialogs_->AnswerMessage(DialogButton::kOk);
  // The standard file holds "2,," for row 2, yet the expected rows below show NULL, NULL for it
  // after this import in the standard dialect.
  commands_->transfers.ImportNode();
  EXPECT_EQ(host_->LastLog(), "Import table data back <-- " + file);
  EXPECT_EQ(Query("select * from back order by id"),
            (Rows{{"1", "O'Brien", "1990-01-02"}, {"2", "NULL", "NULL"}}));
}

TEST_F(TransferCommandsTest, EveryColumnTypeGoesToCsvAndXmlAndComesBackTheSame) {
  Run(uniaccess::testing::kEveryType);
  uniaccess::testing::FillEveryType([this](const std::string& statement) { Run(statement); });
  // Zero dates included, every value comes back exactly.
  const std::string checksum = Query("checksum table every")[0][1];
  for (const char* name : {"every.csv", "every.xml"}) {
    SCOPED_TRACE(name);
    const std::string file = directory_.File(name);
    RememberTable("every");
    dialogs_->AnswerSaveFile(file);
    dialogs_->AnswerMessage(DialogButton::kOk);
    commands_->transfers.ExportNode();
    ASSERT_EQ(host_->LastLog(), "Export table data every --> " + file);

    Run("drop table if exists back");
    Run("create table back like every");
    RememberTable("back");
    dialogs_->AnswerOpenFile(file);
    dialogs_->AnswerMessage(DialogButton::kOk);
    commands_->transfers.ImportNode();
    EXPECT_EQ(host_->LastLog(), "Import table data back <-- " + file);
    // Five rows are expected in the filled table, so a short import fails here before the column
    // checks.
    EXPECT_EQ(Query("select count(*) from back"), (Rows{{"5"}}));
    // Column by column first, so that a difference is named.
    for (const char* column :
         {"id", "ti", "tu", "si",  "mi", "i",  "iu",  "bi",  "bu", "de", "dz",  "fl",
          "db", "bt", "b9", "b64", "yr", "dt", "dtt", "dt6", "ts", "tm", "tm6", "ch",
          "vc", "tx", "mt", "lt",  "js", "bn", "vb",  "bl",  "mb", "lb", "en",  "st"}) {
      // md5 of NULL is NULL, which ifnull turns into the text 'NULL', so a NULL and an empty value
      // give different lists; order by id lines the rows up across both tables.
      const std::string sums =
          "select group_concat(ifnull(md5(" + std::string(column) + "), 'NULL') order by id) from ";
      EXPECT_EQ(Query(sums + "back"), Query(sums + "every")) << column;
    }
    // The row whose ch is 'zero' holds zero dates, which must come back as zero dates and not as
    // NULL.
    EXPECT_EQ(Query("select dt, dtt from back where ch = 'zero'"),
              (Rows{{"0000-00-00", "0000-00-00 00:00:00"}}));
    EXPECT_EQ(Query("checksum table back")[0][1], checksum);
    ExpectToolClosed();
  }
}

TEST_F(TransferCommandsTest, AnUnwritableExportIsReportedAndTheNextOneWorks) {
  for (const char* name : {"people.sql", "people.csv"}) {
    SCOPED_TRACE(name);
    const std::string unwritable = UnwritablePath(name);
    RememberTable("people");
    dialogs_->AnswerSaveFile(unwritable);
    dialogs_->AnswerMessage(DialogButton::kOk);
    // The export is expected to fail through the guard rather than return normally.
    EXPECT_FALSE(RunGuarded(host_.get(), [&] { commands_->transfers.ExportNode(); }));
    EXPECT_NE(dialogs_->MessageTexts().back().find("Not a directory"), std::string::npos)
        << dialogs_->MessageTexts().back();
    // The error shown to the user is also the last log line, and no success line is logged.
    EXPECT_EQ(host_->LastLog(), dialogs_->MessageTexts().back());
    EXPECT_FALSE(host_->Logged("Export table data people --> " + unwritable));
    ExpectToolClosed();
  }
  // A database dump to an unwritable path is expected to fail the same way.
  RememberDatabase(database_);
  dialogs_->AnswerSaveFile(UnwritablePath("all.sql"));
  dialogs_->AnswerMessage(DialogButton::kOk);
  EXPECT_FALSE(RunGuarded(host_.get(), [&] { commands_->transfers.ExportNode(); }));
  ExpectToolClosed();

  const std::string good = directory_.File("all.sql");
  dialogs_->AnswerSaveFile(good);
  // No answer is queued: a database dump that succeeds shows no report. It working right after the
  // failures shows they left nothing open.
  commands_->transfers.ExportNode();
  EXPECT_EQ(host_->LastLog(), "Export database " + database_ + " --> " + good);
  // The dump escapes the quote with a backslash.
  EXPECT_NE(platform::testing::ReadFileBytes(good).find(
                "INSERT INTO `people` (`id`,`name`,`born`) VALUES (1,'O\\'Brien',"),
            std::string::npos);

  // A name of no known type exports nothing and says so.
  RememberTable("people");
  dialogs_->AnswerSaveFile(directory_.File("people.txt"));
  commands_->transfers.ExportNode();
  EXPECT_NE(host_->LastLog().find("nothing exported"), std::string::npos) << host_->LastLog();
  // The name is rejected before any file is opened, so none is created.
  EXPECT_FALSE(std::filesystem::exists(directory_.File("people.txt")));
}

TEST_F(TransferCommandsTest, AnImportStoppedByARejectedStatementSaysWhereAndLogsNoSuccess) {
  const std::string dump = directory_.File("broken.sql");
  platform::testing::WriteFileBytes(dump,
                                    "/*  a dump */\r\n"
                                    "INSERT INTO people VALUES(3,'Cy',NULL);\r\n"
                                    "INSERT INTO nowhere VALUES(1);\r\n"
                                    "INSERT INTO people VALUES(4,'Di',NULL);\r\n");
  for (const TreeLevel level : {TreeLevel::kDatabase, TreeLevel::kTable}) {
    // The node is set directly so the same dump can run at both levels.
    host_->remembered = TreeNode{level, level == TreeLevel::kTable ? "people" : database_, ""};
    dialogs_->AnswerOpenFile(dump);
    dialogs_->AnswerMessage(DialogButton::kOk);  // the server's text
    commands_->transfers.ImportNode();
    // The server's message names the missing table.
    EXPECT_NE(dialogs_->MessageTexts().back().find("nowhere"), std::string::npos);
    const std::string done = level == TreeLevel::kTable
                                 ? "Import table data people <-- " + dump
                                 : "Import database " + database_ + " --> " + dump;
    // The database line uses "-->" as it stands in the code.
    EXPECT_EQ(host_->LastLog(), done + " stopped at statement 2 (line 3)");
    EXPECT_FALSE(host_->Logged(done));
    ExpectToolClosed();
    // Statement 1 ran and its row 3 stays; it is removed so the next pass does not stop at
    // statement 1 on a duplicate key.
    Run("delete from people where id = 3");
  }
  // Row 4 comes after the rejected statement and never went in at either level.
  EXPECT_EQ(Query("select count(*) from people where id = 4"), (Rows{{"0"}}));

  // A missing dump is reported and nothing is created.
  RememberDatabase(database_);
  const std::string missing = directory_.File("missing.sql");
  dialogs_->AnswerOpenFile(missing);
  dialogs_->AnswerMessage(DialogButton::kOk);
  EXPECT_FALSE(RunGuarded(host_.get(), [&] { commands_->transfers.ImportNode(); }));
  // The missing dump is reported and then fails the guard.
  EXPECT_EQ(host_->LastLog(), "File not found: " + missing);
  EXPECT_FALSE(std::filesystem::exists(missing));
  ExpectToolClosed();

  // So is a missing CSV file, through the component's own message.
  RememberTable("people");
  dialogs_->AnswerOpenFile(directory_.File("missing.csv"));
  dialogs_->AnswerMessage(DialogButton::kOk);
  // This import returns normally: the table opened, the transfer did not complete, and ImportTable
  // logs "failed".
  commands_->transfers.ImportNode();
  EXPECT_EQ(host_->LastLog(),
            "Import table data people <-- " + directory_.File("missing.csv") + " failed");
  ExpectToolClosed();
}

TEST_F(TransferCommandsTest, ACancelledExportLeavesTheFileAsItWasAndSaysSo) {
  Run("create table many (id int)");
  // 2500 rows, so the cancel at 2000 comes before the table is done.
  Run("insert into many select seq from seq_1_to_2500");
  const std::string earlier = "an earlier export\r\n";
  const std::string note = "; nothing was written, the file is as it was";
  const std::string dumpCancelled = "The dump of many was cancelled after 2000 rows" + note;
  const struct {
    const char* name;
    bool existed;
    TreeLevel level;
  } cases[] = {
      {"fresh.sql", false, TreeLevel::kTable},      {"earlier.sql", true, TreeLevel::kTable},
      {"earlier.csv", true, TreeLevel::kTable},     {"fresh.xml", false, TreeLevel::kTable},
      {"database.sql", true, TreeLevel::kDatabase},
  };
  // The callback gets the count done so far; returning false from 2000 on cancels the export.
  host_->onProgress = [](int done) { return done < 2000; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = directory_.File(c.name);
    if (c.existed) {
      platform::testing::WriteFileBytes(path, earlier);
    }
    // The database case dumps the whole database, with many in it.
    host_->remembered = TreeNode{c.level, c.level == TreeLevel::kTable ? "many" : database_, ""};
    dialogs_->AnswerSaveFile(path);
    commands_->transfers.ExportNode();
    const bool dump = std::string(c.name).ends_with(".sql");
    // A dump logs its cancellation message with the note added by RunOnNode; CSV and XML log
    // ExportTable's own "Export cancelled:" line with the same note.
    EXPECT_EQ(host_->LastLog(), dump ? dumpCancelled : "Export cancelled: " + path + note);
    EXPECT_FALSE(host_->Logged("Export table data many --> " + path));
    ExpectToolClosed();
    if (c.existed) {
      EXPECT_EQ(platform::testing::ReadFileBytes(path), earlier);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
  // Only the three files written beforehand remain: the fresh names were never created and no
  // partly written file stays beside them.
  EXPECT_EQ(platform::testing::FileNamesIn(directory_.Path()),
            (std::vector<std::string>{"database.sql", "earlier.csv", "earlier.sql"}))
      << "no unfinished file is left beside them";
}

TEST_F(TransferCommandsTest, ACancelledImportKeepsTheStatementsRunSoFar) {
  // The table must exist because a table-level import opens it before running any SQL.
  Run("create table many (id int)");
  RememberTable("many");
  // A script of one statement per row, as older dumps and hand-written
  // files are: the drop, the create, then inserts.
  const std::string dump = directory_.File("many.sql");
  // 2502 statements: the drop, the create, then one insert per id.
  std::string script = "DROP TABLE IF EXISTS `many`;\r\nCREATE TABLE `many` (`id` int);\r\n";
  for (int id = 1; id <= 2500; ++id)
    script += "INSERT INTO `many` VALUES(" + std::to_string(id) + ");\r\n";
  platform::testing::WriteFileBytes(dump, script);

  // Cancelled once 100 statements have run.
  host_->onProgress = [](int done) { return done < 100; };
  // No answer is queued: a cancelled batch shows no message.
  dialogs_->AnswerOpenFile(dump);
  commands_->transfers.ImportNode();
  EXPECT_EQ(host_->LastLog(), "The batch run was cancelled after 100 statements");
  EXPECT_EQ(Query("select count(*) from many"), (Rows{{"98"}}));
  ExpectToolClosed();
}

TEST_F(TransferCommandsTest, ADumpThatCannotBeWrittenWholeLeavesTheOldDump) {
  Run("create table wide (id int, pad varchar(100))");
  // 500 rows of 100 characters come to far more than the 16384-byte limit.
  Run("insert into wide select seq, repeat('x', 100) from seq_1_to_500");
  const std::string old(4000, 'o');
  for (const TreeLevel level : {TreeLevel::kTable, TreeLevel::kDatabase}) {
    SCOPED_TRACE(static_cast<int>(level));
    const std::string path = directory_.File("wide.sql");
    // The old content is written again before each level so each pass checks its own leftover.
    platform::testing::WriteFileBytes(path, old);
    host_->remembered = TreeNode{level, level == TreeLevel::kTable ? "wide" : database_, ""};
    dialogs_->AnswerSaveFile(path);
    dialogs_->AnswerMessage(DialogButton::kOk);
    bool exported = true;
    {
      // The disk is full after 16 KiB.
      const platform::testing::ScopedFileSizeLimit full(16384);
      exported = RunGuarded(host_.get(), [&] { commands_->transfers.ExportNode(); });
    }
    EXPECT_FALSE(exported);
    ASSERT_FALSE(dialogs_->MessageTexts().empty());
    EXPECT_NE(dialogs_->MessageTexts().back().find("File too large"), std::string::npos)
        << dialogs_->MessageTexts().back();
    // The old dump is unchanged and no other file was left in the directory.
    EXPECT_EQ(platform::testing::ReadFileBytes(path), old);
    EXPECT_EQ(platform::testing::FileNamesIn(directory_.Path()),
              std::vector<std::string>{"wide.sql"});
    ExpectToolClosed();
  }
}

}  // namespace
}  // namespace app::testing
