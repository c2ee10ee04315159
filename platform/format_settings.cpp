/*
 * Writes DateTime values by format strings and reads dates, times and numbers back, all through a
 * FormatSettings that supplies separators, names, am/pm words and the short date order.
 * DateTimeWriter walks a format token by token, expanding 'c', 't' and long 'd' runs into the
 * settings' own formats, with nesting bounded by a depth count. Scanner is a cursor that ScanDate
 * and then ScanTime advance in turn, which lets TryStrToDateTime read a date followed by a time
 * from one text. Float output goes through printf or to_chars and then WithExponentTidied; number
 * input goes through NormalisedNumber and then from_chars. GlobalFormatSettings is one shared
 * instance, which ScopedDecimalSeparator changes for a scope and restores afterwards.
 */
#include "platform/format_settings.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/errors.h"
#include "platform/text.h"

namespace platform {
namespace {

// The cast to unsigned char matters because std::tolower with a negative char value other than EOF
// is undefined.
char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// "%0*d" pads with zeros to width but never cuts, so Padded(7, 3) gives "007" and Padded(2004, 2)
// gives "2004".
std::string Padded(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

// Counts the characters from pos that equal the one at pos, ignoring case, so "Dd/mm" at 0 gives
// 2. It returns at least 1 whenever pos is inside the format.
std::size_t RunLength(std::string_view format, std::size_t pos) {
  std::size_t end = pos;
  while (end < format.size() && Lower(format[end]) == Lower(format[pos])) {
    ++end;
  }
  return end - pos;
}

// Which of the three suffix words a format uses for a 12-hour clock.
enum class HalfDayWord { kNone, kAmPm, kAP, kLocale };

// length is set only when a word matches; on kNone it keeps the caller's value.
HalfDayWord HalfDayWordAt(std::string_view format, std::size_t pos, std::size_t& length) {
  const std::string_view rest = format.substr(pos);
  if (StartsWithText(rest, "am/pm")) {
    length = 5;
    return HalfDayWord::kAmPm;
  }
  if (StartsWithText(rest, "a/p")) {
    length = 3;
    return HalfDayWord::kAP;
  }
  if (StartsWithText(rest, "ampm")) {
    length = 4;
    return HalfDayWord::kLocale;
  }
  return HalfDayWord::kNone;
}

// Looks for an am/pm word outside quoted text, so the 'h' fields know before writing whether to
// print 1-12. An unclosed quote makes the rest literal and ends the search with false.
bool UsesTwelveHourClock(std::string_view format) {
  for (std::size_t pos = 0; pos < format.size(); ++pos) {
    const char c = format[pos];
    if (c == '\'' || c == '"') {
      const std::size_t close = format.find(c, pos + 1);
      if (close == std::string_view::npos) {
        return false;
      }
      pos = close;
      continue;
    }
    std::size_t length = 0;
    if (Lower(c) == 'a' && HalfDayWordAt(format, pos, length) != HalfDayWord::kNone) {
      return true;
    }
  }
  return false;
}

class DateTimeWriter {
 public:
  // Date and time parts are decoded once, up front. A value whose date cannot be decoded throws
  // EConvertError here, so Write never sees an invalid date.
  DateTimeWriter(DateTime value, const FormatSettings& settings)
      : value_(value), settings_(settings), time_(DecodeTime(value)) {
    if (!TryDecodeDate(value, date_)) {
      throw EConvertError("Invalid date-time value");
    }
  }

  // lastToken keeps the last field letter written so an 'm' right after 'h' means minutes.
  // Separators and literals do not reset it, so "hh:mm" and "hh'h'mm" both write minutes.
  void Write(std::string_view format, int depth) {
    // This is decided on every call, so a nested format chooses its own clock from its own text.
    const bool twelveHour = UsesTwelveHourClock(format);
    char lastToken = 0;
    std::size_t pos = 0;
    while (pos < format.size()) {
      const char c = format[pos];
      const char token = Lower(c);
      const std::size_t run = RunLength(format, pos);
      switch (token) {
        case '\'':
        case '"': {
          // Text up to the matching quote is copied as is, and an unclosed quote copies the rest
          // of the format. `continue` moves past the closing quote without touching lastToken.
          const std::size_t close = format.find(c, pos + 1);
          const std::size_t end = close == std::string_view::npos ? format.size() : close;
          out_.append(format.substr(pos + 1, end - pos - 1));
          pos = end == format.size() ? end : end + 1;
          continue;
        }
        // Writes the short date, then a space and the long time unless the time is exactly
        // midnight. Only one 'c' is used per step, so "cc" writes it twice.
        case 'c':
          WriteNested(settings_.shortDateFormat, depth);
          if (time_.hour || time_.minute || time_.second || time_.millisecond) {
            out_ += ' ';
            WriteNested(settings_.longTimeFormat, depth);
          }
          pos += 1;
          break;
        case 'd':
          // Runs longer than six are capped at six for the choice, but the whole run is consumed,
          // so "ddddddd" acts as "dddddd", which is the short date.
          WriteDay(std::min<std::size_t>(run, 6), depth);
          pos += run;
          break;
        case 'm':
          // Only runs of one or two after an hour are minutes, so "hh:mmm" writes the short month
          // name instead.
          if (lastToken == 'h' && run <= 2) {
            out_ += Padded(time_.minute, static_cast<int>(run));
          } else {
            WriteMonth(run);
          }
          pos += run;
          break;
        case 'y':
          // One or two 'y' give the year modulo 100, padded to 2 (2004 gives "04"); three or more
          // give it padded to 4.
          out_ += run <= 2 ? Padded(date_.year % 100, 2) : Padded(date_.year, 4);
          pos += run;
          break;
        case 'h': {
          // A longer run uses only two characters and the rest starts a new token. For hour 9,
          // "hhh" gives "09" then "9", that is "099".
          const std::size_t used = std::min<std::size_t>(run, 2);
          int hour = time_.hour;
          if (twelveHour) {
            // On a 12-hour clock, hours 0 and 12 both print as 12, and 13 prints as 1.
            hour = hour % 12 == 0 ? 12 : hour % 12;
          }
          out_ += Padded(hour, static_cast<int>(used));
          pos += used;
          break;
        }
        case 'n': {
          const std::size_t used = std::min<std::size_t>(run, 2);
          out_ += Padded(time_.minute, static_cast<int>(used));
          pos += used;
          break;
        }
        case 's': {
          const std::size_t used = std::min<std::size_t>(run, 2);
          out_ += Padded(time_.second, static_cast<int>(used));
          pos += used;
          break;
        }
        case 'z': {
          const std::size_t used = std::min<std::size_t>(run, 3);
          // "zzz" pads milliseconds to three digits (5 gives "005"), while 'z' or 'zz' writes them
          // unpadded ("5"). Longer runs use three characters at a time.
          out_ += used == 3 ? Padded(time_.millisecond, 3) : std::to_string(time_.millisecond);
          pos += used;
          break;
        }
        // 't' and 'tt' both write the long time format; a longer run is used two characters at a
        // time.
        case 't': {
          const std::size_t used = std::min<std::size_t>(run, 2);
          WriteNested(settings_.longTimeFormat, depth);
          pos += used;
          break;
        }
        case 'a':
          // WriteHalfDay returns how many characters it consumed; an 'a' that starts no am/pm word
          // is copied alone.
          pos += WriteHalfDay(format, pos);
          break;
        case '/':
          // '/' and ':' in a format stand for the settings' separators and are never copied as
          // they are.
          out_ += settings_.dateSeparator;
          pos += 1;
          break;
        case ':':
          out_ += settings_.timeSeparator;
          pos += 1;
          break;
        default:
          out_ += c;
          pos += 1;
          break;
      }
      // Only field letters update lastToken, so an 'h' stays in effect across the literals between
      // it and a following 'm'.
      if (token == 'd' || token == 'm' || token == 'y' || token == 'h' || token == 'n' ||
          token == 's' || token == 'z') {
        lastToken = token;
      }
    }
  }

  // The text is moved out, so a writer yields its text through one call.
  std::string Result() { return std::move(out_); }

 private:
  void WriteNested(std::string_view format, int depth) {
    // A format that names itself again would never end.
    if (depth < 2) {
      Write(format, depth + 1);
    }
  }

  void WriteDay(std::size_t run, int depth) {
    // Subtracting one turns DayOfWeek's count from 1 into an index into the day-name arrays.
    const int weekDay = DayOfWeek(value_) - 1;
    switch (run) {
      case 1:
        out_ += std::to_string(date_.day);
        break;
      case 2:
        out_ += Padded(date_.day, 2);
        break;
      case 3:
        out_ += settings_.shortDayNames[static_cast<std::size_t>(weekDay)];
        break;
      case 4:
        out_ += settings_.longDayNames[static_cast<std::size_t>(weekDay)];
        break;
      default:
        WriteNested(settings_.shortDateFormat, depth);
        break;
    }
  }

  void WriteMonth(std::size_t run) {
    // Months 1-12 index the name arrays at 0-11. Runs of four or more letters all write the long
    // name.
    const auto index = static_cast<std::size_t>(date_.month - 1);
    if (run == 1) {
      out_ += std::to_string(date_.month);
    } else if (run == 2) {
      out_ += Padded(date_.month, 2);
    } else if (run == 3) {
      out_ += settings_.shortMonthNames[index];
    } else {
      out_ += settings_.longMonthNames[index];
    }
  }

  std::size_t WriteHalfDay(std::string_view format, std::size_t pos) {
    std::size_t length = 0;
    // Hour 12 counts as afternoon and hour 0 as morning, so noon is "PM" and 00:30 is "AM".
    const bool afternoon = time_.hour >= 12;
    switch (HalfDayWordAt(format, pos, length)) {
      case HalfDayWord::kAmPm: {
        // Only the first letter decides the case, so "Am/pm" writes "AM" or "PM".
        const bool upper = format[pos] == 'A';
        out_ += afternoon ? (upper ? "PM" : "pm") : (upper ? "AM" : "am");
        return length;
      }
      case HalfDayWord::kAP: {
        const bool upper = format[pos] == 'A';
        out_ += afternoon ? (upper ? 'P' : 'p') : (upper ? 'A' : 'a');
        return length;
      }
      case HalfDayWord::kLocale:
        // The settings' own am/pm strings are written with their case unchanged.
        out_ += afternoon ? settings_.timePmString : settings_.timeAmString;
        return length;
      case HalfDayWord::kNone:
        break;
    }
    out_ += format[pos];
    return 1;
  }

  DateTime value_;
  const FormatSettings& settings_;
  DateParts date_;
  TimeParts time_;
  std::string out_;
};

// Reading dates and times.

enum class DateOrder { kDMY, kMDY, kYMD };

// The first of d, m or y in the format decides the order: "dd.mm.yyyy" gives kDMY, "m/d/y" gives
// kMDY. A format with none of these letters counts as year first.
DateOrder DateOrderOf(std::string_view format) {
  for (char c : format) {
    switch (Lower(c)) {
      case 'd':
        return DateOrder::kDMY;
      case 'm':
        return DateOrder::kMDY;
      case 'y':
        return DateOrder::kYMD;
      default:
        break;
    }
  }
  return DateOrder::kYMD;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    // Every byte up to the space, control characters included, counts as blank.
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') {
      ++pos_;
    }
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  bool Char(char expected) {
    if (pos_ < text_.size() && text_[pos_] == expected) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Reads up to maxDigits digits; digits tells how many were read.
  std::optional<int> Number(int& digits, int maxDigits = 9) {
    // The default cap of nine digits keeps value within int, since 999999999 fits. Digits past the
    // cap stay for the next read, so "1234" with a cap of 2 reads 12 and leaves "34".
    digits = 0;
    int value = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_]) && digits < maxDigits) {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++digits;
    }
    if (digits == 0) {
      return std::nullopt;
    }
    return value;
  }
  bool Peek(bool (*test)(char)) const { return pos_ < text_.size() && test(text_[pos_]); }
  bool Word(std::string_view word) {
    // An empty word never matches, so an empty am/pm string in the settings consumes nothing.
    if (!word.empty() && StartsWithText(text_.substr(pos_), word)) {
      pos_ += word.size();
      return true;
    }
    return false;
  }
  std::size_t Position() const { return pos_; }
  void SetPosition(std::size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// With no window the year lands in the current century: in 2024, "05" gives 2005 and "99" gives
// 2099. Otherwise the threshold is the current year minus the window. The year is put in the
// threshold's century and moved a century later when it falls before the threshold. With 2024 and
// a window of 50 the threshold is 1974, so 80 gives 1980 and 05 goes from 1905 to 2005.
int ExpandTwoDigitYear(int year, const FormatSettings& settings) {
  const int currentYear = DecodeDate(Today()).year;
  if (settings.twoDigitYearCenturyWindow <= 0) {
    return currentYear / 100 * 100 + year;
  }
  const int threshold = currentYear - settings.twoDigitYearCenturyWindow;
  year += threshold / 100 * 100;
  if (year < threshold) {
    year += 100;
  }
  return year;
}

// Reads two or three numbers split by the date separator and leaves the scanner right after the
// date, so a time can follow. Which number is the day, month or year comes from the short date
// format's order.
bool ScanDate(Scanner& scan, DateTime& result, const FormatSettings& settings) {
  scan.SkipBlanks();
  int digits[3] = {0, 0, 0};
  int numbers[3] = {0, 0, 0};
  int count = 0;
  for (; count < 3; ++count) {
    if (count > 0) {
      // Some locales put blanks after the separator ("2004. 02. 05.").
      const std::size_t beforeSeparator = scan.Position();
      if (!scan.Char(settings.dateSeparator)) {
        break;
      }
      scan.SkipBlanks();
      if (!scan.Peek(IsDigit)) {
        // A separator that closes the date ("05.02.2004." or "2004. 02. 05.").
        scan.SetPosition(beforeSeparator + 1);
        break;
      }
    }
    const std::optional<int> number = scan.Number(digits[count]);
    if (!number) {
      return false;
    }
    numbers[count] = *number;
  }
  // A single number is not a date, so "5" fails here.
  if (count < 2) {
    return false;
  }
  if (count == 3) {
    // A separator after the third number ("05.02.2004.") is consumed when present, and its absence
    // is no error.
    scan.Char(settings.dateSeparator);
  }
  int year = 0;
  int month = 0;
  int day = 0;
  int yearDigits = 4;
  const DateOrder order = DateOrderOf(settings.shortDateFormat);
  // With two numbers the year is the current one. Only day-first formats read day then month; both
  // other orders read month then day, so "5/2" under a year-first format is 2 May.
  if (count == 2) {
    year = DecodeDate(Today()).year;
    if (order == DateOrder::kDMY) {
      day = numbers[0];
      month = numbers[1];
    } else {
      month = numbers[0];
      day = numbers[1];
    }
  } else {
    switch (order) {
      case DateOrder::kDMY:
        day = numbers[0];
        month = numbers[1];
        year = numbers[2];
        yearDigits = digits[2];
        break;
      case DateOrder::kMDY:
        month = numbers[0];
        day = numbers[1];
        year = numbers[2];
        yearDigits = digits[2];
        break;
      case DateOrder::kYMD:
        year = numbers[0];
        yearDigits = digits[0];
        month = numbers[1];
        day = numbers[2];
        break;
    }
    // Only years written with one or two digits are expanded, so "004" and "2004" are taken as
    // written.
    if (yearDigits <= 2) {
      year = ExpandTwoDigitYear(year, settings);
    }
  }
  // TryEncodeDate judges whether the month and day are in range; "31/02/2004" fails there rather
  // than here.
  return TryEncodeDate(year, month, day, result);
}

bool ScanHalfDay(Scanner& scan, const FormatSettings& settings, bool& afternoon) {
  // The settings' am/pm strings are tried before the fixed "AM" and "PM".
  if (scan.Word(settings.timeAmString) || scan.Word("AM")) {
    afternoon = false;
    return true;
  }
  if (scan.Word(settings.timePmString) || scan.Word("PM")) {
    afternoon = true;
    return true;
  }
  return false;
}

// Reads an hour of one or two digits, then optional minutes, seconds and fraction after the
// separators. A bare hour is a time only with an am/pm word: "9" fails, while "9 PM" gives 21:00.
bool ScanTime(Scanner& scan, DateTime& result, const FormatSettings& settings) {
  scan.SkipBlanks();
  int digits = 0;
  const std::optional<int> hour = scan.Number(digits, 2);
  if (!hour) {
    return false;
  }
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  bool hasMinute = false;
  if (scan.Char(settings.timeSeparator)) {
    const std::optional<int> minutes = scan.Number(digits, 2);
    if (!minutes) {
      return false;
    }
    minute = *minutes;
    hasMinute = true;
    if (scan.Char(settings.timeSeparator)) {
      const std::optional<int> seconds = scan.Number(digits, 2);
      if (!seconds) {
        return false;
      }
      second = *seconds;
      if (scan.Char(settings.decimalSeparator)) {
        const std::optional<int> fraction = scan.Number(digits, 3);
        if (!fraction) {
          return false;
        }
        // The fraction is scaled to milliseconds: ".5" gives 500, ".25" gives 250 and ".125" gives
        // 125. A fourth digit stays unread, so the end check of the callers then fails.
        millisecond = *fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
      }
    }
  }
  scan.SkipBlanks();
  bool afternoon = false;
  int hours = *hour;
  if (ScanHalfDay(scan, settings, afternoon)) {
    if (hours < 1 || hours > 12) {
      return false;
    }
    // With an am/pm word, 12 AM becomes hour 0, 12 PM stays 12 and 1 PM becomes 13.
    hours = hours % 12 + (afternoon ? 12 : 0);
  } else if (!hasMinute) {
    return false;
  }
  return TryEncodeTime(hours, minute, second, millisecond, result);
}

bool ScanToEnd(Scanner& scan) {
  // Success needs only blanks after what was read.
  scan.SkipBlanks();
  return scan.AtEnd();
}

std::string WithExponentTidied(std::string text, const FormatSettings& settings) {
  // "1.5e-07" becomes "1.5E-7" and "1e+20" becomes "1E20".
  const std::size_t e = text.find_first_of("eE");
  if (e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      if (exponent[0] == '-') {
        sign = "-";
      }
      exponent.erase(0, 1);
    }
    // The plus sign and the exponent's leading zeros are dropped; an all-zero exponent keeps one
    // "0", so "1e+00" becomes "1E0".
    const std::size_t firstNonZero = exponent.find_first_not_of('0');
    exponent = firstNonZero == std::string::npos ? "0" : exponent.substr(firstNonZero);
    text = mantissa + "E" + sign + exponent;
  }
  // The point is swapped for the decimal separator only after the exponent has been reshaped.
  for (char& c : text) {
    if (c == '.') {
      c = settings.decimalSeparator;
    }
  }
  return text;
}

std::optional<std::string> SpecialFloatText(double value) {
  if (std::isnan(value)) {
    return "NAN";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-INF" : "INF";
  }
  if (value == 0) {
    return "0";  // also for negative zero
  }
  return std::nullopt;
}

}  // namespace

