#include "dataset/fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dataset/blob_stream.h"
#include "dataset/dataset.h"
#include "dataset/dataset_errors.h"
#include "platform/errors.h"
#include "platform/format_settings.h"
#include "platform/text.h"

namespace dataset {

namespace {

// True when the text is empty or only blanks, as platform::Trim strips them. The numeric, date and
// time setters treat such text as a request to Clear rather than as a parse error.
bool IsBlank(std::string_view text) {
  return platform::Trim(text).empty();
}

}  // namespace

// Bytes that a native value of the type occupies, given the definition's size. Strings add one
// byte past the characters for the end or length marker, so size 20 gives 21. Wide strings add a
// UTF-16 terminator and double the count, so 20 gives 42. VarBytes adds its two-byte length
// prefix. BCD, dates and times take 8 because they are held as doubles. Every other type, the BLOB
// types among them, gets 0.
int NativeDataSize(TFieldType type, int size) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return size + 1;
    case TFieldType::ftWideString:
      return (size + 1) * 2;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
      return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return 4;
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return 8;
    case TFieldType::ftBytes:
      return size;
    case TFieldType::ftVarBytes:
      return size + 2;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- strings

namespace {
// Marker meaning the true length is stored in the last four padding bytes rather than in the
// marker itself.
constexpr unsigned char kLengthInPadding = 255;
}  // namespace

// Lays out value in size+1 bytes at dest, and value must be at most size bytes. Plain text is
// zero-padded and the final byte stays 0, so StringData finds the end with strnlen. Text that
// holds a NUL byte records its length instead: with size 10, the three bytes a, NUL, b leave 7
// bytes unused and store marker 8 in the final byte.
void PutStringData(std::string_view value, int size, char* dest) {
  const auto capacity = static_cast<std::size_t>(size);
  // The memset covers the marker byte too, so a previous value's marker never survives into the
  // new layout.
  std::memset(dest, 0, capacity + 1);
  std::memcpy(dest, value.data(), value.size());
  if (value.find('\0') == std::string_view::npos) {
    return;
  }
  const std::size_t unused = capacity - value.size();
  // A marker from 1 to 254 encodes unused+1, which is never 0, so it cannot be mistaken for the
  // plain-text case.
  if (unused + 1 < kLengthInPadding) {
    dest[capacity] = static_cast<char>(unused + 1);
    return;
  }
  // At least 254 bytes are unused here, so the four bytes before the marker lie past the text. The
  // length is written least significant byte first: length 300 writes 44, 1, 0, 0.
  auto length = static_cast<uint32_t>(value.size());
  for (std::size_t at = capacity - 4; at < capacity; ++at) {
    dest[at] = static_cast<char>(length & 0xFF);
    length >>= 8;
  }
  dest[capacity] = static_cast<char>(kLengthInPadding);
}

// Inverse of PutStringData, where the byte at data[size] selects the form. With marker 8 and size
// 10, the view is 10 - 7 = 3 bytes long.
std::string_view StringData(const char* data, int size) {
  const auto capacity = static_cast<std::size_t>(size);
  const auto marker = static_cast<unsigned char>(data[capacity]);
  if (marker == 0) {
    return {data, strnlen(data, capacity)};
  }
  if (marker < kLengthInPadding) {
    return {data, capacity - (marker - 1u)};
  }
  uint32_t length = 0;
  // Reads the four bytes from the highest down, shifting each one in, which rebuilds the
  // little-endian length. The result is clamped to size.
  for (std::size_t at = capacity; at > capacity - 4; --at) {
    length = (length << 8) | static_cast<unsigned char>(data[at - 1]);
  }
  return {data, std::min<std::size_t>(length, capacity)};
}

TStringField::TStringField(int size, TFieldType type) : TField(type, size) {}

// Reads the native size+1 bytes and cuts them to the length StringData decodes, so embedded NUL
// bytes are kept. A false GetData gives empty text.
std::string TStringField::AsString() const {
  std::string buffer(static_cast<size_t>(DataSize()), '\0');
  if (!GetData(buffer.data()))
    return {};
  buffer.resize(StringData(buffer.data(), Size()).size());
  return buffer;
}

void TStringField::SetAsString(std::string_view value) {
  std::string buffer(static_cast<size_t>(DataSize()), '\0');
  // The text goes through platform::Utf8Prefix with Size() before PutStringData, which needs the
  // text to fit in Size() bytes.
  PutStringData(platform::Utf8Prefix(value, static_cast<size_t>(Size())), Size(), buffer.data());
  SetData(buffer.data());
}

int32_t TStringField::AsInteger() const {
  return platform::StrToInt(AsString());
}
void TStringField::SetAsInteger(int32_t value) {
  SetAsString(std::to_string(value));
}
int64_t TStringField::AsLargeInt() const {
  return platform::StrToInt64(AsString());
}
void TStringField::SetAsLargeInt(int64_t value) {
  SetAsString(std::to_string(value));
}
namespace {
// Copies the global settings but sets '.' as the decimal separator, so exact-number text reads and
// writes the same whatever the locale uses. All other settings are kept.
platform::FormatSettings SqlNumberSettings() {
  platform::FormatSettings sql = platform::GlobalFormatSettings();
  sql.decimalSeparator = '.';
  return sql;
}
}  // namespace

double TStringField::AsFloat() const {
  // An exact-number field yields 0 when NULL instead of parsing empty text, and otherwise parses
  // with '.' as the separator. A plain string field parses with the global settings.
  if (exactNumber_)
    return IsNull() ? 0 : platform::StrToFloat(AsString(), SqlNumberSettings());
  return platform::StrToFloat(AsString());
}
// Exact-number fields write through FloatToStrExact in SQL form, so AsFloat can read the same
// digits back. Plain fields use the locale's FloatToStr.
void TStringField::SetAsFloat(double value) {
  SetAsString(exactNumber_ ? platform::FloatToStrExact(value, SqlNumberSettings())
                           : platform::FloatToStr(value));
}
platform::DateTime TStringField::AsDateTime() const {
  return platform::StrToDateTime(AsString());
}
void TStringField::SetAsDateTime(platform::DateTime value) {
  SetAsString(platform::DateTimeToStr(value));
}

// True only when the first character is Y, y, T or t. So "Yes" and "true" read true, while "No",
// "F" and empty text read false.
bool TStringField::AsBoolean() const {
  const std::string text = AsString();
  return !text.empty() && std::strchr("YyTt", text[0]) != nullptr;
}

// Writes "T" or "F", which AsBoolean reads back as the same value.
void TStringField::SetAsBoolean(bool value) {
  SetAsString(value ? "T" : "F");
}

Variant TStringField::AsVariant() const {
  if (IsNull())
    return Variant::Null();
  return Variant::FromString(AsString());
}

// Every Variant is stored as its text form through SetAsString, so it is cut to Size() like any
// other text.
void TStringField::SetVariantValue(const Variant& value) {
  SetAsString(value.ToString());
}

TWideStringField::TWideStringField(int size) : TStringField(size, TFieldType::ftWideString) {}

std::string TWideStringField::AsString() const {
  // Holds Size()+1 UTF-16 units, the last one reserved for the terminator. The text ends at the
  // first zero unit.
  std::u16string buffer(static_cast<size_t>(Size() + 1), u'\0');
  if (!GetData(buffer.data()))
    return {};
  size_t length = 0;
  while (length < buffer.size() && buffer[length] != u'\0')
    ++length;
  buffer.resize(length);
  return platform::Utf16ToUtf8(buffer);
}

void TWideStringField::SetAsString(std::string_view value) {
  std::u16string buffer = platform::Utf8ToUtf16(value);
  // Counts UTF-16 units, not bytes or characters. With Size() 3, "ab" plus an emoji is four units;
  // a cut at 3 would end on the high surrogate, so only "ab" is kept.
  if (buffer.size() > static_cast<size_t>(Size())) {
    size_t cut = static_cast<size_t>(Size());
    // Do not split a surrogate pair.
    if (cut > 0 && buffer[cut - 1] >= 0xD800 && buffer[cut - 1] <= 0xDBFF)
      --cut;
    buffer.resize(cut);
  }
  // Zero-pads to Size()+1 units, so the terminator that AsString scans for is always present.
  buffer.resize(static_cast<size_t>(Size() + 1), u'\0');
  SetData(buffer.data());
}

Variant TWideStringField::AsVariant() const {
  if (IsNull())
    return Variant::Null();
  // Gives an OLE string variant, converting the UTF-8 text back to UTF-16.
  return Variant::FromOleStr(platform::Utf8ToUtf16(AsString()));
}

// ---------------------------------------------------------------- integers

TIntegerField::TIntegerField(TFieldType type) : TField(type, 0) {
  SetAlignment(TAlignment::taRightJustify);
}

// ftInteger and ftAutoInc fall to the default, the int32_t range. ftWord is the only unsigned
// type, ranging from 0 to 65535.
int64_t TIntegerField::MinValue() const {
  switch (DataType()) {
    case TFieldType::ftSmallint:
      return std::numeric_limits<int16_t>::min();
    case TFieldType::ftWord:
      return 0;
    case TFieldType::ftLargeint:
      return std::numeric_limits<int64_t>::min();
    default:
      return std::numeric_limits<int32_t>::min();
  }
}

int64_t TIntegerField::MaxValue() const {
  switch (DataType()) {
    case TFieldType::ftSmallint:
      return std::numeric_limits<int16_t>::max();
    case TFieldType::ftWord:
      return std::numeric_limits<uint16_t>::max();
    case TFieldType::ftLargeint:
      return std::numeric_limits<int64_t>::max();
    default:
      return std::numeric_limits<int32_t>::max();
  }
}

// Characters the widest value needs: "-32768" needs 6 and "65535" needs 5.
int TIntegerField::DefaultDisplayWidth() const {
  switch (DataType()) {
    case TFieldType::ftSmallint:
      return 6;
    case TFieldType::ftWord:
      return 5;
    case TFieldType::ftLargeint:
      return 15;
    default:
      return 10;
  }
}

// Reads the native value into a local of the type's width and widens it to 64 bits. A false
// GetData gives 0.
int64_t TIntegerField::AsLargeInt() const {
  switch (DataType()) {
    case TFieldType::ftSmallint: {
      int16_t value = 0;
      return GetData(&value) ? value : 0;
    }
    case TFieldType::ftWord: {
      uint16_t value = 0;
      return GetData(&value) ? value : 0;
    }
    case TFieldType::ftLargeint: {
      int64_t value = 0;
      return GetData(&value) ? value : 0;
    }
    default: {
      int32_t value = 0;
      return GetData(&value) ? value : 0;
    }
  }
}

// Only an ftLargeint value can fall outside the int32_t range, and then it raises the range error
// rather than wrapping.
int32_t TIntegerField::AsInteger() const {
  const int64_t value = AsLargeInt();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    DatabaseErrorFmt(kFieldRangeError, {std::to_string(value), DisplayLabel(),
                                        std::to_string(std::numeric_limits<int32_t>::min()),
                                        std::to_string(std::numeric_limits<int32_t>::max())});
  }
  return static_cast<int32_t>(value);
}

