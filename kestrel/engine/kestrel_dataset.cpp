/*
 * Implements the dataset's virtual hooks over one TKestrelLocalCursor. InternalOpen creates the
 * cursor and sizes the buffers. GetRecord copies the cursor's record image and bookmark into the
 * dataset's record buffers. atStart_ and atEnd_ record which end the next read starts from. Field
 * access maps dataset field numbers to table field numbers through the cursor's projection.
 * Changes copy the edit buffer back into the cursor just before the cursor acts on it. Filters and
 * Locate go to the cursor.
 */
#include "kestrel/engine/kestrel_dataset.h"

#include <cstring>

#include "dataset/dataset_errors.h"
#include "kestrel/engine/blob_stream.h"
#include "kestrel/engine/component_errors.h"
#include "kestrel/engine/database.h"
#include "kestrel/engine/field_values.h"
#include "kestrel/engine/session.h"
#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/tablefile/table_file_format.h"

namespace kestrel {

using dataset::TBookmark;
using dataset::TBookmarkFlag;
using dataset::TDataSetState;
using dataset::TGetMode;
using dataset::TGetResult;
using dataset::TRecordBuffer;

TKestrelDataSet::TKestrelDataSet() = default;

TKestrelDataSet::~TKestrelDataSet() = default;

std::string TKestrelDataSet::CurrentVersion() const {
  return "2.60 ";
}

void TKestrelDataSet::SetReadOnly(bool value) {
  readOnly_ = value;
  // An open cursor gets the new setting at once; InternalOpen applies it to later cursors.
  if (cursor_ != nullptr) {
    cursor_->SetReadOnly(value);
  }
}

void TKestrelDataSet::SetDatabaseName(const std::string& value) {
  // CheckInactive guards the change, so the connection cannot change under an open cursor.
  CheckInactive();
  databaseName_ = value;
}

void TKestrelDataSet::SetSessionName(const std::string& value) {
  CheckInactive();
  sessionName_ = value;
}

TKestrelDatabase* TKestrelDataSet::DatabaseComponent() const {
  return Connection().DatabaseComponent();
}

TKestrelSession& TKestrelDataSet::Session() const {
  return Connection().Session();
}

TKestrelDatabaseData& TKestrelDataSet::DatabaseData() const {
  return Connection().DatabaseData();
}

int TKestrelDataSet::TableFieldNo(const dataset::TField& field) const {
  // Dataset field numbers start at 1. While a cursor is active, the index goes through the
  // projection: FieldNo 2 with projection {4,0,7} gives table field 0. Without an active cursor
  // the index is returned as is.
  const int index = field.FieldNo() - 1;
  if (cursor_ != nullptr && cursor_->Active()) {
    const std::vector<int>& projection = cursor_->Projection();
    if (index < 0 || index >= static_cast<int>(projection.size())) {
      throw EKestrelException(kFieldNotFound, {field.FieldName()}, kErrFieldNotFound);
    }
    return projection[static_cast<size_t>(index)];
  }
  return index;
}

// ---- opening

void TKestrelDataSet::InternalOpen() {
  std::unique_ptr<TKestrelLocalCursor> cursor = CreateCursor();
  if (cursor == nullptr) {
    throw EKestrelException(kCannotCreateTableHandle, kErrCannotCreateTableHandle);
  }
  // Filter services and read-only must be set before OpenTable.
  cursor->SetFilterServices(filterServices_);
  cursor->SetReadOnly(readOnly_);
  cursor->OpenTable();
  // cursor_ is assigned only after OpenTable succeeds. If OpenTable throws, the local pointer
  // destroys the cursor and the dataset stays closed.
  cursor_ = std::move(cursor);
  recordSize_ = cursor_->Table().RecordSize();
  // Sized to the full record buffer. The filter callback overwrites only the record image part, so
  // the bookmark bytes stay zero.
  filterImage_.assign(static_cast<size_t>(RecordBufferSize()), 0);
  // The first gmNext read then calls First.
  atStart_ = true;
  atEnd_ = false;
  try {
    CursorOpened();
    ApplyCursorFilter();
  } catch (...) {
    // If CursorOpened or the filter setup fails, the table is closed and the cursor dropped, so
    // IsCursorOpen reports closed.
    cursor_->CloseTable();
    cursor_.reset();
    throw;
  }
}

void TKestrelDataSet::InternalClose() {
  if (cursor_ != nullptr) {
    cursor_->CloseTable();
    cursor_.reset();
  }
}

bool TKestrelDataSet::IsCursorOpen() const {
  return cursor_ != nullptr && cursor_->Active();
}

void TKestrelDataSet::InternalInitFieldDefs() {
  std::unique_ptr<TKestrelLocalCursor> probe;
  // Field definitions may be wanted while the dataset is closed. In that case a probe cursor is
  // opened only to read them and is closed at the end.
  TKestrelLocalCursor* cursor = cursor_.get();
  if (cursor == nullptr) {
    probe = CreateCursor();
    if (probe == nullptr) {
      throw EKestrelException(kCannotCreateTableHandle, kErrCannotCreateTableHandle);
    }
    probe->OpenTable();
    cursor = probe.get();
  }
  const TKestrelFieldDefs& fields = cursor->TableFields();
  const TKestrelConstraintDefs& constraints = cursor->Table().ConstraintDefs();
  const std::vector<int>& projection = cursor->Projection();
  for (size_t i = 0; i < projection.size(); ++i) {
    const TKestrelFieldDef& field = *fields.Items(projection[i]);
    bool required = false;
    // A field is required when any NOT NULL constraint targets its ObjectID.
    for (int c = 0; c < constraints.Count(); ++c) {
      const TKestrelConstraintDef& constraint = *constraints.Items(c);
      if (constraint.ConstraintType() == kConstraintNotNull &&
          constraint.TargetReference.ObjectID == field.ObjectID) {
        required = true;
      }
    }
    // Aliases are indexed by position in the projection, not by table field number.
    const std::string& name = cursor->Aliases()[i];
    dataset::TFieldDef& def =
        FieldDefs().Add(name, FieldTypeOf(field), FieldSizeOf(field), required);
    // Auto-increment values come from the engine.
    def.ReadOnly = IsAutoIncDataType(field.DataType());
    // Auto-increment fields are never required, even when a NOT NULL constraint names them.
    if (def.ReadOnly) {
      def.Required = false;
    }
  }
  if (probe != nullptr) {
    probe->CloseTable();
  }
}

// ---- records and bookmarks

TGetResult TKestrelDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  using R = TKestrelNavigationResult;
  R result;
  switch (mode) {
    case TGetMode::gmNext:
      // At the end no cursor call is made. From the start, the read begins at First; otherwise it
      // steps to Next.
      result = atEnd_ ? R::kEndOfTable : (atStart_ ? cursor_->First() : cursor_->Next());
      break;
    case TGetMode::gmPrior:
      // Mirrors gmNext: at the start, BOF is returned at once; from the end, the read begins at
      // Last.
      result = atStart_ ? R::kBeginningOfTable : (atEnd_ ? cursor_->Last() : cursor_->Prior());
      break;
    case TGetMode::gmCurrent:
    default:
      result = R::kNotFound;
      // Re-reads only when the cursor stands on a record. At either end, or on the cursor's Bof or
      // Eof, the result stays kNotFound.
      if (!atStart_ && !atEnd_ && !cursor_->Bof() && !cursor_->Eof()) {
        // Indexes know no exact re-read: fetch the current record by its ID.
        std::vector<uint8_t> mark(static_cast<size_t>(kBookmarkSize), 0);
        RecordIDToBytes(cursor_->CurrentRecordID(), mark.data());
        if (cursor_->GotoBookmark(mark)) {
          result = R::kFound;
        }
      }
      break;
  }
  switch (result) {
    case R::kFound:
      atStart_ = false;
      atEnd_ = false;
      // Copies the record image and its bookmark; the byte after them takes the dataset's
      // current-record flag.
      std::memcpy(buffer, cursor_->RecordBuffer(),
                  static_cast<size_t>(recordSize_ + kBookmarkSize));
      buffer[recordSize_ + kBookmarkSize] = static_cast<uint8_t>(TBookmarkFlag::bfCurrent);
      ++fetches_;
      return TGetResult::grOK;
    case R::kEndOfTable:
      // Only a moving read sets the end mark; gmCurrent leaves both marks false.
      atEnd_ = mode != TGetMode::gmCurrent;
      atStart_ = false;
      return TGetResult::grEOF;
    case R::kBeginningOfTable:
      atStart_ = mode != TGetMode::gmCurrent;
      atEnd_ = false;
      return TGetResult::grBOF;
    case R::kNotFound:
    default:
      // A failed gmCurrent read never throws and just returns grError.
      if (doCheck && mode != TGetMode::gmCurrent) {
        throw EKestrelException(kCannotRetrieveRecord, kErrCannotRetrieveRecord);
      }
      return TGetResult::grError;
  }
}

