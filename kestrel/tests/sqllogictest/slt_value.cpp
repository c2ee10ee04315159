/*
 * Turns one result value into the text a sqllogictest record expects, chosen by the column's type
 * letter rather than by the value's own kind. FormatSltValue returns "NULL" for a null under any
 * letter. For 'I' it converts to a 64-bit integer (Truncated for reals, LeadingInteger for texts);
 * for 'R' it converts to a double (LeadingReal for texts) and prints it with FixedThree. Any other
 * letter prints the value as itself, through RealText or PrintableText. The helpers keep no state.
 */
#include "kestrel/tests/sqllogictest/slt_value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace kestrel::slt {
namespace {

// Truncates toward zero, so -2.9 gives -2. NaN gives 0, and anything at or past plus or minus 2^63
// saturates to the int64_t limit, since a cast of an out-of-range double is undefined.
int64_t Truncated(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  // 2^63 is exact as a double; every double below it converts.
  if (value >= 9223372036854775808.0) {
    return std::numeric_limits<int64_t>::max();
  }
  if (value <= -9223372036854775808.0) {
    return std::numeric_limits<int64_t>::min();
  }
  return static_cast<int64_t>(value);
}

std::string_view SkipSpace(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
    text.remove_prefix(1);
  }
  return text;
}

// A text's leading integer, saturating; 0 when it has none.
int64_t LeadingInteger(std::string_view text) {
  text = SkipSpace(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Accumulated negative, whose range holds the smallest integer.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (const char c : text) {
    if (c < '0' || c > '9') {
      break;
    }
    const int digit = c - '0';
    // Exact overflow test: value*10 - digit falls below kMin exactly when value is below (kMin +
    // digit) / 10. That quotient is negative, so truncation rounds it up.
    if (value < (kMin + digit) / 10) {
      return negative ? kMin : std::numeric_limits<int64_t>::max();
    }
    value = value * 10 - digit;
  }
  if (negative) {
    return value;
  }
  // A positive text reaches kMin here only for a magnitude of exactly 2^63, which has no positive
  // int64_t, so it saturates. "12abc" gives 12; "abc" or a lone "-" gives 0.
  return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

// A text's leading decimal number; 0 when it has none.
double LeadingReal(std::string_view text) {
  text = SkipSpace(text);
  std::size_t length = 0;
  const auto digits = [&] {
    const std::size_t start = length;
    while (length < text.size() && text[length] >= '0' && text[length] <= '9') {
      ++length;
    }
    return length > start;
  };
  if (length < text.size() && (text[length] == '-' || text[length] == '+')) {
    ++length;
  }
  bool any = digits();
  if (length < text.size() && text[length] == '.') {
    ++length;
    // digits() is written before || so the fraction's digits are consumed even when the integer
    // part already had some.
    any = digits() || any;
  }
  if (!any) {
    return 0;
  }
  if (length < text.size() && (text[length] == 'e' || text[length] == 'E')) {
    const std::size_t mantissa = length;
    ++length;
    if (length < text.size() && (text[length] == '-' || text[length] == '+')) {
      ++length;
    }
    // An "e" without exponent digits is not part of the number: "1e" and "1e+" read as 1, while
    // "1e+5x" reads as 100000.
    if (!digits()) {
      length = mantissa;
    }
  }
  // strtod needs a null-terminated string, so the accepted prefix is copied out of the view first.
  return std::strtod(std::string(text.substr(0, length)).c_str(), nullptr);
}

// Uses fifteen significant digits. A result with no '.' gets ".0" before any exponent, so 1 gives
// "1.0" and 1e20 ("1e+20") gives "1.0e+20".
std::string RealText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  std::string result = text;
  // Only the non-finite texts contain 'i' or 'n'; digits, signs, '.' and 'e' never do.
  if (result.find_first_of("in") != std::string::npos) {
    return result;  // inf, nan
  }
  if (result.find('.') == std::string::npos) {
    const std::size_t exponent = result.find('e');
    result.insert(exponent == std::string::npos ? result.size() : exponent, ".0");
  }
  return result;
}

// "%.3f" as SQLite's printf writes it, which the expected values come
// from: a tie rounds away from zero (C's printf rounds it to even), and a
// negative value keeps its sign however small (-0.0 has none).
std::string FixedThree(double value) {
  if (!std::isfinite(value)) {
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
  }
  // The magnitude's exact digits, far enough to tell a tie.
  char digits[512];
  // The magnitude is rounded by hand, so the sign is kept apart and added back at the end.
  std::snprintf(digits, sizeof digits, "%.60f", std::fabs(value));
  std::string text = digits;
  const std::size_t point = text.find('.');
  // Only the fourth decimal digit decides: 2.5 is "2.500|0" and stays as it is, while 9.9996 is
  // "9.999|6" and rounds up.
  const bool roundUp = text[point + 4] >= '5';
  text.resize(point + 4);
  // Carries from the last digit leftward, skipping the point. For 9.999 each 9 becomes 0, and the
  // carry past the first digit prepends "1", giving "10.000".
  for (std::size_t i = text.size(); roundUp && i-- > 0;) {
    if (text[i] == '.') {
      continue;
    }
    if (text[i] != '9') {
      ++text[i];
      break;
    }
    text[i] = '0';
    if (i == 0) {
      text.insert(0, "1");
    }
  }
  // -0.0 is not below zero and gets no sign, while -0.0001 rounds to "0.000" and still gets "-".
  return value < 0 ? "-" + text : text;
}

// Each byte outside 0x20 to 0x7E becomes one '@', so a multibyte UTF-8 character turns into
// several.
std::string PrintableText(std::string text) {
  if (text.empty()) {
    return "(empty)";
  }
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ' ' || byte > '~') {
      c = '@';
    }
  }
  return text;
}

}  // namespace

std::string FormatSltValue(const SltValue& value, char type) {
  using Kind = SltValue::Kind;
  if (value.kind == Kind::kNull) {
    return "NULL";
  }
  if (type == 'I') {
    switch (value.kind) {
      case Kind::kInteger:
        return std::to_string(value.integer);
      case Kind::kReal:
        return std::to_string(Truncated(value.real));
      default:
        return std::to_string(LeadingInteger(value.text));
    }
  }
  if (type == 'R') {
    // Integers beyond 2^53 lose precision in the double before they are formatted.
    const double real = value.kind == Kind::kInteger ? static_cast<double>(value.integer)
                        : value.kind == Kind::kReal  ? value.real
                                                     : LeadingReal(value.text);
    return FixedThree(real);
  }
  // Every letter other than 'I' and 'R' lands here and prints the value in its own kind.
  switch (value.kind) {
    case Kind::kInteger:
      return std::to_string(value.integer);
    case Kind::kReal:
      return RealText(value.real);
    default:
      return PrintableText(value.text);
  }
}

}  // namespace kestrel::slt
