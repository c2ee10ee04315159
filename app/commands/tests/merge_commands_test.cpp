// The merge window's commands against the test server: counts, the merged
// table row by row, the NULL repair, the same table on both sides, NULL
// keys, awkward names, refusals, a cancelled or failed merge leaving the
// merged table as it was, and the SQL mode put back on close.

#include "app/commands/merge_commands.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/errors.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/testing/mysql_test_server.h"

namespace app::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class RecordedProgress : public ProgressView {
 public:
  explicit RecordedProgress(std::function<bool(int)>& answer) : answer_(answer) {}
  interchange::TProgressEvent Callback() override {
    return [this](int done) { return !answer_ || answer_(done); };
  }
  void SetStage(std::string_view) override {}

 private:
  std::function<bool(int)>& answer_;
};

class TestMergeHost : public MergeHost {
 public:
  MergeFields Fields() const override { return fields; }
  void ShowCount(MergeCount which, std::string_view text) override { counts[which] = text; }
  std::unique_ptr<ProgressView> StartProgress(std::string_view) override {
    ++progressRuns;
    return std::make_unique<RecordedProgress>(onProgress);
  }

  MergeFields fields;
  std::map<MergeCount, std::string> counts;
  std::function<bool(int)> onProgress;
  int progressRuns = 0;
};

std::string Quoted(const std::string& name) {
  std::string quoted = "`";
  for (char c : name)
    quoted += c == '`' ? std::string("``") : std::string(1, c);
  return quoted + "`";
}

class MergeCommandsTest : public uniaccess::testing::MysqlTest {
 protected:
  void SetUp() override {
    MysqlTest::SetUp();
    database2_ = database_ + "_2";
    Run("CREATE DATABASE " + Quoted(database2_) + " CHARACTER SET utf8mb4");
    dialogs_ = std::make_unique<platform::testing::ScriptedUserDialogs>();
    MergeFields& fields = host_.fields;
    fields.host = server_.host;
    fields.port = server_.port;
    fields.user = server_.user;
    fields.password = server_.password;
    fields.database1 = database_;
    fields.database2 = database2_;
    fields.table1 = "t1";
    fields.table2 = "t2";
    commands_ = std::make_unique<MergeCommands>(host_);
  }
  void TearDown() override {
    commands_.reset();
    dialogs_.reset();
    Run("DROP DATABASE IF EXISTS " + Quoted(database2_));
    MysqlTest::TearDown();
  }

  // Two tables keyed by (id, yr): (1,2020) and (2,2020) pair up; (3,2020)
  // is only in t1, (4,2021) only in t2 (twice, so DISTINCT keeps one);
  // (1,2021) in t2 pairs with nothing, as only its id matches.
  void CreateTwoKeyTables() {
    const std::string columns =
        " (id int, yr int, name varchar(20), born date, amount decimal(8,2), at time)";
    Run("create table t1" + columns);
    Run("create table " + Quoted(database2_) + ".t2" + columns);
    Run("insert into t1 values (1, 2020, 'anna', '2001-02-03', 1.50, '10:00:00'),"
        " (2, 2020, NULL, NULL, NULL, NULL), (3, 2020, 'cecil', '2003-01-01', 3.00, NULL)");
    Run("insert into " + Quoted(database2_) +
        ".t2 values (1, 2020, 'other', NULL, NULL, NULL),"
        " (2, 2020, 'bob', '2002-02-02', 2.00, NULL), (4, 2021, NULL, NULL, 4.00, NULL),"
        " (4, 2021, NULL, NULL, 4.00, NULL), (1, 2021, 'late', NULL, NULL, NULL)");
  }

  Rows Merged(const std::string& table = "WTMP") {
    return Query("select * from " + Quoted(table) + " order by 1, 2");
  }

  // The tables of database 1, by name.
  Rows Tables() {
    return Query(
        "select table_name from information_schema.tables where table_schema = database()"
        " order by binary table_name");
  }

  std::string database2_;
  TestMergeHost host_;
  std::unique_ptr<platform::testing::ScriptedUserDialogs> dialogs_;
  std::unique_ptr<MergeCommands> commands_;
};