TBookmark TKestrelDataSet::GetBookmarkData(const TRecordBuffer buffer) {
  return TBookmark(buffer + recordSize_, buffer + recordSize_ + kBookmarkSize);
}

void TKestrelDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
  // Zeroed first, so a bookmark of the wrong size leaves an all-zero bookmark.
  std::memset(buffer + recordSize_, 0, static_cast<size_t>(kBookmarkSize));
  if (bookmark.size() == static_cast<size_t>(kBookmarkSize)) {
    std::memcpy(buffer + recordSize_, bookmark.data(), bookmark.size());
  }
}

TBookmarkFlag TKestrelDataSet::GetBookmarkFlag(const TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[recordSize_ + kBookmarkSize]);
}

void TKestrelDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[recordSize_ + kBookmarkSize] = static_cast<uint8_t>(flag);
}

void TKestrelDataSet::InternalFirst() {
  // Only the marks change; the next GetRecord moves the cursor.
  atStart_ = true;
  atEnd_ = false;
}

void TKestrelDataSet::InternalLast() {
  atStart_ = false;
  atEnd_ = true;
}

void TKestrelDataSet::PositionOn(const uint8_t* bookmark) {
  const std::vector<uint8_t> mark(bookmark, bookmark + kBookmarkSize);
  if (!cursor_->GotoBookmark(mark)) {
    throw EKestrelException(kCannotRetrieveRecord, kErrCannotRetrieveRecord);
  }
  atStart_ = false;
  atEnd_ = false;
}

void TKestrelDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  if (bookmark.size() != static_cast<size_t>(kBookmarkSize)) {
    // A bookmark of the wrong size is reported as record not found before the cursor is touched.
    dataset::DatabaseError(dataset::kRecordNotFound);
  }
  PositionOn(bookmark.data());
}

void TKestrelDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  PositionOn(buffer + recordSize_);
}

bool TKestrelDataSet::BookmarkValid(const TBookmark& bookmark) {
  // Valid only with a cursor, the right size, and a record ID the table's record manager still
  // holds.
  return cursor_ != nullptr && bookmark.size() == static_cast<size_t>(kBookmarkSize) &&
         cursor_->Table().RecordManager()->RecordExists(RecordIDFromBytes(bookmark.data()));
}

int TKestrelDataSet::CompareBookmarks(const TBookmark& left, const TBookmark& right) {
  if (cursor_ == nullptr) {
    // With no cursor, every pair compares equal.
    return 0;
  }
  return cursor_->CompareBookmarks(left, right);
}

int TKestrelDataSet::GetRecordCount() {
  CheckActive();
  return static_cast<int>(cursor_->GetRecordCount());
}

int TKestrelDataSet::GetRecNo() {
  const TRecordBuffer buffer = ActiveBuffer();
  // Returns -1 when the active buffer is not a current record, for example a record being
  // inserted.
  if (cursor_ == nullptr || buffer == nullptr ||
      GetBookmarkFlag(buffer) != TBookmarkFlag::bfCurrent) {
    return -1;
  }
  // The cursor may stand on another record, so it is moved to the buffer's record first; this call
  // moves the cursor.
  CursorPosChanged();
  const std::vector<uint8_t> mark(buffer + recordSize_, buffer + recordSize_ + kBookmarkSize);
  if (!cursor_->GotoBookmark(mark)) {
    return -1;
  }
  atStart_ = false;
  atEnd_ = false;
  return static_cast<int>(cursor_->GetRecNo());
}

bool TKestrelDataSet::InternalSetToRecNo(int recNo) {
  // Record numbers start at 1 and are checked against the cursor's count before positioning.
  if (recNo < 1 || recNo > cursor_->GetRecordCount()) {
    return false;
  }
  if (cursor_->SetRecNo(recNo) != TKestrelNavigationResult::kFound) {
    return false;
  }
  atStart_ = false;
  atEnd_ = false;
  return true;
}

// ---- fields

bool TKestrelDataSet::GetFieldData(const dataset::TField& field, void* dest) {
  const TRecordBuffer buffer = ActiveBuffer();
  if (buffer == nullptr || cursor_ == nullptr) {
    return false;
  }
  const int fieldNo = TableFieldNo(field);
  // A null field returns false. Callers can pass a null dest just to test for null.
  if (IsFieldNull(buffer, fieldNo)) {
    return false;
  }
  const TKestrelFieldDef& def = *cursor_->TableFields().Items(fieldNo);
  // BLOB fields report non-null here but copy nothing; their data is read through streams.
  if (dest != nullptr && !IsBlobStorageType(def.StorageType())) {
    RecordToNative(buffer, fieldNo, def, field.DataType(), field.Size(), dest);
  }
  return true;
}

