#pragma once
// Field values between a Kestrel record image and the dataset's native
// forms (dataset/field.h): Date fields are date-times outside and day
// numbers inside, Time fields milliseconds inside, DateTime both numbers;
// Single and Extended values are widened to double; bytes fields are copied
// raw (VarBytes as the 16-bit length and the field's bytes).

#include <cstdint>

#include "dataset/field_def.h"
#include "kestrel/storage/dictionary/dictionary_fields.h"

namespace kestrel {

// The dataset field type and size a Kestrel field shows as.
dataset::TFieldType FieldTypeOf(const TKestrelFieldDef& field);
int FieldSizeOf(const TKestrelFieldDef& field);

// REQUIRES: the field is not NULL in record and is no BLOB field; dest
// holds NativeDataSize(type, size) bytes.
void RecordToNative(const uint8_t* record, int fieldNo, const TKestrelFieldDef& field,
                    dataset::TFieldType type, int size, void* dest);
// Stores a native value into the record (clearing its null bit).
void NativeToRecord(uint8_t* record, int fieldNo, const TKestrelFieldDef& field,
                    dataset::TFieldType type, int size, const void* source);

}  // namespace kestrel
