#pragma once
// Field values in a record buffer: reading one as a typed value and
// storing one converted to the field's storage type.

#include <cstdint>

#include "kestrel/storage/dictionary/dictionary_fields.h"
#include "kestrel/storage/values/variant.h"

namespace kestrel {

// The typed value of a field in a record buffer, borrowing the buffer; a
// text reaches up to its terminating zero.
TKestrelVariant FieldValue(const uint8_t* record, int fieldNo, const TKestrelFieldDef& field);
// Stores a value into a field of a record buffer, converted to the field's
// storage type; a text longer than the field is cut on a UTF-8 character
// boundary and keeps its zero. NULL
// sets the field's null bit. Conversion errors propagate. BLOB fields hold
// a block reference, not their value: they go through the table's WriteBlob
// ("Invalid field type for a direct value = %s", 10656, here).
void SetFieldValue(uint8_t* record, int fieldNo, const TKestrelFieldDef& field,
                   const TKestrelVariant& value);

}  // namespace kestrel
