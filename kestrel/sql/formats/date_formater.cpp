/*
 * Turns a date format text into a token list once, in the constructor, and then walks that list
 * three ways: FormatDate appends text for each token, ParseDate reads numbers from text in token
 * order into year, month, day, hour, minute and second, and MaxFormattedLength adds up a width per
 * token. At each position the longest matching word is taken, and characters that start no word
 * gather into literal runs. The Reader helper keeps a cursor that may run past the end of the
 * text; reads there yield empty pieces, which the integer conversion rejects.
 */
#include "kestrel/sql/formats/date_formater.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "kestrel/storage/kestrel_exception.h"
#include "platform/errors.h"
#include "platform/format_settings.h"
#include "platform/text.h"

namespace kestrel {
namespace {

using Code = TDateFormatCode;

// The words in code order.
constexpr std::array<std::string_view, 26> kWords = {
    "YYYY", "YY", "YEAR", "Q",    "MONTH", "MON", "MM",  "M", "RM", "DDD", "DD", "DAY", "DY",
    "DW",   "D",  "HH12", "HH24", "HH",    "H12", "H24", "H", "NN", "N",   "SS", "S",   "AMPM",
};

// Only ASCII letters change, so bytes of other characters pass through and can never match a
// format word.
std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper;
}

// Zero-fills to at least width digits: (7, 2) gives "07", while (2024, 2) stays "2024".
std::string Padded(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

const char* RomanMonth(int month) {
  static constexpr const char* kRoman[12] = {"I",   "II",   "III", "IV", "V",  "VI",
                                             "VII", "VIII", "IX",  "X",  "XI", "XII"};
  return kRoman[month - 1];
}

// Adds the lengths of the earlier months to the day, e.g. 2024-03-01 gives 31 + 29 + 1 = 61, with
// leap years coming from DaysInMonth.
int DayOfYear(const platform::DateParts& date) {
  int day = date.day;
  for (int month = 1; month < date.month; ++month) {
    day += platform::DaysInMonth(date.year, month);
  }
  return day;
}

template <std::size_t N>
int LongestName(const std::array<std::string, N>& names, int atLeast) {
  int longest = atLeast;
  for (const std::string& name : names) {
    longest = std::max(longest, static_cast<int>(name.size()));
  }
  return longest;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Returns at most count characters and always moves the cursor by count, even past the end, so
  // any later take returns an empty view.
  std::string_view Take(std::size_t count) {
    const std::string_view piece = text_.substr(std::min(pos_, text_.size()), count);
    pos_ += count;
    return piece;
  }
  // An empty or non-numeric piece makes the conversion throw, which is how a text shorter than the
  // format is reported.
  int Number(std::size_t count) { return platform::StrToInt(Take(count)); }
  // Two characters when the one after the current is a digit, otherwise one.
  int OneOrTwoDigits() {
    const bool two = pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' && text_[pos_ + 1] <= '9';
    return Number(two ? 2 : 1);
  }
  void Skip(std::size_t count) { pos_ += count; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

// pendingStart marks where the current literal run began, and each word or quote first flushes
// that run as a literal token, so "DD.MM" gives DD, the literal "." and MM. Unquoted letters that
// start a word are taken as that word, so "Date" becomes D followed by the literal "ate"; such
// text has to be quoted to stay literal.
TDateFormater::TDateFormater(std::string_view format) {
  auto addLiteral = [this](std::string_view text, bool evenWhenEmpty) {
    if (!text.empty() || evenWhenEmpty) {
      formatTokens_.push_back({Code::kLiteral, std::string(text)});
    }
  };
  std::size_t pos = 0;
  std::size_t pendingStart = 0;
  char openQuote = 0;
  while (pos < format.size()) {
    const char c = format[pos];
    // Inside quotes every character is literal until the same quote character returns; the other
    // quote character is ordinary here, and a quoted run is kept even when empty.
    if (openQuote != 0) {
      if (c == openQuote) {
        addLiteral(format.substr(pendingStart, pos - pendingStart), true);
        openQuote = 0;
        pendingStart = pos + 1;
      }
      ++pos;
      continue;
    }
    if (c == '\'' || c == '"') {
      addLiteral(format.substr(pendingStart, pos - pendingStart), false);
      openQuote = c;
      pendingStart = pos + 1;
      ++pos;
      continue;
    }
    bool matched = false;
    // Tries lengths from 5 down to 1, capped by what remains, so the longest word wins: "HH24"
    // beats "HH" and "H", and "MONTH" beats "MON" and "M".
    for (std::size_t length = std::min<std::size_t>(5, format.size() - pos); length >= 1;
         --length) {
      const std::string upper = UpperAscii(format.substr(pos, length));
      const auto word = std::find(kWords.begin(), kWords.end(), upper);
      if (word != kWords.end()) {
        addLiteral(format.substr(pendingStart, pos - pendingStart), false);
        // The index in kWords is the code because the array lists the words in the enum's order;
        // the text keeps the case as written, and its length later drives skipping in ParseDate.
        formatTokens_.push_back(
            {static_cast<Code>(word - kWords.begin()), std::string(format.substr(pos, length))});
        pos += length;
        pendingStart = pos;
        matched = true;
        break;
      }
    }
    if (!matched) {
      ++pos;
    }
  }
  // Flushes the trailing run; after an unclosed quote this is the rest of the format without the
  // quote character.
  if (pendingStart < format.size()) {
    addLiteral(format.substr(pendingStart), false);
  }
}

std::string TDateFormater::FormatDate(platform::DateTime value) const {
  const platform::FormatSettings& settings = platform::GlobalFormatSettings();
  const platform::DateParts date = platform::DecodeDate(value);
  const platform::TimeParts time = platform::DecodeTime(value);
  // DayOfWeek counts from Sunday = 1; DW counts from Monday = 1.
  const int weekDay = platform::DayOfWeek(value);
  std::string out;
  for (const TDateFormatToken& token : formatTokens_) {
    switch (token.Code) {
      case Code::kYYYY:
      case Code::kYEAR:
        out += Padded(date.year, 4);
        break;
      case Code::kYY:
        out += Padded(date.year % 100, 2);
        break;
      case Code::kQ:
        // November gives (11 - 1) / 3 + 1 = 4.
        out += std::to_string((date.month - 1) / 3 + 1);
        break;
      case Code::kMONTH:
        out += settings.longMonthNames[static_cast<std::size_t>(date.month - 1)];
        break;
      case Code::kMON:
        out += settings.shortMonthNames[static_cast<std::size_t>(date.month - 1)];
        break;
      case Code::kMM:
        out += Padded(date.month, 2);
        break;
      case Code::kM:
        out += std::to_string(date.month);
        break;
      case Code::kRM:
        out += RomanMonth(date.month);
        break;
      case Code::kDDD:
        out += std::to_string(DayOfYear(date));
        break;
      case Code::kDD:
        out += Padded(date.day, 2);
        break;
      case Code::kDAY:
        out += settings.longDayNames[static_cast<std::size_t>(weekDay - 1)];
        break;
      case Code::kDY:
        out += settings.shortDayNames[static_cast<std::size_t>(weekDay - 1)];
        break;
      case Code::kDW:
        out += std::to_string(weekDay == 1 ? 7 : weekDay - 1);
        break;
      case Code::kD:
        out += std::to_string(date.day);
        break;
      case Code::kHH12:
      case Code::kHH:
        out += Padded(time.hour % 12, 2);
        break;
      case Code::kHH24:
        out += Padded(time.hour, 2);
        break;
      case Code::kH12:
      case Code::kH:
        out += std::to_string(time.hour % 12);
        break;
      case Code::kH24:
        out += std::to_string(time.hour);
        break;
      case Code::kNN:
        out += Padded(time.minute, 2);
        break;
      case Code::kN:
        out += std::to_string(time.minute);
        break;
      case Code::kSS:
        out += Padded(time.second, 2);
        break;
      case Code::kS:
        out += std::to_string(time.second);
        break;
      case Code::kAMPM:
        out += time.hour < 12 ? "AM" : "PM";
        break;
      case Code::kLiteral:
        out += token.Text;
        break;
    }
  }
  return out;
}

// Fields start at zero and each numeric token overwrites its field, so with repeated tokens the
// last read wins; text is consumed strictly in token order, with no search for separators.
platform::DateTime TDateFormater::ParseDate(std::string_view text) const {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  Reader reader(text);
  for (const TDateFormatToken& token : formatTokens_) {
    switch (token.Code) {
      case Code::kYYYY:
      case Code::kYEAR:
        year = reader.Number(4);
        break;
      case Code::kYY: {
        const int y = reader.Number(2);
        // "29" gives 2029 and "30" gives 1930.
        year = y < 30 ? 2000 + y : 1900 + y;
        break;
      }
      case Code::kQ:
        // Sets the first month of the quarter, e.g. 3 gives month 7; a later MM or M token
        // overrides it.
        month = (reader.Number(1) - 1) * 3 + 1;
        break;
      case Code::kMM:
        month = reader.Number(2);
        break;
      case Code::kM:
        month = reader.OneOrTwoDigits();
        break;
      case Code::kDD:
        day = reader.Number(2);
        break;
      case Code::kD:
        day = reader.OneOrTwoDigits();
        break;
      case Code::kHH12:
      case Code::kHH24:
      case Code::kHH:
      case Code::kH12:
      case Code::kH24:
      case Code::kH:
        hour = reader.OneOrTwoDigits();
        break;
      case Code::kNN:
        minute = reader.Number(2);
        break;
      case Code::kN:
        minute = reader.OneOrTwoDigits();
        break;
      case Code::kSS:
        second = reader.Number(2);
        break;
      case Code::kS:
        second = reader.OneOrTwoDigits();
        break;
      case Code::kAMPM: {
        // Matched without regard to case. The +12 applies only to an hour already read; an hour
        // token after AMPM assigns over it.
        const std::string word(reader.Take(2));
        const std::string upper = UpperAscii(word);
        if (upper == "PM") {
          hour += 12;
        } else if (upper != "AM") {
          throw EKestrelException("AM/PM word expected, but '%s' found", {word}, 30129);
        }
        break;
      }
      case Code::kMONTH:
      case Code::kMON:
      case Code::kRM:
      case Code::kDDD:
      case Code::kDAY:
      case Code::kDY:
      case Code::kDW:
      case Code::kLiteral:
        // MON skips exactly three characters, so "Sep" fits but "Sept" leaves "t" for the next
        // token. Names are never read, so a format that has MONTH or MON but no MM or M leaves the
        // month at zero and the date part at its default.
        reader.Skip(token.Text.size());
        break;
    }
  }
  platform::DateTime date = 0;  // 1899-12-30
  // If any of the three is missing, the whole date part is dropped, while the time part is still
  // encoded.
  if (year != 0 && month != 0 && day != 0) {
    date = platform::EncodeDate(year, month, day);
  }
  return platform::ComposeDateTime(date, platform::EncodeTime(hour, minute, second, 0));
}

int TDateFormater::MaxFormattedLength() const {
  // Names count as long as the locale's longest, and never less than the
  // widths of the English names.
  const platform::FormatSettings& settings = platform::GlobalFormatSettings();
  int length = 0;
  for (const TDateFormatToken& token : formatTokens_) {
    switch (token.Code) {
      case Code::kYYYY:
      case Code::kYEAR:
        length += 4;
        break;
      case Code::kMONTH:
        length += LongestName(settings.longMonthNames, 9);
        break;
      case Code::kMON:
        length += LongestName(settings.shortMonthNames, 3);
        break;
      case Code::kDDD:
        length += 3;
        break;
      case Code::kDAY:
        length += LongestName(settings.longDayNames, 12);
        break;
      case Code::kDY:
        length += LongestName(settings.shortDayNames, 2);
        break;
      case Code::kRM:
        length += 4;  // VIII
        break;
      case Code::kQ:
        length += 1;
        break;
      case Code::kLiteral:
        length += static_cast<int>(token.Text.size());
        break;
      // Each remaining code writes at most two characters: YY, the one- or two-digit month, day,
      // weekday, hour, minute and second fields, and AM/PM.
      default:
        length += 2;
        break;
    }
  }
  return length;
}

}  // namespace kestrel