void TIntegerField::SetAsLargeInt(int64_t value) {
  // The range is checked against the type before the narrowing casts below, so they never wrap.
  // For an ftWord field, 70000 raises and 65535 is stored.
  if (value < MinValue() || value > MaxValue()) {
    DatabaseErrorFmt(kFieldRangeError, {std::to_string(value), DisplayLabel(),
                                        std::to_string(MinValue()), std::to_string(MaxValue())});
  }
  switch (DataType()) {
    case TFieldType::ftSmallint: {
      const auto native = static_cast<int16_t>(value);
      SetData(&native);
      break;
    }
    case TFieldType::ftWord: {
      const auto native = static_cast<uint16_t>(value);
      SetData(&native);
      break;
    }
    case TFieldType::ftLargeint:
      SetData(&value);
      break;
    default: {
      const auto native = static_cast<int32_t>(value);
      SetData(&native);
      break;
    }
  }
}

void TIntegerField::SetAsFloat(double value) {
  // Rejects NaN, infinities and magnitudes of 9.2e18 or more, which is just under the int64_t
  // limit of about 9.22e18, so llround cannot overflow. Halves round away from zero (2.5 gives 3,
  // -2.5 gives -3), and the result still has to pass the type's range check.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
    DatabaseErrorFmt(kFieldRangeError, {platform::FloatToStr(value), DisplayLabel(),
                                        std::to_string(MinValue()), std::to_string(MaxValue())});
  }
  SetAsLargeInt(static_cast<int64_t>(std::llround(value)));
}

