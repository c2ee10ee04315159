/*
 * Keeps one value of a storage type as raw bytes, with a size, a null marker and a flag for
 * buffers it only borrows. Bytes live in an inline array, in a heap buffer that is reused while
 * large enough, or in caller memory that a change to the value first moves into a buffer of its
 * own. Typed getters read the bytes directly when the type matches and otherwise convert into a
 * temporary variant through ConvertStorageValue. Setters store into the value's current type,
 * converting as needed, and a kNone value adopts the setter's type. The stream form is a type
 * byte, a marker and, for non-null values, a 4-byte size and the data, with an error code for each
 * item.
 */
#include "kestrel/storage/values/variant.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/streams/kestrel_stream.h"
#include "kestrel/storage/values/value_text.h"
#include "platform/text.h"

namespace kestrel {
namespace {

using ST = TKestrelStorageType;

// Extended values are stored in 10 bytes, and SetFixed copies only that many leading bytes of a
// long double.
constexpr int32_t kExtendedBytes = 10;

// Only these text types are read and written in place by the string accessors; memo types go
// through conversion.
bool IsNarrowText(ST t) {
  return t == ST::kChar || t == ST::kString;
}
bool IsWideText(ST t) {
  return t == ST::kWideChar || t == ST::kWideString;
}

}  // namespace

// A value built from a type alone has no buffer and is null.
TKestrelVariant::TKestrelVariant(TKestrelStorageType type) : type_(type) {}

TKestrelVariant::~TKestrelVariant() = default;

// Copies take their own bytes even from a borrowing source, through AssignValue with copy set.
TKestrelVariant::TKestrelVariant(const TKestrelVariant& other) {
  AssignValue(other, true);
}

TKestrelVariant& TKestrelVariant::operator=(const TKestrelVariant& other) {
  if (this != &other) {
    AssignValue(other, true);
  }
  return *this;
}

// Moves by delegating to move assignment.
TKestrelVariant::TKestrelVariant(TKestrelVariant&& other) noexcept {
  *this = std::move(other);
}

TKestrelVariant& TKestrelVariant::operator=(TKestrelVariant&& other) noexcept {
  if (this == &other) {
    return *this;
  }
  type_ = other.type_;
  size_ = other.size_;
  nullMarker_ = other.nullMarker_;
  borrowed_ = other.borrowed_;
  heap_ = std::move(other.heap_);
  heapCapacity_ = other.heapCapacity_;
  // Bytes in the source's inline array must be copied, because a pointer to them would point into
  // the source. Heap and borrowed pointers are taken as they are, the heap buffer having moved
  // along with heap_.
  if (other.data_ == other.inline_) {
    std::memcpy(inline_, other.inline_, kInlineCapacity);
    data_ = inline_;
  } else {
    data_ = other.data_;
  }
  // The source is left null without a buffer, though it keeps its type.
  other.data_ = nullptr;
  other.size_ = 0;
  other.heapCapacity_ = 0;
  other.nullMarker_ = 255;
  other.borrowed_ = false;
  return *this;
}

uint8_t* TKestrelVariant::OwnBuffer(int32_t n) {
  // Sizes up to kInlineCapacity use the inline array. Larger ones reuse the heap buffer if its
  // capacity suffices; otherwise a new buffer of exactly n replaces and frees it. Setting data_
  // and size_ is left to the caller, who must not still be reading from a freed heap buffer.
  if (n <= kInlineCapacity) {
    return inline_;
  }
  if (!heap_ || heapCapacity_ < n) {
    heap_ = std::make_unique<uint8_t[]>(static_cast<std::size_t>(n));
    heapCapacity_ = n;
  }
  return heap_.get();
}

void TKestrelVariant::StoreBytes(const void* bytes, int32_t n) {
  if (n <= 0) {
    data_ = nullptr;
    size_ = 0;
    borrowed_ = false;
    nullMarker_ = 255;
    return;
  }
  // An owned buffer of the same size is rewritten in place, and memmove allows the bytes to come
  // from inside it.
  if (!borrowed_ && data_ != nullptr && size_ == n) {
    std::memmove(data_, bytes, static_cast<std::size_t>(n));  // in place
  } else {
    // The bytes may live in the heap buffer that OwnBuffer replaces.
    std::unique_ptr<uint8_t[]> keep;
    const auto* source = static_cast<const uint8_t*>(bytes);
    // When the source lies in a heap buffer too small for n, OwnBuffer would free it; moving it
    // into keep holds the bytes until the copy is done.
    if (heap_ && source >= heap_.get() && source < heap_.get() + heapCapacity_ &&
        heapCapacity_ < n) {
      keep = std::move(heap_);
      heapCapacity_ = 0;
    }
    uint8_t* target = OwnBuffer(n);
    std::memmove(target, source, static_cast<std::size_t>(n));
    data_ = target;
  }
  size_ = n;
  borrowed_ = false;
  // Any stored bytes make the value non-null.
  nullMarker_ = 0;
}

// Tells whether a pointer falls inside this value's inline array or heap buffer, so the text
// setters can detect text that overlaps them.
bool TKestrelVariant::Holds(const void* bytes) const {
  const auto* p = static_cast<const uint8_t*>(bytes);
  return (p >= inline_ && p < inline_ + kInlineCapacity) ||
         (heap_ && p >= heap_.get() && p < heap_.get() + heapCapacity_);
}

void TKestrelVariant::StoreText(std::string_view utf8) {
  if (utf8.empty()) {
    SetNull();
    return;
  }
  // The temporary string lies outside both buffers, so the recursive call takes the plain path.
  if (Holds(utf8.data())) {
    StoreText(std::string(utf8));  // the text lives in the buffer it replaces
    return;
  }
  // n counts the terminator, so "abc" takes 4 bytes.
  const auto n = static_cast<int32_t>(utf8.size() + 1);
  uint8_t* target = OwnBuffer(n);
  std::memcpy(target, utf8.data(), utf8.size());
  target[utf8.size()] = 0;
  data_ = target;
  size_ = n;
  borrowed_ = false;
  nullMarker_ = 0;
}

void TKestrelVariant::StoreWideText(std::u16string_view utf16) {
  if (utf16.empty()) {
    SetNull();
    return;
  }
  if (Holds(utf16.data())) {
    StoreWideText(std::u16string(utf16));
    return;
  }
  // Two bytes per unit plus a zero unit: u"abc" takes (3 + 1) * 2 = 8 bytes, and the last two are
  // zeroed.
  const auto n = static_cast<int32_t>((utf16.size() + 1) * 2);
  uint8_t* target = OwnBuffer(n);
  std::memcpy(target, utf16.data(), utf16.size() * 2);
  target[n - 2] = 0;
  target[n - 1] = 0;
  data_ = target;
  size_ = n;
  borrowed_ = false;
  nullMarker_ = 0;
}

void TKestrelVariant::TakeValue(TKestrelVariant&& source) {
  // Moves a converted temporary into this value, copying inline or borrowed bytes and taking over
  // a heap buffer without copying. The type is set last because SetNull and StoreBytes keep the
  // old one.
  const ST type = source.type_;
  if (source.IsNull()) {
    SetNull();
  } else if (source.data_ == source.inline_ || source.borrowed_) {
    StoreBytes(source.data_, source.size_);
  } else {
    heap_ = std::move(source.heap_);
    heapCapacity_ = source.heapCapacity_;
    data_ = heap_.get();
    size_ = source.size_;
    borrowed_ = false;
    nullMarker_ = 0;
  }
  type_ = type;
}

void TKestrelVariant::Clear(TKestrelStorageType type) {
  // Unlike SetNull or SetSize(0), Clear also frees the heap buffer.
  heap_.reset();
  heapCapacity_ = 0;
  data_ = nullptr;
  size_ = 0;
  type_ = type;
  nullMarker_ = 255;
  borrowed_ = false;
}

void TKestrelVariant::CheckNotNull() const {
  if (IsNull()) {
    throw EKestrelException("Value is Null", 30016);
  }
}

void TKestrelVariant::SetSize(int32_t n) {
  // A size of zero or less makes the value null and drops the pointer, but keeps any heap buffer
  // for reuse.
  if (n <= 0) {
    size_ = 0;
    data_ = nullptr;
    borrowed_ = false;
    nullMarker_ = 255;
    return;
  }
  const uint8_t* old = data_;
  // keep is how many old bytes survive: growing "abc" (size 4) to 40 keeps 4, and shrinking it to
  // 2 keeps 2.
  const int32_t keep = old ? std::min(size_, n) : 0;
  if (old == nullptr) {
    // A value with no buffer gets one from OwnBuffer, and nothing is copied into it.
    data_ = OwnBuffer(n);
  } else if (borrowed_ || (old == inline_ && n > kInlineCapacity) ||
             (old != inline_ && n > heapCapacity_)) {
    // A new buffer is needed only when the old one is borrowed or too small; otherwise the current
    // buffer stays and only size_ changes. The old heap buffer is held in previous until its bytes
    // are copied.
    std::unique_ptr<uint8_t[]> previous;
    if (!borrowed_ && old != nullptr && old != inline_) {
      previous = std::move(heap_);  // keeps the old bytes alive for the copy
      heapCapacity_ = 0;
    }
    // The inline array is used when n fits and the old bytes lie elsewhere, as with a borrowed
    // 4-byte source; otherwise a fresh heap buffer of exactly n is made.
    uint8_t* target = n <= kInlineCapacity && old != inline_ ? inline_ : nullptr;
    if (target == nullptr) {
      heap_ = std::make_unique<uint8_t[]>(static_cast<std::size_t>(n));
      heapCapacity_ = n;
      target = heap_.get();
    }
    if (keep > 0 && target != old) {
      std::memmove(target, old, static_cast<std::size_t>(keep));
    }
    data_ = target;
  }
  size_ = n;
  borrowed_ = false;
  nullMarker_ = 0;
}

void TKestrelVariant::SetType(TKestrelStorageType type) {
  // A null value just takes the new type and drops its pointer. A non-null value is converted, and
  // a failed conversion leaves a null value of the new type instead of throwing.
  if (IsNull()) {
    data_ = nullptr;
    size_ = 0;
    borrowed_ = false;
    type_ = type;
    return;
  }
  try {
    ConvertTo(type);
  } catch (const std::exception&) {
    Clear(type);
  }
}

void TKestrelVariant::ConvertTo(TKestrelStorageType type) {
  if (type == type_) {
    return;
  }
  if (IsNull()) {
    data_ = nullptr;
    size_ = 0;
    borrowed_ = false;
    type_ = type;
    return;
  }
  // Unlike SetType, ConvertTo lets a conversion error reach the caller, and the value stays
  // unchanged because TakeValue is never reached.
  TKestrelVariant converted;
  ConvertStorageValue(data_, size_, type_, type, converted);
  TakeValue(std::move(converted));
}

void TKestrelVariant::Assign(const TKestrelVariant& source, bool copy) {
  AssignValue(source, copy);
}

void TKestrelVariant::AssignValue(const TKestrelVariant& source, bool copy) {
  // With copy false, the source's pointer is shared and marked borrowed, so the source's bytes
  // must outlive this value. With copy true, the value stores its own bytes. A source without a
  // buffer gives none but passes on its size field.
  if (&source == this) {
    return;
  }
  if (copy) {
    if (source.data_ == nullptr) {
      data_ = nullptr;
      size_ = source.size_;
      borrowed_ = false;
    } else {
      StoreBytes(source.data_, source.size_);
    }
  } else {
    data_ = source.data_;
    size_ = source.size_;
    borrowed_ = source.data_ != nullptr;
  }
  type_ = source.type_;
  // The marker is copied last and overrides the 0 that StoreBytes sets, so a source nulled by
  // SetNull with its buffer intact stays null here.
  nullMarker_ = source.nullMarker_;
}

void TKestrelVariant::SetData(const void* data, int32_t size, bool copy, TKestrelStorageType type) {
  // The type is set even when the data makes the value null.
  type_ = type;
  if (data == nullptr || size <= 0) {
    data_ = nullptr;
    size_ = 0;
    borrowed_ = false;
    nullMarker_ = 255;
    return;
  }
  if (copy) {
    StoreBytes(data, size);
  } else {
    // The const is cast away only to share the pointer; StoreBytes, StoreText and SetSize write
    // only into buffers the value owns.
    data_ = static_cast<uint8_t*>(const_cast<void*>(data));
    size_ = size;
    borrowed_ = true;
    nullMarker_ = 0;
  }
}

bool TKestrelVariant::GetData(void* destination, int32_t capacity) const {
  if (IsNull()) {
    return false;
  }
  // A capacity of -1 skips the check and leaves room to the caller; any other capacity below size_
  // throws 20056 before copying.
  if (capacity != -1 && capacity < size_) {
    throw EKestrelException("Buffer size exceeded", 20056);
  }
  std::memcpy(destination, data_, static_cast<std::size_t>(size_));
  return true;
}

int32_t TKestrelVariant::TextLength() const {
  if (IsNull()) {
    return -1;
  }
  // Lengths come from the size, not from scanning: narrow size 4 gives 3, and wide size 8 gives 8
  // / 2 - 1 = 3.
  switch (type_) {
    case ST::kChar:
    case ST::kString:
    case ST::kMemo:
      return size_ - 1;
    case ST::kWideChar:
    case ST::kWideString:
    case ST::kWideMemo:
      return size_ / 2 - 1;
    default:
      return -1;
  }
}

void TKestrelVariant::LoadFromStream(TKestrelStream& stream) {
  // Clear runs first, so no bytes, heap buffer or borrowed pointer of the previous value survive
  // the load.
  Clear(ST::kNone);
  uint8_t type = 0;
  // Each item has its own code: 10183 for the type, 10184 for the marker, 10185 for the size and
  // 10186 for the data.
  ReadStreamBuffer(stream, &type, 1, 10183);
  type_ = static_cast<ST>(type);
  uint8_t marker = 255;
  ReadStreamBuffer(stream, &marker, 1, 10184);
  // Any nonzero marker means null, and no size follows it.
  if (marker != 0) {
    return;
  }
  int32_t size = 0;
  ReadStreamBuffer(stream, &size, 4, 10185);
  // A size of zero or less leaves the value null.
  if (size <= 0) {
    return;
  }
  // A damaged size must not make us allocate what the stream cannot hold.
  RequireStreamBytes(stream, size, 10186);
  SetSize(size);
  ReadStreamBuffer(stream, data_, size, 10186);
}

void TKestrelVariant::SaveToStream(TKestrelStream& stream) const {
  const auto type = static_cast<uint8_t>(type_);
  WriteStreamBuffer(stream, &type, 1, 10179);
  // The marker comes from IsNull, so a null value writes 255 whatever nullMarker_ holds, and stops
  // before the size.
  const uint8_t marker = IsNull() ? 255 : 0;
  WriteStreamBuffer(stream, &marker, 1, 10180);
  if (marker != 0) {
    return;
  }
  // The size goes out as the raw 4 bytes of the int32; codes 10179 to 10182 name the item that
  // failed.
  WriteStreamBuffer(stream, &size_, 4, 10181);
  WriteStreamBuffer(stream, data_, size_, 10182);
}

// Typed accessors.

template <typename T>
T TKestrelVariant::GetFixed(TKestrelStorageType type) const {
  // Reads into a zeroed T, copying at most sizeof(T) bytes, so a stored value shorter than T
  // leaves the rest zero. A value of another type is first converted into a temporary, and this
  // value stays unchanged.
  CheckNotNull();
  T value{};
  if (type_ == type) {
    std::memcpy(&value, data_,
                std::min<std::size_t>(sizeof value, static_cast<std::size_t>(size_)));
    return value;
  }
  TKestrelVariant converted;
  ConvertStorageValue(data_, size_, type_, type, converted);
  std::memcpy(&value, converted.data_,
              std::min<std::size_t>(sizeof value, static_cast<std::size_t>(converted.size_)));
  return value;
}

template <typename T>
void TKestrelVariant::SetFixed(TKestrelStorageType type, T value) {
  // Passes 10 bytes for extended and sizeof(value) for the other types.
  SetConverted(type, &value, type == ST::kExtended ? kExtendedBytes : sizeof value);
}

void TKestrelVariant::SetConverted(TKestrelStorageType type, const void* bytes, int32_t n) {
  // A kNone value adopts the setter's type, and a value of that type takes the bytes as they are.
  // Any other type receives them converted from the setter's type into its own, so conversion
  // errors such as E30051 reach the caller.
  if (type_ == ST::kNone) {
    type_ = type;
  }
  if (type_ == type) {
    StoreBytes(bytes, n);
    return;
  }
  TKestrelVariant converted;
  ConvertStorageValue(static_cast<const uint8_t*>(bytes), n, type, type_, converted);
  TakeValue(std::move(converted));
}

int8_t TKestrelVariant::AsShortInt() const {
  return GetFixed<int8_t>(ST::kSignedInt8);
}
void TKestrelVariant::SetAsShortInt(int8_t value) {
  SetFixed(ST::kSignedInt8, value);
}
int16_t TKestrelVariant::AsSmallInt() const {
  return GetFixed<int16_t>(ST::kSignedInt16);
}
void TKestrelVariant::SetAsSmallInt(int16_t value) {
  SetFixed(ST::kSignedInt16, value);
}
int32_t TKestrelVariant::AsInteger() const {
  return GetFixed<int32_t>(ST::kSignedInt32);
}
void TKestrelVariant::SetAsInteger(int32_t value) {
  SetFixed(ST::kSignedInt32, value);
}
int64_t TKestrelVariant::AsLargeInt() const {
  return GetFixed<int64_t>(ST::kSignedInt64);
}
void TKestrelVariant::SetAsLargeInt(int64_t value) {
  SetFixed(ST::kSignedInt64, value);
}
uint8_t TKestrelVariant::AsByte() const {
  return GetFixed<uint8_t>(ST::kUnsignedInt8);
}
void TKestrelVariant::SetAsByte(uint8_t value) {
  SetFixed(ST::kUnsignedInt8, value);
}
uint16_t TKestrelVariant::AsWord() const {
  return GetFixed<uint16_t>(ST::kUnsignedInt16);
}
void TKestrelVariant::SetAsWord(uint16_t value) {
  SetFixed(ST::kUnsignedInt16, value);
}
uint32_t TKestrelVariant::AsCardinal() const {
  return GetFixed<uint32_t>(ST::kUnsignedInt32);
}
void TKestrelVariant::SetAsCardinal(uint32_t value) {
  SetFixed(ST::kUnsignedInt32, value);
}
float TKestrelVariant::AsSingle() const {
  return GetFixed<float>(ST::kSingle);
}
void TKestrelVariant::SetAsSingle(float value) {
  SetFixed(ST::kSingle, value);
}
double TKestrelVariant::AsDouble() const {
  return GetFixed<double>(ST::kFloat);
}
void TKestrelVariant::SetAsDouble(double value) {
  SetFixed(ST::kFloat, value);
}
long double TKestrelVariant::AsExtended() const {
  return GetFixed<long double>(ST::kExtended);
}
void TKestrelVariant::SetAsExtended(long double value) {
  SetFixed(ST::kExtended, value);
}
int32_t TKestrelVariant::AsDateNumber() const {
  return GetFixed<int32_t>(ST::kDate);
}
void TKestrelVariant::SetAsDateNumber(int32_t value) {
  SetFixed(ST::kDate, value);
}
platform::DateTime TKestrelVariant::AsDate() const {
  return DateNumberToDateTime(AsDateNumber());
}
void TKestrelVariant::SetAsDate(platform::DateTime value) {
  SetAsDateNumber(DateTimeToDateNumber(value));
}
int32_t TKestrelVariant::AsTimeNumber() const {
  return GetFixed<int32_t>(ST::kTime);
}
void TKestrelVariant::SetAsTimeNumber(int32_t value) {
  SetFixed(ST::kTime, value);
}
platform::DateTime TKestrelVariant::AsTime() const {
  return TimeNumberToDateTime(AsTimeNumber());
}
void TKestrelVariant::SetAsTime(platform::DateTime value) {
  SetAsTimeNumber(DateTimeToTimeNumber(value));
}
platform::TimeStamp TKestrelVariant::AsDateTimePair() const {
  const auto parts = GetFixed<std::array<int32_t, 2>>(ST::kDateTime);
  return {parts[0], parts[1]};
}
void TKestrelVariant::SetAsDateTimePair(platform::TimeStamp value) {
  SetFixed(ST::kDateTime, std::array<int32_t, 2>{value.date, value.time});
}
platform::DateTime TKestrelVariant::AsDateTime() const {
  return DateTimePairToDateTime(AsDateTimePair());
}
void TKestrelVariant::SetAsDateTime(platform::DateTime value) {
  SetAsDateTimePair(DateTimeToDateTimePair(value));
}
bool TKestrelVariant::AsBoolean() const {
  // Any nonzero 16-bit value counts as true.
  return GetFixed<int16_t>(ST::kLogical) != 0;
}
void TKestrelVariant::SetAsBoolean(bool value) {
  // true is stored as -1, with every bit set, and false as 0.
  SetFixed(ST::kLogical, static_cast<int16_t>(value ? -1 : 0));
}
double TKestrelVariant::AsCurrency() const {
  return GetFixed<double>(ST::kCurrency);
}
void TKestrelVariant::SetAsCurrency(double value) {
  double amount = 0;
  // TryToCurrency checks the range and rounds to four decimals; a value it rejects is quoted in
  // E10439 as FloatToText writes a double.
  if (!TryToCurrency(value, amount)) {
    throw EKestrelException("'%s' is not a valid currency value", {FloatToText(value, ST::kFloat)},
                            10439);
  }
  SetFixed(ST::kCurrency, amount);
}

std::string TKestrelVariant::AsString() const {
  CheckNotNull();
  // Narrow text is read up to the first zero or to size_, whichever comes first. Other types are
  // converted to kString in a temporary and read from it.
  if (IsNarrowText(type_)) {
    const auto* chars = reinterpret_cast<const char*>(data_);
    return std::string(chars, strnlen(chars, static_cast<std::size_t>(size_)));
  }
  TKestrelVariant converted;
  ConvertStorageValue(data_, size_, type_, ST::kString, converted);
  return converted.AsString();
}

void TKestrelVariant::SetAsString(std::string_view value) {
  // A kNone value becomes kString, and narrow types store the text directly. An empty text makes a
  // wide or blob value null without conversion. Any other case gets a terminator appended and is
  // converted from kString into the value's type.
  if (type_ == ST::kNone) {
    type_ = ST::kString;
  }
  if (IsNarrowText(type_)) {
    StoreText(value);
    return;
  }
  if (value.empty() && (IsWideText(type_) || IsBlobStorageType(type_))) {
    SetNull();
    return;
  }
  std::string bytes(value);
  bytes += '\0';
  SetConverted(ST::kString, bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::u16string TKestrelVariant::AsWideString() const {
  CheckNotNull();
  if (IsWideText(type_)) {
    std::u16string text;
    // Reads whole 2-byte units until a zero unit; an odd trailing byte is skipped because i + 1 <
    // size_ fails for it.
    for (int32_t i = 0; i + 1 < size_; i += 2) {
      char16_t unit;
      std::memcpy(&unit, data_ + i, 2);
      if (unit == 0) {
        break;
      }
      text += unit;
    }
    return text;
  }
  TKestrelVariant converted;
  ConvertStorageValue(data_, size_, type_, ST::kWideString, converted);
  return converted.AsWideString();
}

void TKestrelVariant::SetAsWideString(std::u16string_view value) {
  // Mirrors SetAsString for the wide types. An empty text makes narrow or blob values null, and
  // other types receive the text with its zero unit, converted from kWideString.
  if (type_ == ST::kNone) {
    type_ = ST::kWideString;
  }
  if (IsWideText(type_)) {
    StoreWideText(value);
    return;
  }
  if (value.empty() && (IsNarrowText(type_) || IsBlobStorageType(type_))) {
    SetNull();
    return;
  }
  std::u16string units(value);
  units += u'\0';
  SetConverted(ST::kWideString, units.data(), static_cast<int32_t>(units.size() * 2));
}

// Platform variants.

void TKestrelVariant::FromPlatformVariant(const dataset::Variant& value) {
  using dataset::VarType;
  // Each platform type calls its typed setter, so a typed value receives the number converted into
  // its own type, and a platform null keeps the type. Integers pass through ToInt64, and kInt64 is
  // set directly, so 2^53 + 1 keeps every digit.
  switch (value.Type()) {
    case VarType::kNull:
      SetNull();
      return;
    case VarType::kSmallint:
      SetAsSmallInt(static_cast<int16_t>(value.ToInt64()));
      return;
    case VarType::kInteger:
      SetAsInteger(static_cast<int32_t>(value.ToInt64()));
      return;
    case VarType::kSingle:
      SetAsSingle(static_cast<float>(value.ToDouble()));
      return;
    case VarType::kDouble:
      SetAsDouble(value.ToDouble());
      return;
    case VarType::kCurrency:
      SetAsCurrency(value.ToDouble());
      return;
    case VarType::kDate:
      SetAsDateTime(value.ToDateTime());
      return;
    case VarType::kOleStr:
      SetAsWideString(value.ToOleStr());
      return;
    case VarType::kBoolean:
      SetAsBoolean(value.ToBoolean());
      return;
    case VarType::kShortInt:
      SetAsShortInt(static_cast<int8_t>(value.ToInt64()));
      return;
    case VarType::kByte:
      SetAsByte(static_cast<uint8_t>(value.ToInt64()));
      return;
    case VarType::kWord:
      SetAsWord(static_cast<uint16_t>(value.ToInt64()));
      return;
    case VarType::kLongWord:
      SetAsCardinal(static_cast<uint32_t>(value.ToInt64()));
      return;
    case VarType::kInt64:
      SetAsLargeInt(value.ToInt64());
      return;
    case VarType::kString:
      SetAsString(value.ToString());
      return;
    default:
      break;
  }
  // Other platform types throw E30113, naming the type by its numeric code.
  throw EKestrelException("Unsupported Variant Type %s",
                          {std::to_string(static_cast<int>(value.Type()))}, 30113);
}

dataset::Variant TKestrelVariant::ToPlatformVariant() const {
  using dataset::Variant;
  switch (type_) {
    case ST::kChar:
    case ST::kString:
    case ST::kBlob: {
      // Narrow text and blobs are read straight from the bytes up to the first zero, without
      // conversion; a null value throws E30016.
      CheckNotNull();
      const auto* chars = reinterpret_cast<const char*>(data_);
      return Variant::FromString(
          std::string_view(chars, strnlen(chars, static_cast<std::size_t>(size_))));
    }
    case ST::kWideChar:
    case ST::kWideString:
      return Variant::FromOleStr(AsWideString());
    case ST::kSignedInt8:
    case ST::kSignedInt16:
    case ST::kSignedInt32:
    case ST::kUnsignedInt8:
    case ST::kUnsignedInt16:
      // These integer types fit in int32 and go through AsInteger, which throws on null.
      return Variant::FromInteger(AsInteger());
    // Past 32 bits a whole number keeps every digit rather than going
    // through a double or wrapping.
    case ST::kUnsignedInt32:
      return Variant::FromLongWord(static_cast<uint32_t>(AsLargeInt()));
    case ST::kSignedInt64:
      return IsNull() ? Variant::Null() : Variant::FromInt64(AsLargeInt());
    case ST::kSingle:
    case ST::kFloat:
    case ST::kExtended:
    case ST::kCurrency:
      // Floating types and currency go out as double, so an extended value is converted down
      // through AsDouble.
      return Variant::FromDouble(AsDouble());
    case ST::kDate:
      // Dates and times become doubles in DateTime units: day number 693595 gives 1, and 43200000
      // ms gives 0.5.
      return Variant::FromDouble(AsDate());
    case ST::kTime:
      return Variant::FromDouble(AsTime());
    case ST::kDateTime:
      return Variant::FromDateTime(AsDateTime());
    case ST::kLogical:
      return Variant::FromBoolean(AsBoolean());
    default:
      break;
  }
  // A type without a mapping gives a platform null when the value is null, and otherwise throws
  // E30114 with the type's name.
  if (IsNull()) {
    return Variant::Null();
  }
  throw EKestrelException("Unsupported Variant Type %s", {StorageTypeName(type_)}, 30114);
}

}  // namespace kestrel