// One function-local instance is created on first call and shared by every caller, so a change
// through the reference is seen everywhere.
FormatSettings& GlobalFormatSettings() {
  static FormatSettings settings;
  return settings;
}

// The previous separator is saved and the destructor restores it, so nested scopes unwind in
// reverse order.
ScopedDecimalSeparator::ScopedDecimalSeparator(char separator)
    : previous_(GlobalFormatSettings().decimalSeparator) {
  GlobalFormatSettings().decimalSeparator = separator;
}

ScopedDecimalSeparator::~ScopedDecimalSeparator() {
  GlobalFormatSettings().decimalSeparator = previous_;
}

std::string FormatDateTime(std::string_view format, DateTime value,
                           const FormatSettings& settings) {
  DateTimeWriter writer(value, settings);
  writer.Write(format, 0);
  return writer.Result();
}

std::string DateToStr(DateTime value, const FormatSettings& settings) {
  return FormatDateTime(settings.shortDateFormat, value, settings);
}

std::string TimeToStr(DateTime value, const FormatSettings& settings) {
  return FormatDateTime(settings.longTimeFormat, value, settings);
}

// "c" writes the short date, followed by the long time whenever the time is not midnight.
std::string DateTimeToStr(DateTime value, const FormatSettings& settings) {
  return FormatDateTime("c", value, settings);
}