std::string TIntegerField::AsString() const {
  // NULL gives empty text rather than a number.
  if (IsNull())
    return {};
  return std::to_string(AsLargeInt());
}

void TIntegerField::SetAsString(std::string_view value) {
  // Blank text clears the field instead of raising. Anything TryStrToInt64 rejects raises
  // kInvalidIntegerValue, and a parsed number still has to pass the range check.
  if (IsBlank(value)) {
    Clear();
    return;
  }
  int64_t parsed = 0;
  if (!platform::TryStrToInt64(value, parsed)) {
    DatabaseErrorFmt(kInvalidIntegerValue, {std::string(value), DisplayLabel()});
  }
  SetAsLargeInt(parsed);
}

Variant TIntegerField::AsVariant() const {
  if (IsNull())
    return Variant::Null();
  const int64_t value = AsLargeInt();
  // The variant's type follows the native width, and ftAutoInc takes the 32-bit default.
  switch (DataType()) {
    case TFieldType::ftSmallint:
      return Variant::FromSmallint(static_cast<int16_t>(value));
    case TFieldType::ftWord:
      return Variant::FromWord(static_cast<uint16_t>(value));
    case TFieldType::ftLargeint:
      return Variant::FromInt64(value);
    default:
      return Variant::FromInteger(static_cast<int32_t>(value));
  }
}

