/*
 * Turns field values into SQL literal text and quotes names through the installed backend. Dates,
 * date-times, times and numbers are formatted here with snprintf or the platform float formatter.
 * Strings, memos, BLOBs and the backend's own date forms go to the Backend passed in, while
 * QuoteSqlName looks up the process-wide backend. FieldSqlLiteral checks for NULL first and then
 * picks the form from the field's data type.
 */
#include "uniaccess/sql_literals.h"

#include <cmath>
#include <cstdio>

#include "dataset/fields.h"
#include "platform/errors.h"
#include "platform/format_settings.h"
#include "uniaccess/sql_mode.h"

namespace uniaccess {

using dataset::TFieldType;

namespace {

// ".zzz" after the seconds when there are milliseconds, nothing otherwise.
std::string MillisecondsText(int milliseconds) {
  // Whole seconds get no fraction at all, so "12:00:00" never becomes "12:00:00.000".
  if (milliseconds == 0)
    return {};
  // "%03d" pads to three digits, so 5 ms gives ".005".
  char text[8];
  std::snprintf(text, sizeof text, ".%03d", milliseconds);
  return text;
}

}  // namespace

std::string SqlNumber(double value) {
  // "-0" is the integer 0 to SQL: with an exponent it is the double -0.
  if (value == 0 && std::signbit(value))
    return "-0E0";
  // Only the separator is forced, so a locale whose decimal separator is "," never puts one into a
  // statement.
  platform::FormatSettings sql;
  sql.decimalSeparator = '.';
  return platform::FloatToStrExact(value, sql);
}

std::string SqlIsoDate(platform::DateTime date) {
  const platform::DateParts parts = platform::DecodeDate(date);
  char text[32];
  // The quotes are part of the format, so the result is a complete literal.
  std::snprintf(text, sizeof text, "'%04d-%02d-%02d'", parts.year, parts.month, parts.day);
  return text;
}

std::string SqlIsoDateTime(platform::DateTime value) {
  const platform::DateParts date = platform::DecodeDate(value);
  const platform::TimeParts time = platform::DecodeTime(value);
  char text[48];
  std::snprintf(text, sizeof text, "'%04d-%02d-%02d %02d:%02d:%02d%s'", date.year, date.month,
                date.day, time.hour, time.minute, time.second,
                MillisecondsText(time.millisecond).c_str());
  return text;
}

std::string SqlTime(platform::DateTime value) {
  // The sign is taken before fabs, and the magnitude is formatted as if positive.
  const bool negative = value < 0;
  // Counted in milliseconds, which the value holds: rounding to seconds
  // would write 23:59:59.500 as 24:00:00.
  const auto total = static_cast<long long>(std::llround(std::fabs(value) * 86400000.0));
  // Hours are not wrapped at 24. Half a day is 0.5 * 86400000 = 43200000 ms, which gives 12:00:00,
  // and 1.25 days gives 30:00:00.
  const long long seconds = total / 1000;
  char text[48];
  std::snprintf(text, sizeof text, "'%s%02lld:%02lld:%02lld%s'", negative ? "-" : "",
                seconds / 3600, seconds / 60 % 60, seconds % 60,
                MillisecondsText(static_cast<int>(total % 1000)).c_str());
  return text;
}

bool IsPlainDecimal(std::string_view text) {
  // The lambda advances at over digits and reports whether it read at least one. "-", ".5", "5.",
  // "+5" and "1e3" are all rejected.
  size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  const auto digits = [&text, &at] {
    const size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
      ++at;
    return at > from;
  };
  if (!digits())
    return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!digits())
      return false;
  }
  return at == text.size();
}

std::string FieldSqlLiteral(Backend& backend, BackendConnection* handle,
                            const dataset::TField& field) {
  const TFieldType type = field.DataType();
  // NULL is tested before the type, so a null of any type is NULL.
  if (field.IsNull())
    return "NULL";
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
      // An exact number goes unquoted: a quoted one is a string to the
      // server, which a BIT column takes as its bytes.
      const auto* text = dynamic_cast<const dataset::TStringField*>(&field);
      std::string value = field.AsString();
      if (text != nullptr && text->ExactNumber() && IsPlainDecimal(value))
        return value;
      return backend.QuoteString(handle, value);
    }
    case TFieldType::ftDate:
      // Dates and date-times take the backend's forms, but a time always takes SqlTime's quoted
      // form.
      return backend.FormatDate(field.AsDateTime());
    case TFieldType::ftDateTime:
      return backend.FormatDateTime(field.AsDateTime());
    case TFieldType::ftTime:
      return SqlTime(field.AsDateTime());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      return SqlNumber(field.AsFloat());
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
      return backend.QuoteString(handle, field.AsString());
    default:
      // Any other non-BLOB type is written as its AsString text, unquoted.
      if (dataset::IsBlobFieldType(type))
        return backend.BytesLiteral(field.AsString());
      return field.AsString();
  }
}

std::string QuoteSqlName(std::string_view name) {
  const Backend* backend = InstalledBackend();
  if (backend == nullptr)
    throw platform::Exception("No database backend is installed to quote the name " +
                              std::string(name));
  return backend->QuoteName(name);
}

}  // namespace uniaccess