// result is written only when the whole text is a date; on failure it keeps its value.
bool TryStrToDate(std::string_view text, DateTime& result, const FormatSettings& settings) {
  Scanner scan(text);
  DateTime date = 0;
  if (!ScanDate(scan, date, settings) || !ScanToEnd(scan)) {
    return false;
  }
  result = date;
  return true;
}

bool TryStrToTime(std::string_view text, DateTime& result, const FormatSettings& settings) {
  Scanner scan(text);
  DateTime time = 0;
  if (!ScanTime(scan, time, settings) || !ScanToEnd(scan)) {
    return false;
  }
  result = time;
  return true;
}

// Tries a date alone, then a date followed by a time. Failing both, it reads the whole text as a
// time alone.
bool TryStrToDateTime(std::string_view text, DateTime& result, const FormatSettings& settings) {
  Scanner scan(text);
  DateTime date = 0;
  if (ScanDate(scan, date, settings)) {
    if (ScanToEnd(scan)) {
      result = date;
      return true;
    }
    DateTime time = 0;
    if (ScanTime(scan, time, settings) && ScanToEnd(scan)) {
      result = ComposeDateTime(date, time);
      return true;
    }
  }
  // TryStrToTime uses its own scanner, so the time-only attempt starts again from the beginning of
  // the text.
  return TryStrToTime(text, result, settings);
}