void TIntegerField::SetVariantValue(const Variant& value) {
  // Text is parsed as text, and double, single and currency variants are rounded through
  // SetAsFloat. All other variants convert with ToInt64.
  if (value.IsText()) {
    SetAsString(value.ToString());
  } else if (value.Type() == VarType::kDouble || value.Type() == VarType::kSingle ||
             value.Type() == VarType::kCurrency) {
    SetAsFloat(value.ToDouble());
  } else {
    SetAsLargeInt(value.ToInt64());
  }
}

// ---------------------------------------------------------------- booleans

TBooleanField::TBooleanField() : TField(TFieldType::ftBoolean, 0) {}

void TBooleanField::SetDisplayValues(std::string_view trueText, std::string_view falseText) {
  trueText_ = std::string(trueText);
  falseText_ = std::string(falseText);
}

// Stored as a 16-bit value, matching NativeDataSize. Any nonzero value reads true, and a false
// GetData reads false.
bool TBooleanField::AsBoolean() const {
  uint16_t value = 0;
  return GetData(&value) && value != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  const uint16_t native = value ? 1 : 0;
  SetData(&native);
}

std::string TBooleanField::AsString() const {
  if (IsNull())
    return {};
  return AsBoolean() ? trueText_ : falseText_;
}

void TBooleanField::SetAsString(std::string_view value) {
  // Each test calls StartsWithText with the display text first and the trimmed entry second. The
  // false text is tried first, so an entry that both tests accept sets false. Blank text clears
  // the field.
  const std::string_view text = platform::Trim(value);
  if (text.empty()) {
    Clear();
  } else if (platform::StartsWithText(falseText_, text)) {
    SetAsBoolean(false);
  } else if (platform::StartsWithText(trueText_, text)) {
    SetAsBoolean(true);
  } else {
    DatabaseErrorFmt(kInvalidBoolValue, {std::string(value), DisplayLabel()});
  }
}

Variant TBooleanField::AsVariant() const {
  if (IsNull())
    return Variant::Null();
  return Variant::FromBoolean(AsBoolean());
}

void TBooleanField::SetVariantValue(const Variant& value) {
  if (value.IsText()) {
    SetAsString(value.ToString());
  } else {
    SetAsBoolean(value.ToBoolean());
  }
}

// ---------------------------------------------------------------- floats

TFloatField::TFloatField(TFieldType type) : TField(type, 0) {
  SetAlignment(TAlignment::taRightJustify);
}

// The value is a single double whatever the type, currency and BCD included. A false GetData gives
// 0.
double TFloatField::AsFloat() const {
  double value = 0;
  return GetData(&value) ? value : 0;
}

void TFloatField::SetAsFloat(double value) {
  // NaN and infinities are refused, so every value this setter stores is finite.
  if (!std::isfinite(value)) {
    DatabaseErrorFmt(kInvalidFloatValue, {platform::FloatToStr(value), DisplayLabel()});
  }
  SetData(&value);
}

