// The table component's writes hit exactly the row meant, under any name,
// and are done only when the server says so.

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "uniaccess/sql_literals.h"
#include "uniaccess/tests/unisql_table_fixture.h"
#include "uniaccess/unisql_query.h"

namespace uniaccess {
namespace {

using platform::testing::ScriptedUserDialogs;
using Rows = std::vector<std::vector<std::string>>;
using UniSqlTableWrites = testing::UniSqlTableTest;

TEST_F(UniSqlTableWrites, KeyWhereUsesThePrimaryKeyOrAUniqueNotNullIndexOnly) {
  struct Case {
    const char* create;
    std::vector<std::string> key;
    const char* where;
  };
  const Case cases[] = {
      {"create table k (a int, b varchar(5), primary key (b, a), unique key u (a))",
       {"b", "a"},
       "WHERE `b`='x' COLLATE utf8mb4_nopad_bin and `a`=1 LIMIT 1;\r\n"},
      {"create table k (a int not null, b varchar(5), unique key u (a))",
       {"a"},
       "WHERE `a`=1 LIMIT 1;\r\n"},
      // A unique index over a column that takes NULL holds many NULL rows.
      {"create table k (a int, b varchar(5), unique key u (a))",
       {},
       "WHERE `a`=1 and `b`='x' COLLATE utf8mb4_nopad_bin LIMIT 1;\r\n"},
      {"create table k (a int not null, b varchar(5), key plain (a))",
       {},
       "WHERE `a`=1 and `b`='x' COLLATE utf8mb4_nopad_bin LIMIT 1;\r\n"},
  };
  for (const Case& c : cases) {
    Run("drop table if exists k");
    Run(c.create);
    Run("insert into k values (1, 'x')");
    table_.Close();
    table_.SetTablename("k");
    table_.Open();
    EXPECT_EQ(table_.KeyColumns(), c.key) << c.create;
    EXPECT_EQ(table_.KeyWhere(), c.where) << c.create;
  }
}

TEST_F(UniSqlTableWrites, OneOfTwoIdenticalRowsChangesAlone) {
  Run("create table twin (n int, s varchar(9), f float)");
  Run("insert into twin values (1, 'same', 0.1), (1, 'same', 0.1), (2, 'other', 0.1)");
  table_.SetTablename("twin");
  table_.SetIndexFields("n");
  table_.Open();
  ScriptedUserDialogs dialogs;
  table_.Edit();
  Field("s").SetAsString("edited");
  table_.Post();
  EXPECT_EQ(Query("select n, s from twin order by n, s"),
            (Rows{{"1", "edited"}, {"1", "same"}, {"2", "other"}}));
  table_.Next();
  ASSERT_EQ(Field("s").AsString(), "same");
  table_.Delete();
  EXPECT_EQ(Query("select n, s from twin order by n, s"), (Rows{{"1", "edited"}, {"2", "other"}}));
  EXPECT_EQ(Shown(), Query("select n, s, f from twin order by n"));
  EXPECT_TRUE(dialogs.MessageTexts().empty());
}

TEST_F(UniSqlTableWrites, FloatColumnsWithoutAKeyEditTheRightRow) {
  // A FLOAT holds single precision: compared with the decimal it reads as,
  // it matches nothing, so the edit used to change nothing without a word.
  // The server reads one out with six digits, so 1.2345678 reads as
  // 1.23457, which no single-precision cast of that text gives back.
  Run("create table m (f float, d double, c decimal(6,2), s varchar(5))");
  Run("insert into m values (0.1, 0.1, 1.10, 'a'), (3.3, 1e-7, -2.50, 'b'), (0.2, 0.1, 1.10, 'c'),"
      " (1.2345678, 0.1 + 0.2, 0, 'd'), (-3.4028234e38, -2.2250738585072014e-308, 0, 'e'),"
      " (16777217, 1.7976931348623157e308, 0, 'f')");
  table_.SetTablename("m");
  table_.SetIndexFields("s");
  table_.Open();
  ScriptedUserDialogs dialogs;
  for (const char* target : {"a", "b", "c", "d", "e", "f"}) {
    table_.First();
    while (Field("s").AsString() != target)
      table_.Next();
    table_.Edit();
    Field("s").SetAsString(std::string(target) + "2");
    table_.Post();
  }
  EXPECT_EQ(Query("select s from m order by s"),
            (Rows{{"a2"}, {"b2"}, {"c2"}, {"d2"}, {"e2"}, {"f2"}}));
  EXPECT_TRUE(dialogs.MessageTexts().empty());
}

TEST_F(UniSqlTableWrites, WithoutAKeyABlobNamesItsRowExactly) {
  // The BLOB is all that tells the two rows apart: it is carried and
  // compared byte for byte, so an edit or delete hits that row alone.
  Run("create table n (id int, body blob)");
  Run("insert into n values (1, 'A'), (1, 'B'), (1, 'a')");
  table_.SetTablename("n");
  table_.Open();
  ScriptedUserDialogs dialogs;
  ASSERT_EQ(table_.FieldCount(), 2);
  while (Field("body").AsString() != "B")
    table_.Next();
  table_.Delete();
  EXPECT_EQ(Query("select id, hex(body) from n order by body"), (Rows{{"1", "41"}, {"1", "61"}}));
  table_.First();
  while (Field("body").AsString() != "a")
    table_.Next();
  table_.Edit();
  Field("body").SetAsString(std::string("\0\xFF", 2));
  table_.Post();
  EXPECT_EQ(Query("select id, hex(body) from n order by body"), (Rows{{"1", "00FF"}, {"1", "41"}}));
  EXPECT_TRUE(dialogs.MessageTexts().empty());
}

TEST_F(UniSqlTableWrites, AnEditWritesOnlyTheColumnsItChanged) {
  // The dataset carries these less exactly than the server stores them;
  // an edit of another column leaves them as they are.
  Run("create table x (id int primary key, f float, c decimal(20,4), t datetime(6), s varchar(5))");
  Run("insert into x values (1, 1.2345678, 1234567890123456.1234, '2003-05-17 13:45:30.123456',"
      " 'a'), (2, 0.5, 1, '2003-05-17 13:45:30', 'b')");
  const std::string exact = "select id, cast(f as double), c, t, s from x order by id";
  const Rows before = Query(exact);
  table_.SetTablename("x");
  table_.SetIndexFields("id");
  table_.Open();
  ScriptedUserDialogs dialogs;
  table_.Edit();
  Field("s").SetAsString("a2");
  table_.Post();
  table_.Next();
  table_.Edit();
  table_.Post();  // nothing changed: still a write that finds its row
  Rows expected = before;
  expected[0][4] = "a2";
  EXPECT_EQ(Query(exact), expected);
  Run("delete from x where id = 2");
  table_.Edit();
  EXPECT_THROW(table_.Post(), platform::EDatabaseError) << "the unchanged row is gone";
  table_.Cancel();
  EXPECT_TRUE(dialogs.MessageTexts().empty());
}

TEST_F(UniSqlTableWrites, TextsDifferingInCaseOrTrailingBlanksAreDifferentRows) {
  Run("create table c (s varchar(9), l varchar(9) character set latin1, k char(4))");
  Run("insert into c values ('abc', 'Árvíz', 'x'), ('ABC', 'árvíz', 'x'), ('abc ', 'Árvíz', 'x')");
  table_.SetTablename("c");
  table_.SetIndexFields("binary s, l");
  table_.Open();
  ScriptedUserDialogs dialogs;
  table_.Last();
  ASSERT_EQ(Field("s").AsString(), "abc ");
  table_.Edit();
  Field("k").SetAsString("y");
  table_.Post();
  table_.First();
  ASSERT_EQ(Field("s").AsString(), "ABC");
  table_.Delete();
  EXPECT_EQ(Query("select concat('[', s, ']'), l, k from c order by s, l"),
            (Rows{{"[abc]", "Árvíz", "x"}, {"[abc ]", "Árvíz", "y"}}));
  EXPECT_TRUE(dialogs.MessageTexts().empty());
}

TEST_F(UniSqlTableWrites, AFailedInsertLeavesTheTableAsTheServerHasIt) {
  Run("create table u (id int primary key, s varchar(5))");
  Run("insert into u values (1, 'one')");
  table_.SetTablename("u");
  table_.Open();
  ScriptedUserDialogs dialogs;
  table_.Append();
  Field("id").SetAsInteger(1);
  Field("s").SetAsString("dup");
  try {
    table_.Post();
    ADD_FAILURE() << "the duplicate key was taken";
  } catch (const platform::EDatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("Duplicate entry"), std::string::npos) << error.what();
  }
  EXPECT_EQ(table_.State(), dataset::TDataSetState::dsInsert) << "the edit stays open";
  EXPECT_TRUE(table_.LastRunFailed());
  EXPECT_TRUE(dialogs.MessageTexts().empty()) << "one message, raised to the grid";
  // Mended, the same insert goes through.
  Field("id").SetAsInteger(2);
  table_.Post();
  EXPECT_EQ(table_.RecordCount(), 2);
  table_.Append();
  Field("id").SetAsInteger(2);
  EXPECT_THROW(table_.Post(), platform::EDatabaseError);
  table_.Cancel();
  EXPECT_EQ(table_.RecordCount(), 2);
  EXPECT_EQ(Shown(), Query("select id, s from u"));
}

TEST_F(UniSqlTableWrites, InsertsLeaveGeneratedColumnsToTheServer) {
  // Strict mode refuses any value given for a generated column.
  Run("set session sql_mode = 'STRICT_ALL_TABLES'");
  Run("create table gen (id int primary key, price decimal(6,2),"
      " doubled decimal(7,2) as (price * 2) virtual, Label varchar(9) as (concat('#', id)) "
      "stored)");
  table_.SetTablename("gen");
  table_.Open();
  ScriptedUserDialogs dialogs;
  table_.Append();
  Field("id").SetAsInteger(1);
  Field("price").SetAsString("2.50");
  table_.Post();
  table_.BeginBulkInsert();
  for (int id = 2; id <= 3; ++id) {
    table_.Append();
    Field("id").SetAsInteger(id);
    Field("price").SetAsString("1.25");
    table_.Post();
  }
  table_.EndBulkInsert();
  EXPECT_EQ(
      Query("select id, price, doubled, Label from gen order by id"),
      (Rows{
          {"1", "2.50", "5.00", "#1"}, {"2", "1.25", "2.50", "#2"}, {"3", "1.25", "2.50", "#3"}}));
  EXPECT_TRUE(dialogs.MessageTexts().empty());
}

TEST_F(UniSqlTableWrites, AWriteThatFindsNoRowSaysSoAndTheGridReadsTheServerAgain) {
  Run("create table g (id int primary key, s varchar(5))");
  Run("insert into g values (1, 'one'), (2, 'two'), (3, 'three'), (4, 'four')");
  table_.SetTablename("g");
  table_.SetIndexFields("id");
  table_.Open();
  table_.SetMessageTranslator([](std::string_view text) { return "<" + std::string(text) + ">"; });
  ScriptedUserDialogs dialogs;
  const std::string said = "<" + std::string(kRowChangedElsewhere) + ">";
  Run("delete from g where id = 2");  // behind the editor's back
  table_.SetRecNo(2);
  table_.Edit();
  Field("s").SetAsString("lost");
  try {
    table_.Post();
    ADD_FAILURE() << "an update of no row passed for done";
  } catch (const platform::EDatabaseError& error) {
    EXPECT_EQ(std::string(error.what()), said);
  }
  EXPECT_EQ(table_.State(), dataset::TDataSetState::dsEdit) << "the edit stays open";
  EXPECT_EQ(table_.RecordCount(), 4);
  // Given up, the edit leaves the grid as a fresh SELECT shows the table,
  // near the row it was on.
  table_.Cancel();
  EXPECT_EQ(table_.RecordCount(), 3);
  EXPECT_EQ(Field("id").AsInteger(), 3);
  EXPECT_EQ(Shown(), Query("select id, s from g order by id"));
  EXPECT_TRUE(table_.Cache().empty());

  // A delete of a row gone behind its back shows the server's rows at once;
  // the last row gone leaves the cursor on the new last one.
  Run("delete from g where id = 4");
  table_.Last();
  ASSERT_EQ(Field("id").AsInteger(), 4);
  try {
    table_.Delete();
    ADD_FAILURE() << "a delete of no row passed for done";
  } catch (const platform::EDatabaseError& error) {
    EXPECT_EQ(std::string(error.what()), said);
  }
  EXPECT_TRUE(table_.LastRunFailed());
  EXPECT_EQ(table_.RecordCount(), 2);
  EXPECT_EQ(Field("id").AsInteger(), 3);
  EXPECT_EQ(Shown(), Query("select id, s from g order by id"));

  // Rewriting a row with its own values still counts it as found.
  table_.First();
  table_.Edit();
  Field("s").SetAsString("one");
  table_.Post();
  EXPECT_FALSE(table_.LastRunFailed());
  table_.Close();
  table_.Open();
  EXPECT_EQ(Shown(), Query("select id, s from g order by id"));
  EXPECT_TRUE(dialogs.MessageTexts().empty());
}

TEST_F(UniSqlTableWrites, AnEditFailedForAnotherReasonIsNotReadAgainOnCancel) {
  // Only a write that found no row makes the grid stale; a refused one
  // leaves the row as the server still has it.
  Run("create table d (id int primary key, s varchar(5))");
  Run("insert into d values (1, 'one'), (2, 'two')");
  table_.SetTablename("d");
  table_.SetIndexFields("id");
  table_.Open();
  ScriptedUserDialogs dialogs;
  table_.Last();
  table_.Edit();
  Field("id").SetAsInteger(1);
  EXPECT_THROW(table_.Post(), platform::EDatabaseError);
  Run("insert into d values (3, 'new')");  // not shown until the table is read again
  table_.Cancel();
  EXPECT_EQ(table_.RecordCount(), 2);
  EXPECT_EQ(Field("id").AsInteger(), 2);
  EXPECT_TRUE(dialogs.MessageTexts().empty());
}

TEST_F(UniSqlTableWrites, UnsignedBigintValuesRoundTripExactly) {
  Run("create table big (id bigint unsigned, s varchar(5))");
  Run("insert into big values (18446744073709551615, 'max'), (18446744073709551614, 'near'),"
      " (NULL, 'none')");
  table_.SetTablename("big");
  table_.SetIndexFields("s");
  table_.Open();
  ScriptedUserDialogs dialogs;
  EXPECT_EQ(
      Shown(),
      (Rows{{"18446744073709551615", "max"}, {"18446744073709551614", "near"}, {"NULL", "none"}}));
  // Found by its exact value (no key), the other one a unit below untouched.
  table_.First();
  table_.Edit();
  Field("s").SetAsString("MAX");
  table_.Post();
  table_.Next();
  table_.Edit();
  Field("id").SetAsString("9223372036854775808");
  table_.Post();
  table_.Append();
  Field("id").SetAsString("18446744073709551613");
  Field("s").SetAsString("new");
  table_.Post();
  EXPECT_EQ(Query("select id, s from big order by s"), (Rows{{"18446744073709551615", "MAX"},
                                                             {"9223372036854775808", "near"},
                                                             {"18446744073709551613", "new"},
                                                             {"NULL", "none"}}));
  EXPECT_TRUE(dialogs.MessageTexts().empty());
}

// Names that are no plain identifiers: each is one name, never SQL.
class AwkwardNames : public testing::UniSqlTableTest,
                     public ::testing::WithParamInterface<std::string> {};

std::string Quoted(const std::string& name) {
  std::string quoted = "`";
  for (char c : name)
    quoted += c == '`' ? std::string("``") : std::string(1, c);
  return quoted + "`";
}

TEST_P(AwkwardNames, InsertEditAndDeleteTouchOnlyTheirTable) {
  const std::string name = GetParam();
  Run("create table victim (v int)");
  Run("insert into victim values (7)");
  Run("create table " + Quoted(name) + " (" + Quoted(name) + " varchar(9), `group by` int)");
  table_.SetTablename(name);
  table_.Open();
  ASSERT_FALSE(table_.LastRunFailed());
  ScriptedUserDialogs dialogs;
  for (int i = 1; i <= 2; ++i) {
    table_.Append();
    table_.Fields(0).SetAsString("row");
    Field("group by").SetAsInteger(i);
    table_.Post();
  }
  table_.First();
  table_.Edit();
  table_.Fields(0).SetAsString("edited");
  table_.Post();
  table_.Last();
  table_.Delete();
  EXPECT_EQ(Query("select * from " + Quoted(name)), (Rows{{"edited", "1"}}));
  EXPECT_EQ(Query("select v from victim"), (Rows{{"7"}}));
  EXPECT_TRUE(dialogs.MessageTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, AwkwardNames,
                         ::testing::Values("order", "with blank", "keep`; drop table victim; -- x",
                                           "it's \"q\"", "Árvíztűrő", std::string(64, 'n')));

}  // namespace
}  // namespace uniaccess

