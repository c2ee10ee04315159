// Dumps taken from the server come back exactly: every column type, its
// extremes, NULLs, empty texts, megabyte values and zero dates, and a schema
// whose tables refer to each other.

#include "app/core/table_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/testing/scripted_user_dialogs.h"
#include "uniaccess/testing/every_type_table.h"
#include "uniaccess/testing/mysql_test_server.h"

namespace app {
namespace {

using platform::testing::ScriptedUserDialogs;
using uniaccess::testing::FillEveryType;
using uniaccess::testing::kEveryType;
using uniaccess::testing::kEveryTypeTexts;

// Fixture on a MySQL test server. Besides the base fixture's database, it creates a second, empty
// one named with "_r", into which dump files are loaded, and a dump file path in the temporary
// directory named after the database. source_ stays connected for the whole test and is the
// connection every dump reads through.
class ServerDumpTest : public uniaccess::testing::MysqlTest {
 protected:
  void SetUp() override {
    MysqlTest::SetUp();
    // When the base setup failed or skipped the test, nothing here is created and reload_ stays
    // empty.
    if (HasFatalFailure() || IsSkipped())
      return;
    reload_ = database_ + "_r";
    Run("CREATE DATABASE `" + reload_ + "` CHARACTER SET utf8mb4");
    Configure(source_);
    source_.SetConnected(true);
    file_ = (std::filesystem::temp_directory_path() / (database_ + ".sql")).string();
  }
  void TearDown() override {
    source_.SetConnected(false);
    // An empty reload_ means SetUp stopped early, so there is no reload database to drop.
    if (direct_ != nullptr && !reload_.empty())
      Run("DROP DATABASE IF EXISTS `" + reload_ + "`");
    // A missing file makes remove return false rather than fail.
    std::filesystem::remove(file_);
    MysqlTest::TearDown();
  }

  // Dumps the tables as the database export does, and runs the file in the
  // reload database as the database import does.
  BatchResult DumpAndReload(const std::vector<std::string>& tables) {
    {
      // The inner scope ends this writer before the same path is reopened for reading.
      platform::SharedTextFile file(file_, platform::TextFileMode::kRewrite);
      WriteDumpPrologue(file, source_);
      for (const std::string& table : tables)
        WriteServerTableDump(file, source_, table, database_);
      WriteDumpEpilogue(file, source_);
      file.Close();
    }
    // The load runs on its own connection to the reload database, so settings the dump file makes
    // do not reach source_.
    uniaccess::TUniSQLDatabase target;
    Configure(target);
    target.SetDatabasename(reload_);
    target.SetConnected(true);
    uniaccess::TUniSQLQuery query;
    query.SetDatabase(&target);
    platform::SharedTextFile file(file_, platform::TextFileMode::kReset);
    const BatchResult result = RunBatch(file, query);
    file.Close();
    target.SetConnected(false);
    return result;
  }

  // The table's checksum and its CREATE statement in a database.
  std::vector<std::string> Fingerprint(const std::string& database, const std::string& table) {
    const std::string name = "`" + database + "`.`" + table + "`";
    const auto checksum = Query("CHECKSUM TABLE " + name);
    const auto create = Query("SHOW CREATE TABLE " + name);
    // An empty answer means the table is missing there; the callers then fail on their size check
    // of two.
    if (checksum.empty() || create.empty())
      return {};
    // Column 1 of CHECKSUM TABLE holds the checksum and column 1 of SHOW CREATE TABLE holds the
    // statement, so equal fingerprints mean the same rows and the same definition.
    return {checksum[0][1], create[0][1]};
  }

