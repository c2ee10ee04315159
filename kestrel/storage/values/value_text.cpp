/*
 * Turns floating values, day numbers, millisecond times, date-time pairs and currency amounts into
 * text, and reads text back into them. Each writer first tries a short, locale-dependent form and
 * checks that the matching reader gives back the very same value. When it does not, the writer
 * falls back to a longer form: more significant digits for floats, or a four-digit year and
 * milliseconds for dates and times. The readers try the platform's locale rules first and, for
 * dates, the ISO layout second. TryToCurrency checks a value's range and rounds it to four
 * decimals before it is stored.
 */
#include "kestrel/storage/values/value_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>

#include "kestrel/storage/values/variant.h"
#include "platform/format_settings.h"
#include "platform/text.h"

namespace kestrel {
namespace {

using platform::FormatSettings;
using platform::GlobalFormatSettings;

// "%LG" output with the exponent written as the platform writes it
// ("1E20", "1.5E-7") and the locale's decimal separator.
std::string GeneralForm(long double value, int precision) {
  // 64 bytes hold any %LG output at the 21 significant digits FloatToText asks for at most.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*LG", precision, value);
  std::string text = buffer;
  // Traced: "1.5E-07" keeps the minus sign and loses the leading zero, giving "1.5E-7"; a plus
  // sign is dropped, so "1E+20" becomes "1E20".
  const std::size_t e = text.find('E');
  if (e != std::string::npos) {
    std::string exponent = text.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      sign = exponent[0] == '-' ? "-" : "";
      exponent.erase(0, 1);
    }
    const std::size_t firstNonZero = exponent.find_first_not_of('0');
    // An all-zero exponent keeps a single 0.
    exponent = firstNonZero == std::string::npos ? "0" : exponent.substr(firstNonZero);
    text = text.substr(0, e) + "E" + sign + exponent;
  }
  // Every '.' becomes the locale's decimal separator, so with ',' the text reads "1,5E-7".
  for (char& c : text) {
    if (c == '.') {
      c = GlobalFormatSettings().decimalSeparator;
    }
  }
  return text;
}

// Compares at the width the storage type keeps: float for single, long double for extended and
// double otherwise. A shorter text that rounds to the same stored value is therefore accepted.
// Text that fails to parse counts as not reading back.
bool ReadsBackAs(const std::string& text, long double value, TKestrelStorageType type) {
  long double parsed = 0;
  if (!platform::TryStrToFloat(text, parsed)) {
    return false;
  }
  switch (type) {
    case TKestrelStorageType::kSingle:
      return static_cast<float>(parsed) == static_cast<float>(value);
    case TKestrelStorageType::kExtended:
      return parsed == value;
    default:
      return static_cast<double>(parsed) == static_cast<double>(value);
  }
}

// ASCII-only lower-casing that does not depend on the C locale the way std::tolower does.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The short date format's field order with a four-digit year: the form that
// the date reader reads back whatever the locale's format drops.
std::string FullDateFormat() {
  // The first of d, m or y in the locale's short date format decides the order: "M/d/yy" meets m
  // first and gives "mm/dd/yyyy".
  for (char c : GlobalFormatSettings().shortDateFormat) {
    switch (Lower(c)) {
      case 'd':
        return "dd/mm/yyyy";
      case 'm':
        return "mm/dd/yyyy";
      case 'y':
        return "yyyy/mm/dd";
      default:
        break;
    }
  }
  // A format with none of the three letters falls back to year first.
  return "yyyy/mm/dd";
}

std::string FullTimeFormat(int32_t milliseconds) {
  std::string format = "hh:nn:ss";
  // Milliseconds are added only for times that are not whole seconds: 43200500 gives "hh:nn:ss",
  // then the quoted locale separator, then "zzz".
  if (milliseconds % 1000 != 0) {
    format += '"';
    format += GlobalFormatSettings().decimalSeparator;
    format += "\"zzz";
  }
  return format;
}

// Formats with the locale's form, falling back to the full form when the
// locale's does not read back as the same value.
template <typename Format, typename ReadsBack>
std::string RoundTripText(Format localeForm, Format fullForm, ReadsBack readsBack) {
  // Both the locale form and the read-back check run inside the try, so a throw from either leads
  // to the full form; the full form itself is not guarded.
  try {
    std::string text = localeForm();
    if (readsBack(text)) {
      return text;
    }
  } catch (const std::exception&) {
    // An unusual locale format; the full form below still applies.
  }
  return fullForm();
}

}  // namespace

std::string FloatToText(long double value, TKestrelStorageType type) {
  // NaN and the infinities are written as words, and zero as "0", before any search over
  // precisions.
  if (std::isnan(value)) {
    return "NAN";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-INF" : "INF";
  }
  if (value == 0) {
    return "0";
  }
  // Digits tried are 15 to 17 for double, 7 to 9 for single and 15 to 21 for extended; the first
  // that reads back wins.
  int first = 15;
  int last = 17;
  if (type == TKestrelStorageType::kSingle) {
    first = 7;
    last = 9;
  } else if (type == TKestrelStorageType::kExtended) {
    last = 21;
  }
  std::string text;
  // If no precision reads back, the text at the last precision is returned. For the double 0.1,
  // "%.15LG" gives "0.1", which reads back and ends the loop at once.
  for (int precision = first; precision <= last; ++precision) {
    text = GeneralForm(value, precision);
    if (ReadsBackAs(text, value, type)) {
      break;
    }
  }
  return text;
}