int32_t TFloatField::AsInteger() const {
  // Rounds before the range check, so 2147483647.4 rounds to 2147483647 and passes, while
  // 2147483647.6 raises.
  const double value = std::round(AsFloat());
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    DatabaseErrorFmt(kFieldRangeError, {platform::FloatToStr(value), DisplayLabel(),
                                        std::to_string(std::numeric_limits<int32_t>::min()),
                                        std::to_string(std::numeric_limits<int32_t>::max())});
  }
  return static_cast<int32_t>(value);
}

int64_t TFloatField::AsLargeInt() const {
  const double value = std::round(AsFloat());
  // Written as a negated comparison so that NaN, for which every comparison is false, also raises.
  // The 9.2e18 bound keeps the cast within the int64_t range.
  if (!(std::fabs(value) < 9.2e18)) {
    DatabaseErrorFmt(kFieldRangeError, {platform::FloatToStr(value), DisplayLabel(),
                                        std::to_string(std::numeric_limits<int64_t>::min()),
                                        std::to_string(std::numeric_limits<int64_t>::max())});
  }
  return static_cast<int64_t>(value);
}

std::string TFloatField::AsString() const {
  if (IsNull())
    return {};
  return platform::FloatToStr(AsFloat(), precision_);
}

// A currency field's display text is fixed to two decimals, so 3.14159 shows as 3.14. Edit text,
// and every other type, uses precision_ significant digits.
std::string TFloatField::GetText(bool displayText) const {
  if (IsNull())
    return {};
  if (displayText && DataType() == TFieldType::ftCurrency) {
    return platform::FloatToStrFixed(AsFloat(), 2);
  }
  return platform::FloatToStr(AsFloat(), precision_);
}

void TFloatField::SetAsString(std::string_view value) {
  if (IsBlank(value)) {
    Clear();
    return;
  }
  double parsed = 0;
  // The parse runs on the trimmed text, while the error message quotes the text as given.
  if (!platform::TryStrToFloat(platform::Trim(value), parsed)) {
    DatabaseErrorFmt(kInvalidFloatValue, {std::string(value), DisplayLabel()});
  }
  SetAsFloat(parsed);
}

Variant TFloatField::AsVariant() const {
  if (IsNull())
    return Variant::Null();
  return Variant::FromDouble(AsFloat());
}

void TFloatField::SetVariantValue(const Variant& value) {
  if (value.IsText()) {
    SetAsString(value.ToString());
  } else {
    SetAsFloat(value.ToDouble());
  }
}

// Gives a currency variant rather than a double, though the value is read as a double.
Variant TCurrencyField::AsVariant() const {
  if (IsNull())
    return Variant::Null();
  return Variant::FromCurrency(AsFloat());
}

// ---------------------------------------------------------------- dates and times

TDateTimeField::TDateTimeField(TFieldType type) : TField(type, 0) {}

// 18 for a date and time together, 10 for a date or a time alone.
int TDateTimeField::DefaultDisplayWidth() const {
  return DataType() == TFieldType::ftDateTime ? 18 : 10;
}

platform::DateTime TDateTimeField::AsDateTime() const {
  double value = 0;
  // Held as a double; a false GetData gives 0.
  return GetData(&value) ? value : 0;
}

void TDateTimeField::SetAsDateTime(platform::DateTime value) {
  // Non-finite values are refused before any truncation by type.
  if (!std::isfinite(value)) {
    DatabaseErrorFmt(kInvalidDateTimeValue, {platform::FloatToStr(value), DisplayLabel()});
  }
  switch (DataType()) {
    case TFieldType::ftDate:
      // A date field keeps only the day part that DateOf yields, dropping the time.
      value = platform::DateOf(value);
      break;
    // Scales the time of day by 86400000, the milliseconds in a day, rounds and scales back. So
    // 12:00:00 plus 0.4 ms is stored as exactly 12:00:00.000, and the date part is dropped.
    case TFieldType::ftTime:
      // Whole milliseconds: the fraction of a date-time carries rounding noise.
      value = std::round(platform::TimeOf(value) * 86400000.0) / 86400000.0;
      break;
    default:
      break;
  }
  SetData(&value);
}