  // Collects the messages shown to the user and answers them from a script; a dump or load that
  // goes well shows none.
  ScriptedUserDialogs dialogs_;
  uniaccess::TUniSQLDatabase source_;
  std::string reload_;
  std::string file_;
};

TEST_F(ServerDumpTest, EveryColumnTypeIsShownExactlyAndDumpsBackTheSame) {
  Run(kEveryType);
  FillEveryType([this](const std::string& statement) { Run(statement); });

  // Every column is a field, and the values that have an exact text show it.
  uniaccess::TUniSQLTable table;
  table.SetDatabase(&source_);
  table.SetTablename("every");
  table.SetIndexFields("id");
  table.Open();
  // The table has 36 columns. shown lists the 31 whose texts kEveryTypeTexts gives, in its column
  // order, for the table's 5 rows.
  ASSERT_EQ(table.FieldCount(), 36);
  const auto texts = Query(kEveryTypeTexts);
  const std::vector<std::string> shown = {"id", "ti",  "tu", "si", "mi", "i",   "iu", "bi",
                                          "bu", "de",  "dz", "bt", "b9", "b64", "yr", "dt6",
                                          "ts", "tm6", "ch", "vc", "tx", "mt",  "lt", "js",
                                          "bn", "vb",  "bl", "mb", "lb", "en",  "st"};
  ASSERT_EQ(texts.size(), 5u);
  int row = 0;
  for (table.First(); !table.Eof(); table.Next(), ++row) {
    for (size_t column = 0; column < shown.size(); ++column) {
      const dataset::TField& field = table.FieldByName(shown[column]);
      // A NULL field is compared as the word NULL.
      const std::string value = field.IsNull() ? "NULL" : field.AsString();
      EXPECT_EQ(value, texts[row][column]) << "row " << row << ", column " << shown[column];
    }
  }

  // Memo, BLOB and exact numbers are edited and written back as given.
  const std::string bytes("\0\xFF'\\\r\n", 6);
  table.First();
  // Scans to the row with id 11; the assertion below fails if there is none.
  while (!table.Eof() && table.FieldByName("id").AsString() != "11")
    table.Next();
  ASSERT_FALSE(table.Eof());
  table.Edit();
  table.FieldByName("tx").SetAsString("new\r\ntext ' é");
  table.FieldByName("bl").SetAsString(bytes);
  // A decimal with eighteen integer digits, and a value one below the unsigned 64-bit maximum, can
  // only come back equal if neither goes through floating point.
  table.FieldByName("de").SetAsString("-123456789012345678.91");
  table.FieldByName("bu").SetAsString("18446744073709551614");
  table.Post();
  table.Close();
  // The values are read back with a query rather than from the table.
  EXPECT_EQ(Query("select tx, bl, de, bu from every where id = 11"),
            (std::vector<std::vector<std::string>>{
                {"new\r\ntext ' é", bytes, "-123456789012345678.91", "18446744073709551614"}}));
  EXPECT_TRUE(dialogs_.MessageTexts().empty());

  const BatchResult result = DumpAndReload({"every"});
  EXPECT_TRUE(result.Succeeded()) << "statement " << result.failedStatement;
  const std::vector<std::string> before = Fingerprint(database_, "every");
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(Fingerprint(reload_, "every"), before);
  // The row with id 0 must arrive under that id in the reload database.
  EXPECT_EQ(Query("select count(*) from `" + reload_ + "`.every where id = 0"),
            (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_F(ServerDumpTest, ThreeTablesWithForeignKeysReloadInAnyOrder) {
  // Listed alphabetically, each table comes before the one it refers to.
  Run("create table c_customer (id int primary key, name varchar(20) not null unique)");
  Run("create table b_order (id int primary key, customer int not null,"
      " constraint fk_customer foreign key (customer) references c_customer (id)"
      " on delete cascade)");
  // The reload can only succeed if the dump's load does not check foreign keys until all its
  // tables are in.
  Run("create table a_line (id int auto_increment primary key, ord int,"
      " qty int not null default 1, foreign key (ord) references b_order (id))");
  Run("insert into c_customer values (1, 'one'), (2, 'two')");
  Run("insert into b_order values (10, 1), (11, 2)");
  // A NULL ord refers to nothing, so that row passes the key.
  Run("insert into a_line (ord, qty) values (10, 3), (11, 4), (null, 5)");

  // GetTableNames lists the three tables, and they are dumped in that order.
  const platform::StringList tables = source_.GetTableNames();
  ASSERT_EQ(tables.Count(), 3u);
  std::vector<std::string> names;
  for (size_t i = 0; i < tables.Count(); ++i)
    names.push_back(tables[i]);
  const BatchResult result = DumpAndReload(names);
  EXPECT_TRUE(result.Succeeded()) << "statement " << result.failedStatement;
  for (const std::string& table : names) {
    const std::vector<std::string> before = Fingerprint(database_, table);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(Fingerprint(reload_, table), before) << table;
  }
  // The keys are enforced again after the load.
  EXPECT_NE(
      mysql_query(direct_, ("insert into `" + reload_ + "`.a_line (ord) values (99)").c_str()), 0);
}

TEST_F(ServerDumpTest, ViewsComeAfterTheTablesAndGeneratedColumnsAreComputedAgain) {
  // The view's name sorts before the table it reads.
  Run("create table z_base (id int primary key, price decimal(10,2),"
      " doubled decimal(11,2) as (price * 2) virtual,"
      " label varchar(30) as (concat('#', id)) stored, note varchar(9))");
  Run("insert into z_base (id, price, note) values (1, 2.50, 'a'), (2, null, null)");
  Run("create view a_view as select id, doubled, label from z_base");
  // A view reading another comes after it, whatever their names.
  Run("create view b_second as select id, label from z_base");
  Run("create view a_first as select id from b_second");
  // DumpOrder puts tables before views, and a view after any view it reads, whatever the names:
  // a_first, which reads b_second, comes last.
  const std::vector<std::string> order = DumpOrder(source_, source_.GetTableNames());
  EXPECT_EQ(order, (std::vector<std::string>{"z_base", "a_view", "b_second", "a_first"}));

  const BatchResult result = DumpAndReload(order);
  EXPECT_TRUE(result.Succeeded()) << "statement " << result.failedStatement;
  // The file is read back line by line so the INSERT text can be inspected.
  const std::string dump = [this] {
    platform::SharedTextFile file(file_, platform::TextFileMode::kReset);
    std::string text;
    std::string line;
    while (file.ReadLine(line))
      text += line + "\n";
    return text;
  }();
  // The INSERT names only id, price and note. Both generated columns are left out, so the reload
  // computes them again.
  EXPECT_NE(dump.find("INSERT INTO `z_base` (`id`,`price`,`note`) VALUES (1,2.50,'a'),"),
            std::string::npos)
      << dump;
  EXPECT_EQ(Fingerprint(reload_, "z_base"), Fingerprint(database_, "z_base"));
  EXPECT_EQ(Query("select * from `" + reload_ + "`.a_view order by id"),
            Query("select * from a_view order by id"));
  EXPECT_EQ(Query("select * from `" + reload_ + "`.a_first order by id"),
            Query("select * from a_first order by id"));
}

TEST_F(ServerDumpTest, TheDumpingSessionsTimeZoneAndSqlModeDoNotChangeTheValues) {
  // The user's session reads timestamps in its own zone, escapes texts
  // without backslashes and shows CREATE statements with names unquoted;
  // the file loads in another zone, in the default mode.
  Run("create table stamps (id int primary key, `time stamp` timestamp(6) null, note text)");
  Run("insert into stamps values (1, '2021-03-04 05:06:07.123456', 'back\\\\slash\\nline'),"
      " (2, '1970-01-01 00:00:01', 'quote '' here'), (3, '2038-01-19 03:14:07.999999', NULL)");
  uniaccess::TUniSQLQuery session;
  session.SetDatabase(&source_);
  session.SetSQL(
      "SET time_zone = '+05:00', sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES',"
      " sql_quote_show_create = 0");
  session.ExecSQL();
  ASSERT_FALSE(session.LastRunFailed());

  const BatchResult result = DumpAndReload({"stamps"});
  EXPECT_TRUE(result.Succeeded()) << "statement " << result.failedStatement;
  // unix_timestamp and hex compare instants and exact bytes, which do not depend on either
  // session's zone or mode.
  const std::string instants = "select id, unix_timestamp(`time stamp`), hex(note) from ";
  EXPECT_EQ(Query(instants + "`" + reload_ + "`.stamps order by id"),
            Query(instants + "stamps order by id"));
  EXPECT_EQ(Fingerprint(reload_, "stamps"), Fingerprint(database_, "stamps"));

  // The user's session is as it was.
  session.SetSQL("select @@time_zone, @@sql_mode, @@sql_quote_show_create");
  session.Open();
  // The dump must leave the session's zone, mode and quoting as they were set above.
  EXPECT_EQ(session.Fields(0).AsString(), "+05:00");
  EXPECT_EQ(session.Fields(1).AsString(), "ANSI_QUOTES,NO_BACKSLASH_ESCAPES");
  EXPECT_EQ(session.Fields(2).AsString(), "0");
  session.Close();
}

TEST_F(ServerDumpTest, FloatColumnsComeBackToTheLastBit) {
  // The server shows a FLOAT with six digits (16777216 as 16777200).
  Run("create table floats (id int primary key, f float, fu float unsigned, fd float(10,3),"
      " d double, g int as (id * 2) virtual)");
  // The values include the largest and smallest normal FLOATs, a subnormal one, and the smallest
  // normal and largest DOUBLE.
  Run("insert into floats (id, f, fu, fd, d) values"
      " (1, 1.2345678, 16777216, 1234567.123, 0.1), (2, -3.4028234e38, 3.4028234e38, -0.001,"
      " 2.2250738585072014e-308), (3, 1.1754944e-38, 1.4e-45, null, -1.7976931348623157e308),"
      " (4, null, 0, 0, null)");
  const BatchResult result = DumpAndReload({"floats"});
  EXPECT_TRUE(result.Succeeded()) << "statement " << result.failedStatement;
  // Casting to double exposes every bit of a stored FLOAT, so the comparison fails on any rounding
  // in the dump.
  const std::string bits =
      "select id, cast(f as double), cast(fu as double), cast(fd as double),"
      " d, g from ";
  EXPECT_EQ(Query(bits + "`" + reload_ + "`.floats order by id"),
            Query(bits + "floats order by id"));
  EXPECT_EQ(Fingerprint(reload_, "floats"), Fingerprint(database_, "floats"));
}

TEST_F(ServerDumpTest, InvisibleColumnsKeepTheirValues) {
  // SELECT * leaves an INVISIBLE column out, and INSERT ... VALUES without
  // names fills it with its default.
  Run("create table hidden (id int primary key, secret varchar(9) invisible default 'd',"
      " shown int)");
  // Row 2 stores NULL, so a load that lets the default fill the column would give 'd' and fail the
  // comparison.
  Run("insert into hidden (id, secret, shown) values (1, 's1', 10), (2, NULL, 20)");
  const BatchResult result = DumpAndReload({"hidden"});
  EXPECT_TRUE(result.Succeeded()) << "statement " << result.failedStatement;
  const std::string rows = "select id, secret, shown from ";
  EXPECT_EQ(Query(rows + "`" + reload_ + "`.hidden order by id"),
            Query(rows + "hidden order by id"));
}

TEST_F(ServerDumpTest, ALoadThatStopsPartWayPutsTheSessionBack) {
  // The dump turns foreign-key checks and strict mode off for its load; a
  // load stopped before its last lines must not leave the user's
  // connection storing rows unchecked.
  Run("create table parent (id int primary key)");
  Run("insert into parent values (1), (2)");
  // Writes a dump of parent with a middle part repeated between its body and the epilogue, so a
  // load that stops there never runs the epilogue.
  const auto writeDump = [this](const std::string& middle, int times) {
    platform::SharedTextFile file(file_, platform::TextFileMode::kRewrite);
    WriteDumpPrologue(file, source_);
    WriteServerTableDump(file, source_, "parent", database_);
    for (int i = 0; i < times; ++i)
      file.WriteLine(middle);
    WriteDumpEpilogue(file, source_);
    file.Close();
  };
  const std::string mode = "STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION";
  for (const bool cancel : {false, true}) {
    // The callback below answers false to its first report, which must come among these 150
    // statements for the load to stop before the epilogue.
    if (cancel)
      writeDump("DO 1;", 150);
    else
      writeDump("insert into no_such_table values (1);", 1);
    uniaccess::TUniSQLDatabase target;
    Configure(target);
    target.SetDatabasename(reload_);
    target.SetConnected(true);
    uniaccess::TUniSQLQuery query;
    query.SetDatabase(&target);
    // The target session gets a non-default mode and zone first. After the stopped load, they and
    // foreign_key_checks 1 must be back.
    query.SetSQL("SET sql_mode = '" + mode + "', time_zone = '-03:00'");
    query.ExecSQL();
    ASSERT_FALSE(query.LastRunFailed());
    platform::SharedTextFile file(file_, platform::TextFileMode::kReset);
    if (cancel) {
      // Cancelling through the progress callback shows up as a DumpCancelled exception.
      EXPECT_THROW(RunBatch(file, query, [](int) { return false; }), DumpCancelled);
    } else {
      // Queues the answer to the error message the failing statement raises; exactly one message,
      // naming the table, is expected.
      dialogs_.AnswerMessage(platform::DialogButton::kOk);
      EXPECT_FALSE(RunBatch(file, query).Succeeded());
      ASSERT_EQ(dialogs_.MessageTexts().size(), 1u);
      EXPECT_NE(dialogs_.MessageTexts()[0].find("no_such_table"), std::string::npos);
    }
    file.Close();
    query.SetSQL("select @@foreign_key_checks, @@sql_mode, @@time_zone");
    query.Open();
    EXPECT_EQ(query.Fields(0).AsString(), "1") << "cancelled " << cancel;
    EXPECT_EQ(query.Fields(1).AsString(), mode) << "cancelled " << cancel;
    EXPECT_EQ(query.Fields(2).AsString(), "-03:00") << "cancelled " << cancel;
    query.Close();
    target.SetConnected(false);
  }
}

TEST_F(ServerDumpTest, ACancelledDumpStopsAndSaysSo) {
  Run("create table many (n int primary key)");
  Run("insert into many select seq from seq_1_to_2500");
  platform::SharedTextFile file(file_, platform::TextFileMode::kRewrite);
  int calls = 0;
  // The callback gets the number of rows written so far. Answering false at the second call, the
  // first count of 2000 or more, cancels the dump.
  EXPECT_THROW(WriteServerTableDump(file, source_, "many", database_,
                                    [&calls](int rows) {
                                      ++calls;
                                      return rows < 2000;
                                    }),
               DumpCancelled);
  EXPECT_EQ(calls, 2);
  // The connection is usable again after the stream was cut.
  EXPECT_EQ(source_.GetTableNames().Count(), 1u);
}

TEST_F(ServerDumpTest, ALoadOfLargeInsertsReportsProgressAndCancels) {
  // About 12 MB of rows: a dozen multi-row INSERTs, far fewer than the
  // statements between count-based reports.
  Run("create table wide (n int primary key, pad varchar(1000))");
  Run("insert into wide select seq, repeat('x', 1000) from seq_1_to_12000");
  std::vector<int> reported;
  // Loads the dump into the reload database, passing each report to answer; the connection and
  // file are closed whether the load ends or throws.
  const auto load = [&](const std::function<bool(int)>& answer) {
    uniaccess::TUniSQLDatabase target;
    Configure(target);
    target.SetDatabasename(reload_);
    target.SetConnected(true);
    uniaccess::TUniSQLQuery query;
    query.SetDatabase(&target);
    platform::SharedTextFile file(file_, platform::TextFileMode::kReset);
    const auto progress = [&](int statements) {
      reported.push_back(statements);
      return answer(statements);
    };
    const auto finish = [&] {
      file.Close();
      target.SetConnected(false);
    };
    // finish runs before the rethrow, so the exception still reaches EXPECT_THROW with the file
    // closed.
    try {
      RunBatch(file, query, progress);
    } catch (...) {
      finish();
      throw;
    }
    finish();
  };
  {
    // Only the table's dump is written, with no prologue or epilogue.
    platform::SharedTextFile file(file_, platform::TextFileMode::kRewrite);
    WriteServerTableDump(file, source_, "wide", database_);
    file.Close();
  }
  load([](int) { return true; });
  // With only about a dozen statements, at least two reports must be driven by the bytes read
  // rather than the count; the last report still counts under 20.
  ASSERT_GE(reported.size(), 2u) << "a report every few megabytes";
  EXPECT_LT(reported.back(), 20);
  const std::string copy = "`" + reload_ + "`.wide";
  EXPECT_EQ(Query("select count(*) from " + copy)[0][0], "12000");

  reported.clear();
  // Answering false at the first report stops the load there.
  EXPECT_THROW(load([](int) { return false; }), DumpCancelled);
  ASSERT_EQ(reported.size(), 1u);
  // Rows from statements run before that report stay in the table, so the count lies between none
  // and all.
  const int kept = std::stoi(Query("select count(*) from " + copy)[0][0]);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 12000) << "the run stopped at the first report and kept what it ran";
}

}  // namespace
}  // namespace app
