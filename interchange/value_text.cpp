#include "interchange/value_text.h"

#include "platform/format_settings.h"
#include "platform/text.h"

namespace interchange {
namespace {

using dataset::TFieldType;

// The short date format with every one- or two-letter year turned into four
// letters; quoted literals stay as they are.
std::string FullYearFormat(std::string_view format) {
  std::string result;
  std::size_t pos = 0;
  while (pos < format.size()) {
    const char c = format[pos];
    if (c == '\'' || c == '"') {
      const std::size_t close = format.find(c, pos + 1);
      const std::size_t end = close == std::string_view::npos ? format.size() : close + 1;
      result.append(format.substr(pos, end - pos));
      pos = end;
      continue;
    }
    if (c == 'y' || c == 'Y') {
      std::size_t end = pos;
      while (end < format.size() && (format[end] == 'y' || format[end] == 'Y')) {
        ++end;
      }
      result += "yyyy";
      pos = end;
      continue;
    }
    result += c;
    ++pos;
  }
  return result;
}

const platform::FormatSettings& IsoFormats() {
  static const platform::FormatSettings iso = [] {
    platform::FormatSettings settings;
    settings.shortDateFormat = "yyyy/mm/dd";
    settings.dateSeparator = '-';
    settings.timeSeparator = ':';
    settings.decimalSeparator = '.';
    return settings;
  }();
  return iso;
}

bool HasMilliseconds(platform::DateTime value) {
  return platform::DecodeTime(value).millisecond != 0;
}

// Four digits, "-", two, "-", two: the form alone, so that a two-digit
// year is never taken for another century.
bool LooksLikeIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return false;
  for (const std::size_t at : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (text[at] < '0' || text[at] > '9')
      return false;
  }
  return true;
}

}  // namespace

std::string IsoDateText(platform::DateTime value) {
  return platform::FormatDateTime("yyyy/mm/dd", value, IsoFormats());
}

std::string IsoTimeText(platform::DateTime value) {
  return platform::FormatDateTime(HasMilliseconds(value) ? "hh:nn:ss.zzz" : "hh:nn:ss", value,
                                  IsoFormats());
}

std::string IsoDateTimeText(platform::DateTime value) {
  return IsoDateText(value) + " " + IsoTimeText(value);
}

bool TryIsoDate(std::string_view text, platform::DateTime& value) {
  return LooksLikeIsoDate(text) && platform::TryStrToDate(text, value, IsoFormats());
}

bool TryIsoTime(std::string_view text, platform::DateTime& value) {
  return !text.empty() && text.front() >= '0' && text.front() <= '9' &&
         platform::TryStrToTime(text, value, IsoFormats());
}

bool TryIsoDateTime(std::string_view text, platform::DateTime& value) {
  const std::string_view date = text.substr(0, 10);
  platform::DateTime day = 0;
  if (!TryIsoDate(date, day))
    return false;
  if (text.size() == 10) {
    value = day;
    return true;
  }
  platform::DateTime time = 0;
  if ((text[10] != ' ' && text[10] != 'T') || !TryIsoTime(text.substr(11), time))
    return false;
  value = platform::ComposeDateTime(day, time);
  return true;
}

std::string DateText(platform::DateTime value) {
  return platform::FormatDateTime(FullYearFormat(platform::GlobalFormatSettings().shortDateFormat),
                                  value);
}

std::string TimeText(platform::DateTime value) {
  std::string text = platform::FormatDateTime("hh:nn:ss", value);
  if (platform::DecodeTime(value).millisecond != 0) {
    text += "." + platform::FormatDateTime("zzz", value);
  }
  return text;
}

std::string DateTimeText(platform::DateTime value) {
  const platform::TimeParts time = platform::DecodeTime(value);
  std::string text = DateText(value);
  if (time.hour != 0 || time.minute != 0 || time.second != 0 || time.millisecond != 0) {
    text += " " + TimeText(value);
  }
  return text;
}

std::string ExactNumberText(double value, int decimals) {
  // Beyond this length the fixed form is a wall of digits; the exact form
  // switches to an exponent.
  constexpr std::size_t kLongestFixedForm = 24;
  std::string text = platform::FloatToStrFixed(value, decimals);
  double back = 0;
  if (text.size() > kLongestFixedForm || !platform::TryStrToFloat(text, back) || back != value) {
    text = platform::FloatToStrExact(value);
  }
  return text;
}

std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width) {
    text.insert(0, width - text.size(), ' ');
  }
  return text;
}

bool FitsField(const dataset::TField& field, std::string_view text, std::size_t& length) {
  return FitsField(field.DataType(), field.Size(), text, length);
}

bool FitsField(dataset::TFieldType type, int size, std::string_view text, std::size_t& length) {
  length = text.size();
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
      break;
    case TFieldType::ftWideString:
      length = platform::Utf8Length(text);
      break;
    default:
      return true;
  }
  return size <= 0 || length <= static_cast<std::size_t>(size);
}

std::string ExactValueText(const dataset::TField& field) {
  if (field.IsNull()) {
    return {};
  }
  switch (field.DataType()) {
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      return platform::FloatToStrExact(field.AsFloat());
    case TFieldType::ftDate:
      return DateText(field.AsDateTime());
    case TFieldType::ftTime:
      return TimeText(field.AsDateTime());
    case TFieldType::ftDateTime:
      return DateTimeText(field.AsDateTime());
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean:
      return field.AsString();
    default:
      if (IsTextFieldType(field.DataType()) || IsBytesType(field.DataType())) {
        return field.AsString();
      }
      return {};
  }
}

}  // namespace interchange