namespace uniaccess {
namespace {

TEST_F(UniSqlTableWrites, BulkInsertsGatherRowsAndReportAFailedBatch) {
  Run("create table b (id int primary key, s varchar(9), body blob)");
  table_.SetTablename("b");
  table_.Open();
  ScriptedUserDialogs dialogs;
  table_.BeginBulkInsert();
  for (int id : {1, 2, 3}) {
    table_.Append();
    Field("id").SetAsInteger(id);
    Field("s").SetAsString(id == 2 ? "it's" : "x");
    if (id == 3)
      Field("body").SetAsString(std::string("\0\n", 2));
    table_.Post();
  }
  // Nothing reaches the server before the batch is sent.
  EXPECT_EQ(Query("select count(*) from b"), (Rows{{"0"}}));
  table_.EndBulkInsert();
  EXPECT_EQ(Query("select id, s, hex(body) from b order by id"),
            (Rows{{"1", "x", "NULL"}, {"2", "it's", "NULL"}, {"3", "x", "000A"}}));
  EXPECT_EQ(table_.RecordCount(), 3);

  // A batch the server refuses is reported, and none of its rows is stored.
  table_.BeginBulkInsert();
  for (int id : {4, 1}) {
    table_.Append();
    Field("id").SetAsInteger(id);
    table_.Post();
  }
  EXPECT_THROW(table_.EndBulkInsert(), platform::EDatabaseError);
  EXPECT_EQ(Query("select count(*) from b"), (Rows{{"3"}}));
  EXPECT_TRUE(dialogs.MessageTexts().empty());
}

TEST_F(UniSqlTableWrites, ABulkInsertStopsAtTheFailedBatchWithoutSendingTheNext) {
  // The refusal of a batch is heard when the next one is sent: the import
  // stops there, and the rows after the refused ones must not be stored
  // behind it, leaving a hole where the failure was.
  Run("create table h (id int primary key, pad mediumtext)");
  table_.SetTablename("h");
  table_.Open();
  ScriptedUserDialogs dialogs;
  table_.BeginBulkInsert();
  const auto post = [this](int id) {
    table_.Append();
    Field("id").SetAsInteger(id);
    Field("pad").SetAsString(std::string(600000, 'p'));
    table_.Post();
  };
  post(1);
  post(1);  // fills the first batch, which the server refuses
  post(3);
  bool failed = false;
  try {
    post(4);  // fills the second batch: the first one's answer comes now
  } catch (const platform::EDatabaseError&) {
    failed = true;
    table_.Cancel();
  }
  ASSERT_TRUE(failed);
  try {
    table_.EndBulkInsert();
  } catch (const platform::EDatabaseError&) {
    // The failure was told already.
  }
  EXPECT_EQ(Query("select count(*) from h"), (Rows{{"0"}}));
  EXPECT_TRUE(dialogs.MessageTexts().empty());
}

TEST_F(UniSqlTableWrites, ExactNumbersCarriedAsTextAreWrittenAsNumbers) {
  // A BIT(64) takes a quoted value as its bytes: '0' would be 0x30.
  Run("create table x (id int primary key, b bit(64), d decimal(20,2), u bigint unsigned)");
  table_.SetTablename("x");
  table_.Open();
  const struct {
    int id;
    const char* bits;
    const char* decimal;
    const char* big;
  } cases[] = {{1, "0", "-123456789012345678.91", "0"},
               {2, "18446744073709551615", "0.01", "18446744073709551615"}};
  for (const auto& c : cases) {
    table_.Append();
    Field("id").SetAsInteger(c.id);
    Field("b").SetAsString(c.bits);
    Field("d").SetAsString(c.decimal);
    Field("u").SetAsString(c.big);
    table_.Post();
    EXPECT_EQ(Query("select b+0, d, u from x where id = " + std::to_string(c.id)),
              (Rows{{c.bits, c.decimal, c.big}}));
  }
  for (const char* text : {"1", "-0.5", "12.", ".5", "1e3", "1;drop", "--1", ""}) {
    const std::string_view t(text);
    EXPECT_EQ(IsPlainDecimal(t), t == "1" || t == "-0.5") << text;
  }
}

TEST_F(UniSqlTableWrites, ABulkInsertKeepsAZeroKeyAndRestoresTheSession) {
  Run("create table z (id int auto_increment primary key, s varchar(9))");
  table_.SetTablename("z");
  table_.Open();
  TUniSQLQuery mode;
  mode.SetDatabase(&database_component_);
  mode.SetSQL("select @@sql_mode");
  mode.Open();
  const std::string before = mode.Fields(0).AsString();
  mode.Close();
  table_.BeginBulkInsert();
  for (int id : {0, 5}) {
    table_.Append();
    Field("id").SetAsInteger(id);
    Field("s").SetAsString("r" + std::to_string(id));
    table_.Post();
  }
  table_.EndBulkInsert();
  EXPECT_EQ(Query("select id, s from z order by id"), (Rows{{"0", "r0"}, {"5", "r5"}}));
  mode.Open();
  EXPECT_EQ(mode.Fields(0).AsString(), before) << "the session's mode is back";
  mode.Close();
}

TEST_F(UniSqlTableWrites, AReopenDuringABulkInsertReadsNoRowsAndTheEndReadsThemOnce) {
  Run("create table r (id int primary key, s varchar(9), pad mediumtext)");
  Run("insert into r (id, s) select seq, 'old' from seq_1_to_50");
  table_.SetTablename("r");
  table_.Open();
  ASSERT_EQ(table_.RecordCount(), 50);
  table_.BeginBulkInsert();
  for (int id = 51; id <= 60; ++id) {
    table_.Append();
    Field("id").SetAsInteger(id);
    Field("s").SetAsString("new");
    // Every third row fills a batch, which is on its way at the reopen.
    Field("pad").SetAsString(std::string(400000, 'p'));
    table_.Post();
    // An import's periodic reopen: the fields stay, the rows are not read.
    table_.Close();
    table_.Open();
    EXPECT_EQ(table_.RecordCount(), 0);
    ASSERT_NE(table_.FindField("s"), nullptr);
  }
  table_.EndBulkInsert();
  EXPECT_EQ(table_.RecordCount(), 60);
  EXPECT_EQ(Query("select count(*) from r where s = 'new'"), (Rows{{"10"}}));
  // Out of bulk mode a reopen reads the rows again.
  table_.Close();
  table_.Open();
  EXPECT_EQ(table_.RecordCount(), 60);
}

}  // namespace
}  // namespace uniaccess