// The type's own form from the format settings: date only, time only or both.
std::string TDateTimeField::FormatValue(platform::DateTime value) const {
  switch (DataType()) {
    case TFieldType::ftDate:
      return platform::DateToStr(value);
    case TFieldType::ftTime:
      return platform::TimeToStr(value);
    default:
      return platform::DateTimeToStr(value);
  }
}

std::string TDateTimeField::AsString() const {
  if (IsNull())
    return {};
  return FormatValue(AsDateTime());
}

std::string TDateTimeField::GetText(bool displayText) const {
  if (IsNull())
    return {};
  // DisplayFormat applies only to display text. Edit text always uses the type's form.
  if (displayText && !displayFormat_.empty()) {
    return platform::FormatDateTime(displayFormat_, AsDateTime());
  }
  return FormatValue(AsDateTime());
}

void TDateTimeField::SetAsString(std::string_view value) {
  if (IsBlank(value)) {
    Clear();
    return;
  }
  // Parsed with the parser for the type, then stored through SetAsDateTime, which still truncates
  // a date and rounds a time.
  switch (DataType()) {
    case TFieldType::ftDate:
      SetAsDateTime(platform::StrToDate(value));
      break;
    case TFieldType::ftTime:
      SetAsDateTime(platform::StrToTime(value));
      break;
    default:
      SetAsDateTime(platform::StrToDateTime(value));
      break;
  }
}

Variant TDateTimeField::AsVariant() const {
  if (IsNull())
    return Variant::Null();
  return Variant::FromDateTime(AsDateTime());
}

void TDateTimeField::SetVariantValue(const Variant& value) {
  if (value.IsText()) {
    SetAsString(value.ToString());
  } else {
    SetAsDateTime(value.ToDateTime());
  }
}

// ---------------------------------------------------------------- bytes

TBytesField::TBytesField(int size, TFieldType type) : TField(type, size) {}

// A fixed ftBytes field returns all Size() bytes, trailing zeros included. An ftVarBytes buffer
// starts with a 2-byte length in native byte order, which is clamped to Size() before the bytes
// are cut out.
std::string TBytesField::AsString() const {
  std::string buffer(static_cast<size_t>(DataSize()), '\0');
  if (!GetData(buffer.data()))
    return {};
  if (DataType() != TFieldType::ftVarBytes)
    return buffer;
  uint16_t length = 0;
  std::memcpy(&length, buffer.data(), 2);
  return buffer.substr(2, std::min<size_t>(length, static_cast<size_t>(Size())));
}

void TBytesField::SetAsString(std::string_view value) {
  // Input longer than Size() is cut, and the rest of the buffer stays zero. A 4-byte ftBytes field
  // given "ab" holds a, b, 0, 0 and reads back four bytes, while ftVarBytes stores length 2 and
  // reads back "ab".
  const size_t length = std::min(value.size(), static_cast<size_t>(Size()));
  std::string buffer(static_cast<size_t>(DataSize()), '\0');
  if (DataType() == TFieldType::ftVarBytes) {
    const auto prefix = static_cast<uint16_t>(length);
    std::memcpy(buffer.data(), &prefix, 2);
    std::memcpy(buffer.data() + 2, value.data(), length);
  } else {
    std::memcpy(buffer.data(), value.data(), length);
  }
  SetData(buffer.data());
}

// The text never shows the bytes. It is the type name in parentheses, whether the field is NULL or
// not.
std::string TBytesField::GetText(bool) const {
  return std::string("(") + FieldTypeName(DataType()) + ")";
}

Variant TBytesField::AsVariant() const {
  if (IsNull())
    return Variant::Null();
  const std::string bytes = AsString();
  return Variant::FromBytes(Variant::Bytes(bytes.begin(), bytes.end()));
}

void TBytesField::SetVariantValue(const Variant& value) {
  if (value.IsText()) {
    SetAsString(value.ToString());
  } else {
    const Variant::Bytes bytes = value.ToBytes();
    SetAsString(std::string(bytes.begin(), bytes.end()));
  }
}

// ---------------------------------------------------------------- BLOBs

TBlobField::TBlobField(TFieldType type) : TField(type, 0) {}

// Opens a new read stream on the dataset for each call and reports its size. If no stream comes
// back, the size is 0.
int64_t TBlobField::BlobSize() const {
  auto stream =
      DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), TBlobStreamMode::bmRead);
  return stream ? stream->Size() : 0;
}

