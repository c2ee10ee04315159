/*
 * Turns a query's rows into the list of formatted strings that the record is compared against, and
 * decides pass or fail. SltResultValues formats each value by its column's type letter and sorts
 * as the record asks. CheckSltResult then compares either one hash line from SltHashLine or the
 * values line by line, and gives a one-line reason when the check fails.
 */
#include "kestrel/tests/sqllogictest/slt_result_check.h"

#include <algorithm>

#include "kestrel/tests/sqllogictest/md5.h"

namespace kestrel::slt {

std::vector<std::string> SltResultValues(const SltRows& rows, const std::string& types,
                                         SltSort sort) {
  std::vector<std::vector<std::string>> texts;
  texts.reserve(rows.size());
  for (const std::vector<SltValue>& row : rows) {
    std::vector<std::string> line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      // types[column] is the type letter for this column.
      line.push_back(FormatSltValue(row[column], types[column]));
    }
    texts.push_back(std::move(line));
  }
  if (sort == SltSort::kRowSort) {
    // rowsort compares whole rows as vectors of text, first column first; rows (10, a) and (9, b)
    // put 10 first because "1" sorts before "9".
    std::sort(texts.begin(), texts.end());
  }
  std::vector<std::string> values;
  for (std::vector<std::string>& line : texts) {
    std::move(line.begin(), line.end(), std::back_inserter(values));
  }
  if (sort == SltSort::kValueSort) {
    // valuesort ignores row boundaries and sorts every value on its own.
    std::sort(values.begin(), values.end());
  }
  return values;
}

std::string SltHashLine(const std::vector<std::string>& values) {
  Md5 md5;
  for (const std::string& value : values) {
    md5.Add(value);
    // Each value is hashed followed by a newline, so the values 1 and 2 hash the bytes "1\n2\n".
    md5.Add("\n");
  }
  return std::to_string(values.size()) + " values hashing to " + md5.HexDigest();
}

SltCheck CheckSltResult(const SltRecord& record, std::size_t columns, const SltRows& rows,
                        int hashThreshold) {
  // A column mismatch fails before any formatting, since SltResultValues needs one type letter for
  // each value.
  if (columns != record.types.size()) {
    return {false, std::to_string(columns) + " columns where the record has " +
                       std::to_string(record.types.size())};
  }
  const std::vector<std::string> values = SltResultValues(rows, record.types, record.sort);
  // Files written with a threshold the runner was given (not a record of
  // the file) list hashes too: an expected hash line is compared as one.
  const bool hashLine = record.expected.size() == 1 &&
                        record.expected[0].find(" values hashing to ") != std::string::npos;
  // With threshold 8, a 3-column result of 4 rows gives 12 values, more than 8, so the hash is
  // compared instead of the values.
  const bool hashed =
      hashLine || (hashThreshold > 0 && values.size() > static_cast<std::size_t>(hashThreshold));
  if (hashed) {
    const std::string line = SltHashLine(values);
    // A hashed result passes only against an expected block of exactly one line equal to the hash
    // line.
    if (record.expected.size() == 1 && record.expected[0] == line) {
      return {true, {}};
    }
    return {false, "got " + line};
  }
  if (values == record.expected) {
    return {true, {}};
  }
  // A different count is reported as such; once the counts match, mismatch is sure to find a
  // differing pair, because the two lists are not equal.
  if (values.size() != record.expected.size()) {
    return {false, std::to_string(values.size()) + " values where " +
                       std::to_string(record.expected.size()) + " lines are expected"};
  }
  const auto differ = std::mismatch(values.begin(), values.end(), record.expected.begin());
  // The position counts from 1, so a difference in the first value reads "value 1 is ...".
  return {false, "value " + std::to_string(differ.first - values.begin() + 1) + " is " +
                     *differ.first + ", expected " + *differ.second};
}

}  // namespace kestrel::slt
