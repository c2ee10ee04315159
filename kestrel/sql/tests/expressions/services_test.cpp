// Subqueries and LASTAUTOINC, the parts of an expression that reach beyond
// its tree: the subquery text rebuilt from its tokens, what happens without
// a runner, how the subquery nodes use a runner, and LASTAUTOINC over a real
// table's sequence through a table opener.

#include <gtest/gtest.h>

#include "kestrel/sql/expressions/nodes_subquery.h"
#include "kestrel/sql/tests/expressions/expression_fixture.h"

namespace kestrel {
namespace {

using namespace kestrel::testing;

// Answers every subquery with a fixed first column and records what it was
// asked. (Queries come with the statement layer; this runner only feeds the
// nodes.)
class ListRunner : public TKestrelSubQueryRunner {
 public:
  // Reads the runner's rows by position, so a query made before a later SetRows sees the new rows.
  // Open rewinds to the first row, and Close only counts, leaving the position where it was.
  class Query : public TKestrelSubQuery {
   public:
    explicit Query(ListRunner& runner) : runner_(runner) {}
    // Counting opens lets the tests tell a subquery that runs once from one that reruns for each
    // outer row.
    void Open() override {
      ++runner_.opens;
      row_ = 0;
    }
    void Close() override { ++runner_.closes; }
    // With no rows, Eof is true straight after Open, the case the scalar test reads as a NULL
    // value.
    bool Eof() const override { return row_ >= runner_.rows.size(); }
    void Next() override { ++row_; }
    // Valid only while Eof is false, since the position indexes rows directly.
    void ReadFirstColumn(TKestrelVariant& value) override { value = runner_.rows[row_]; }
    // Gives SQL's three-valued membership. An empty list holds nothing, even a NULL value;
    // otherwise any equal non-NULL row is true at once, and a NULL on either side turns a miss
    // into unknown. With rows {1, 3, NULL}, value 3 is true and value 2 is NULL; with rows {1, 3},
    // value 2 is false and a NULL value is NULL.
    TKestrelTruth FirstColumnHolds(const TKestrelVariant& value) override {
      if (runner_.rows.empty()) {
        return TKestrelTruth::kFalse;
      }
      // A NULL value never reaches Compare: every row then takes the first branch, so the answer
      // always ends unknown.
      bool nullRow = value.IsNull();
      for (const TKestrelVariant& row : runner_.rows) {
        if (row.IsNull() || value.IsNull()) {
          nullRow = true;
        } else if (row.Compare(value, false, false, false) == TKestrelCompareCode::kEqual) {
          return TKestrelTruth::kTrue;
        }
      }
      return nullRow ? TKestrelTruth::kNull : TKestrelTruth::kFalse;
    }
    // The declared type and size are fixed whatever the rows hold.
    TKestrelDataType FirstColumnDataType() override { return TKestrelDataType::kInteger; }
    int32_t FirstColumnSize() override { return 0; }

   private:
    ListRunner& runner_;
    std::size_t row_ = 0;
  };

  // Only records the rebuilt text and context and hands back an unopened query, so parsing alone
  // leaves opens at 0. Each call gives a new query over the same rows.
  std::unique_ptr<TKestrelSubQuery> CreateSubQuery(
      const std::string& sqlText, const TKestrelSubQueryContext& context) override {
    texts.push_back(sqlText);
    contexts.push_back(context);
    return std::make_unique<Query>(*this);
  }

  // Replaces all rows. An empty entry leaves its 32-bit integer variant without a value, which is
  // the NULL row the IN tests rely on.
  void SetRows(std::initializer_list<std::optional<int32_t>> values) {
    rows.clear();
    for (const auto& value : values) {
      TKestrelVariant row(TKestrelStorageType::kSignedInt32);
      if (value) {
        row.SetAsInteger(*value);
      }
      rows.push_back(row);
    }
  }