std::string DateNumberToText(int32_t dayNumber) {
  // The locale's short form is kept only when it parses back to the same day number; otherwise the
  // four-digit-year form is used.
  const platform::DateTime value = DateNumberToDateTime(dayNumber);
  return RoundTripText<std::function<std::string()>>(
      [value] { return platform::DateToStr(value); },
      [value] { return platform::FormatDateTime(FullDateFormat(), value); },
      [dayNumber](const std::string& text) {
        int32_t back = 0;
        return TextToDateNumber(text, back) && back == dayNumber;
      });
}

std::string TimeNumberToText(int32_t milliseconds) {
  // A locale form that reads back to a different millisecond count is replaced by the full form,
  // which adds "zzz" when the time has a milliseconds part.
  const platform::DateTime value = TimeNumberToDateTime(milliseconds);
  return RoundTripText<std::function<std::string()>>(
      [value] { return platform::TimeToStr(value); },
      [value, milliseconds] {
        return platform::FormatDateTime(FullTimeFormat(milliseconds), value);
      },
      [milliseconds](const std::string& text) {
        int32_t back = 0;
        return TextToTimeNumber(text, back) && back == milliseconds;
      });
}

std::string DateTimePairToText(int32_t dayNumber, int32_t milliseconds) {
  const platform::DateTime value = DateTimePairToDateTime({dayNumber, milliseconds});
  return RoundTripText<std::function<std::string()>>(
      [value] { return platform::DateTimeToStr(value); },
      [value, milliseconds] {
        std::string format = FullDateFormat();
        // Midnight writes the date alone; any other time adds the full time form after a space.
        if (milliseconds != 0) {
          format += ' ' + FullTimeFormat(milliseconds);
        }
        return platform::FormatDateTime(format, value);
      },
      [dayNumber, milliseconds](const std::string& text) {
        // The fallback is skipped only when both the day and the milliseconds come back equal.
        int32_t day = 0;
        int32_t time = 0;
        return TextToDateTimePair(text, day, time) && day == dayNumber && time == milliseconds;
      });
}

namespace {

// The ISO form (2024-01-31, 2024-01-31 13:45:30) is read whatever the
// locale's order: it is what SQL scripts and dumps written elsewhere hold,
// and no locale reads it as another date.
const FormatSettings& IsoSettings() {
  // Built once on first use, so the decimal separator is the locale's at that moment; the other
  // fields fix the ISO layout.
  static const FormatSettings settings = [] {
    FormatSettings iso;
    iso.shortDateFormat = "yyyy-mm-dd";
    iso.dateSeparator = '-';
    iso.longTimeFormat = "hh:nn:ss";
    iso.timeSeparator = ':';
    iso.decimalSeparator = GlobalFormatSettings().decimalSeparator;
    return iso;
  }();
  return settings;
}

bool LooksIso(std::string_view text) {
  // A cheap shape test after trimming: at least 10 characters, dashes at positions 4 and 7 and a
  // leading digit, as in "2024-01-31".
  const std::string_view trimmed = platform::Trim(text);
  return trimmed.size() >= 10 && trimmed[4] == '-' && trimmed[7] == '-' &&
         std::isdigit(static_cast<unsigned char>(trimmed[0])) != 0;
}

}  // namespace

bool TextToDateNumber(std::string_view text, int32_t& result) {
  platform::DateTime value = 0;
  // The ISO settings are tried only when the locale fails and the text has the ISO shape, so a
  // text that the locale reads keeps the locale's meaning.
  if (!platform::TryStrToDate(text, value) &&
      !(LooksIso(text) && platform::TryStrToDate(text, value, IsoSettings()))) {
    return false;
  }
  // DateTimeToDateNumber drops the time part of the parsed value.
  result = DateTimeToDateNumber(value);
  return true;
}

bool TextToTimeNumber(std::string_view text, int32_t& result) {
  platform::DateTime value = 0;
  // Times have no ISO fallback; only the locale's time format is tried.
  if (!platform::TryStrToTime(text, value)) {
    return false;
  }
  result = DateTimeToTimeNumber(value);
  return true;
}

bool TextToDateTimePair(std::string_view text, int32_t& dayNumber, int32_t& milliseconds) {
  platform::DateTime value = 0;
  if (!platform::TryStrToDateTime(text, value) &&
      !(LooksIso(text) && platform::TryStrToDateTime(text, value, IsoSettings()))) {
    return false;
  }
  // The parsed value is split into a day number and milliseconds, and rounding can carry it into
  // the next day.
  const platform::TimeStamp pair = DateTimeToDateTimePair(value);
  dayNumber = pair.date;
  milliseconds = pair.time;
  return true;
}

bool TryToCurrency(long double value, double& result) {
  // The limit is the largest 64-bit integer divided by 10000, the range of a count of
  // ten-thousandths.
  constexpr long double kLimit = 922337203685477.5807L;
  if (!std::isfinite(value) || value > kLimit || value < -kLimit) {
    return false;
  }
  // Rounds to the nearest ten-thousandth in the current rounding mode, which is half to even by
  // default: 1.23456 becomes 12345.6, then 12346, then 1.2346.
  result = static_cast<double>(std::nearbyint(value * 10000.0L) / 10000.0L);
  return true;
}

}  // namespace kestrel
