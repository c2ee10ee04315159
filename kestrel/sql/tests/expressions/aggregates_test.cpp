// Aggregates over groups of fixture rows, with and without DISTINCT, and
// the temporary tables DISTINCT keeps its values in.

#include <gtest/gtest.h>

#include "kestrel/sql/tests/expressions/expression_fixture.h"

namespace kestrel {
namespace {

using namespace kestrel::testing;

// Runs aggregate expressions over the fixture's stored rows. It feeds in only the chosen rows, as
// one group.
class Aggregates : public ExpressionFixture {
 protected:
  // The aggregate's value over the rows with the given numbers (1-based),
  // as text ("NULL" for NULL).
  std::string Over(TKestrelExpression& expression, const std::vector<int>& rowNumbers) {
    const auto rows = StoredRows();
    // Reset clears the previous group's totals and DISTINCT values before the first row is added.
    expression.ResetAggregate();
    for (const int number : rowNumbers) {
      // Row numbers are 1-based, so row n is read from index n - 1.
      expression.SetRecordBuffer(rows[static_cast<std::size_t>(number - 1)].data());
      expression.Accumulate();
    }
    const TKestrelVariant* value = expression.Evaluate(true);
    return value->IsNull() ? "NULL" : value->AsString();
  }

  const std::vector<int> all_ = {1, 2, 3, 4, 5};
};

// Nulls are skipped. AVG(A) is 7 / 4 = 1.75 because one A is NULL, and AVG(B) is 110 / 4 = 27.5.
// SUM(DISTINCT B) is 90 rather than 110 because a repeated B value is counted once, so
// AVG(DISTINCT B) is 90 / 3 = 30. SUM(A) * 2 + COUNT(*) is 7 * 2 + 5 = 19, and 1 * 2 + 1 = 3 for
// row 1.
TEST_F(Aggregates, OverAllRowsAndOverNullsOnly) {
  const struct {
    const char* aggregate;
    const char* all;
    const char* firstRow;  // B is NULL there
  } cases[] = {
      {"COUNT(*)", "5", "1"},
      {"COUNT(A)", "4", "1"},
      {"COUNT(B)", "4", "0"},
      {"SUM(A)", "7", "1"},
      {"SUM(B)", "110", "NULL"},
      {"AVG(A)", "1.75", "1"},
      {"AVG(B)", "27.5", "NULL"},
      {"MIN(A)", "1", "1"},
      {"MAX(B)", "40", "NULL"},
      {"SUM(PRICE)", "10.25", "1.5"},
      {"MIN(NAME)", "a_c", "abc"},
      {"MAX(NAME)", "Abc", "abc"},
      {"COUNT(DISTINCT A)", "3", "1"},
      {"COUNT(DISTINCT B)", "3", "0"},
      {"SUM(DISTINCT B)", "90", "NULL"},
      {"AVG(DISTINCT B)", "30", "NULL"},
      {"COUNT(DISTINCT NAME)", "4", "1"},
      {"COUNT(DISTINCT UPPER(NAME))", "3", "1"},
      {"COUNT(DISTINCT D)", "2", "1"},
      {"DISTINCT COUNT(ACTIVE)", "", ""},
      {"SUM(A) * 2 + COUNT(*)", "19", "3"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.aggregate);
    auto expression = ValueOf(test.aggregate);
    // An empty expected text marks an expression that parses to nothing, so it is only checked to
    // be empty.
    if (*test.all == 0) {
      EXPECT_TRUE(expression->IsEmpty());
      continue;
    }
    ASSERT_TRUE(expression->HasAggregate());
    EXPECT_EQ(Over(*expression, all_), test.all);
    EXPECT_EQ(Over(*expression, {1}), test.firstRow);
  }
}

TEST_F(Aggregates, DistinctCountsEachValueOnceAndResetsPerGroup) {
  auto sum = ValueOf("SUM(DISTINCT A)");
  EXPECT_EQ(Over(*sum, {1, 2, 5}), "3");  // 1, 2, 1
  EXPECT_EQ(Over(*sum, {1, 5}), "1");
  // An empty group gives NULL for SUM but 0 for COUNT(*).
  EXPECT_EQ(Over(*sum, {}), "NULL");
  auto count = ValueOf("COUNT(*)");
  EXPECT_EQ(Over(*count, {}), "0");
}

TEST_F(Aggregates, SumsDoNotWrapAtThirtyTwoBits) {
  // The sum is widened to a 64-bit type: 2 * 2147483600 + 1 + 2 = 4294967203, which is past the
  // 32-bit range.
  auto sum = ValueOf("SUM(A + 2147483600)");
  EXPECT_EQ(sum->GetDataType(), TKestrelDataType::kLargeInt);
  EXPECT_EQ(Over(*sum, {1, 2}), "4294967203");
  // Beyond 64 bits the sum is refused rather than wrapped.
  auto huge = ValueOf("SUM(A + 9223372036854775800)");
  EXPECT_EQ(ErrorOf([&] { Over(*huge, {1, 2}); }), "30400 Integer overflow");
}

TEST_F(Aggregates, SumAndAvgNeedNumbers) {
  auto sum = ValueOf("SUM(NAME)");
  EXPECT_EQ(ErrorOf([&] { Over(*sum, all_); }),
            "30132 Not numeric argument in numeric operator 'SUM'");
  auto average = ValueOf("AVG(D)");
  EXPECT_EQ(ErrorOf([&] { Over(*average, all_); }),
            "30133 Not numeric argument in numeric operator 'AVG'");
}

// Each DISTINCT aggregate keeps its values in its own table in the given temporary database. There
// are two here, and each holds the three distinct values of its field.
TEST_F(Aggregates, DistinctTablesLiveInTheTemporaryDatabaseWhileTheNodeLives) {
  TKestrelTemporaryDatabaseData temporary;
  {
    auto expression = std::make_unique<TKestrelExpression>();
    expression->SetTemporaryDatabase(&temporary);
    expression->BindToCursor(source_.get());
    TKestrelLexer lexer("COUNT(DISTINCT A) + COUNT(DISTINCT B)", nullptr);
    ASSERT_TRUE(lexer.NextStatement());
    expression->ParseValue(lexer);
    EXPECT_EQ(Over(*expression, all_), "6");
    std::vector<std::string> names;
    temporary.GetTableNames(names);
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names) {
      EXPECT_EQ(name.rfind("TEMPORARY_TABLE_", 0), 0u) << name;
      const TKestrelTableData& table = *temporary.FindTableData(name);
      EXPECT_EQ(table.FieldDefs().Items(0)->Name, "Expr");
      EXPECT_EQ(table.FieldDefs().Items(0)->DataType(), TKestrelDataType::kInteger);
      EXPECT_EQ(table.GetRecordCount(), 3);
    }
    // A group of row 2 alone gives 1 + 1 = 2. The table count stays at two, so the new group's
    // tables replace the old ones rather than adding to them.
    EXPECT_EQ(Over(*expression, {2}), "2");  // a new group starts new tables
    names.clear();
    temporary.GetTableNames(names);
    EXPECT_EQ(names.size(), 2u);
  }
  // Destroying the expression removes its tables from the temporary database.
  EXPECT_EQ(temporary.TableCount(), 0);
}

TEST_F(Aggregates, LongTextsWidenTheDistinctField) {
  const std::string longText(300, 'x');
  const Cell null;
  // Rows 6 and 8 hold the same 300-character note, and row 7 differs only in a 301st character.
  AddRow({"6", null, null, null, null, null, null, null, null, null, longText});
  AddRow({"7", null, null, null, null, null, null, null, null, null, longText + "y"});
  AddRow({"8", null, null, null, null, null, null, null, null, null, longText});
  // CAST of a memo declares 255 characters; the values need more.
  EXPECT_EQ(ValueOf("CAST(NOTE AS VARCHAR)")->GetDataSize(), 255);
  auto count = ValueOf("COUNT(DISTINCT CAST(NOTE AS VARCHAR))");
  // Row 7 counts apart from rows 6 and 8 only because the DISTINCT field keeps the full text
  // rather than 255 characters; cut at 255, all three would be equal.
  EXPECT_EQ(Over(*count, {1, 3, 5, 6, 7, 8}), "5");
}

}  // namespace
}  // namespace kestrel
