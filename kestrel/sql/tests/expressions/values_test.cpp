// Value expressions over the fixture table: arithmetic with its signed
// terms, concatenation, the string, date, cast and BLOB functions, and
// parameters in the places their types allow; then the declared type and
// size of expressions.

#include <gtest/gtest.h>

#include "kestrel/sql/tests/expressions/expression_fixture.h"

namespace kestrel {
namespace {

using namespace kestrel::testing;
using DT = TKestrelDataType;

// One case: an expression's text and its expected results on the fixture rows, in row order.
struct ValueCase {
  const char* value;
  const char* values;  // each row's value as text, "|" between rows
};

class ValueExpressions : public ExpressionFixture {};

// LENGTH of NULL is 0, not NULL. A SUBSTRING start past the end gives NULL, and start 0 with
// length 2 still takes the first two characters. A two-digit year reads 04 as 2004 but 31 as 1931.
TEST_F(ValueExpressions, OnEveryRow) {
  // Integer division truncates: ID * 2 / 3 gives 2 / 3 = 0 on row 1 and 10 / 3 = 3 on row 5. Sums
  // past 32 bits widen instead of wrapping, as 2147483647 + 2 - 1 = 2147483648 on row 2 shows. ||
  // binds tighter than +, so 1 + 2 || 'x' is 1 + '2x', concatenated to 12x. D -
  // TODATE('2004-03-01') on row 3 counts the 306 days to 2005-01-01.
  const ValueCase cases[] = {
      // a - b - c is a + (-b) + (-c); a * b / c is (a * b) / c; -a * b is (-a) * b.
      {"A - B - 1", "NULL|-19|-28|NULL|-20"},
      {"ID * 2 / 3", "0|1|2|2|3"},
      {"-ID * 2", "-2|-4|-6|-8|-10"},
      {"ID - -1", "2|3|4|5|6"},
      {"+ID", "1|2|3|4|5"},
      {"(ID + 1) * 2", "4|6|8|10|12"},
      {"ID + 0.5", "1.5|2.5|3.5|4.5|5.5"},
      {"PRICE * 2", "3|4.5|NULL|20|-7"},
      {"S + 1", "0|101|NULL|8|-32767"},
      {"10 - U", "5|-190|10|NULL|-245"},
      {"2147483647 + ID - 1", "2147483647|2147483648|2147483649|2147483650|2147483651"},
      {"2147483647 * 2147483647",
       "4611686014132420609|4611686014132420609|4611686014132420609|"
       "4611686014132420609|4611686014132420609"},
      {"S * 1000", "-1000|100000|NULL|7000|-32768000"},
      {"3000000000 + ID", "3000000001|3000000002|3000000003|3000000004|3000000005"},
      // Concatenation: 'x' + 1 and name + 'x' concatenate; a NULL operand
      // makes the whole text NULL.
      {"'x' + 1", "x1|x1|x1|x1|x1"},
      {"NAME + 'x'", "abcx|abx|Abcx|NULL|a_cx"},
      {"NAME || 'x'", "abcx|abx|Abcx|NULL|a_cx"},
      {"'!' || NULL", "NULL|NULL|NULL|NULL|NULL"},
      {"NULL || NAME", "NULL|NULL|NULL|NULL|NULL"},
      {"ID + NULL", "NULL|NULL|NULL|NULL|NULL"},
      {"NULL * ID - 1", "NULL|NULL|NULL|NULL|NULL"},
      {"1 + 2 || 'x'", "12x|12x|12x|12x|12x"},
      {"A || B", "NULL|220|330|NULL|120"},
      {"NAME || W", "abcwide|NULL|AbcWx|NULL|NULL"},
      {"NAME", "abc|ab|Abc|NULL|a_c"},
      {"'it''s'", "it's|it's|it's|it's|it's"},
      // String functions.
      {"UPPER(NAME)", "ABC|AB|ABC|NULL|A_C"},
      {"LOWER(W)", "wide|NULL|wx|a_c|NULL"},
      {"UPPER(ID)", "1|2|3|4|5"},
      {"TRIM('  a b  ') || '|'", "a b||a b||a b||a b||a b|"},
      {"LTRIM('  a ') || '|'", "a ||a ||a ||a ||a |"},
      {"RTRIM('  a ') || '|'", "  a||  a||  a||  a||  a|"},
      {"LENGTH(NAME)", "3|2|3|0|3"},
      {"LENGTH(NAME || W)", "7|0|5|0|0"},
      {"POS('b' IN NAME)", "2|2|2|0|0"},
      {"POSITION('c', NAME)", "3|0|3|0|3"},
      {"POS('b' IN 'abc')", "2|2|2|2|2"},
      {"SUBSTRING(NAME FROM 2 FOR 3)", "bc|b|bc|NULL|_c"},
      {"SUBSTRING(NAME, 2, 1)", "b|b|b|NULL|_"},
      {"SUBSTRING(NAME, 2)", "bc|b|bc|NULL|_c"},
      {"SUBSTRING(NAME, 0, 2)", "ab|ab|Ab|NULL|a_"},
      {"SUBSTRING(NAME, 9)", "NULL|NULL|NULL|NULL|NULL"},
      {"SUBSTRING(W, ID - 1)", "wide|NULL|x|c|NULL"},
      // CAST.
      {"CAST(A AS VARCHAR)", "1|2|3|NULL|1"},
      {"CAST('12' AS INTEGER) + 1", "13|13|13|13|13"},
      {"CAST(PRICE AS INTEGER)", "1|2|NULL|10|-3"},
      {"CAST(ID, FLOAT) / 2", "0.5|1|1.5|2|2.5"},
      {"CAST(NULL AS INTEGER)", "NULL|NULL|NULL|NULL|NULL"},
      // Dates.
      {"TOSTRING(D, 'DD.MM.YYYY')", "07.03.2004|NULL|01.01.2005|07.03.2004|NULL"},
      {"TOSTRING(TODATE('7.3.04', 'D.M.YY'), 'YYYY-MM-DD')",
       "2004-03-07|2004-03-07|2004-03-07|2004-03-07|2004-03-07"},
      {"TOSTRING(TODATE('7.3.31', 'D.M.YY'), 'YYYY-MM-DD')",
       "1931-03-07|1931-03-07|1931-03-07|1931-03-07|1931-03-07"},
      // Date arithmetic: days between dates, dates moved by days.
      {"D - TODATE('2004-03-01', 'YYYY-MM-DD')", "6|NULL|306|6|NULL"},
      {"TOSTRING(D - ID, 'YYYY-MM-DD')", "2004-03-06|NULL|2004-12-29|2004-03-03|NULL"},
      {"TOSTRING(ID + D, 'YYYY-MM-DD')", "2004-03-08|NULL|2005-01-04|2004-03-11|NULL"},
      {"D - D + ID", "1|NULL|3|4|NULL"},
      // TOBLOB decodes once, when parsed.
      {"TOBLOB('YWJj')", "abc|abc|abc|abc|abc"},
      {"TRUE", "True|True|True|True|True"},
      {"NULL", "NULL|NULL|NULL|NULL|NULL"},
  };
  for (const ValueCase& test : cases) {
    SCOPED_TRACE(test.value);
    // Values evaluates the parsed value on every fixture row and joins the results with "|",
    // writing NULL where there is no value.
    auto expression = ValueOf(test.value);
    ASSERT_FALSE(expression->IsEmpty());
    EXPECT_EQ(Values(*expression), test.values);
  }
}

// TODATE's storage type follows the parts its format names: hours and minutes alone give a time, a
// date alone gives a date, and both give a date-time.
TEST_F(ValueExpressions, ToDateGivesATimeADateOrADateTime) {
  const struct {
    const char* text;
    TKestrelStorageType type;
  } cases[] = {
      {"TODATE('12:30', 'HH24:NN')", TKestrelStorageType::kTime},
      {"TODATE('2004-03-07', 'YYYY-MM-DD')", TKestrelStorageType::kDate},
      {"TODATE('2004-03-07 12:30', 'YYYY-MM-DD HH24:NN')", TKestrelStorageType::kDateTime},
      {"TODATE('00:30 PM', 'HH:NN AMPM')", TKestrelStorageType::kTime},
  };
  const auto rows = StoredRows();
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    auto expression = ValueOf(test.text);
    // Evaluated against the first stored row, though the arguments are constants.
    expression->SetRecordBuffer(rows[0].data());
    EXPECT_EQ(expression->Evaluate(true)->DataType(), test.type);
  }
  // With the AMPM word, 00:30 PM reads as 12:30 on the 24-hour clock.
  auto pm = ValueOf("TOSTRING(TODATE('00:30 PM', 'HH:NN AMPM'), 'HH24:NN')");
  EXPECT_EQ(Values(*pm), "12:30|12:30|12:30|12:30|12:30");
  // The AM/PM word is checked only on evaluation; parsing the literal succeeded.
  auto wrongWord = ValueOf("TODATE('11:00 XM', 'HH:NN AMPM')");
  EXPECT_EQ(ErrorOf([&] { wrongWord->Evaluate(); }), "30129 AM/PM word expected, but 'XM' found");
}

TEST_F(ValueExpressions, CurrentDateAndTimeAreTodayAndNow) {
  auto today = ValueOf("CURRENT_DATE");
  const TKestrelVariant* date = today->Evaluate();
  EXPECT_EQ(date->DataType(), TKestrelStorageType::kDate);
  EXPECT_EQ(date->AsDate(), platform::Today());
  for (const char* now : {"SYSDATE", "NOW", "CURRENT_TIMESTAMP"}) {
    auto expression = ValueOf(now);
    const double moment = expression->Evaluate()->AsDateTime();
    // Date-times count in days, so 1.0 / 86400 * 5 allows five seconds between evaluation and the
    // clock read.
    EXPECT_NEAR(moment, platform::Now(), 1.0 / 86400 * 5) << now;
  }
  auto time = ValueOf("CURRENT_TIME");
  EXPECT_EQ(time->Evaluate()->DataType(), TKestrelStorageType::kTime);
}

TEST_F(ValueExpressions, ParametersStandWhereTheirTypeFits) {
  TKestrelSQLParams params;
  params.AddParam().Name = "n";
  params.Items(0).SetAsInteger(7);
  params.AddParam().Name = "s";
  params.Items(1).SetAsString("ab");
  params.AddParam().Name = "d";
  params.Items(2).SetAsDate(platform::EncodeDate(2004, 3, 7));
  params.AddParam().Name = "flag";
  params.Items(3).SetAsBoolean(true);
  // A parameter cleared to a typed 32-bit integer has no value, so :e + 1 is NULL.
  TKestrelSQLParam& empty = params.AddParam();
  empty.Name = "e";
  empty.Clear(TKestrelStorageType::kSignedInt32);

  EXPECT_EQ(Values(*ValueOf(":n + 1", &params)), "8|8|8|8|8");
  // Parameter names match regardless of case: :S finds s.
  EXPECT_EQ(Values(*ValueOf(":S || 'x'", &params)), "abx|abx|abx|abx|abx");
  EXPECT_EQ(Values(*ValueOf(":e + 1", &params)), "NULL|NULL|NULL|NULL|NULL");
  EXPECT_EQ(Values(*ValueOf("TOSTRING(:d, 'YYYY')", &params)), "2004|2004|2004|2004|2004");

  // A date parameter is a date value: "= D" works, and ":d + 1" is the
  // next day.
  const auto condition = [&](const char* text) {
    auto expression = std::make_unique<TKestrelExpression>();
    expression->BindToCursor(source_.get());
    TKestrelLexer lexer(text, &params);
    EXPECT_TRUE(lexer.NextStatement());
    expression->ParseCondition(lexer);
    TToken rest;
    EXPECT_FALSE(lexer.GetCurrentToken(rest)) << text << ": stopped at " << rest.Text;
    return expression;
  };
  // D is 2004-03-07 on rows 1 and 4 and NULL on rows 2 and 5, so D = :d reads TNFTN.
  EXPECT_EQ(Truths(*condition("D = :d")), "TNFTN");
  EXPECT_EQ(Truths(*condition(":flag")), "TTTTT");
  EXPECT_EQ(Truths(*condition("ACTIVE = :flag")), "TFNTF");
  EXPECT_EQ(Truths(*condition("NAME = :s")), "FTFNF");
  auto dateSum = ValueOf(":d + 1", &params);
  // The root being a sum shows :d + 1 parses as an addition on a date, which the next check turns
  // into the following day.
  EXPECT_EQ(dateSum->Root()->Operator, TKestrelExprOp::kSum);
  EXPECT_EQ(Values(*ValueOf("TOSTRING(:d + 1, 'YYYY-MM-DD')", &params)),
            "2004-03-08|2004-03-08|2004-03-08|2004-03-08|2004-03-08");
}

struct TypeCase {
  const char* value;
  DT type;
  int32_t size;
};

// Concatenation adds declared sizes: NAME (20) || 'x' (1) gives 21, NAME || W gives 20 + 10 = 30
// and turns wide, and a number turned to text counts 255, so 1 || 2 is 510. Integer sums and
// products widen to kLargeInt. A difference of two dates is kLargeInt days, but it becomes kDouble
// once a date-time or a fraction is involved.
TEST_F(ValueExpressions, DeclaredTypesAndSizes) {
  const TypeCase cases[] = {
      {"ID", DT::kInteger, 0},
      {"NAME", DT::kVarchar, 20},
      {"W", DT::kWideVarchar, 10},
      {"1", DT::kInteger, 0},
      {"3000000000", DT::kLargeInt, 0},
      {"1.5", DT::kDouble, 0},
      {"'abc'", DT::kVarchar, 3},
      {"ID + 1.5", DT::kDouble, 0},
      {"ID + S", DT::kLargeInt, 0},
      {"S + U", DT::kLargeInt, 0},
      {"ID * 2", DT::kLargeInt, 0},
      {"-U", DT::kSmallInt, 0},
      {"D + 1", DT::kDate, 0},
      {"NAME || 'x'", DT::kVarchar, 21},
      {"NAME || W", DT::kWideVarchar, 30},
      {"1 || 2", DT::kVarchar, 510},
      {"UPPER(NAME)", DT::kVarchar, 20},
      {"UPPER(ID)", DT::kVarchar, 255},
      {"SUBSTRING(NAME, 2)", DT::kVarchar, 20},
      {"LENGTH(NAME)", DT::kInteger, 0},
      {"POS('a' IN NAME)", DT::kInteger, 0},
      {"CAST(ID AS VARCHAR)", DT::kVarchar, 255},
      {"CAST(NAME AS CHAR)", DT::kChar, 20},
      {"CAST(NAME AS INTEGER)", DT::kInteger, 0},
      {"TOSTRING(D, 'DD-MON-YYYY')", DT::kVarchar, 11},
      {"TODATE(NAME, 'YYYY')", DT::kDateTime, 0},
      {"SYSDATE", DT::kDateTime, 0},
      {"CURRENT_DATE", DT::kDate, 0},
      {"CURRENT_TIME", DT::kTime, 0},
      {"D - D", DT::kLargeInt, 0},
      {"D - CURRENT_DATE + 1", DT::kLargeInt, 0},
      {"D - D + 0.5", DT::kDouble, 0},
      {"SYSDATE - D", DT::kDouble, 0},
      {"SYSDATE - 1", DT::kDateTime, 0},
      {"D + CURRENT_TIME", DT::kDateTime, 0},
      {"D - NAME", DT::kLargeInt, 0},
      {"TOBLOB('YWJj')", DT::kBlob, 0},
      {"COUNT(*)", DT::kInteger, 0},
      {"COUNT(NAME)", DT::kInteger, 0},
      {"AVG(A)", DT::kDouble, 0},
      {"SUM(A)", DT::kLargeInt, 0},
      {"SUM(PRICE)", DT::kDouble, 0},
      {"MIN(NAME)", DT::kVarchar, 20},
      {"MAX(D)", DT::kDate, 0},
      {"ACTIVE", DT::kBoolean, 0},
      {"TRUE", DT::kBoolean, 0},
  };
  for (const TypeCase& test : cases) {
    SCOPED_TRACE(test.value);
    auto expression = ValueOf(test.value);
    EXPECT_EQ(expression->GetDataType(), test.type);
    EXPECT_EQ(expression->GetDataSize(), test.size);
  }
  // Adding NOTE to ID has no type and gives 30283; the unbound case below gives 30284 instead.
  EXPECT_EQ(ErrorOf([&] { ValueOf("ID + NOTE")->GetDataType(); }),
            "30283 Cannot determine expression type");
  // Date arithmetic that means nothing is refused from the declared types,
  // before any row is read.
  for (const char* refused : {"D * 2", "D / 2", "-D", "D + D", "1 - D", "D - D - D",
                              "CURRENT_TIME - CURRENT_TIME", "D - ACTIVE"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(ErrorOf([&] { ValueOf(refused)->GetDataType(); }).substr(0, 6), "30440 ");
  }
  // Without BindToCursor, the field ID cannot be typed at all.
  TKestrelExpression unbound;
  TKestrelLexer lexer("ID", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  unbound.ParseValue(lexer);
  EXPECT_EQ(ErrorOf([&] { unbound.GetDataType(); }), "30284 Cannot determine expression type");
}

// Integer arithmetic is exact in 64 bits or refused; a literal beyond 64
// bits is a floating-point number, never a truncated integer.
TEST_F(ValueExpressions, NumbersBeyondSixtyFourBits) {
  // Worked limits: 2^63 - 1 + 1 and 2^32 * 2^32 = 2^64 have no 64-bit result. -2^63 is accepted as
  // a literal, but negating it overflows. -2147483647 - 2 leaves 32 bits and widens to a 64-bit
  // -2147483649.
  const struct {
    const char* value;
    const char* result;  // the value as "TYPE text", or "error CODE"
  } cases[] = {
      {"99999999999999999999", "FLOAT 1E20"},
      {"-9223372036854775808", "SIGNEDINT64 -9223372036854775808"},
      {"9223372036854775807", "SIGNEDINT64 9223372036854775807"},
      {"9223372036854775807 + 1", "error 30400"},
      {"-9223372036854775807 - 2", "error 30400"},
      {"4294967296 * 4294967296", "error 30400"},
      {"-(-9223372036854775807 - 1)", "error 30400"},
      {"-2147483647 - 2", "SIGNEDINT64 -2147483649"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.value);
    auto expression = ValueOf(test.value);
    ASSERT_FALSE(expression->IsEmpty());
    std::string result;
    // A value is recorded with its storage type name so that widening shows. Any overflow must
    // raise the exception whose text is checked below.
    try {
      const TKestrelVariant* value = expression->Evaluate(true);
      result = std::string(StorageTypeName(value->DataType())) + " " + value->AsString();
    } catch (const EKestrelException& error) {
      result = "error " + std::to_string(error.NativeError());
      EXPECT_EQ(error.Text(), "Integer overflow");
    }
    EXPECT_EQ(result, test.result);
  }
}

TEST_F(ValueExpressions, SingleFieldsAndTheirNames) {
  // The brackets go but the name keeps its case, and the table qualifier comes back separately.
  auto field = ValueOf("t.[Name]");
  ASSERT_TRUE(field->IsSingleField());
  std::string table;
  std::string name;
  field->GetFieldName(table, name);
  EXPECT_EQ(table, "t");
  EXPECT_EQ(name, "Name");
  auto computed = ValueOf("ID + 1");
  EXPECT_FALSE(computed->IsSingleField());
  // A computed value has no field name, so asking for one throws 30198.
  EXPECT_EQ(ErrorOf([&] { computed->GetFieldName(table, name); }), "30198 Node is not field");
}

// When the first token cannot start a value, ParseValue consumes nothing. The token number stays
// at 0, so the caller can read the same tokens another way.
TEST_F(ValueExpressions, NothingToParseLeavesTheExpressionEmptyAndTheCursorInPlace) {
  TKestrelExpression expression;
  TKestrelLexer lexer("FROM t", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  expression.ParseValue(lexer);
  EXPECT_TRUE(expression.IsEmpty());
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 0);
  // t.* is no value either: the statement layer reads it as a select item.
  TKestrelLexer star("t.*", nullptr);
  ASSERT_TRUE(star.NextStatement());
  expression.ParseValue(star);
  EXPECT_TRUE(expression.IsEmpty());
  EXPECT_EQ(star.GetCurrentTokenNo(), 0);
}

}  // namespace
}  // namespace kestrel
