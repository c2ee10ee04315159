#include "dataset/dataset.h"

#include <algorithm>
#include <cstring>

#include "dataset/data_source.h"
#include "dataset/dataset_errors.h"
#include "dataset/dataset_state.h"
#include "dataset/fields.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"

namespace dataset {

using detail::IsEditState;
using detail::TempState;

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // Implementations close in their own destructors, while their hooks still
  // exist; here only the links to data sources are cut.
  for (TDataSource* source : dataSources_)
    source->dataSet_ = nullptr;
  for (TDataSource* source : dataSources_)
    source->UpdateState();
}

// ---------------------------------------------------------------- opening

void TDataSet::SetActive(bool value) {
  if (value == Active())
    return;
  if (value) {
    Fire(BeforeOpen);
    try {
      OpenCursor();
    } catch (...) {
      CloseCursor();
      throw;
    }
    SetState(TDataSetState::dsBrowse);
    ClearBuffers();
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
    bof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterOpen);
    if (!IsEmpty())
      Fire(AfterScroll);
  } else {
    if (IsEditState(state_))
      CancelEdit(false);
    Fire(BeforeClose);
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    Fire(AfterClose);
  }
}

void TDataSet::OpenCursor() {
  InternalOpen();
  if (!fieldDefs_.Updated()) {
    fieldDefs_.Clear();
    InternalInitFieldDefs();
    fieldDefs_.SetUpdated(true);
  }
  if (defaultFields_)
    CreateDefaultFields();
  BindFields(true);
  AllocateBuffers();
}

void TDataSet::CloseCursor() {
  BindFields(false);
  if (IsCursorOpen())
    InternalClose();
  if (defaultFields_)
    DestroyDefaultFields();
  FreeBuffers();
  ClearBuffers();
  fieldDefs_.SetUpdated(false);
}

void TDataSet::CloseForDestruction() noexcept {
  for (TDataSetNotifyEvent* event :
       {&BeforeOpen, &AfterOpen, &BeforeClose, &AfterClose, &BeforeInsert, &AfterInsert,
        &BeforeEdit, &AfterEdit, &BeforePost, &AfterPost, &BeforeCancel, &AfterCancel,
        &BeforeDelete, &AfterDelete, &BeforeScroll, &AfterScroll, &OnCalcFields, &OnNewRecord}) {
    *event = nullptr;
  }
  OnDeleteError = nullptr;
  OnEditError = nullptr;
  OnPostError = nullptr;
  try {
    Close();
  } catch (...) {
    // Nothing can be reported from a destructor.
  }
}

TFieldDefs& TDataSet::UpdatedFieldDefs() {
  if (!fieldDefs_.Updated()) {
    fieldDefs_.Clear();
    InternalInitFieldDefs();
    fieldDefs_.SetUpdated(true);
  }
  return fieldDefs_;
}

void TDataSet::CreateDefaultFields() {
  fields_.clear();
  for (const TFieldDef& def : fieldDefs_) {
    if (!IsFieldTypeSupported(def.DataType))
      continue;
    std::unique_ptr<TField> field = CreateField(def.DataType, def.Size);
    field->SetFieldName(def.Name);
    field->SetRequired(def.Required);
    field->SetReadOnly(def.ReadOnly);
    field->fieldNo_ = def.FieldNo;
    if (def.DisplayWidth > 0)
      field->SetDisplayWidth(def.DisplayWidth);
    if (auto* stringField = dynamic_cast<TStringField*>(field.get());
        stringField != nullptr && def.ExactNumber) {
      stringField->SetExactNumber(true);
      stringField->SetAlignment(TAlignment::taRightJustify);
    }
    if (auto* stringField = dynamic_cast<TStringField*>(field.get()); stringField != nullptr)
      stringField->SetTextTypeName(def.TextTypeName);
    if (auto* floatField = dynamic_cast<TFloatField*>(field.get());
        floatField != nullptr && def.Precision > 0) {
      floatField->SetPrecision(def.Precision);
    }
    field->dataSet_ = this;
    fields_.push_back(std::move(field));
  }
}

void TDataSet::DestroyDefaultFields() {
  fields_.clear();
}

TField& TDataSet::AddField(std::unique_ptr<TField> field) {
  CheckInactive();
  if (FindField(field->FieldName()) != nullptr) {
    DatabaseErrorFmt(kDuplicateFieldName, {field->FieldName()});
  }
  if (defaultFields_) {
    fields_.clear();
    defaultFields_ = false;
  }
  field->dataSet_ = this;
  field->index_ = FieldCount();
  fields_.push_back(std::move(field));
  return *fields_.back();
}

