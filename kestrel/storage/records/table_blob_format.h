#pragma once
// The BLOB reference in a record and the BLOB block header, as the table's
// record and BLOB operations share them (the layout is in table_data.h).

#include <cstdint>

#include "kestrel/storage/dictionary/dictionary_fields.h"
#include "kestrel/storage/streams/local_blob_stream.h"
#include "kestrel/storage/values/variant.h"

namespace kestrel::blob_format {

inline constexpr int32_t kBlobHeaderSize = 12;

inline uint16_t BlobMarker(const uint8_t* field) {
  return static_cast<uint16_t>(field[6] | field[7] << 8);
}

inline void SetBlobMarker(uint8_t* field, uint16_t marker) {
  field[6] = static_cast<uint8_t>(marker & 0xFF);
  field[7] = static_cast<uint8_t>(marker >> 8);
}

// The bytes of a field's default BLOB value. A text default keeps its
// characters, not the terminating zero of the value's buffer.
TKestrelBlobValue DefaultBlobValue(const TKestrelFieldDef& field, const TKestrelVariant& value);

}  // namespace kestrel::blob_format
