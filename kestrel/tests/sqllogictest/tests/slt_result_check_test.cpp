// Query results against their records: sorted by the record's mode as
// texts, compared value by value, hashed past the threshold.

#include "kestrel/tests/sqllogictest/slt_result_check.h"

#include <gtest/gtest.h>

namespace kestrel::slt {
namespace {

// Parses a one-record script; at() throws if parsing yields none, after the EXPECT has already
// reported it.
SltRecord Query(const std::string& text) {
  const std::vector<SltRecord> records = ParseSltScript(text);
  EXPECT_EQ(records.size(), 1u);
  return records.at(0);
}

SltRows IntegerRows(const std::vector<std::vector<int64_t>>& numbers) {
  SltRows rows;
  for (const auto& line : numbers) {
    std::vector<SltValue> row;
    for (const int64_t number : line) {
      row.push_back(SltValue::Integer(number));
    }
    rows.push_back(row);
  }
  return rows;
}

// nosort keeps the row order and rowsort orders whole rows by their value texts. valuesort
// flattens every value and sorts those texts.
TEST(SltResultCheck, SortModesOrderTexts) {
  const SltRows rows = {{SltValue::Text("b"), SltValue::Integer(9)},
                        {SltValue::Text("a"), SltValue::Integer(10)},
                        {SltValue::Text("a"), SltValue::Integer(9)}};
  using Values = std::vector<std::string>;
  EXPECT_EQ(SltResultValues(rows, "TI", SltSort::kNoSort), (Values{"b", "9", "a", "10", "a", "9"}));
  // "10" sorts before "9": the rows are compared as their texts.
  EXPECT_EQ(SltResultValues(rows, "TI", SltSort::kRowSort),
            (Values{"a", "10", "a", "9", "b", "9"}));
  EXPECT_EQ(SltResultValues(rows, "TI", SltSort::kValueSort),
            (Values{"10", "9", "9", "a", "a", "b"}));
}

// From the corpus (random_aggregates_slt_good_1.test): tab2 holds (64, 77,
// 40), (75, 67, 58), (46, 51, 23).
constexpr char kHashedQuery[] =
    "query III rowsort\n"
    "SELECT * FROM tab2 AS cor0 WHERE NOT NULL IS NOT NULL\n"
    "----\n"
    "9 values hashing to 75c998aa53ac83218cbf2feb962d0a49\n";

// The rows are passed out of order. rowsort orders them as texts before hashing, and the threshold
// of 8 is below the 9 values, so they are hashed.
TEST(SltResultCheck, PastTheThresholdTheValuesAreHashed) {
  const SltRecord record = Query(kHashedQuery);
  const SltCheck check =
      CheckSltResult(record, 3, IntegerRows({{75, 67, 58}, {46, 51, 23}, {64, 77, 40}}), 8);
  EXPECT_TRUE(check.passed) << check.problem;

  // One changed value changes the digest, and the problem reports the actual hash line.
  const SltCheck changed =
      CheckSltResult(record, 3, IntegerRows({{75, 67, 58}, {46, 51, 23}, {64, 77, 41}}), 8);
  EXPECT_FALSE(changed.passed);
  EXPECT_EQ(changed.problem.rfind("got 9 values hashing to ", 0), 0u) << changed.problem;

  // Six values are within the threshold, so they are compared one by one against the single hash
  // line and fail.
  const SltCheck missing = CheckSltResult(record, 3, IntegerRows({{75, 67, 58}, {46, 51, 23}}), 8);
  EXPECT_FALSE(missing.passed) << "six values are listed, not hashed";
}

TEST(SltResultCheck, AnExpectedHashLineIsComparedAsAHashWithoutAThreshold) {
  // select1.test states no hash-threshold, yet lists its results hashed.
  const SltRecord record = Query(kHashedQuery);
  const SltRows rows = IntegerRows({{75, 67, 58}, {46, 51, 23}, {64, 77, 40}});
  // A threshold of 0 would list the values, but an expected "N values hashing to" line is still
  // checked as a hash.
  EXPECT_TRUE(CheckSltResult(record, 3, rows, 0).passed);
  EXPECT_FALSE(
      CheckSltResult(record, 3, IntegerRows({{75, 67, 58}, {46, 51, 23}, {64, 77, 41}}), 0).passed);
}

TEST(SltResultCheck, UpToTheThresholdValuesAreComparedOneByOne) {
  // The expected values are 1, 2.500, 3 and NULL, in nosort order.
  const SltRecord record = Query("query IR nosort\nSELECT a, b FROM t\n----\n1\n2.500\n3\nNULL\n");
  const SltRows rows = {{SltValue::Integer(1), SltValue::Real(2.5)},
                        {SltValue::Integer(3), SltValue::Null()}};
  EXPECT_TRUE(CheckSltResult(record, 2, rows, 8).passed);
  EXPECT_TRUE(CheckSltResult(record, 2, rows, 0).passed) << "0: never hashed";
  // Four values past a threshold of three are hashed, and the listed
  // values no longer match.
  EXPECT_FALSE(CheckSltResult(record, 2, rows, 3).passed);

  // Swapped rows under nosort fail at the first value, numbered from 1. Two values fall short of
  // four lines. A column count unlike the record's type letters is refused.
  const struct {
    SltRows rows;
    std::size_t columns;
    const char* problem;
  } kCases[] = {
      {{{SltValue::Integer(3), SltValue::Null()}, {SltValue::Integer(1), SltValue::Real(2.5)}},
       2,
       "value 1 is 3, expected 1"},
      {{{SltValue::Integer(1), SltValue::Real(2.5)}}, 2, "2 values where 4 lines are expected"},
      {{{SltValue::Integer(1)}}, 1, "1 columns where the record has 2"},
  };
  for (const auto& c : kCases) {
    const SltCheck check = CheckSltResult(record, c.columns, c.rows, 8);
    EXPECT_FALSE(check.passed);
    EXPECT_EQ(check.problem, c.problem);
  }
}

TEST(SltResultCheck, TheHashLineCountsAndDigestsEveryValue) {
  // The nine values are tab2's rows in rowsort text order, so this is the line that kHashedQuery
  // expects.
  EXPECT_EQ(SltHashLine({"46", "51", "23", "64", "77", "40", "75", "67", "58"}),
            "9 values hashing to 75c998aa53ac83218cbf2feb962d0a49");
  // md5sum of "NULL\n(empty)\n-3\n1.500\n".
  EXPECT_EQ(SltHashLine({"NULL", "(empty)", "-3", "1.500"}),
            "4 values hashing to 773c692e4b3b64b576092dee4db3624b");
}

}  // namespace
}  // namespace kestrel::slt