void TDataSet::BindFields(bool binding) {
  calcAreaSize_ = 0;
  for (size_t i = 0; i < fields_.size(); ++i) {
    TField& field = *fields_[i];
    field.index_ = static_cast<int>(i);
    if (!binding)
      continue;
    if (field.IsCalculated() || field.FieldKind() == TFieldKind::fkLookup) {
      field.fieldNo_ = 0;
      field.calcOffset_ = calcAreaSize_;
      calcAreaSize_ += 1 + field.DataSize();
    } else if (defaultFields_ && field.fieldNo_ > 0) {
      // Made from its definition: a result may hold two columns of one
      // name, and each field must read its own.
    } else {
      const int defIndex = fieldDefs_.IndexOf(field.FieldName());
      if (defIndex < 0)
        DatabaseErrorFmt(kFieldNotFound, {field.FieldName()});
      field.fieldNo_ = defIndex + 1;
    }
  }
}

TField& TDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) {
    DatabaseErrorFmt(kFieldNotFound, {std::to_string(index)});
  }
  return *fields_[static_cast<size_t>(index)];
}

TField* TDataSet::FindField(std::string_view name) const {
  for (const auto& field : fields_) {
    if (platform::SameText(field->FieldName(), name))
      return field.get();
  }
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr)
    DatabaseErrorFmt(kFieldNotFound, {std::string(name)});
  return *field;
}

// ---------------------------------------------------------------- state

void TDataSet::SetState(TDataSetState state) {
  if (state_ == state)
    return;
  state_ = state;
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::CheckActive() const {
  if (!Active())
    DatabaseError(kDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (Active())
    DatabaseError(kDataSetOpen);
}

void TDataSet::CheckCanModify() const {
  if (!GetCanModify())
    DatabaseError(kDataSetReadOnly);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (IsEditState(state_)) {
    UpdateRecord();
    if (modified_) {
      Post();
    } else {
      Cancel();
    }
  }
}

// ---------------------------------------------------------------- navigation

void TDataSet::First() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    bof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
    throw;
  }
  bof_ = true;
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
    throw;
  }
  eof_ = true;
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterScroll);
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  Fire(BeforeScroll);
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    const int previousRecordCount = recordCount_;
    int scrolled = 0;
    try {
      while (distance > 0) {
        if (activeRecord_ < recordCount_ - 1) {
          ++activeRecord_;
        } else {
          const int shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (!GetNextRecord()) {
            eof_ = true;
            break;
          }
          scrolled += shift;
          if (activeRecord_ < recordCount_ - 1)
            ++activeRecord_;
        }
        --distance;
        ++moved;
      }
      while (distance < 0) {
        if (activeRecord_ > 0) {
          --activeRecord_;
        } else {
          const int shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (!GetPriorRecord()) {
            bof_ = true;
            break;
          }
          scrolled -= shift;
        }
        ++distance;
        --moved;
      }
    } catch (...) {
      DataEvent(TDataEvent::deDataSetChange);
      throw;
    }
    if (recordCount_ != previousRecordCount) {
      DataEvent(TDataEvent::deDataSetChange);
    } else {
      DataEvent(TDataEvent::deDataSetScroll, &scrolled);
    }
  }
  Fire(AfterScroll);
  return moved;
}

int TDataSet::RecordCount() {
  CheckActive();
  return GetRecordCount();
}

int TDataSet::RecNo() {
  CheckActive();
  return GetRecNo();
}

void TDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  if (value == GetRecNo())
    return;
  CursorPosChanged();
  if (!InternalSetToRecNo(value)) {
    CursorPosChanged();
    UpdateCursorPos();
    return;
  }
  Fire(BeforeScroll);
  Resync(rmExact | rmCenter);
  Fire(AfterScroll);
}

bool TDataSet::InternalSetToRecNo(int recNo) {
  if (recNo < 1)
    return false;
  InternalFirst();
  for (int i = 0; i < recNo; ++i) {
    if (ReadRecord(TempBuffer(), TGetMode::gmNext, false) != TGetResult::grOK)
      return false;
  }
  return true;
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
}

// ---------------------------------------------------------------- bookmarks

bool TDataSet::BookmarkAvailable() const {
  if (!Active() || recordCount_ == 0 || buffers_.empty())
    return false;
  return const_cast<TDataSet*>(this)->GetBookmarkFlag(Buffer(activeRecord_)) ==
         TBookmarkFlag::bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  if (!BookmarkAvailable())
    return {};
  return GetBookmarkData(Buffer(activeRecord_));
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty())
    return;
  CheckBrowseMode();
  Fire(BeforeScroll);
  InternalGotoBookmark(bookmark);
  Resync(rmExact | rmCenter);
  Fire(AfterScroll);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
  return !bookmark.empty();
}