TEST(MergeText, LinkConditionOrderingAndRepairValues) {
  EXPECT_EQ(LinkCondition({"`id`", "", "`year`", "", ""}),
            "T1.`id` = T2.`id` and T1.`year` = T2.`year`");
  EXPECT_EQ(LinkCondition({"", "", "", "", "`k`"}), "T1.`k` = T2.`k`");

  platform::StringList lines;
  for (const char* line : {"select * from x", "order by 1", "ORDER BY 2", " order by 3"})
    lines.Add(line);
  const platform::StringList ordered = OrderedByField(lines, "`a b`");
  EXPECT_EQ(ordered.Items(), (std::vector<std::string>{"select * from x", "order by `a b`",
                                                       "ORDER BY 2", " order by 3"}));

  using dataset::TFieldType;
  const struct {
    TFieldType type;
    const char* serverType;
    const char* value;
  } cases[] = {
      {TFieldType::ftInteger, "int(11)", " = 0"},
      {TFieldType::ftLargeint, "", " = 0"},
      {TFieldType::ftFloat, "double", " = 0"},
      {TFieldType::ftString, "decimal(8,2)", " = 0"},
      {TFieldType::ftString, "bigint(20) unsigned", " = 0"},
      {TFieldType::ftDate, "date", " = '1900-01-01'"},
      {TFieldType::ftDateTime, "datetime", " = '1900-01-01'"},
      {TFieldType::ftString, "datetime(6)", " = '1900-01-01'"},
      {TFieldType::ftString, "time", " = '00:00:00'"},
      {TFieldType::ftString, "varchar(20)", " = ''"},
      {TFieldType::ftMemo, "text", " = ''"},
      {TFieldType::ftBlob, "", " = ''"},
      // Values the server takes in strict mode: the earliest moment a
      // timestamp holds, and an enum's first member.
      {TFieldType::ftDateTime, "timestamp", " = from_unixtime(1)"},
      {TFieldType::ftString, "enum('x','y')", " = 1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NullRepairValue(c.type, c.serverType), c.value) << c.serverType;
}

TEST_F(MergeCommandsTest, TwoKeyMergeCountsRowsAndRepairsNulls) {
  CreateTwoKeyTables();
  host_.fields.keys = {"id", "", "yr", "", ""};
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);

  const std::map<MergeCount, std::string> expected = {
      {MergeCount::kTable1, "3"}, {MergeCount::kTable2, "5"}, {MergeCount::kPaired, "2"},
      {MergeCount::kOdd1, "1"},   {MergeCount::kOdd2, "2"},   {MergeCount::kSumma, "5. db"}};
  EXPECT_EQ(host_.counts, expected);
  EXPECT_EQ(commands_->Qparoscc.RecordCount(), 2);
  EXPECT_EQ(commands_->Qparatlan2cc.RecordCount(), 2);
  EXPECT_TRUE(commands_->Qout.Active());

  // Table 1 whole, then table 2's rows without a partner; NULLs repaired.
  EXPECT_EQ(Merged(), (Rows{{"1", "2020", "anna", "2001-02-03", "1.50", "10:00:00"},
                            {"1", "2021", "late", "1900-01-01", "0.00", "00:00:00"},
                            {"2", "2020", "", "1900-01-01", "0.00", "00:00:00"},
                            {"3", "2020", "cecil", "2003-01-01", "3.00", "00:00:00"},
                            {"4", "2021", "", "1900-01-01", "4.00", "00:00:00"}}));
  // Only the merged table is new: no staging table is left behind.
  EXPECT_EQ(Tables(), (Rows{{"WTMP"}, {"t1"}}));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(MergeCommandsTest, WithoutRepairNullsStayAndAnOldMergedTableIsReplaced) {
  CreateTwoKeyTables();
  Run("create table WTMP (old int)");
  host_.fields.keys = {"id", "yr", "", "", ""};
  host_.fields.repairNulls = false;
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  const Rows merged = Merged();
  ASSERT_EQ(merged.size(), 5u);
  EXPECT_EQ(merged[2], (std::vector<std::string>{"2", "2020", "NULL", "NULL", "NULL", "NULL"}));
  EXPECT_EQ(Tables(), (Rows{{"WTMP"}, {"t1"}}));
}

TEST_F(MergeCommandsTest, SameTableOnBothSidesLeavesNoOddRows) {
  Run("create table t1 (id int, v varchar(5))");
  Run("insert into t1 values (1, 'a'), (1, 'a'), (2, 'b'), (3, NULL)");
  host_.fields.database2 = database_;
  host_.fields.table2 = "t1";
  host_.fields.keys = {"id", "", "", "", ""};
  host_.fields.mergedTable = "merged";
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  EXPECT_EQ(host_.counts[MergeCount::kOdd1], "0");
  EXPECT_EQ(host_.counts[MergeCount::kOdd2], "0");
  EXPECT_EQ(host_.counts[MergeCount::kPaired], "3");
  EXPECT_EQ(host_.counts[MergeCount::kSumma], "3. db");
  EXPECT_EQ(Merged("merged"), (Rows{{"1", "a"}, {"2", "b"}, {"3", ""}}));
}

TEST_F(MergeCommandsTest, RowsWithNullKeysHaveNoPartner) {
  Run("create table t1 (k int, v int)");
  Run("create table " + Quoted(database2_) + ".t2 (k int, v int)");
  Run("insert into t1 values (NULL, 1), (5, 2)");
  Run("insert into " + Quoted(database2_) + ".t2 values (NULL, 3), (5, 4)");
  host_.fields.keys = {"k", "", "", "", ""};
  host_.fields.repairNulls = false;
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  EXPECT_EQ(host_.counts[MergeCount::kPaired], "1");
  EXPECT_EQ(host_.counts[MergeCount::kOdd1], "1");
  EXPECT_EQ(host_.counts[MergeCount::kOdd2], "1");
  EXPECT_EQ(Merged(), (Rows{{"NULL", "1"}, {"NULL", "3"}, {"5", "2"}}));
}

TEST_F(MergeCommandsTest, AwkwardNamesAreNamesOnly) {
  const std::string awkward = "x`; drop table y";
  Run("create table y (v int)");
  Run("create table " + Quoted(awkward) + " (" + Quoted(awkward) + " int, `order by` int)");
  Run("create table " + Quoted(database2_) + "." + Quoted(awkward) + " (" + Quoted(awkward) +
      " int, `order by` int)");
  Run("insert into " + Quoted(awkward) + " values (1, 10), (2, NULL)");
  Run("insert into " + Quoted(database2_) + "." + Quoted(awkward) + " values (2, 20), (3, 30)");
  host_.fields.table1 = awkward;
  host_.fields.table2 = awkward;
  host_.fields.keys = {awkward, "", "", "", ""};
  host_.fields.mergedTable = awkward + " merged";
  EXPECT_EQ(commands_->KeyFieldNames().Items(), (std::vector<std::string>{awkward, "order by"}));
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  EXPECT_EQ(host_.counts[MergeCount::kOdd2], "1");
  EXPECT_EQ(Merged(awkward + " merged"), (Rows{{"1", "10"}, {"2", "0"}, {"3", "30"}}));
  EXPECT_TRUE(commands_->OrderBy(commands_->Qout, 1));
  commands_->Qout.First();
  EXPECT_EQ(commands_->Qout.Fields(1).AsString(), "0");
  EXPECT_EQ(Query("select count(*) from y"), (Rows{{"0"}}));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(MergeCommandsTest, RepairGivesTimestampsAndEnumsValuesTheServerTakes) {
  const std::string columns = " (k int, ts timestamp null, e enum('x','y'))";
  Run("create table t1" + columns);
  Run("create table " + Quoted(database2_) + ".t2" + columns);
  Run("insert into t1 values (1, NULL, NULL), (3, '2020-05-06 07:08:09', 'y')");
  Run("insert into " + Quoted(database2_) + ".t2 values (2, NULL, NULL)");
  host_.fields.keys = {"k", "", "", "", ""};
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  EXPECT_EQ(Query("select k, unix_timestamp(ts) = 1, e from WTMP order by k"),
            (Rows{{"1", "1", "x"}, {"2", "1", "x"}, {"3", "0", "y"}}));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// Table 2 with table 1's columns in another order: its rows go into the
// merged table column by column name, not by position.
TEST_F(MergeCommandsTest, TableTwoColumnsInAnotherOrderGoByName) {
  Run("create table t1 (id int, a varchar(5), b varchar(5))");
  Run("create table " + Quoted(database2_) + ".t2 (B varchar(5), id int, a varchar(5))");
  Run("insert into t1 values (1, 'a1', 'b1')");
  Run("insert into " + Quoted(database2_) + ".t2 values ('bx', 1, 'ax'), ('b2', 2, 'a2')");
  host_.fields.keys = {"id", "", "", "", ""};
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  EXPECT_EQ(Merged(), (Rows{{"1", "a1", "b1"}, {"2", "a2", "b2"}}));
  EXPECT_EQ(host_.counts[MergeCount::kOdd2], "1");
  EXPECT_TRUE(dialogs_->Shown().empty());

  // Columns named otherwise go by position.
  Run("drop table " + Quoted(database2_) + ".t2");
  Run("create table " + Quoted(database2_) + ".t2 (id int, y varchar(5), x varchar(5))");
  Run("insert into " + Quoted(database2_) + ".t2 values (2, 'y2', 'x2')");
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  EXPECT_EQ(Merged(), (Rows{{"1", "a1", "b1"}, {"2", "y2", "x2"}}));
}

// On a server where table names keep their case, "WTMP" and "wtmp" are two
// tables: merging into one leaves the other alone.
TEST_F(MergeCommandsTest, MergedTableBesideOneNamedInAnotherCase) {
  if (Query("select @@lower_case_table_names") != Rows{{"0"}})
    GTEST_SKIP() << "table names fold case on this server";
  CreateTwoKeyTables();
  Run("create table wtmp (old int)");
  Run("insert into wtmp values (42)");
  host_.fields.keys = {"id", "yr", "", "", ""};
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  EXPECT_EQ(Merged().size(), 5u);
  EXPECT_EQ(Query("select * from wtmp"), (Rows{{"42"}}));
  EXPECT_EQ(Tables(), (Rows{{"WTMP"}, {"t1"}, {"wtmp"}}));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// Counts belong to the merge that showed them: one that fails or is refused
// leaves none of an earlier merge's counts standing.
TEST_F(MergeCommandsTest, AFailedOrRefusedMergeShowsNoEarlierCounts) {
  CreateTwoKeyTables();
  host_.fields.keys = {"id", "yr", "", "", ""};
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  EXPECT_EQ(host_.counts[MergeCount::kSumma], "5. db");

  host_.fields.table2 = "missing";
  dialogs_->AnswerMessage(platform::DialogButton::kOk);
  EXPECT_EQ(commands_->Merge(), MergeOutcome::kFailed);
  const std::map<MergeCount, std::string> failed = {
      {MergeCount::kTable1, "3"}, {MergeCount::kTable2, ""}, {MergeCount::kPaired, ""},
      {MergeCount::kOdd1, ""},    {MergeCount::kOdd2, ""},   {MergeCount::kSumma, ""}};
  EXPECT_EQ(host_.counts, failed);

  host_.fields.table2 = "t2";
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  host_.fields.mergedTable = "t1";
  EXPECT_THROW(commands_->Merge(), platform::Exception);
  for (const auto& [which, text] : host_.counts)
    EXPECT_EQ(text, "") << static_cast<int>(which);
}

TEST_F(MergeCommandsTest, EmptyTablesMergeIntoAnEmptyTable) {
  Run("create table t1 (k int, v date)");
  Run("create table " + Quoted(database2_) + ".t2 (k int, v date)");
  host_.fields.keys = {"k", "", "", "", ""};
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  const std::map<MergeCount, std::string> expected = {
      {MergeCount::kTable1, "0"}, {MergeCount::kTable2, "0"}, {MergeCount::kPaired, "0"},
      {MergeCount::kOdd1, "0"},   {MergeCount::kOdd2, "0"},   {MergeCount::kSumma, "0. db"}};
  EXPECT_EQ(host_.counts, expected);
  EXPECT_TRUE(Merged().empty());
  EXPECT_TRUE(commands_->OrderBy(commands_->Qparatlan2cc, 1));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// A column named like a parameter marker is a name like any other: the
// merge and a grid ordered by it.
TEST_F(MergeCommandsTest, ColumnNamedLikeAMarker) {
  Run("create table t1 (k int, `:PDB1` int)");
  Run("create table " + Quoted(database2_) + ".t2 (k int, `:pdb1` int)");
  Run("insert into t1 values (1, 30), (2, 10)");
  Run("insert into " + Quoted(database2_) + ".t2 values (2, 20), (3, 5)");
  host_.fields.keys = {"k", "", "", "", ""};
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  EXPECT_EQ(Merged(), (Rows{{"1", "30"}, {"2", "10"}, {"3", "5"}}));
  ASSERT_TRUE(commands_->OrderBy(commands_->Qparoscc, 1));
  ASSERT_TRUE(commands_->OrderBy(commands_->Qout, 1));
  std::vector<std::string> ordered;
  for (commands_->Qout.First(); !commands_->Qout.Eof(); commands_->Qout.Next())
    ordered.push_back(commands_->Qout.Fields(1).AsString());
  EXPECT_EQ(ordered, (std::vector<std::string>{"5", "10", "30"}));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// A grid ordered by a column belongs to the merge it shows: the next merge,
// of tables without that column, is not ordered by it.
TEST_F(MergeCommandsTest, GridOrderingEndsWithItsMerge) {
  CreateTwoKeyTables();
  host_.fields.keys = {"id", "yr", "", "", ""};
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  for (uniaccess::TUniSQLQuery* grid :
       {&commands_->Qparoscc, &commands_->Qparatlan1cc, &commands_->Qparatlan2cc, &commands_->Qout})
    ASSERT_TRUE(commands_->OrderBy(*grid, 2));

  Run("create table u1 (k int)");
  Run("create table " + Quoted(database2_) + ".u2 (k int)");
  Run("insert into u1 values (2), (1)");
  host_.fields.table1 = "u1";
  host_.fields.table2 = "u2";
  host_.fields.keys = {"k", "", "", "", ""};
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  EXPECT_EQ(host_.counts[MergeCount::kOdd1], "2");
  EXPECT_EQ(commands_->Qout.SQL().Items().back(), "order by 1");
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// Dots and accents are parts of a name, never a qualifier or a byte apart.
TEST_F(MergeCommandsTest, NamesWithDotsAndAccents) {
  const std::string table = "ré.sumé";
  Run("create table " + Quoted(table) + " (`név` varchar(9), `ár.x` int)");
  Run("create table " + Quoted(database2_) + "." + Quoted(table) +
      " (`név` varchar(9), `ár.x` int)");
  Run("insert into " + Quoted(table) + " values ('Ágnes', 1), ('Éva', NULL)");
  Run("insert into " + Quoted(database2_) + "." + Quoted(table) +
      " values ('éva', 5), ('Ödön', 2)");
  host_.fields.table1 = table;
  host_.fields.table2 = table;
  host_.fields.keys = {"név", "", "", "", ""};
  host_.fields.mergedTable = "ki.menet";
  EXPECT_EQ(commands_->KeyFieldNames().Items(), (std::vector<std::string>{"név", "ár.x"}));
  ASSERT_EQ(commands_->Merge(), MergeOutcome::kDone);
  // The server's collation pairs "Éva" with "éva".
  EXPECT_EQ(host_.counts[MergeCount::kPaired], "1");
  EXPECT_EQ(Query("select * from `ki.menet` order by 2"),
            (Rows{{"Éva", "0"}, {"Ágnes", "1"}, {"Ödön", "2"}}));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(MergeCommandsTest, RefusedMergesTouchNothing) {
  CreateTwoKeyTables();
  struct Case {
    const char* what;
    std::function<void(MergeFields&)> change;
  };
  const Case cases[] = {
      {"merged table is table 1", [](MergeFields& f) { f.mergedTable = "T1"; }},
      // A server that folds names would find table 1 under this name.
      {"merged table is table 1 in accented capitals",
       [](MergeFields& f) {
         f.table1 = "ré.sumé";
         f.mergedTable = "RÉ.SUMÉ";
       }},
      {"merged table is table 2 in database 1",
       [this](MergeFields& f) {
         f.database2 = database_;
         f.mergedTable = "t2";
       }},
      {"no link field",
       [](MergeFields& f) {
         f.keys = {"", " ", "", "", ""};
       }},
      {"empty table name", [](MergeFields& f) { f.table2.clear(); }},
      {"empty database 1 name", [](MergeFields& f) { f.database1.clear(); }},
      {"name with a parameter marker", [](MergeFields& f) { f.mergedTable = "a:pkey1"; }},
  };
  for (const Case& c : cases) {
    MergeFields fields = host_.fields;
    fields.keys = {"id", "", "", "", ""};
    c.change(fields);
    TestMergeHost host;
    host.fields = fields;
    MergeCommands commands(host);
    EXPECT_THROW(commands.Merge(), platform::Exception) << c.what;
    EXPECT_EQ(Query("select count(*) from t1"), (Rows{{"3"}})) << c.what;
    EXPECT_EQ(Tables(), (Rows{{"t1"}})) << c.what;
  }
}

TEST_F(MergeCommandsTest, CancelledOrFailedMergeLeavesTheMergedTableAsItWas) {
  CreateTwoKeyTables();
  Run("create table WTMP (old int)");
  Run("insert into WTMP values (42)");
  host_.fields.keys = {"id", "yr", "", "", ""};
  // Cancelled after the first inserts, then in the NULL repair.
  for (int cancelAt : {3, 7}) {
    host_.onProgress = [cancelAt](int done) { return done < cancelAt; };
    EXPECT_EQ(commands_->Merge(), MergeOutcome::kCancelled) << cancelAt;
    EXPECT_EQ(Query("select * from WTMP"), (Rows{{"42"}})) << cancelAt;
    EXPECT_EQ(Tables(), (Rows{{"WTMP"}, {"t1"}})) << cancelAt;
  }
  host_.onProgress = nullptr;

  // A geometry column cannot take '': the repair fails, shown by the
  // server's text, and the merge with it.
  Run("alter table t1 add g point");
  Run("alter table " + Quoted(database2_) + ".t2 add g point");
  dialogs_->AnswerMessage(platform::DialogButton::kOk);
  EXPECT_EQ(commands_->Merge(), MergeOutcome::kFailed);
  ASSERT_EQ(dialogs_->MessageTexts().size(), 1u);
  EXPECT_NE(dialogs_->MessageTexts()[0].find("MySQL Error"), std::string::npos);
  EXPECT_EQ(Query("select * from WTMP"), (Rows{{"42"}}));
  EXPECT_EQ(Tables(), (Rows{{"WTMP"}, {"t1"}}));
}

TEST_F(MergeCommandsTest, ListsComeFromTheServerAndCloseRestoresTheMode) {
  Run("create table t1 (a int, `b c` int)");
  Run("create table t3 (a int)");
  uniaccess::SqlModeState& state = uniaccess::GlobalSqlModeState();
  state.sqlMode = uniaccess::kSqlModeMsSql;
  state.systemDatabaseName = "master";
  uniaccess::Backend* before = uniaccess::InstalledBackend();
  TestMergeHost host;
  host.fields = host_.fields;
  {
    MergeCommands commands(host);
    EXPECT_GE(commands.DatabaseNames().IndexOf(database2_), 0);
    EXPECT_EQ(commands.TableNames(database_).Items(), (std::vector<std::string>{"t1", "t3"}));
    EXPECT_EQ(commands.KeyFieldNames().Items(), (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(state.sqlMode, uniaccess::kSqlModeMySql);
    commands.Close();
    EXPECT_EQ(state.sqlMode, uniaccess::kSqlModeMsSql);
    EXPECT_EQ(state.systemDatabaseName, "master");
    EXPECT_EQ(uniaccess::InstalledBackend(), before);
    EXPECT_FALSE(commands.Database1.Connected());
  }
  EXPECT_EQ(state.sqlMode, uniaccess::kSqlModeMsSql);
  state.sqlMode = uniaccess::kSqlModeMySql;
  state.systemDatabaseName = "mysql";

  // A server that does not answer gives an empty list, silently.
  host.fields.port = "1";
  MergeCommands unreachable(host);
  EXPECT_TRUE(unreachable.DatabaseNames().Empty());
  EXPECT_TRUE(dialogs_->Shown().empty());
}

}  // namespace
}  // namespace app::testing