DateTime StrToDate(std::string_view text, const FormatSettings& settings) {
  DateTime result = 0;
  if (!TryStrToDate(text, result, settings)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid date");
  }
  return result;
}

DateTime StrToTime(std::string_view text, const FormatSettings& settings) {
  DateTime result = 0;
  if (!TryStrToTime(text, result, settings)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid time");
  }
  return result;
}

DateTime StrToDateTime(std::string_view text, const FormatSettings& settings) {
  DateTime result = 0;
  if (!TryStrToDateTime(text, result, settings)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  }
  return result;
}

// "%.*G" chooses fixed or exponent form from the precision. With precision 15, 1e20 prints as
// "1E+20" and is tidied to "1E20"; 0.1 stays "0.1".
std::string FloatToStr(double value, int precision, const FormatSettings& settings) {
  if (auto special = SpecialFloatText(value)) {
    return *special;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*G", precision, value);
  return WithExponentTidied(buffer, settings);
}

// std::to_chars without a precision gives the shortest text that reads back as the same double, so
// 0.1 gives "0.1".
std::string FloatToStrExact(double value, const FormatSettings& settings) {
  // Shown as 0 elsewhere, negative zero is another double: it reads back
  // only from its sign.
  if (value == 0 && std::signbit(value)) {
    return "-0";
  }
  if (auto special = SpecialFloatText(value)) {
    return *special;
  }
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)error;  // 64 characters always hold a double
  return WithExponentTidied(std::string(buffer, end), settings);
}