int TDataSet::CompareBookmarks(const TBookmark& left, const TBookmark& right) {
  if (left == right)
    return 0;
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end()) ? -1
                                                                                            : 1;
}

// ---------------------------------------------------------------- fields

bool TDataSet::GetFieldBytes(const TField& field, void* dest) {
  TRecordBuffer buffer = ActiveBuffer();
  if (buffer == nullptr)
    return false;
  if (field.FieldNo() == 0) {
    if (calcAreaSize_ == 0)
      return false;
    const uint8_t* value = CalcArea(buffer) + field.calcOffset_;
    if (value[0] == 0)
      return false;
    if (dest != nullptr) {
      std::memcpy(dest, value + 1, static_cast<size_t>(field.DataSize()));
    }
    return true;
  }
  return GetFieldData(field, dest);
}

void TDataSet::SetFieldBytes(TField& field, const void* source) {
  CheckActive();
  if (field.FieldNo() == 0) {
    if (state_ != TDataSetState::dsCalcFields)
      DatabaseErrorFmt(kFieldReadOnly, {field.FieldName()});
    uint8_t* value = CalcArea(ActiveBuffer()) + field.calcOffset_;
    value[0] = source != nullptr ? 1 : 0;
    if (source != nullptr) {
      std::memcpy(value + 1, source, static_cast<size_t>(field.DataSize()));
    } else {
      std::memset(value + 1, 0, static_cast<size_t>(field.DataSize()));
    }
    return;
  }
  CheckFieldWritable(field);
  SetFieldData(field, source);
  if (state_ != TDataSetState::dsNewValue)
    DataEvent(TDataEvent::deFieldChange, &field);
}

void TDataSet::CheckFieldWritable(const TField& field) const {
  const bool writable = IsEditState(state_) || state_ == TDataSetState::dsSetKey ||
                        state_ == TDataSetState::dsNewValue;
  if (!writable)
    DatabaseError(kNotEditing);
  if (field.ReadOnly() && state_ != TDataSetState::dsSetKey) {
    DatabaseErrorFmt(kFieldReadOnly, {field.FieldName()});
  }
}

void TDataSet::ClearCalcFields(TRecordBuffer buffer) {
  if (calcAreaSize_ > 0)
    std::memset(CalcArea(buffer), 0, static_cast<size_t>(calcAreaSize_));
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (calcAreaSize_ == 0)
    return;
  TRecordBuffer savedCalc = calcBuffer_;
  calcBuffer_ = buffer;
  {
    TempState temp(state_, TDataSetState::dsCalcFields);
    ClearCalcFields(buffer);
    Fire(OnCalcFields);
  }
  calcBuffer_ = savedCalc;
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::CheckRequiredFields() {
  for (const auto& field : fields_) {
    if (!field->Required() || field->ReadOnly() || field->FieldKind() != TFieldKind::fkData) {
      continue;
    }
    if (field->DataType() == TFieldType::ftAutoInc)
      continue;
    if (field->IsNull())
      DatabaseErrorFmt(kFieldRequired, {field->DisplayLabel()});
  }
}

std::unique_ptr<TBlobStream> TDataSet::CreateBlobStream(TField& field, TBlobStreamMode) {
  DatabaseErrorFmt(kFieldAccessError, {field.FieldName(), "BLOB"});
}

// ---------------------------------------------------------------- editing

void TDataSet::CheckOperation(void (TDataSet::*operation)(), TDataSetErrorEvent& errorEvent) {
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*operation)();
      return;
    } catch (const platform::Exception& error) {
      TDataAction action = TDataAction::daFail;
      if (errorEvent)
        errorEvent(*this, error, action);
      if (action == TDataAction::daFail)
        throw;
      if (action == TDataAction::daAbort)
        throw EAbort();
    }
  }
}

