/*
 * Converts one field between a Kestrel record image and the dataset's native buffer, in both
 * directions. FieldTypeOf and FieldSizeOf give the type and size the dataset uses for a field.
 * RecordToNative and NativeToRecord then use that pair to shape the native buffer. Byte fields are
 * copied raw at the field's DataOffset. Every other type goes through a TKestrelVariant read with
 * FieldValue or written with SetFieldValue.
 */
#include "kestrel/engine/field_values.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dataset/field.h"
#include "kestrel/storage/records/table_data.h"
#include "kestrel/storage/values/variant.h"

namespace kestrel {

using dataset::TFieldType;

namespace {

// memcpy lets a value be stored at any address without alignment or aliasing trouble.
template <typename T>
void Put(void* dest, T value) {
  std::memcpy(dest, &value, sizeof value);
}

template <typename T>
T Get(const void* source) {
  T value;
  std::memcpy(&value, source, sizeof value);
  return value;
}

}  // namespace

dataset::TFieldType FieldTypeOf(const TKestrelFieldDef& field) {
  // A time stamp has no dataset type of its own; it shows as a date-time.
  if (field.DataType() == TKestrelDataType::kTimeStamp) {
    return TFieldType::ftDateTime;
  }
  return DataTypeToFieldType(field.DataType());
}

int FieldSizeOf(const TKestrelFieldDef& field) {
  // Only string and byte types carry a size; every other type reports 0.
  switch (FieldTypeOf(field)) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
      return field.Size();
    default:
      return 0;
  }
}

void RecordToNative(const uint8_t* record, int fieldNo, const TKestrelFieldDef& field,
                    TFieldType type, int size, void* dest) {
  if (type == TFieldType::ftBytes || type == TFieldType::ftVarBytes) {
    // Copies at most the smaller of the native size and the stored data size; for example, size 10
    // and DataSize 6 copy 6 bytes.
    const auto count = static_cast<size_t>(std::min(size, field.DataSize()));
    auto* out = static_cast<uint8_t*>(dest);
    // VarBytes puts the copied count in a 2-byte prefix, and the data starts after it.
    if (type == TFieldType::ftVarBytes) {
      Put(out, static_cast<uint16_t>(count));
      out += 2;
    }
    // The whole native area is zeroed first, so a value shorter than size ends in zero padding.
    std::memset(out, 0, static_cast<size_t>(size));
    std::memcpy(out, record + field.DataOffset(), count);
    return;
  }
  const TKestrelVariant value = FieldValue(record, fieldNo, field);
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
      const std::string text = value.AsString();
      // Text longer than the native size is cut to size characters before PutStringData stores it.
      const size_t count = std::min(text.size(), static_cast<size_t>(size));
      dataset::PutStringData(std::string_view(text).substr(0, count), size,
                             static_cast<char*>(dest));
      break;
    }
    case TFieldType::ftWideString: {
      const std::u16string text = value.AsWideString();
      const size_t count = std::min(text.size(), static_cast<size_t>(size));
      std::memcpy(dest, text.data(), count * 2);
      // The terminator goes right after the copied characters. A string of full length therefore
      // writes its terminator at byte size*2.
      Put(static_cast<char*>(dest) + count * 2, char16_t{0});
      break;
    }
    case TFieldType::ftSmallint:
      Put(dest, static_cast<int16_t>(value.AsLargeInt()));
      break;
    case TFieldType::ftWord:
      Put(dest, static_cast<uint16_t>(value.AsLargeInt()));
      break;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      Put(dest, static_cast<int32_t>(value.AsLargeInt()));
      break;
    case TFieldType::ftLargeint:
      Put(dest, value.AsLargeInt());
      break;
    case TFieldType::ftBoolean:
      // Booleans are stored natively as a 16-bit 1 or 0.
      Put(dest, static_cast<int16_t>(value.AsBoolean() ? 1 : 0));
      break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      // Float, Currency and BCD all leave as a double.
      Put(dest, value.AsDouble());
      break;
    case TFieldType::ftDate:
      Put(dest, value.AsDate());
      break;
    case TFieldType::ftTime:
      Put(dest, value.AsTime());
      break;
    case TFieldType::ftDateTime:
      Put(dest, value.AsDateTime());
      break;
    // Any other type leaves dest untouched.
    default:
      break;
  }
}

void NativeToRecord(uint8_t* record, int fieldNo, const TKestrelFieldDef& field, TFieldType type,
                    int size, const void* source) {
  if (type == TFieldType::ftBytes || type == TFieldType::ftVarBytes) {
    const auto* in = static_cast<const uint8_t*>(source);
    // Starts from the native size. VarBytes then narrows it to its own length prefix, and the
    // field's DataSize caps it last. For example, size 8, prefix 5 and DataSize 4 store 4 bytes.
    size_t count = static_cast<size_t>(size);
    if (type == TFieldType::ftVarBytes) {
      count = std::min<size_t>(Get<uint16_t>(in), count);
      in += 2;
    }
    count = std::min(count, static_cast<size_t>(field.DataSize()));
    // The whole stored field is cleared before the copy, so no bytes of an older, longer value
    // remain.
    std::memset(record + field.DataOffset(), 0, static_cast<size_t>(field.DataSize()));
    std::memcpy(record + field.DataOffset(), in, count);
    // This path does not go through SetFieldValue, so it clears the null bit itself.
    SetFieldNull(record, fieldNo, false);
    return;
  }
  TKestrelVariant value;
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      value.SetAsString(dataset::StringData(static_cast<const char*>(source), size));
      break;
    case TFieldType::ftWideString: {
      const auto* text = static_cast<const char16_t*>(source);
      size_t length = 0;
      // Scans up to size characters for a terminator; a value that fills the field has none and is
      // taken whole.
      while (length < static_cast<size_t>(size) && Get<char16_t>(text + length) != 0) {
        ++length;
      }
      std::u16string copy(length, u'\0');
      std::memcpy(copy.data(), text, length * 2);
      value.SetAsWideString(copy);
      break;
    }
    case TFieldType::ftSmallint:
      value.SetAsSmallInt(Get<int16_t>(source));
      break;
    case TFieldType::ftWord:
      value.SetAsWord(Get<uint16_t>(source));
      break;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      value.SetAsInteger(Get<int32_t>(source));
      break;
    case TFieldType::ftLargeint:
      value.SetAsLargeInt(Get<int64_t>(source));
      break;
    case TFieldType::ftBoolean:
      value.SetAsBoolean(Get<int16_t>(source) != 0);
      break;
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
      value.SetAsDouble(Get<double>(source));
      break;
    case TFieldType::ftCurrency:
      // Unlike RecordToNative, Currency is stored here as a currency value rather than a plain
      // double.
      value.SetAsCurrency(Get<double>(source));
      break;
    case TFieldType::ftDate:
      value.SetAsDate(Get<double>(source));
      break;
    case TFieldType::ftTime:
      value.SetAsTime(Get<double>(source));
      break;
    case TFieldType::ftDateTime:
      value.SetAsDateTime(Get<double>(source));
      break;
    default:
      // An unhandled type returns without storing anything, so the record and its null bit stay as
      // they were.
      return;
  }
  SetFieldValue(record, fieldNo, field, value);
}

}  // namespace kestrel
