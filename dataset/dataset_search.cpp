// Searching a dataset (Locate) and filtering it.

#include <algorithm>
#include <cstring>

#include "dataset/data_source.h"
#include "dataset/dataset.h"
#include "dataset/dataset_errors.h"
#include "dataset/dataset_state.h"
#include "dataset/fields.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"

namespace dataset {

using detail::IsEditState;
using detail::TempState;

// ---------------------------------------------------------------- search, filter

bool TDataSet::KeyValuesMatch(const std::vector<TField*>& fields,
                              const std::vector<Variant>& values, TLocateOptions options) const {
  // fields and values are paired by index, and every pair must match.
  const bool caseInsensitive =
      (options & static_cast<uint8_t>(TLocateOption::loCaseInsensitive)) != 0;
  const bool partial = (options & static_cast<uint8_t>(TLocateOption::loPartialKey)) != 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const TField& field = *fields[i];
    const Variant& value = values[i];
    // A clear key matches only a NULL field.
    if (value.IsClear()) {
      if (!field.IsNull())
        return false;
      continue;
    }
    if (field.IsNull())
      return false;
    try {
      if (IsTextFieldType(field.DataType())) {
        const std::string text = field.AsString();
        const std::string key = value.ToString();
        bool match;
        if (partial) {
          match = caseInsensitive ? platform::StartsWithText(text, key) : text.starts_with(key);
        } else {
          match = caseInsensitive ? platform::SameText(text, key) : text == key;
        }
        if (!match)
          return false;
        continue;
      }
      switch (field.DataType()) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftAutoInc:
        case TFieldType::ftLargeint:
          // A floating key is compared as a double, so a key of 2.5 does not match a field holding
          // 2.
          if (value.IsNumeric() &&
              (value.Type() == VarType::kDouble || value.Type() == VarType::kSingle)) {
            if (static_cast<double>(field.AsLargeInt()) != value.ToDouble())
              return false;
          } else if (field.AsLargeInt() != value.ToInt64()) {
            return false;
          }
          break;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
          if (field.AsFloat() != value.ToDouble())
            return false;
          break;
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
          if (field.AsDateTime() != value.ToDateTime())
            return false;
          break;
        case TFieldType::ftBoolean:
          if (field.AsBoolean() != value.ToBoolean())
            return false;
          break;
        default:
          if (field.AsString() != value.ToString())
            return false;
          break;
      }
    } catch (const platform::EConvertError&) {
      return false;  // a key that cannot be this field's value matches nothing
    }
  }
  return true;
}

bool TDataSet::Locate(std::string_view keyFields, const std::vector<Variant>& values,
                      TLocateOptions options) {
  CheckBrowseMode();
  std::vector<TField*> fields;
  for (const std::string& name : SplitFieldNames(keyFields))
    fields.push_back(&FieldByName(name));
  if (fields.empty() || fields.size() != values.size()) {
    DatabaseError("Locate needs one value for each key field");
  }
  // The scan moves the cursor away from the window's current record.
  CursorPosChanged();
  InternalFirst();
  bool found = false;
  {
    TRecordBuffer previous = viewBuffer_;
    // While the scan runs, fields read the temp buffer, so KeyValuesMatch sees each scanned
    // record. viewBuffer_ is restored whether the scan ends normally or by an exception.
    viewBuffer_ = TempBuffer();
    try {
      while (ReadRecord(TempBuffer(), TGetMode::gmNext, false) == TGetResult::grOK) {
        if (KeyValuesMatch(fields, values, options)) {
          found = true;
          break;
        }
      }
    } catch (...) {
      viewBuffer_ = previous;
      CursorPosChanged();
      UpdateCursorPos();
      throw;
    }
    viewBuffer_ = previous;
  }
  if (!found) {
    CursorPosChanged();
    // The cursor goes back to the active record.
    UpdateCursorPos();
    return false;
  }
  Fire(BeforeScroll);
  // The cursor is placed on the found record, and the window is rebuilt centred on it.
  InternalSetToRecord(TempBuffer());
  Resync(rmExact | rmCenter);
  Fire(AfterScroll);
  return true;
}

void TDataSet::RestateAfterFilterChange() {
  // Filter settings matter only while filtering is on.
  if (Active() && filtered_) {
    CheckBrowseMode();
    FilterChanged();
    First();
  }
}

void TDataSet::SetFilter(std::string_view text) {
  filter_ = std::string(text);
  RestateAfterFilterChange();
}

void TDataSet::SetFiltered(bool value) {
  if (filtered_ == value)
    return;
  filtered_ = value;
  // Turning filtering on or off changes the visible records, so the dataset returns to the first
  // record.
  if (Active()) {
    CheckBrowseMode();
    FilterChanged();
    First();
  }
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
  filterOptions_ = options;
  RestateAfterFilterChange();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  onFilterRecord_ = std::move(handler);
  RestateAfterFilterChange();
}

void TDataSet::InternalHandleException(const std::exception& error) {
  // The handler, when set, takes the place of the error dialog.
  if (OnHandleException) {
    OnHandleException(error);
  } else {
    platform::Dialogs().ShowError(error.what());
  }
}

}  // namespace dataset