void TDataSet::Edit() {
  if (IsEditState(state_))
    return;
  CheckActive();
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  CheckOperation(&TDataSet::DoEdit, OnEditError);
  GetCalcFields(Buffer(activeRecord_));
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  Fire(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  Fire(BeforeScroll);
}

void TDataSet::EndInsertAppend() {
  SetState(TDataSetState::dsInsert);
  try {
    Fire(OnNewRecord);
  } catch (...) {
    UpdateCursorPos();
    SetState(TDataSetState::dsBrowse);
    Resync(0);
    throw;
  }
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  const TBookmark oldCurrent = GetBookmark();
  MoveBuffer(recordCount_, activeRecord_);
  TRecordBuffer buffer = Buffer(activeRecord_);
  InitRecord(buffer);
  if (recordCount_ == 0) {
    SetBookmarkFlag(buffer, TBookmarkFlag::bfBOF);
  } else {
    SetBookmarkData(buffer, oldCurrent);
  }
  if (recordCount_ < bufferCount_)
    ++recordCount_;
  CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = Buffer(0);
  InitRecord(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfEOF);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::UpdateRecord() {
  if (!IsEditState(state_))
    DatabaseError(kNotEditing);
  DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::Post() {
  if (!IsEditState(state_))
    return;
  DataEvent(TDataEvent::deUpdateRecord);
  DataEvent(TDataEvent::deCheckBrowseMode);
  CheckRequiredFields();
  Fire(BeforePost);
  CheckOperation(&TDataSet::DoPost, OnPostError);
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  InternalPostCompleted();
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  CancelEdit(true);
}

void TDataSet::CancelEdit(bool staysOpen) {
  if (!IsEditState(state_))
    return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforeCancel);
  const bool scrolls = state_ == TDataSetState::dsInsert;
  if (scrolls)
    Fire(BeforeScroll);
  UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  if (staysOpen)
    InternalCancelCompleted();
  Fire(AfterCancel);
  if (scrolls)
    Fire(AfterScroll);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (recordCount_ == 0)
    DatabaseError(kDataSetEmpty);
  CheckCanModify();
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforeDelete);
  Fire(BeforeScroll);
  CheckOperation(&TDataSet::DoDelete, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  InternalDeleteCompleted();
  Fire(AfterDelete);
  Fire(AfterScroll);
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
  Append();
  try {
    const size_t count = std::min(values.size(), fields_.size());
    for (size_t i = 0; i < count; ++i) {
      if (!values[i].IsEmpty())
        fields_[i]->SetAsVariant(values[i]);
    }
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

// ---------------------------------------------------------------- controls

void TDataSet::DisableControls() {
  if (disableCount_ == 0) {
    disableState_ = state_;
    dataSetChangedWhileDisabled_ = false;
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0)
    return;
  if (--disableCount_ > 0)
    return;
  if (disableState_ != state_)
    DataEvent(TDataEvent::deUpdateState);
  if (state_ != TDataSetState::dsInactive &&
      (disableState_ != TDataSetState::dsInactive || dataSetChangedWhileDisabled_)) {
    DataEvent(TDataEvent::deDataSetChange);
  }
}

void TDataSet::DataEvent(TDataEvent event, const void* info) {
  if (event == TDataEvent::deFieldChange) {
    const auto* field = static_cast<const TField*>(info);
    if (field->FieldKind() == TFieldKind::fkData ||
        field->FieldKind() == TFieldKind::fkInternalCalc) {
      modified_ = true;
    }
    if (state_ != TDataSetState::dsSetKey && autoCalcFields_ && calcAreaSize_ > 0 &&
        ActiveBuffer() != nullptr) {
      GetCalcFields(ActiveBuffer());
    }
  }
  if (disableCount_ > 0) {
    if (event != TDataEvent::deUpdateState && event != TDataEvent::deCheckBrowseMode &&
        event != TDataEvent::deUpdateRecord) {
      dataSetChangedWhileDisabled_ = true;
    }
    if (event != TDataEvent::deCheckBrowseMode && event != TDataEvent::deUpdateRecord)
      return;
  }
  // A handler may detach a source while we notify; walk a copy.
  const std::vector<TDataSource*> sources = dataSources_;
  for (TDataSource* source : sources)
    source->NotifyDataEvent(event, info);
}

// ---------------------------------------------------------------- views

TDataSet::ScopedRecordView::ScopedRecordView(TDataSet& dataSet, int recNo)
    : dataSet_(dataSet), previous_(dataSet.viewBuffer_) {
  dataSet_.CheckActive();
  dataSet_.CursorPosChanged();
  found_ =
      dataSet_.InternalSetToRecNo(recNo) &&
      dataSet_.ReadRecord(dataSet_.TempBuffer(), TGetMode::gmCurrent, false) == TGetResult::grOK;
  dataSet_.CursorPosChanged();
  dataSet_.UpdateCursorPos();
  if (found_)
    dataSet_.viewBuffer_ = dataSet_.TempBuffer();
}

TDataSet::ScopedRecordView::~ScopedRecordView() {
  dataSet_.viewBuffer_ = previous_;
}

}  // namespace dataset