void TKestrelDataSet::SetFieldData(dataset::TField& field, const void* source) {
  TRecordBuffer buffer = ActiveBuffer();
  // Writes are allowed only into the edit buffer, and only while it is the active buffer.
  if (EditBuffer() == nullptr || buffer != EditBuffer()) {
    throw EKestrelException(kNotInEditMode, kErrNotInEditMode);
  }
  const int fieldNo = TableFieldNo(field);
  const TKestrelFieldDef& def = *cursor_->TableFields().Items(fieldNo);
  if (source == nullptr) {
    // Setting a BLOB to null first frees a value the buffer owns, so a value written during the
    // edit is not left allocated.
    if (IsBlobStorageType(def.StorageType()) && !IsFieldNull(buffer, fieldNo)) {
      uint16_t marker = 0;
      std::memcpy(&marker, buffer + def.DataOffset() + 6, sizeof marker);
      if (marker == kBlobOwnedByBuffer) {
        cursor_->Table().FreeBlob(buffer, fieldNo);
      }
    }
    SetFieldNull(buffer, fieldNo, true);
    return;
  }
  if (IsBlobStorageType(def.StorageType())) {
    return;  // BLOB values are written through streams
  }
  NativeToRecord(buffer, fieldNo, def, field.DataType(), field.Size(), source);
}

std::unique_ptr<dataset::TBlobStream> TKestrelDataSet::CreateBlobStream(
    dataset::TField& field, dataset::TBlobStreamMode mode) {
  CheckActive();
  // Only write modes check that the field is writable.
  if (mode != dataset::TBlobStreamMode::bmRead) {
    CheckFieldWritable(field);
  }
  TRecordBuffer buffer = ActiveBuffer();
  const int fieldNo = TableFieldNo(field);
  // Reading a null field gives no stream at all.
  if (buffer == nullptr ||
      (mode == dataset::TBlobStreamMode::bmRead && IsFieldNull(buffer, fieldNo))) {
    return nullptr;
  }
  return std::make_unique<TKestrelBlobStream>(*this, field, buffer, mode);
}

// ---- changes

void TKestrelDataSet::CopyToCursor(const uint8_t* buffer) {
  // The dataset's flag byte after the bookmark is not copied.
  std::memcpy(cursor_->RecordBuffer(), buffer, static_cast<size_t>(recordSize_ + kBookmarkSize));
}

void TKestrelDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // The cursor builds the fresh record; its image is copied, and the bookmark and flag bytes are
  // zeroed.
  cursor_->InitRecord(true);
  std::memcpy(buffer, cursor_->RecordBuffer(), static_cast<size_t>(recordSize_));
  std::memset(buffer + recordSize_, 0, static_cast<size_t>(kBookmarkSize + 1));
}

void TKestrelDataSet::InternalEdit() {
  // Records of a temporary cursor cannot be edited.
  if (cursor_->Temporary()) {
    throw EKestrelException(kUpdateTemporary, kErrUpdateTemporary);
  }
}

void TKestrelDataSet::InternalPost() {
  if (!Active() || cursor_ == nullptr) {
    throw EKestrelException(kDataSetNotOpened, kErrDataSetNotOpened);
  }
  const bool inserting = State() == TDataSetState::dsInsert;
  if (!inserting && State() != TDataSetState::dsEdit) {
    throw EKestrelException(kDataSetNotEditing, kErrDataSetNotEditing);
  }
  if (readOnly_) {
    throw EKestrelException(kDataSetReadOnlyMode, kErrDataSetReadOnly);
  }
  // The cursor's buffer may hold another record read since the edit began, so the edit buffer is
  // copied in just before Post.
  CopyToCursor(ActiveBuffer());
  if (!cursor_->Post(inserting)) {
    throw EKestrelException(cursor_->ErrorMessage(), cursor_->ErrorNativeCode());
  }
  atStart_ = false;
  atEnd_ = false;
}

