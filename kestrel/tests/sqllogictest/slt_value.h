#pragma once
// A value of a query's result and its text in a sqllogictest comparison.
// The text follows the column's type letter, not the value's own type, as
// the reference runner does over SQLite's conversions:
//
//   NULL                   "NULL" in every column
//   I (integer column)     the value as a 64-bit integer: a real truncated
//                          toward zero (saturating), a text's leading
//                          integer (0 when there is none)
//   R (real column)        "%.3f" of the value as a real (a text's leading
//                          number)
//   T (text column)        the text, "(empty)" when it is empty, every byte
//                          outside printable ASCII as "@"; an integer in
//                          decimal, a real in 15 significant digits with a
//                          decimal point ("1.0", "2.5e+20")

#include <cstdint>
#include <string>

namespace kestrel::slt {

struct SltValue {
  enum class Kind { kNull, kInteger, kReal, kText };
  Kind kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string text;

  static SltValue Null() { return {}; }
  static SltValue Integer(int64_t value) { return {Kind::kInteger, value, 0, {}}; }
  static SltValue Real(double value) { return {Kind::kReal, 0, value, {}}; }
  static SltValue Text(std::string value) { return {Kind::kText, 0, 0, std::move(value)}; }
};

// The value's text for a column of the type letter (I, R or T).
std::string FormatSltValue(const SltValue& value, char type);

}  // namespace kestrel::slt
