/*
 * Reads a field of a record buffer into a typed variant and writes a variant back into it.
 * FieldValue returns the variant as constructed, with no data, for a null field or an empty text,
 * and otherwise trims text to its terminating zero. SetFieldValue converts to the field's storage
 * type, zeroes the field's bytes, copies what fits and re-terminates an overlong text. Both work
 * from the field definition's offset and size and from the record's null bits.
 */
#include "kestrel/storage/records/record_values.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

TKestrelVariant FieldValue(const uint8_t* record, int fieldNo, const TKestrelFieldDef& field) {
  TKestrelVariant value(field.StorageType());
  if (IsFieldNull(record, fieldNo)) {
    return value;
  }
  const uint8_t* data = record + field.DataOffset();
  int32_t size = field.DataSize();
  switch (field.StorageType()) {
    case TKestrelStorageType::kChar:
    case TKestrelStorageType::kString: {
      // The last byte of the field is kept for the zero, so a full text measures size - 1; e.g.
      // DataSize 10 holding "abc" gives length 3, and size becomes 4 so that the value includes
      // its zero.
      const auto length = static_cast<int32_t>(
          strnlen(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size - 1)));
      if (length == 0) {
        return value;
      }
      size = length + 1;
      break;
    }
    case TKestrelStorageType::kWideChar:
    case TKestrelStorageType::kWideString: {
      int32_t units = 0;
      // Counts 2-byte units up to a zero unit or size / 2 - 1 units; e.g. DataSize 8 holds at most
      // 3 units, and 3 units give size 8 with the zero unit.
      while (units < size / 2 - 1 && (data[units * 2] | data[units * 2 + 1]) != 0) {
        ++units;
      }
      if (units == 0) {
        return value;
      }
      size = (units + 1) * 2;
      break;
    }
    default:
      break;
  }
  value.SetData(data, size, false, field.StorageType());
  return value;
}

void SetFieldValue(uint8_t* record, int fieldNo, const TKestrelFieldDef& field,
                   const TKestrelVariant& value) {
  if (IsBlobStorageType(field.StorageType())) {
    throw EKestrelException("Invalid field type for a direct value = %s", {field.Name}, 10656);
  }
  const TKestrelVariant* stored = &value;
  TKestrelVariant converted;
  if (!value.IsNull() && value.DataType() != field.StorageType()) {
    converted = value;
    converted.ConvertTo(field.StorageType());
    stored = &converted;
  }
  uint8_t* target = record + field.DataOffset();
  // The whole field is zeroed first, so a shorter value leaves zeros after it and a null field
  // keeps no old bytes.
  std::memset(target, 0, static_cast<std::size_t>(field.DataSize()));
  if (stored->IsNull()) {
    SetFieldNull(record, fieldNo, true);
    return;
  }
  const int32_t n = std::min(stored->Size(), field.DataSize());
  std::memcpy(target, stored->Data(), static_cast<std::size_t>(n));
  // A cut text keeps its terminating zero.
  if (stored->Size() > field.DataSize()) {
    const TKestrelStorageType type = field.StorageType();
    if (type == TKestrelStorageType::kWideChar || type == TKestrelStorageType::kWideString) {
      target[n - 1] = 0;
      target[n - 2] = 0;
    } else if (type == TKestrelStorageType::kChar || type == TKestrelStorageType::kString) {
      // The cut falls on a character boundary: a character that does not
      // fit whole goes whole, never leaving half of its bytes behind.
      const std::string_view text(reinterpret_cast<const char*>(stored->Data()),
                                  static_cast<std::size_t>(stored->Size()));
      // Example: a 4-byte field and the text "abé" (5 bytes with its zero) gives n = 4; the 3-byte
      // prefix would split é, so kept is 2 and bytes 2..3 become zero.
      const std::size_t kept = platform::Utf8Prefix(text, static_cast<std::size_t>(n - 1)).size();
      std::memset(target + kept, 0, static_cast<std::size_t>(n) - kept);
    }
  }
  SetFieldNull(record, fieldNo, false);
}

}  // namespace kestrel