// Empty when there is no dataset or CreateBlobStream returns no stream. Otherwise the whole value
// is read from a new read stream.
std::string TBlobField::AsString() const {
  if (DataSet() == nullptr)
    return {};
  auto stream =
      DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), TBlobStreamMode::bmRead);
  return stream ? stream->ReadAll() : std::string();
}

void TBlobField::SetAsString(std::string_view value) {
  // Writing needs the dataset's stream, so a field without a dataset raises through AccessError.
  if (DataSet() == nullptr)
    AccessError("BLOB");
  auto stream = DataSet()->CreateBlobStream(*this, TBlobStreamMode::bmWrite);
  stream->WriteAll(value);
  stream.reset();  // the value reaches the record here
  // OnChange runs only after the stream is released, so a handler that reads the field sees the
  // new value.
  if (OnChange)
    OnChange(*this);
}

std::string TBlobField::GetText(bool) const {
  std::string name = FieldTypeName(DataType());
  if (!IsNull())
    name = platform::UpperCase(name);
  return "(" + name + ")";
}

Variant TBlobField::AsVariant() const {
  if (IsNull())
    return Variant::Null();
  const std::string bytes = AsString();
  return Variant::FromBytes(Variant::Bytes(bytes.begin(), bytes.end()));
}

void TBlobField::SetVariantValue(const Variant& value) {
  // Only a byte-array variant is taken as raw bytes. Any other variant is stored as its text form.
  if (value.Type() == VarType::kByteArray) {
    const Variant::Bytes bytes = value.ToBytes();
    SetAsString(std::string(bytes.begin(), bytes.end()));
  } else {
    SetAsString(value.ToString());
  }
}

// Gives a string variant for memo text, where the base class gives bytes.
Variant TMemoField::AsVariant() const {
  if (IsNull())
    return Variant::Null();
  return Variant::FromString(AsString());
}

// ---------------------------------------------------------------- factory

bool IsFieldTypeSupported(TFieldType type) {
  // These six types return false, and CreateField has no case for them, so it raises for each of
  // them.
  switch (type) {
    case TFieldType::ftUnknown:
    case TFieldType::ftCursor:
    case TFieldType::ftADT:
    case TFieldType::ftArray:
    case TFieldType::ftReference:
    case TFieldType::ftDataSet:
      return false;
    default:
      return true;
  }
}

// One class per type family, and the fixed-size types ignore size. TBCDField's constructor takes
// no size, so the definition's size, which is the BCD scale, is set afterwards with SetSize. A
// type without a case raises an error naming the type.
std::unique_ptr<TField> CreateField(TFieldType type, int size) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return std::make_unique<TStringField>(size, type);
    case TFieldType::ftWideString:
      return std::make_unique<TWideStringField>(size);
    case TFieldType::ftSmallint:
      return std::make_unique<TSmallintField>();
    case TFieldType::ftInteger:
      return std::make_unique<TIntegerField>();
    case TFieldType::ftWord:
      return std::make_unique<TWordField>();
    case TFieldType::ftAutoInc:
      return std::make_unique<TAutoIncField>();
    case TFieldType::ftLargeint:
      return std::make_unique<TLargeintField>();
    case TFieldType::ftBoolean:
      return std::make_unique<TBooleanField>();
    case TFieldType::ftFloat:
      return std::make_unique<TFloatField>();
    case TFieldType::ftCurrency:
      return std::make_unique<TCurrencyField>();
    case TFieldType::ftBCD: {
      auto field = std::make_unique<TBCDField>();
      field->SetSize(size);
      return field;
    }
    case TFieldType::ftDate:
      return std::make_unique<TDateField>();
    case TFieldType::ftTime:
      return std::make_unique<TTimeField>();
    case TFieldType::ftDateTime:
      return std::make_unique<TDateTimeField>();
    case TFieldType::ftBytes:
      return std::make_unique<TBytesField>(size);
    case TFieldType::ftVarBytes:
      return std::make_unique<TVarBytesField>(size);
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
      return std::make_unique<TMemoField>(type);
    case TFieldType::ftGraphic:
      return std::make_unique<TGraphicField>();
    case TFieldType::ftBlob:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
      return std::make_unique<TBlobField>(type);
    default:
      DatabaseErrorFmt("Field type %s is not supported", {FieldTypeName(type)});
  }
}

}  // namespace dataset