  std::vector<TKestrelVariant> rows;
  std::vector<std::string> texts;
  std::vector<TKestrelSubQueryContext> contexts;
  int opens = 0;
  int closes = 0;
};

class Services : public ExpressionFixture {
 protected:
  // The runner, names and parameters are set before ParseCondition because the subquery is created
  // during the parse, with these as its context. The lexer reads the first statement of the text.
  std::unique_ptr<TKestrelExpression> Condition(const std::string& text,
                                                TKestrelSubQueryRunner* runner,
                                                const TKestrelSQLParams* params = nullptr) {
    auto expression = std::make_unique<TKestrelExpression>();
    expression->SetSubQueryRunner(runner);
    expression->SetDatabaseName("DB");
    expression->SetSessionName("S1");
    expression->SetQueryParams(params);
    expression->BindToCursor(source_.get());
    TKestrelLexer lexer(text, params);
    EXPECT_TRUE(lexer.NextStatement());
    expression->ParseCondition(lexer);
    return expression;
  }
};

// The subquery text is rebuilt from tokens rather than copied. Tokens are joined by single spaces
// and the comment is dropped. A double-quoted string comes back single-quoted with its quote
// doubled, bracketed names keep their brackets, and the subquery's own enclosing parentheses are
// left out.
TEST_F(Services, SubqueryTextIsRebuiltFromItsTokens) {
  TKestrelSQLParams params;
  params.AddParam().Name = "p";
  ListRunner runner;
  Condition(
      "A IN (select [my col], \"it's\" FROM t WHERE t.x = :p AND (y > 1) /* c */ AND t.* <> 2)",
      &runner, &params);
  Condition("EXISTS (SELECT 1 FROM [a]]b] WHERE n = 'x')", &runner);
  Condition("A = (SELECT MAX(a) FROM t)", &runner);
  ASSERT_EQ(runner.texts.size(), 3u);
  EXPECT_EQ(runner.texts[0],
            "select [my col] , 'it''s' FROM t WHERE t.x = :p AND ( y > 1 ) AND t.* <> 2");
  EXPECT_EQ(runner.texts[1], "SELECT 1 FROM [a]]b] WHERE n = 'x'");
  EXPECT_EQ(runner.texts[2], "SELECT MAX ( a ) FROM t");
  EXPECT_EQ(runner.contexts[0].DatabaseName, "DB");
  EXPECT_EQ(runner.contexts[0].SessionName, "S1");
  EXPECT_EQ(runner.contexts[0].OuterParams, &params);
  EXPECT_EQ(runner.opens, 0);  // nothing runs while parsing
}

// Parsing never needs the runner: the node keeps its text but no query. The failure comes only
// when a value or its type is asked for.
TEST_F(Services, WithoutARunnerSubqueriesParseButDoNotRun) {
  const auto rows = StoredRows();
  auto scalar = Condition("A = (SELECT MAX(a) FROM t)", nullptr);
  // Child 1 is the right operand of the comparison, the parenthesised subquery.
  const auto& node = dynamic_cast<const TKestrelExprNodeSubQuery&>(scalar->Root()->Child(1));
  EXPECT_EQ(node.SqlText(), "SELECT MAX ( a ) FROM t");
  EXPECT_FALSE(node.HasQuery());
  scalar->SetRecordBuffer(rows[0].data());
  const std::string unavailable =
      "10852 Subqueries are not available: no query runner is installed";
  EXPECT_EQ(ErrorOf([&] { scalar->EvaluateCondition(); }), unavailable);
  EXPECT_EQ(ErrorOf([&] { node.GetDataType(); }), unavailable);
  auto in = Condition("A NOT IN (SELECT a FROM t)", nullptr);
  in->SetRecordBuffer(rows[0].data());
  EXPECT_EQ(ErrorOf([&] { in->EvaluateCondition(); }), unavailable);
  auto exists = Condition("NOT EXISTS (SELECT a FROM t)", nullptr);
  EXPECT_EQ(ErrorOf([&] { exists->EvaluateCondition(); }), unavailable);
}

// Truths gives one letter per fixture row: T, F or N. Column A holds 1, 2, 3, NULL, 1, so A = 2
// reads FTFNF.
TEST_F(Services, AScalarSubqueryRunsOnceIsNullWithoutARowAndRefusesTwo) {
  ListRunner runner;
  runner.SetRows({2});
  auto scalar = Condition("A = (SELECT MAX(a) FROM t)", &runner);
  EXPECT_EQ(Truths(*scalar), "FTFNF");
  // Five rows are compared, yet the subquery is opened and closed only once.
  EXPECT_EQ(runner.opens, 1);
  EXPECT_EQ(runner.closes, 1);

  const auto rows = StoredRows();
  runner.SetRows({});
  auto none = Condition("A = (SELECT a FROM t WHERE 1 = 0)", &runner);
  none->SetRecordBuffer(rows[0].data());
  // No row is a NULL value: the comparison with it is unknown on every row.
  bool held = true;
  // An empty scalar subquery raises nothing; the condition simply does not hold.
  EXPECT_EQ(ErrorOf([&] { held = none->EvaluateCondition(); }), "no error");
  EXPECT_FALSE(held);
  EXPECT_EQ(Truths(*none), "NNNNN");
  runner.SetRows({1, 2});
  auto many = Condition("A = (SELECT a FROM t)", &runner);
  many->SetRecordBuffer(rows[0].data());
  // Parsing accepted this subquery; the second row is refused only when evaluation reads it.
  EXPECT_EQ(ErrorOf([&] { many->EvaluateCondition(); }), "10849 Subquery returns multiple rows");
}

// IN and NOT IN over a subquery have SQL's three values: a NULL among the
// subquery's values, or a NULL left operand, leaves a non-matching row
// unknown (never true for NOT IN); an empty subquery holds nothing, NULL
// included. EXISTS is never NULL.
TEST_F(Services, InSubqueriesHaveThreeValuesAndExistsNone) {
  ListRunner runner;
  runner.SetRows({1, 3, std::nullopt});
  auto in = Condition("A IN (SELECT a FROM t)", &runner);
  // Rows with A of 1 or 3 match. A = 2 misses but meets the NULL in the list, and the NULL left
  // operand is unknown.
  EXPECT_EQ(Truths(*in), "TNTNT");
  EXPECT_EQ(runner.opens, 1);  // opened once and kept open
  auto notIn = Condition("B NOT IN (SELECT a FROM t)", &runner);
  // B equals no 1 or 3 on any row, yet the NULL in the list makes every row unknown rather than
  // true.
  EXPECT_EQ(Truths(*notIn), "NNNNN");
  runner.SetRows({1, 3});
  auto notInKnown = Condition("A NOT IN (SELECT a FROM t)", &runner);
  // Without a NULL in the list, misses are true; only the row whose A is NULL stays unknown.
  EXPECT_EQ(Truths(*notInKnown), "FTFNF");

  runner.SetRows({});
  auto inNothing = Condition("A IN (SELECT a FROM t)", &runner);
  // An empty list holds nothing, so even the row whose A is NULL is false, and NOT IN is true on
  // it.
  EXPECT_EQ(Truths(*inNothing), "FFFFF");
  auto notInNothing = Condition("A NOT IN (SELECT a FROM t)", &runner);
  EXPECT_EQ(Truths(*notInNothing), "TTTTT");
  auto exists = Condition("EXISTS (SELECT a FROM t)", &runner);
  EXPECT_EQ(Truths(*exists), "FFFFF");
  auto notExists = Condition("NOT EXISTS (SELECT a FROM t)", &runner);
  EXPECT_EQ(Truths(*notExists), "TTTTT");
}

// Opens the tables of one memory database for one session.
class DatabaseTableOpener : public TKestrelTableOpener {
 public:
  // Holds the table by reference together with one session ID, so it must not outlive the database
  // it came from.
  class Opened : public TKestrelOpenedTable {
   public:
    Opened(TKestrelTableData& table, int64_t sessionID) : table_(table), sessionID_(sessionID) {}
    // A name missing from the definitions returns false and leaves dataType untouched.
    bool FindField(std::string_view fieldName, int32_t& fieldNo,
                   TKestrelDataType& dataType) const override {
      fieldNo = table_.FieldDefs().IndexOf(fieldName);
      if (fieldNo < 0) {
        return false;
      }
      dataType = table_.FieldDefs().Items(fieldNo)->DataType();
      return true;
    }
    // Reads the last value this session drew from the field's sequence, whatever other sessions
    // drew since.
    int64_t LastAutoIncValue(int32_t fieldNo) override {
      const TKestrelFieldDef& field = *table_.FieldDefs().Items(fieldNo);
      return table_.SequenceManager().LastValue(field.SequenceID, sessionID_);
    }

