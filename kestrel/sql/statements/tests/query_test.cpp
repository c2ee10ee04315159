// The query component running statements through the installed processor:
// results, live results and when they are read-only, SELECT ... INTO, and
// the rows-affected sum of a script.

#include <gtest/gtest.h>

#include <algorithm>

#include "kestrel/components/kestrel_query.h"
#include "kestrel/components/kestrel_table.h"
#include "kestrel/sql/statements/sql_processor.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel::test {
namespace {

class QueryTest : public ::testing::Test {
 protected:
  QueryTest() {
    table_.SetTableName("QT_T");
    table_.FieldDefs().Add("A", dataset::TFieldType::ftInteger);
    table_.FieldDefs().Add("B", dataset::TFieldType::ftString, 10);
    table_.IndexDefs().Add("QT_IX_A", "A", 0);
    table_.CreateTable();
    table_.Open();
    for (int a : {7, 3, 9, 1}) {
      table_.AppendRecord({dataset::Variant::FromInteger(a),
                           dataset::Variant::FromString("r" + std::to_string(a))});
    }
    table_.Close();
  }
  ~QueryTest() override {
    query_.Close();
    for (const char* name : {"QT_T", "QT_U", "QT_M"}) {
      TKestrelTable table;
      table.SetTableName(name);
      if (table.Exists()) {
        table.DeleteTable();
      }
    }
  }
  std::vector<int> Column(dataset::TDataSet& data, const char* field) {
    std::vector<int> values;
    for (data.First(); !data.Eof(); data.Next()) {
      values.push_back(data.FieldByName(field).AsInteger());
    }
    return values;
  }

