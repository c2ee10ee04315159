/*
 * Builds and searches the table component's list of full field definitions, and converts between
 * them and the engine's own field definitions. AdvFieldDefsOf copies each chosen engine field's
 * type, size, default, auto-increment and BLOB settings into a new definition. The constraint
 * overload runs that over all fields, then folds in NOT NULL and check bounds by matching each
 * constraint's target object ID to the field's. AddEngineField goes the other way: it appends one
 * engine field and recomputes the layout after each addition.
 */
#include "kestrel/engine/adv_field_defs.h"

#include "kestrel/engine/component_errors.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

// Appends a definition with the given name, type, size and required flag, and every other member
// keeps its default. Duplicate names are not rejected, so IndexOf and Find then reach only the
// first one. The returned reference points into the vector, so the next Add can invalidate it.
TKestrelAdvFieldDef& TKestrelAdvFieldDefs::Add(std::string_view name, TKestrelDataType dataType,
                                               int32_t size, bool required) {
  TKestrelAdvFieldDef& def = items_.emplace_back();
  def.Name = std::string(name);
  def.DataType = dataType;
  def.Size = size;
  def.Required = required;
  return def;
}

int TKestrelAdvFieldDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (platform::SameText(items_[i].Name, name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TKestrelAdvFieldDef& TKestrelAdvFieldDefs::Find(std::string_view name) {
  const int index = IndexOf(name);
  if (index < 0) {
    // The name fills the %s of kFieldNotFound, and the exception carries native code 40034.
    throw EKestrelException(kFieldNotFound, {name}, kErrFieldNotFound);
  }
  return items_[static_cast<size_t>(index)];
}

TKestrelAdvFieldDefs AdvFieldDefsOf(const TKestrelFieldDefs& fields,
                                    const std::vector<int>& fieldNos) {
  TKestrelAdvFieldDefs defs;
  // With fieldNos empty the loop takes fields 0 to Count()-1. Otherwise it takes only the listed
  // field numbers, in the listed order, so {2, 0} yields the third field and then the first.
  // Required stays false here; only the constraint overload sets it.
  const int count = fieldNos.empty() ? fields.Count() : static_cast<int>(fieldNos.size());
  for (int i = 0; i < count; ++i) {
    const TKestrelFieldDef& field =
        *fields.Items(fieldNos.empty() ? i : fieldNos[static_cast<size_t>(i)]);
    TKestrelAdvFieldDef& def = defs.Add(field.Name, field.DataType(), field.Size());
    // A Null default leaves the definition's variant empty, and AddEngineField reads that as no
    // default.
    if (!field.DefaultValue.IsNull()) {
      def.DefaultValue = field.DefaultValue.ToPlatformVariant();
    }
    def.Increment = field.Increment;
    def.InitialValue = field.InitialValue;
    def.MinValue = field.MinValue;
    def.MaxValue = field.MaxValue;
    def.Cycled = field.Cycled;
    def.BlobCompressionAlgorithm = field.BlobCompressionAlgorithm;
    def.BlobCompressionMode = field.BlobCompressionMode;
    def.BlobBlockSize = field.BlobBlockSize;
  }
  return defs;
}

TKestrelAdvFieldDefs AdvFieldDefsOf(const TKestrelFieldDefs& fields,
                                    const TKestrelConstraintDefs& constraints) {
  // No field numbers are passed, so defs[i] lines up with fields.Items(i) for each i in the loop
  // below.
  TKestrelAdvFieldDefs defs = AdvFieldDefsOf(fields);
  for (int i = 0; i < fields.Count(); ++i) {
    const int32_t fieldID = fields.Items(i)->ObjectID;
    TKestrelAdvFieldDef& def = defs[i];
    // Every constraint is checked against every field, so a field gets all of its constraints
    // applied, and a later check constraint's non-null bound replaces an earlier one.
    for (int c = 0; c < constraints.Count(); ++c) {
      const TKestrelConstraintDef& constraint = *constraints.Items(c);
      if (constraint.TargetReference.ObjectID != fieldID) {
        continue;
      }
      if (constraint.ConstraintType() == kConstraintNotNull) {
        def.Required = true;
      } else if (constraint.ConstraintType() == kConstraintCheck) {
        const auto& check = static_cast<const TKestrelConstraintDefCheck&>(constraint);
        if (!check.LowerBound.IsNull()) {
          def.LowerBound = check.LowerBound.ToPlatformVariant();
        }
        if (!check.UpperBound.IsNull()) {
          def.UpperBound = check.UpperBound.ToPlatformVariant();
        }
      }
    }
  }
  return defs;
}

void AddEngineField(TKestrelFieldDefs& fields, const TKestrelAdvFieldDef& def) {
  TKestrelFieldDef& field = *fields.AddField(def.Name, def.DataType, def.Size);
  // Both an empty and a Null variant mean no default, so the engine field's default is left as
  // AddField made it.
  if (!def.DefaultValue.IsEmpty() && !def.DefaultValue.IsNull()) {
    field.DefaultValue.FromPlatformVariant(def.DefaultValue);
  }
  field.Increment = def.Increment;
  field.InitialValue = def.InitialValue;
  field.MinValue = def.MinValue;
  field.MaxValue = def.MaxValue;
  field.Cycled = def.Cycled;
  const int algorithm = def.BlobCompressionAlgorithm;
  // Values outside 1..3 become 0, so 7 or -1 stores no compression, while 2 is kept as 2.
  field.BlobCompressionAlgorithm =
      static_cast<uint8_t>(algorithm >= 1 && algorithm <= 3 ? algorithm : 0);
  field.BlobCompressionMode = static_cast<uint8_t>(def.BlobCompressionMode);
  field.BlobBlockSize = def.BlobBlockSize;
  // The layout is recomputed after every append, so adding n fields one by one computes it n
  // times.
  fields.CalculateLayout();
}

}  // namespace kestrel