std::string FloatToStrFixed(double value, int decimals, const FormatSettings& settings) {
  // Only NaN and the infinities reach this, and for them SpecialFloatText always has a text.
  if (!std::isfinite(value)) {
    return *SpecialFloatText(value);
  }
  // snprintf returns the full length it needed without the terminator. A longer result, such as
  // 1e40 with two decimals, is therefore printed again into length + 1 bytes, and the resize below
  // drops the terminator.
  std::string buffer(32, '\0');
  int length = std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  if (length >= static_cast<int>(buffer.size())) {
    buffer.resize(static_cast<std::size_t>(length) + 1);
    length = std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  }
  buffer.resize(static_cast<std::size_t>(length));
  // Fixed notation has no exponent, so only the decimal separator is replaced here.
  return WithExponentTidied(buffer, settings);
}

namespace {

// The number in the form from_chars reads ("-12.5e3"), or false when the
// text is not a number of the platform's syntax.
bool NormalisedNumber(std::string_view text, const FormatSettings& settings, std::string& normal) {
  // A '+' is left out of the normal form because from_chars does not accept a leading plus sign.
  text = Trim(text);
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    if (text[pos] == '-') {
      normal += '-';
    }
    ++pos;
  }
  int mantissaDigits = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    normal += text[pos++];
    ++mantissaDigits;
  }
  // The settings' separator becomes '.', which is what from_chars reads whatever the locale.
  if (pos < text.size() && text[pos] == settings.decimalSeparator) {
    normal += '.';
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) {
      normal += text[pos++];
      ++mantissaDigits;
    }
  }
  // Digits may stand on either side of the separator: "5." and ".5" are numbers, while "." and "-"
  // are not.
  if (mantissaDigits == 0) {
    return false;
  }
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    normal += 'e';
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      normal += text[pos++];
    }
    int exponentDigits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
      normal += text[pos++];
      ++exponentDigits;
    }
    // An 'e' needs at least one digit after it, so "1e" and "1e+" fail.
    if (exponentDigits == 0) {
      return false;
    }
  }
  // Anything left after the number makes the text fail, so "12abc" is not a number.
  return pos == text.size();
}

template <typename Number>
bool TryTextToNumber(std::string_view text, Number& result, const FormatSettings& settings) {
  std::string normal;
  if (!NormalisedNumber(text, settings, normal)) {
    return false;
  }
  Number value = 0;
  // from_chars reports a value outside the type's range as an error, so "1e999" fails for double.
  const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (error != std::errc() || end != normal.data() + normal.size()) {
    return false;
  }
  result = value;
  return true;
}

}  // namespace

bool TryStrToFloat(std::string_view text, double& result, const FormatSettings& settings) {
  return TryTextToNumber(text, result, settings);
}

// The long double overload reads through the same normalisation, with the wider type's range.
bool TryStrToFloat(std::string_view text, long double& result, const FormatSettings& settings) {
  return TryTextToNumber(text, result, settings);
}

// Throws EConvertError naming the text wherever TryStrToFloat would return false.
double StrToFloat(std::string_view text, const FormatSettings& settings) {
  double result = 0;
  if (!TryStrToFloat(text, result, settings)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return result;
}

}  // namespace platform
