#pragma once
// The table component's full field definitions: beside what a dataset field
// definition holds, the engine's data type, default value, bounds, the
// auto-increment settings and the BLOB settings. CreateTable uses them when
// there are any; ImportTable takes them from a Kestrel source.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/variant.h"
#include "kestrel/storage/dictionary/dictionary_constraints.h"
#include "kestrel/storage/dictionary/dictionary_fields.h"
#include "kestrel/storage/values/data_types.h"

namespace kestrel {

struct TKestrelAdvFieldDef {
  std::string Name;
  TKestrelDataType DataType = TKestrelDataType::kNone;
  int32_t Size = 0;
  bool Required = false;
  dataset::Variant DefaultValue;  // empty or Null: none
  dataset::Variant LowerBound;    // empty or Null: unbounded
  dataset::Variant UpperBound;
  int64_t Increment = 1;
  int64_t InitialValue = 0;
  int64_t MinValue = 0;
  int64_t MaxValue = 9223372036854775807;
  bool Cycled = false;
  // 1 zlib, 2 bzip2, 3 PPM, anything else none.
  int BlobCompressionAlgorithm = 0;
  int BlobCompressionMode = 0;
  int32_t BlobBlockSize = 102400;
};

class TKestrelAdvFieldDefs {
 public:
  TKestrelAdvFieldDef& Add(std::string_view name, TKestrelDataType dataType, int32_t size = 0,
                           bool required = false);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TKestrelAdvFieldDef& operator[](int index) { return items_.at(static_cast<size_t>(index)); }
  const TKestrelAdvFieldDef& operator[](int index) const {
    return items_.at(static_cast<size_t>(index));
  }
  // Letter case ignored; -1 when absent.
  int IndexOf(std::string_view name) const;
  // "Field '%s' not found" for an unknown name.
  TKestrelAdvFieldDef& Find(std::string_view name);
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<TKestrelAdvFieldDef> items_;
};

// The definitions of the engine fields, in order (fieldNos: the fields
// to take, all when empty).
TKestrelAdvFieldDefs AdvFieldDefsOf(const TKestrelFieldDefs& fields,
                                    const std::vector<int>& fieldNos = {});
// The definitions of a stored table's fields with what its constraints
// say of them (NOT NULL, the check bounds), so that a table rebuilt from
// them keeps those rules.
TKestrelAdvFieldDefs AdvFieldDefsOf(const TKestrelFieldDefs& fields,
                                    const TKestrelConstraintDefs& constraints);
// Appends the engine field of a definition.
void AddEngineField(TKestrelFieldDefs& fields, const TKestrelAdvFieldDef& def);

}  // namespace kestrel
