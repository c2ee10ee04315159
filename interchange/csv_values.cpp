/*
 * Converts field values to and from the text of a CSV value, in both dialects. On export
 * CsvExportValue writes NULL as nothing and otherwise picks BrindleValue or StandardValue, which
 * format by field type and quote through Quoted and NeedsQuotes. On import a CsvFieldReader looks
 * at its field's type once, in the constructor, and settles on a Family and, for whole numbers,
 * bounds. Read then turns each CsvValue into a CsvCell or a reason built by Refuse. It takes no
 * field, so checking a value and storing it with the static Store are separate steps.
 */
#include "interchange/csv_values.h"

#include <charconv>
#include <limits>

#include "dataset/fields.h"
#include "interchange/value_text.h"
#include "platform/format_settings.h"
#include "platform/text.h"

namespace interchange {
namespace {

using dataset::TField;
using dataset::TFieldType;

// Wraps the text in quotes and doubles each inner quote: He said "hi" becomes "He said ""hi""",
// which ReadQuoted turns back into the text.
std::string Quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result += '"';
  for (const char c : text) {
    if (c == '"') {
      result += '"';
    }
    result += c;
  }
  result += '"';
  return result;
}

// A line break needs quotes too, or the reader would end the record there.
bool NeedsQuotes(std::string_view text, char separator) {
  for (const char c : text) {
    if (c == separator || c == '"' || c == '\r' || c == '\n') {
      return true;
    }
  }
  return false;
}

std::string QuotedIfNeeded(std::string_view text, char separator) {
  // An empty text is "" so that it stays apart from NULL (nothing).
  return text.empty() || NeedsQuotes(text, separator) ? Quoted(text) : std::string(text);
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes two lowercase hex digits for each byte after \x: the bytes 00 FF 41 give \x00ff41, and no
// bytes give \x alone.
std::string HexBytes(std::string_view bytes) {
  std::string text = "\\x";
  text.reserve(2 + bytes.size() * 2);
  for (const char c : bytes) {
    text += kHexDigits[static_cast<unsigned char>(c) >> 4];
    text += kHexDigits[static_cast<unsigned char>(c) & 15];
  }
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// "\x" and pairs of hex digits as bytes; false when the text is not that.
bool FromHexBytes(std::string_view text, std::string& bytes) {
  // The size must be even, \x plus two digits for each byte, so "\x0" is refused and "\x" alone
  // gives empty bytes.
  if (text.size() < 2 || text[0] != '\\' || (text[1] != 'x' && text[1] != 'X') ||
      text.size() % 2 != 0) {
    return false;
  }
  bytes.clear();
  for (std::size_t at = 2; at < text.size(); at += 2) {
    const int high = HexValue(text[at]);
    const int low = HexValue(text[at + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

// Text and bytes are quoted whatever they hold; other values are padded to a fixed width and
// quoted only when the formatted text needs it.
std::string BrindleValue(const TField& field, char separator) {
  const TFieldType type = field.DataType();
  if (dataset::IsTextFieldType(type) || dataset::IsBytesType(type)) {
    return Quoted(field.AsString());
  }
  std::string text;
  switch (type) {
    case TFieldType::ftFloat:
      text = RightAligned(ExactNumberText(field.AsFloat(), 4), 12);
      break;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
      text = RightAligned(std::to_string(field.AsLargeInt()), 12);
      break;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
      text = RightAligned(std::to_string(field.AsLargeInt()), 7);
      break;
    case TFieldType::ftBoolean:
      text = field.AsBoolean() ? "True" : "False";
      break;
    case TFieldType::ftCurrency:
      text = RightAligned(ExactNumberText(field.AsFloat(), 2), 14);
      break;
    case TFieldType::ftBCD:
      // An unsized BCD field is written with no decimals (1234 as 1234, padded to 14); a sized one
      // keeps 2.
      text = RightAligned(ExactNumberText(field.AsFloat(), field.Size() != 0 ? 2 : 0), 14);
      break;
    case TFieldType::ftDate:
      text = DateText(field.AsDateTime());
      break;
    case TFieldType::ftTime:
      text = TimeText(field.AsDateTime());
      break;
    case TFieldType::ftDateTime:
      text = DateTimeText(field.AsDateTime());
      break;
    default:
      return {};
  }
  return NeedsQuotes(text, separator) ? Quoted(text) : text;
}

std::string StandardValue(const TField& field, char separator) {
  const TFieldType type = field.DataType();
  if (dataset::IsBytesType(type)) {
    return HexBytes(field.AsString());
  }
  if (dataset::IsTextFieldType(type)) {
    return QuotedIfNeeded(field.AsString(), separator);
  }
  switch (type) {
    // All three take FloatToStrExact, so no digit is cut: 3.5 gives 3.5, 1e-300 gives 1E-300 and
    // -0.0 gives -0, as the layout test expects.
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      return platform::FloatToStrExact(field.AsFloat());
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
      return std::to_string(field.AsLargeInt());
    case TFieldType::ftBoolean:
      return field.AsBoolean() ? "true" : "false";
    case TFieldType::ftDate:
      return IsoDateText(field.AsDateTime());
    case TFieldType::ftTime:
      return IsoTimeText(field.AsDateTime());
    case TFieldType::ftDateTime:
      return IsoDateTimeText(field.AsDateTime());
    default:
      return {};
  }
}

// A value as a reason shows it: quoted, cut after 40 bytes, control
// characters as blanks so that the report stays one line.
std::string Shown(std::string_view value) {
  // The cut goes through Utf8Prefix, and "..." is added only when that dropped bytes; each byte
  // below a blank becomes a blank, so "multi\r\nline" shows as 'multi  line'.
  constexpr std::size_t kShownBytes = 40;
  const std::string_view cut = platform::Utf8Prefix(value, kShownBytes);
  std::string shown = "'";
  for (const char c : cut) {
    shown += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
  }
  if (cut.size() < value.size()) {
    shown += "...";
  }
  return shown + "'";
}

// Only ASCII capitals in text are folded, so word must be given in lowercase; texts of different
// sizes fail at once.
bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) {
    return false;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != word[at]) {
      return false;
    }
  }
  return true;
}

// True and false in the words people write them (English and Hungarian),
// in any letter case; anything else is no boolean.
bool TryBoolean(std::string_view text, bool& value) {
  for (const char* yes : {"true", "t", "yes", "y", "1", "igen", "i"}) {
    if (EqualsIgnoringCase(text, yes)) {
      value = true;
      return true;
    }
  }
  for (const char* no : {"false", "f", "no", "n", "0", "nem", "hamis", "h"}) {
    if (EqualsIgnoringCase(text, no)) {
      value = false;
      return true;
    }
  }
  return false;
}

// Decimal digits with an optional sign, nothing else: the standard
// dialect's integers.
bool TryDecimalInteger(std::string_view text, std::int64_t& value) {
  // std::from_chars takes a leading minus but no plus, so one plus is dropped here; "+-5" stays
  // refused, and a sign alone leaves nothing, which the final check refuses.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') {
      return false;
    }
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

// NULL is nothing in both dialects; an empty text still comes out as "" from either formatter, so
// it stays apart from NULL.
std::string CsvExportValue(const TField& field, TCsvDialect dialect, char separator) {
  if (field.IsNull()) {
    return {};
  }
  return dialect == TCsvDialect::kStandard ? StandardValue(field, separator)
                                           : BrindleValue(field, separator);
}

// Unlike a text value, a header name is quoted only when it holds the separator, a quote or a line
// break: a,b with ',' becomes "a,b" in quotes, and an empty name stays empty.
std::string CsvHeaderName(std::string_view name, char separator) {
  return NeedsQuotes(name, separator) ? Quoted(name) : std::string(name);
}

CsvFieldReader::CsvFieldReader(const TField& field, TCsvDialect dialect,
                               const TMessageTranslator& translator)
    : fieldName_(field.FieldName()),
      type_(field.DataType()),
      size_(field.Size()),
      dialect_(dialect),
      translator_(translator) {
  const TFieldType type = field.DataType();
  // Sets the integer family with the bounds of the field's type, e.g. -32768 to 32767 for
  // ftSmallint and 0 to 65535 for ftWord.
  const auto integers = [this](std::int64_t lowest, std::int64_t highest) {
    family_ = Family::kInteger;
    lowest_ = lowest;
    highest_ = highest;
  };
  switch (type) {
    case TFieldType::ftSmallint:
      integers(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
      break;
    case TFieldType::ftWord:
      integers(0, std::numeric_limits<std::uint16_t>::max());
      break;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      integers(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
      break;
    case TFieldType::ftLargeint:
      integers(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
      break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      family_ = Family::kFloat;
      break;
    case TFieldType::ftBCD:
      // Only the program's own dialect reads an unsized BCD as a whole number; a sized BCD, or any
      // BCD in the standard dialect, is read as a float.
      family_ = field.Size() == 0 && dialect == TCsvDialect::kBrindle ? Family::kWholeBcd
                                                                      : Family::kFloat;
      break;
    case TFieldType::ftBoolean:
      family_ = Family::kBoolean;
      break;
    case TFieldType::ftDate:
      family_ = Family::kDate;
      break;
    case TFieldType::ftTime:
      family_ = Family::kTime;
      break;
    case TFieldType::ftDateTime:
      family_ = Family::kDateTime;
      break;
    default:
      if (dataset::IsBytesType(type)) {
        family_ = Family::kBytes;
      } else if (dataset::IsTextFieldType(type)) {
        // A string field whose ExactNumber() holds takes numbers only; any other text field takes
        // any text. A type no case here matches keeps kNone, and Read passes its values by.
        const auto* text = dynamic_cast<const dataset::TStringField*>(&field);
        family_ = text != nullptr && text->ExactNumber() ? Family::kExactNumberText : Family::kText;
      }
      break;
  }
  // An unsized BCD is bounded only by what int64_t holds.
  if (family_ == Family::kWholeBcd) {
    lowest_ = std::numeric_limits<std::int64_t>::min();
    highest_ = std::numeric_limits<std::int64_t>::max();
  }
}

bool CsvFieldReader::Refuse(std::string_view problem, std::string_view value,
                            std::string& reason) const {
  // Gives, for example, "id: not a whole number: 'x'".
  reason = fieldName_ + ": " + std::string(problem) + " " + Shown(value);
  return false;
}

bool CsvFieldReader::ReadInteger(std::string_view text, CsvCell& cell, std::string& reason) const {
  const std::string_view trimmed = platform::Trim(text);
  std::int64_t number = 0;
  // The standard dialect takes only plain decimal digits; the program's own files go through
  // TryStrToInt64.
  const bool read = dialect_ == TCsvDialect::kStandard ? TryDecimalInteger(trimmed, number)
                                                       : platform::TryStrToInt64(trimmed, number);
  if (!read) {
    // A number beyond 64 bits is out of range rather than no number.
    double magnitude = 0;
    // A text that reads as a float yet has no point or exponent, such as twenty nines, did not fit
    // int64_t and is reported out of range; "1.5" is not a whole number. The refused value is
    // shown untrimmed.
    if (platform::TryStrToFloat(trimmed, magnitude) &&
        trimmed.find_first_of(".eE") == std::string_view::npos) {
      return Refuse(Translated(translator_, "out of range:"), text, reason);
    }
    return Refuse(Translated(translator_, "not a whole number:"), text, reason);
  }
  // Within 64 bits yet beyond the field: 99999999999 in an ftInteger field, or 40000 in an
  // ftSmallint, is out of range.
  if (number < lowest_ || number > highest_) {
    return Refuse(Translated(translator_, "out of range:"), text, reason);
  }
  cell.kind = CsvCell::Kind::kInteger;
  cell.integer = number;
  return true;
}

bool CsvFieldReader::Read(const CsvValue& value, CsvCell& cell, std::string& reason) const {
  // Every cell starts at kNone, so a field of a type the files do not carry is left untouched by
  // Store.
  cell.kind = CsvCell::Kind::kNone;
  if (family_ == Family::kNone) {
    return true;
  }
  // Only an unquoted empty value is NULL; a quoted "" goes on below as an empty text.
  if (!value.quoted && value.text.empty()) {
    cell.kind = CsvCell::Kind::kNull;
    return true;
  }
  const std::string& text = value.text;
  std::size_t length = 0;
  switch (family_) {
    case Family::kText:
    case Family::kExactNumberText:
      if (family_ == Family::kExactNumberText) {
        double number = 0;
        if (!platform::TryStrToFloat(text, number)) {
          return Refuse(Translated(translator_, "not a number:"), text, reason);
        }
      }
      if (!FitsField(type_, size_, text, length)) {
        return Refuse(type_ == TFieldType::ftWideString
                          ? Translated(translator_, "longer than the field's characters:")
                          : Translated(translator_, "longer than the field's bytes:"),
                      text, reason);
      }
      cell.kind = CsvCell::Kind::kText;
      // Assigned, not built: the caller's cells keep their buffers from
      // record to record.
      cell.text.assign(family_ == Family::kExactNumberText ? platform::Trim(text)
                                                           : std::string_view(text));
      return true;
    case Family::kBytes:
      cell.kind = CsvCell::Kind::kText;
      // In the standard dialect a value that is not \x with hex pairs is kept as it stands; in the
      // program's own files the value holds the bytes themselves. The size check applies to the
      // bytes after decoding.
      if (dialect_ != TCsvDialect::kStandard || !FromHexBytes(text, cell.text)) {
        cell.text.assign(text);
      }
      if (!FitsField(type_, size_, cell.text, length)) {
        return Refuse(Translated(translator_, "longer than the field's bytes:"), text, reason);
      }
      return true;
    case Family::kInteger:
    case Family::kWholeBcd:
      return ReadInteger(text, cell, reason);
    case Family::kFloat: {
      double number = 0;
      if (!platform::TryStrToFloat(text, number)) {
        return Refuse(Translated(translator_, "not a number:"), text, reason);
      }
      cell.kind = CsvCell::Kind::kFloat;
      cell.number = number;
      return true;
    }
    case Family::kBoolean: {
      bool flag = false;
      // Blanks around the word are ignored, so " yes " is true.
      if (!TryBoolean(platform::Trim(text), flag)) {
        return Refuse(Translated(translator_, "not true or false:"), text, reason);
      }
      cell.kind = CsvCell::Kind::kBoolean;
      cell.flag = flag;
      return true;
    }
    case Family::kDate:
    case Family::kTime:
    case Family::kDateTime: {
      platform::DateTime moment = 0;
      bool read = false;
      // The ISO forms are read after trimming; the program's own dialect hands the untrimmed text
      // to TryStrToDateTime.
      if (dialect_ == TCsvDialect::kStandard) {
        const std::string_view trimmed = platform::Trim(text);
        read = family_ == Family::kDate   ? TryIsoDate(trimmed, moment)
               : family_ == Family::kTime ? TryIsoTime(trimmed, moment)
                                          : TryIsoDateTime(trimmed, moment);
      } else {
        read = platform::TryStrToDateTime(text, moment);
      }
      if (!read) {
        return Refuse(family_ == Family::kDate   ? Translated(translator_, "not a date:")
                      : family_ == Family::kTime ? Translated(translator_, "not a time:")
                                                 : Translated(translator_, "not a date and time:"),
                      text, reason);
      }
      cell.kind = CsvCell::Kind::kDateTime;
      cell.number = moment;
      return true;
    }
    case Family::kNone:
      break;
  }
  return true;
}

// A kNull cell clears the field; a kNone cell leaves whatever the field held.
void CsvFieldReader::Store(TField& field, const CsvCell& cell) {
  switch (cell.kind) {
    case CsvCell::Kind::kNone:
      break;
    case CsvCell::Kind::kNull:
      field.Clear();
      break;
    case CsvCell::Kind::kText:
      field.SetAsString(cell.text);
      break;
    case CsvCell::Kind::kInteger:
      field.SetAsLargeInt(cell.integer);
      break;
    case CsvCell::Kind::kFloat:
      field.SetAsFloat(cell.number);
      break;
    case CsvCell::Kind::kDateTime:
      field.SetAsDateTime(cell.number);
      break;
    case CsvCell::Kind::kBoolean:
      field.SetAsBoolean(cell.flag);
      break;
  }
}

}  // namespace interchange