   private:
    TKestrelTableData& table_;
    int64_t sessionID_;
  };

  DatabaseTableOpener(TKestrelDatabaseData& database, int64_t sessionID)
      : database_(database), sessionID_(sessionID) {}

  // Records each request as database/session/table, plus /memory when inMemory, for the tests to
  // check. It then looks up the table by the name as written; an unknown name throws 30001 quoting
  // it.
  std::unique_ptr<TKestrelOpenedTable> OpenReadOnly(std::string_view databaseName,
                                                    std::string_view sessionName,
                                                    std::string_view tableName,
                                                    bool inMemory) override {
    asked = std::string(databaseName) + "/" + std::string(sessionName) + "/" +
            std::string(tableName) + (inMemory ? "/memory" : "");
    TKestrelTableData* table = database_.FindTableData(std::string(tableName));
    if (table == nullptr) {
      throw EKestrelException("Table not found, table name = %s", {tableName}, 30001);
    }
    return std::make_unique<Opened>(*table, sessionID_);
  }

  std::string asked;

 private:
  TKestrelDatabaseData& database_;
  int64_t sessionID_;
};

TEST_F(Services, LastAutoIncReadsTheSessionsLastValue) {
  TKestrelFieldDefs fields;
  fields.AddField("ID", TKestrelDataType::kAutoInc)->InitialValue = 40;
  TKestrelTableData& sequenced = database_.CreateTableData("SEQ", 10);
  sequenced.CreateTable(fields, TKestrelIndexDefs(), TKestrelConstraintDefs());

  // The opener serves session 7 whatever session name the expression carries.
  DatabaseTableOpener opener(database_, 7);
  const auto parse = [&](const std::string& text) {
    auto expression = std::make_unique<TKestrelExpression>();
    expression->SetTableOpener(&opener);
    expression->SetDatabaseName("DB");
    expression->SetSessionName("S7");
    TKestrelLexer lexer(text, nullptr);
    EXPECT_TRUE(lexer.NextStatement());
    expression->ParseValue(lexer);
    return expression;
  };
  auto last = parse("LASTAUTOINC(seq, id)");
  // The table is opened while parsing, with the names as written; the lookup finds SEQ for seq.
  EXPECT_EQ(opener.asked, "DB/S7/seq");
  EXPECT_EQ(last->GetDataType(), TKestrelDataType::kAutoInc);
  // Before this session has drawn any value, evaluating fails with code 30012.
  EXPECT_EQ(ErrorOf([&] { last->Evaluate(); }).substr(0, 6), "30012 ");

  std::vector<uint8_t> record(static_cast<std::size_t>(sequenced.RecordSize()));
  // Sessions 7, 8 and 7 insert in turn, drawing 41, 42 and 43 from the sequence that starts at 40.
  // Session 7's last value is therefore 43.
  for (int64_t session : {7, 8, 7}) {
    sequenced.InitRecord(record.data(), true, true, session);
    TKestrelRecordID id;
    ASSERT_TRUE(sequenced.InsertRecord(record.data(), id, 1));
  }
  EXPECT_EQ(last->Evaluate()->AsInteger(), 43);  // session 8 drew 42
  // The result is declared kAutoInc but held as a 32-bit signed integer.
  EXPECT_EQ(last->Evaluate()->DataType(), TKestrelStorageType::kSignedInt32);

  // MEMORY before the table name adds /memory to the request, and the call can stand as an operand
  // of + 1.
  parse("LASTAUTOINC(MEMORY SEQ, ID) + 1");
  EXPECT_EQ(opener.asked, "DB/S7/SEQ/memory");
  // A missing field is caught while parsing, through FindField. The columns in the messages below
  // point at the offending token, counting from 1.
  EXPECT_EQ(ErrorOf([&] { parse("LASTAUTOINC(SEQ, NOPE)"); }), "30337 Field 'NOPE' not found");
  EXPECT_EQ(ErrorOf([&] { parse("LASTAUTOINC(SEQ ID)"); }),
            "30334 Token ',' expected, but 'ID' found at line 1, column 17");
  EXPECT_EQ(ErrorOf([&] { parse("LASTAUTOINC(SEQ, ID X)"); }),
            "30089 Token ')' expected, but 'X' found at line 1, column 21");
  EXPECT_EQ(ErrorOf([&] { parse("LASTAUTOINC(NONE, ID)"); }),
            "30001 Table not found, table name = NONE");
}

}  // namespace
}  // namespace kestrel
