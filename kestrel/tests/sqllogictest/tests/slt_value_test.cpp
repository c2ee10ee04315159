// A value's text follows its column's type letter, as the reference
// runner's over SQLite's conversions.

#include "kestrel/tests/sqllogictest/slt_value.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrel::slt {
namespace {

TEST(SltValue, TextByTheColumnsTypeLetter) {
  const struct {
    SltValue value;
    char type;
    const char* text;
  } kCases[] = {
      {SltValue::Null(), 'I', "NULL"},
      {SltValue::Null(), 'R', "NULL"},
      {SltValue::Null(), 'T', "NULL"},
      {SltValue::Integer(-42), 'I', "-42"},
      {SltValue::Integer(7), 'R', "7.000"},
      {SltValue::Integer(7), 'T', "7"},
      // Reals in an integer column are truncated toward zero.
      {SltValue::Real(2.9), 'I', "2"},
      {SltValue::Real(-2.9), 'I', "-2"},
      {SltValue::Real(1e30), 'I', "9223372036854775807"},
      {SltValue::Real(-1e30), 'I', "-9223372036854775808"},
      {SltValue::Real(2.0 / 3), 'R', "0.667"},
      {SltValue::Real(-0.5), 'R', "-0.500"},
      // Ties round away from zero, as SQLite's printf has them.
      {SltValue::Real(1234567.0625), 'R', "1234567.063"},
      {SltValue::Real(-0.0625), 'R', "-0.063"},
      {SltValue::Real(0.9995), 'R', "1.000"},
      {SltValue::Real(9.9995), 'R', "9.999"},
      {SltValue::Real(999.9999), 'R', "1000.000"},
      {SltValue::Real(-0.0001), 'R', "-0.000"},
      {SltValue::Real(-0.0), 'R', "0.000"},
      {SltValue::Real(2.5), 'T', "2.5"},
      {SltValue::Real(3), 'T', "3.0"},
      {SltValue::Real(1e20), 'T', "1.0e+20"},
      {SltValue::Real(0.1), 'T', "0.1"},
      // Texts: their leading number in numeric columns.
      {SltValue::Text("12abc"), 'I', "12"},
      {SltValue::Text(" -7.9"), 'I', "-7"},
      {SltValue::Text("abc"), 'I', "0"},
      {SltValue::Text("99999999999999999999"), 'I', "9223372036854775807"},
      {SltValue::Text("-9223372036854775808"), 'I', "-9223372036854775808"},
      {SltValue::Text("2.5e1x"), 'R', "25.000"},
      {SltValue::Text("1e"), 'R', "1.000"},
      {SltValue::Text("."), 'R', "0.000"},
      {SltValue::Text("xyz"), 'R', "0.000"},
      {SltValue::Text("abc def"), 'T', "abc def"},
      {SltValue::Text(""), 'T', "(empty)"},
      {SltValue::Text("a\tb\nc\x7f"
                      "d\xc3\xa9"),
       'T', "a@b@c@d@@"},
  };
  // The kind is printed as an int because it is an enum, so a failing case names its value kind
  // and column letter.
  for (const auto& c : kCases) {
    EXPECT_EQ(FormatSltValue(c.value, c.type), c.text)
        << "kind " << static_cast<int>(c.value.kind) << " as " << c.type;
  }
}

// int64 max has no exact double, since the nearest double is one larger. Its exact text in a T
// column therefore shows an integer there is printed without passing through a double.
TEST(SltValue, TheWidestIntegersKeepEveryDigit) {
  EXPECT_EQ(FormatSltValue(SltValue::Integer(std::numeric_limits<int64_t>::min()), 'I'),
            "-9223372036854775808");
  EXPECT_EQ(FormatSltValue(SltValue::Integer(std::numeric_limits<int64_t>::max()), 'T'),
            "9223372036854775807");
}

}  // namespace
}  // namespace kestrel::slt