void TKestrelDataSet::InternalDelete() {
  if (!Active() || cursor_ == nullptr) {
    throw EKestrelException(kDataSetNotOpened, kErrDataSetNotOpened);
  }
  if (readOnly_) {
    throw EKestrelException(kDataSetReadOnlyMode, kErrDataSetReadOnly);
  }
  // The record number and map state are read before Delete changes them.
  const int64_t recNo = cursor_->GetRecNo();
  const bool inMap = cursor_->HasRecordMap();
  if (!cursor_->Delete()) {
    if (cursor_->ErrorCode() == TKestrelCursorError::kDeleteTemporary) {
      throw EKestrelException(kDeleteTemporaryText, kErrDeleteTemporary);
    }
    throw EKestrelException(kDeleteFailedText, kErrDeleteFailed);
  }
  // Only the end mark is updated; the dataset then reads from where the cursor already stands.
  if (inMap) {
    atEnd_ = cursor_->Eof();
    return;  // the cursor stands on the record after the deleted one
  }
  // Stand on the record that took the deleted one's number.
  const int64_t count = cursor_->GetRecordCount();
  if (count == 0 || recNo < 1) {
    atStart_ = true;
    atEnd_ = false;
  } else if (cursor_->SetRecNo(std::min(recNo, count)) != TKestrelNavigationResult::kFound) {
    atStart_ = true;
  }
}

void TKestrelDataSet::InternalCancel() {
  TRecordBuffer buffer = EditBuffer();
  if (buffer == nullptr || cursor_ == nullptr) {
    return;
  }
  // BLOB values written during the edit belong to the buffer: free them.
  const TKestrelFieldDefs& fields = cursor_->TableFields();
  bool ownsBlobs = false;
  // Scans every table field, including those outside the projection, for a BLOB whose marker shows
  // the buffer owns it.
  for (int i = 0; i < fields.Count(); ++i) {
    const TKestrelFieldDef& def = *fields.Items(i);
    uint16_t marker = 0;
    if (IsBlobStorageType(def.StorageType()) && !IsFieldNull(buffer, i)) {
      std::memcpy(&marker, buffer + def.DataOffset() + 6, sizeof marker);
      ownsBlobs = ownsBlobs || marker == kBlobOwnedByBuffer;
    }
  }
  // Only when such a BLOB exists is the buffer copied to the cursor so that CancelRecord can free
  // it.
  if (ownsBlobs) {
    CopyToCursor(buffer);
    cursor_->CancelRecord();
  }
}

// ---- searching and filtering

void TKestrelDataSet::ApplyCursorFilter() {
  if (cursor_ == nullptr) {
    return;
  }
  if (!Filtered()) {
    // An unfiltered dataset clears any filter the cursor still holds.
    cursor_->ClearFilter();
    return;
  }
  const dataset::TFilterOptions options = FilterOptions();
  const bool caseInsensitive =
      (options & static_cast<uint8_t>(dataset::TFilterOption::foCaseInsensitive)) != 0;
  // Partial comparison is on unless foNoPartialCompare is set.
  const bool partial =
      (options & static_cast<uint8_t>(dataset::TFilterOption::foNoPartialCompare)) == 0;
  cursor_->SetFilter(Filter(), partial, caseInsensitive);
  if (HasOnFilterRecord()) {
    cursor_->SetFilterCallback([this](const uint8_t* record) {
      // The callback copies each candidate record into the shared filterImage_ before
      // OnFilterRecord judges it. The callback captures this dataset.
      std::memcpy(filterImage_.data(), record, static_cast<size_t>(recordSize_));
      return RecordImageAccepted(filterImage_.data());
    });
  } else {
    cursor_->SetFilterCallback(nullptr);
  }
}

void TKestrelDataSet::FilterChanged() {
  ApplyCursorFilter();
}

bool TKestrelDataSet::Locate(std::string_view keyFields,
                             const std::vector<dataset::Variant>& values,
                             dataset::TLocateOptions options) {
  CheckBrowseMode();
  std::vector<TKestrelVariant> keys(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    keys[i].FromPlatformVariant(values[i]);
  }
  const bool partial = (options & static_cast<uint8_t>(dataset::TLocateOption::loPartialKey)) != 0;
  const bool caseInsensitive =
      (options & static_cast<uint8_t>(dataset::TLocateOption::loCaseInsensitive)) != 0;
  // CursorPosChanged is called before the cursor moves. On a miss, UpdateCursorPos brings the
  // cursor back into line with the dataset.
  CursorPosChanged();
  if (!cursor_->Locate(keyFields, keys, partial, caseInsensitive)) {
    UpdateCursorPos();
    return false;
  }
  atStart_ = false;
  atEnd_ = false;
  // BeforeScroll fires after the cursor has already moved to the found record. Resync then
  // rebuilds the buffers around it, centered on it.
  if (BeforeScroll) {
    BeforeScroll(*this);
  }
  Resync(rmExact | rmCenter);
  if (AfterScroll) {
    AfterScroll(*this);
  }
  return true;
}

}  // namespace kestrel