  TKestrelTable table_;
  TKestrelQuery query_;
};

TEST_F(QueryTest, OpensTheLastStatementsResult) {
  query_.SetSQL({"SELECT 1; SELECT a AS x FROM qt_t WHERE a > 2 ORDER BY a DESC"});
  query_.Open();
  EXPECT_EQ(Column(query_, "x"), (std::vector<int>{9, 7, 3}));
  EXPECT_TRUE(query_.ReadOnly());
}

TEST_F(QueryTest, LiveResultIsEditableUntilItNeedsACopy) {
  query_.SetRequestLive(true);
  query_.SetSQL({"SELECT * FROM qt_t WHERE a > 5"});
  query_.Open();
  EXPECT_FALSE(query_.ReadOnly());
  EXPECT_EQ(Column(query_, "A"), (std::vector<int>{7, 9}));
  query_.First();
  query_.Edit();
  query_.FieldByName("B").SetAsString("edited");
  query_.Post();
  query_.Close();
  query_.SetSQL({"SELECT b FROM qt_t WHERE a = 7"});
  query_.Open();
  EXPECT_EQ(query_.FieldByName("b").AsString(), "edited");
  query_.Close();
  // Ordered by an indexed column it stays live; DISTINCT or an order no
  // index gives needs a copy, which is read-only.
  for (const auto& [sql, readOnly] :
       std::vector<std::pair<std::string, bool>>{{"SELECT * FROM qt_t ORDER BY a", false},
                                                 {"SELECT DISTINCT a FROM qt_t", true},
                                                 {"SELECT * FROM qt_t ORDER BY b", true}}) {
    query_.SetSQL({sql});
    query_.Open();
    EXPECT_EQ(query_.ReadOnly(), readOnly) << sql;
    query_.Close();
  }
}

// A lookup an index serves reads the base table without a copy; without
// RequestLive its result stays read-only, and the rows INSERT ... SELECT
// copies from the table it inserts into are still the ones found before.
TEST_F(QueryTest, IndexServedLookupIsReadOnlyWithoutACopy) {
  for (const auto& [sql, values] : std::vector<std::pair<std::string, std::vector<int>>>{
           {"SELECT a FROM qt_t WHERE a = 3", {3}},
           {"SELECT a FROM qt_t WHERE a >= 3 AND a < 9", {7, 3}},
           {"SELECT a FROM qt_t WHERE a >= 3 AND a < 9 ORDER BY a", {3, 7}},
           {"SELECT a FROM qt_t WHERE a = 4", {}},
           {"SELECT a FROM qt_t WHERE a > 3 AND b <> 'r9'", {7}}}) {
    query_.SetSQL({sql});
    query_.Open();
    EXPECT_TRUE(query_.ReadOnly()) << sql;
    EXPECT_EQ(Column(query_, "a"), values) << sql;
    query_.Close();
  }
  query_.SetSQL({"INSERT INTO qt_t SELECT * FROM qt_t WHERE a >= 7"});
  query_.ExecSQL();
  EXPECT_EQ(query_.RowsAffected(), 2);
  query_.SetSQL({"SELECT a FROM qt_t WHERE a >= 7 ORDER BY a"});
  query_.Open();
  EXPECT_EQ(Column(query_, "a"), (std::vector<int>{7, 7, 9, 9}));
}

TEST_F(QueryTest, SelectIntoCreatesTheTableAndStillReturnsRows) {
  query_.SetSQL({"SELECT a FROM qt_t WHERE a < 8 ORDER BY a INTO qt_u"});
  EXPECT_THROW(query_.Open(), EKestrelException);  // INTO after FROM: 11337
  query_.SetSQL({"SELECT TOP 2 a INTO qt_u FROM qt_t ORDER BY a DESC"});
  query_.Open();
  EXPECT_EQ(Column(query_, "a"), (std::vector<int>{9, 7}));
  query_.Close();
  TKestrelTable copy;
  copy.SetTableName("QT_U");
  ASSERT_TRUE(copy.Exists());
  copy.Open();
  EXPECT_EQ(copy.RecordCount(), 2);
}

// A live result is the base table's own cursor, so no operator creates the
// INTO target: the rows are imported into it, and the result stays live.
TEST_F(QueryTest, LiveResultIntoATargetImportsItsRows) {
  query_.SetRequestLive(true);
  query_.SetSQL({"SELECT * INTO qt_u FROM qt_t WHERE a > 5"});
  query_.Open();
  EXPECT_FALSE(query_.ReadOnly());
  EXPECT_EQ(Column(query_, "A"), (std::vector<int>{7, 9}));
  query_.First();
  query_.Edit();
  query_.FieldByName("B").SetAsString("edited");
  query_.Post();
  query_.Close();
  TKestrelTable copy;
  copy.SetTableName("QT_U");
  ASSERT_TRUE(copy.Exists());
  copy.Open();
  ASSERT_EQ(copy.FieldCount(), 2);
  EXPECT_EQ(copy.Fields(1).FieldName(), "B");
  std::vector<std::string> rows;
  for (copy.First(); !copy.Eof(); copy.Next()) {
    rows.push_back(copy.FieldByName("A").AsString() + copy.FieldByName("B").AsString());
  }
  copy.Close();
  std::sort(rows.begin(), rows.end());
  // The copy holds the rows as they were found; the edit went to qt_t.
  EXPECT_EQ(rows, (std::vector<std::string>{"7r7", "9r9"}));
  query_.SetSQL({"SELECT b FROM qt_t WHERE b = 'edited'"});
  query_.Open();
  EXPECT_EQ(query_.RecordCount(), 1);
  query_.Close();
  // A second run finds the target there and changes nothing.
  query_.SetSQL({"SELECT * INTO qt_u FROM qt_t WHERE a > 0"});
  try {
    query_.Open();
    FAIL() << "no error";
  } catch (const EKestrelException& error) {
    EXPECT_EQ(error.NativeError(), 10403);
  }
  copy.Open();
  EXPECT_EQ(copy.RecordCount(), 2);
}

// A memo in a copied result has blocks of its own: the dataset reads the
// values as they were, whatever the base table does since, and SELECT ...
// INTO keeps them.
TEST_F(QueryTest, MemoValuesAreCopiedIntoTheResult) {
  TKestrelTable notes;
  notes.SetTableName("QT_M");
  notes.FieldDefs().Add("ID", dataset::TFieldType::ftInteger);
  notes.FieldDefs().Add("NOTE", dataset::TFieldType::ftMemo);
  notes.CreateTable();
  notes.Open();
  const std::string longNote(5000, 'x');
  notes.AppendRecord({dataset::Variant::FromInteger(1), dataset::Variant::FromString("short")});
  notes.AppendRecord({dataset::Variant::FromInteger(2), dataset::Variant::FromString(longNote)});
  notes.Close();
  query_.SetSQL({"SELECT id, note INTO qt_u FROM qt_m ORDER BY id DESC"});
  query_.Open();
  notes.Open();
  notes.First();
  notes.Edit();
  notes.FieldByName("NOTE").SetAsString("changed");
  notes.Post();
  notes.Close();
  std::vector<std::string> values;
  for (query_.First(); !query_.Eof(); query_.Next()) {
    values.push_back(query_.FieldByName("note").AsString());
  }
  query_.Close();
  EXPECT_EQ(values, (std::vector<std::string>{longNote, "short"}));
  TKestrelTable copy;
  copy.SetTableName("QT_U");
  copy.Open();
  std::vector<std::string> copied;
  for (copy.First(); !copy.Eof(); copy.Next()) {
    copied.push_back(copy.FieldByName("NOTE").AsString());
  }
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, (std::vector<std::string>{"short", longNote}));
}

TEST_F(QueryTest, AFailingStatementStopsTheScript) {
  query_.SetSQL({"SELECT a FROM qt_t; SELECT nope FROM qt_t; SELECT b FROM qt_t"});
  try {
    query_.Open();
    FAIL() << "no error";
  } catch (const EKestrelException& error) {
    EXPECT_EQ(error.NativeError(), 10305);
  }
  EXPECT_FALSE(query_.Active());
}

TEST_F(QueryTest, InsertSelectWithoutAColumnListPairsColumnsByPosition) {
  query_.SetSQL(
      {"INSERT INTO qt_t SELECT a + 100, 'c' || b FROM qt_t WHERE a < 5; "
       "SELECT a, b FROM qt_t WHERE a > 100 ORDER BY a"});
  query_.Open();
  EXPECT_EQ(Column(query_, "a"), (std::vector<int>{101, 103}));
  query_.First();
  EXPECT_EQ(query_.FieldByName("b").AsString(), "cr1");
}

// B holds 10 bytes: a text cut to fit keeps whole UTF-8 characters.
TEST_F(QueryTest, TextCutToItsFieldEndsOnACharacterBoundary) {
  query_.SetSQL(
      {"INSERT INTO qt_t VALUES (20, 'a\u00e9\u00e9\u00e9\u00e9\u00e9'); "
       "INSERT INTO qt_t VALUES (21, 'ab\u20ac\u20ac\u20ac'); "
       "SELECT b FROM qt_t WHERE a >= 20 ORDER BY a"});
  query_.Open();
  EXPECT_EQ(query_.FieldByName("b").AsString(), "a\u00e9\u00e9\u00e9\u00e9");
  query_.Next();
  EXPECT_EQ(query_.FieldByName("b").AsString(), "ab\u20ac\u20ac");
}

TEST_F(QueryTest, ANumberThatIsNoDayIsRefusedByADateField) {
  query_.SetSQL(
      {"CREATE TABLE qt_m (id INTEGER, d DATE); "
       "INSERT INTO qt_m (id, d) VALUES (2, 20200101)"});
  try {
    query_.ExecSQL();
    FAIL() << "no error";
  } catch (const EKestrelException& error) {
    EXPECT_EQ(error.NativeError(), 30365);
    EXPECT_EQ(error.Text(), "Value does not fit field 'd' of type DATE");
  }
  query_.SetSQL({"SELECT COUNT(*) AS n FROM qt_m"});
  query_.Open();
  EXPECT_EQ(Column(query_, "n"), (std::vector<int>{0}));
}

TEST_F(QueryTest, LastAutoIncReadsTheValueTheSessionDrewLast) {
  query_.SetSQL(
      {"CREATE TABLE qt_m (id AUTOINC, s VARCHAR(5)); INSERT INTO qt_m (s) VALUES "
       "('a'); INSERT INTO qt_m (s) VALUES ('b'); SELECT LASTAUTOINC(qt_m, id) AS l"});
  query_.Open();
  EXPECT_EQ(Column(query_, "l"), (std::vector<int>{2}));
}

}  // namespace
}  // namespace kestrel::test
