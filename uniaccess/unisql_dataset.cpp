/*
 * Runs the joined statement lines of a read-only dataset through its database's backend and serves
 * the result's rows as record buffers. InternalOpen executes the statement and builds a
 * RecordLayout from the backend's field descriptions. When streaming, FetchMoreRows pulls rows in
 * and PublishArrivedRows raises rowCount_ and refreshes the view. Each buffer holds recordSize_
 * bytes of field data, then a 4-byte row number and a 1-byte bookmark flag, which the bookmark and
 * RecNo methods read. Failures are shown through the user dialogs and recorded in lastRunFailed_
 * and lastRunError_; posting and deleting report the read-only error.
 */
#include "uniaccess/unisql_dataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dataset/dataset_errors.h"
#include "platform/errors.h"
#include "platform/user_dialogs.h"
#include "uniaccess/sql_mode.h"

namespace uniaccess {

using dataset::TBookmark;
using dataset::TBookmarkFlag;
using dataset::TFieldType;
using dataset::TGetMode;
using dataset::TGetResult;
using dataset::TRecordBuffer;

namespace {

constexpr const char* kDatabaseNotDefined = "Database not defined!";
constexpr const char* kNotConnected = "Not connected to a database";

}  // namespace

// Follows the database when one is assigned; otherwise the current SQL mode decides.
ScriptDialect Tunisqldataset::StatementDialect() const {
  return database_ != nullptr ? database_->StatementDialect()
                              : ScriptDialectFor(GlobalSqlModeState().sqlMode);
}

Tunisqldataset::Tunisqldataset() = default;

Tunisqldataset::~Tunisqldataset() {
  CloseForDestruction();
}

// Only the first failure since lastRunFailedAt_ was last cleared sets its time, while the flag and
// text always take the newest message.
void Tunisqldataset::Show(const std::string& text) {
  lastRunFailed_ = true;
  lastRunError_ = text;
  if (!lastRunFailedAt_)
    lastRunFailedAt_ = std::chrono::steady_clock::now();
  platform::Dialogs().ShowError(text);
}

// Returns null after showing why when there is no database, it is not connected, or no backend is
// installed; the caller then runs nothing.
Backend* Tunisqldataset::BackendToRun() {
  if (database_ == nullptr) {
    Show(kDatabaseNotDefined);
    return nullptr;
  }
  if (!database_->Connected()) {
    Show(kNotConnected);
    return nullptr;
  }
  // A missing backend is shown but null is still returned, so every caller must test the result.
  Backend* backend = InstalledBackend();
  if (backend == nullptr) {
    Show(NoBackendMessage(GlobalSqlModeState().sqlMode));
  }
  return backend;
}

Backend* Tunisqldataset::InstalledBackend() const {
  return database_ != nullptr ? database_->ActiveBackend() : nullptr;
}

// Lines are joined with CRLF and no trailing break: "SELECT *" and "FROM t" give "SELECT *\r\nFROM
// t", and an empty list gives an empty string.
std::string Tunisqldataset::JoinedStatement() const {
  std::string text;
  for (size_t i = 0; i < statement_.Count(); ++i) {
    if (i > 0)
      text += "\r\n";
    text += statement_[i];
  }
  return text;
}

void Tunisqldataset::SaveStatementForTesting(const std::string& text) const {
  // A developer's switch: with "teszt.ini" in the working directory, every
  // statement run is kept in "teszt.sql" beside it.
  std::error_code error;
  if (!std::filesystem::exists("teszt.ini", error))
    return;
  // The file is truncated on each run, so it holds just the most recent statement.
  std::ofstream out("teszt.sql", std::ios::binary | std::ios::trunc);
  out << text << "\r\n";
}

// A cancelled run is only flagged, not shown; any other failure shows the backend's error text.
void Tunisqldataset::ShowRunFailure(Backend& backend, BackendConnection* handle) {
  if (backend.LastRunCancelled(handle)) {
    lastRunCancelled_ = true;
    return;
  }
  Show(backend.LastError(handle));
}

// Executes the joined statement and opens its result, streaming or fully read. A failed Execute
// still tries to open a result unless the run was cancelled, and an error from opening is shown
// only when Execute did not already report one.
std::unique_ptr<BackendResult> Tunisqldataset::RunForResult(BackendConnection* handle,
                                                            bool streaming) {
  Backend* backend = BackendToRun();
  if (backend == nullptr)
    return nullptr;
  const std::string text = JoinedStatement();
  SaveStatementForTesting(text);
  const bool executed = backend->Execute(handle, text);
  if (!executed) {
    ShowRunFailure(*backend, handle);
    if (lastRunCancelled_)
      return nullptr;
  }
  try {
    return streaming ? backend->OpenStreamingResult(handle) : backend->OpenResult(handle);
  } catch (const platform::Exception&) {
    // A failed statement has been reported already; one box per failure.
    if (executed)
      ShowRunFailure(*backend, handle);
    return nullptr;
  } catch (const std::exception& error) {
    // Reading the rows failed on the client (out of memory, an engine
    // error while copying them): shown as the failure it is.
    if (!executed)
      return nullptr;
    // Cancellation during the read is flagged instead of shown.
    if (backend->LastRunCancelled(handle))
      lastRunCancelled_ = true;
    else
      Show(error.what());
    return nullptr;
  }
}

// Rebuilds the definitions from descs and marks them updated, so a later open keeps them instead
// of refilling; an empty list leaves no definitions.
void Tunisqldataset::FillFieldDefs(const std::vector<UniFieldDesc>& descs) {
  dataset::TFieldDefs& defs = FieldDefs();
  defs.Clear();
  for (const UniFieldDesc& desc : descs) {
    dataset::TFieldDef& def = defs.Add(desc.name, desc.type, desc.size);
    def.DisplayWidth = desc.displayWidth;
    def.ExactNumber = desc.numberAsText;
    def.TextTypeName = desc.textTypeName;
  }
  defs.SetUpdated(true);
}

// Runs the statement on the database's current handle. On failure the dataset still counts as
// open, with no fields, no rows and a 5-byte image holding only the row number and flag.
void Tunisqldataset::InternalOpen() {
  ResetRunFailure();
  PrepareStatement();
  platform::BusyCursor busy;
  open_ = true;
  row_ = -1;
  rowCount_ = 0;
  result_.reset();
  ResetFetchState(nullptr);
  handle_ = database_ != nullptr ? database_->Handle() : nullptr;
  result_ = RunForResult(handle_, streaming_);
  if (!result_) {
    handle_ = nullptr;
    FillFieldDefs({});
    layout_ = RecordLayout();
    recordSize_ = 0;
    imageSize_ = 5;
    return;
  }
  Backend* backend = InstalledBackend();
  const std::vector<UniFieldDesc> descs = backend->DescribeFields(*result_);
  // Definitions already marked updated are kept, while lastDescs_ always stores what the backend
  // reported so that ReopenWithoutRows can reuse it.
  if (!FieldDefs().Updated())
    FillFieldDefs(descs);
  lastDescs_ = descs;
  layout_ = RecordLayout(descs);
  recordSize_ = backend->RecordSize(layout_);
  // Each buffer adds 4 bytes of row number and 1 flag byte after the record: a 40-byte record
  // gives a 45-byte image.
  imageSize_ = recordSize_ + 5;
  // Only a streaming result gets a fetch backend; a fully read one stays marked as ended, with
  // every row arrived.
  if (streaming_)
    ResetFetchState(backend);
  // For a streaming result this counts only the rows that have arrived so far.
  rowCount_ = static_cast<int>(backend->RowCount(*result_));
}

// Null ends fetching with all rows counted as arrived; a backend starts a fresh fetch with nothing
// ended, cancelled or failed. fetchError_ is a plain string, written before fetchFailed_ is stored
// with release ordering.
void Tunisqldataset::ResetFetchState(Backend* fetching) {
  fetchBackend_ = fetching;
  const bool ended = fetching == nullptr;
  fetchEnded_.store(ended, std::memory_order_release);
  allRowsArrived_.store(ended, std::memory_order_release);
  fetchCancelled_.store(false, std::memory_order_release);
  fetchFailed_.store(false, std::memory_order_release);
  fetchError_.clear();
}

// Pulls up to maxRows more rows into the streaming result and returns how many came. Once none
// come, it settles how the stream ended and marks fetching over, so later calls return 0 at once.
int64_t Tunisqldataset::FetchMoreRows(int64_t maxRows) {
  if (fetchBackend_ == nullptr || !result_ || fetchEnded_.load(std::memory_order_acquire))
    return 0;
  const int64_t added = fetchBackend_->FetchMoreRows(*result_, maxRows);
  if (added > 0)
    return added;
  const bool complete = fetchBackend_->ResultComplete(*result_);
  if (!complete) {
    // A database handle that differs from the one the result was opened on counts as a lost
    // connection.
    if (database_ == nullptr || database_->Handle() != handle_) {
      // The connection closed (or was made anew) under the result, which
      // keeps the rows that arrived; the old connection is gone.
      fetchError_ = kNotConnected;
      fetchFailed_.store(true, std::memory_order_release);
    } else if (fetchBackend_->LastRunCancelled(handle_)) {
      fetchCancelled_.store(true, std::memory_order_release);
    } else {
      fetchError_ = fetchBackend_->LastError(handle_);
      fetchFailed_.store(true, std::memory_order_release);
    }
  }
  // All rows count as arrived only when the backend reports the result complete, even if fetching
  // ended by error or cancel.
  allRowsArrived_.store(complete, std::memory_order_release);
  fetchEnded_.store(true, std::memory_order_release);
  return 0;
}

int64_t Tunisqldataset::ResultBytes() const {
  Backend* backend = InstalledBackend();
  return result_ && backend != nullptr ? backend->ResultBytes(*result_) : -1;
}

// Works as the other side of FetchMoreRows: it shows a pending fetch error, then makes arrived
// rows visible and returns how many were added.
int Tunisqldataset::PublishArrivedRows() {
  if (!open_ || !result_ || fetchBackend_ == nullptr)
    return 0;
  // The exchange clears the flag, so each fetch error is shown once.
  if (fetchFailed_.exchange(false, std::memory_order_acq_rel))
    Show(fetchError_);
  const auto arrived = static_cast<int>(fetchBackend_->RowCount(*result_));
  // With 100 rows counted and 250 arrived, 150 are added; no growth returns 0 without touching the
  // view.
  const int added = arrived - rowCount_;
  if (added <= 0)
    return 0;
  const bool hadRows = rowCount_ > 0 && !IsEmpty();
  rowCount_ = arrived;
  // Outside browse state only a data-set change event is sent, and the cursor is not moved.
  if (State() != dataset::TDataSetState::dsBrowse) {
    DataEvent(dataset::TDataEvent::deDataSetChange);
    return added;
  }
  if (hadRows) {
    // Re-reading the window around the current record fills the buffers
    // past the old end and tells the controls.
    UpdateCursorPos();
  } else {
    // With no rows before, the cursor goes to the first record ahead of the resync.
    InternalFirst();
  }
  Resync(0);
  return added;
}

// Reopens on the current handle with the last known fields but no result and zero rows, without
// re-running the statement. It returns false when there is no earlier layout, no descriptions or
// no open handle; layout_ and recordSize_ are kept from the last open.
bool Tunisqldataset::ReopenWithoutRows() {
  if (recordSize_ == 0 || lastDescs_.empty() || database_ == nullptr ||
      database_->Handle() == nullptr) {
    return false;
  }
  if (!FieldDefs().Updated())
    FillFieldDefs(lastDescs_);
  lastRunFailed_ = false;
  open_ = true;
  row_ = -1;
  rowCount_ = 0;
  result_.reset();
  handle_ = database_->Handle();
  return true;
}

// Drops the result, cached rows and stored blob values; field definitions, layout_ and lastDescs_
// stay for a later reopen.
void Tunisqldataset::InternalClose() {
  row_ = -1;
  result_.reset();
  ResetFetchState(nullptr);
  handle_ = nullptr;
  cache_.clear();
  blobStore_.clear();
  open_ = false;
}

// While open, definitions come from the current result. While closed, the statement runs on a
// throw-away result released on return, and open_, result_ and handle_ are left untouched.
void Tunisqldataset::InternalInitFieldDefs() {
  if (open_) {
    if (result_) {
      FillFieldDefs(InstalledBackend()->DescribeFields(*result_));
    } else {
      FillFieldDefs({});
    }
    return;
  }
  // Asked while closed: run the statement on a private result.
  PrepareStatement();
  platform::BusyCursor busy;
  std::unique_ptr<BackendResult> result =
      RunForResult(database_ != nullptr ? database_->Handle() : nullptr, false);
  if (result)
    FillFieldDefs(InstalledBackend()->DescribeFields(*result));
}

void Tunisqldataset::ExecSQL() {
  ResetRunFailure();
  ExecuteStatement(JoinedStatement());
}

// Runs text without keeping a result. Affected rows accumulate across runs: a negative total
// counts as 0, so 3 then 2 give 5, and a negative count from the backend adds nothing.
void Tunisqldataset::ExecuteStatement(const std::string& text) {
  platform::BusyCursor busy;
  Backend* backend = BackendToRun();
  if (backend == nullptr)
    return;
  BackendConnection* handle = database_->Handle();
  SaveStatementForTesting(text);
  if (!backend->Execute(handle, text)) {
    ShowRunFailure(*backend, handle);
    return;
  }
  if (const int64_t affected = backend->AffectedRows(handle); affected >= 0)
    rowsAffected_ = std::max<int64_t>(rowsAffected_, 0) + affected;
  // Rows it returns are not wanted; the server may still be working on
  // them (and be cancelled meanwhile).
  backend->DiscardPendingRows(handle);
  if (backend->LastRunCancelled(handle))
    lastRunCancelled_ = true;
}

// ---------------------------------------------------------------- records

int Tunisqldataset::RowOf(const TRecordBuffer buffer) const {
  int32_t row = 0;
  // The row number sits right after the field data at offset recordSize_; the flag byte follows at
  // recordSize_ + 4.
  std::memcpy(&row, buffer + recordSize_, sizeof row);
  return row;
}

// A cache entry without a value marks a deleted row; a row with no entry counts as present.
bool Tunisqldataset::RowDeleted(int row) const {
  const auto entry = cache_.find(row);
  return entry != cache_.end() && !entry->second.has_value();
}

// Fills buffer from the cache when it holds the row, otherwise from the result. A fetch problem is
// shown, and the backend's error is shown only when the read failed with no problem text. On
// success the row number and the current flag are stamped after the field data.
bool Tunisqldataset::ReadRow(int row, TRecordBuffer buffer) {
  const auto entry = cache_.find(row);
  if (entry != cache_.end() && entry->second) {
    // At most recordSize_ bytes are copied, so a longer cached row is cut and a shorter one leaves
    // the rest of the buffer as it was.
    std::memcpy(buffer, entry->second->data(),
                std::min(entry->second->size(), static_cast<size_t>(recordSize_)));
  } else {
    Backend* backend = InstalledBackend();
    if (!result_ || backend == nullptr)
      return false;
    problem_.clear();
    const bool read = backend->FetchRow(*result_, row, layout_, buffer, problem_);
    if (!problem_.empty())
      Show(problem_);
    if (!read) {
      if (problem_.empty())
        Show(backend->LastError(handle_));
      return false;
    }
  }
  const int32_t number = row;
  std::memcpy(buffer + recordSize_, &number, sizeof number);
  buffer[recordSize_ + 4] = static_cast<uint8_t>(TBookmarkFlag::bfCurrent);
  return true;
}

// Moves row_ over deleted rows in the asked direction. Stepping past the end sets row_ to
// rowCount_ and before the start sets it to -1, so the next step the other way lands on the last
// or first row.
TGetResult Tunisqldataset::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  if (rowCount_ < 1)
    return TGetResult::grEOF;
  switch (mode) {
    case TGetMode::gmCurrent:
      if (row_ < 0 || row_ >= rowCount_ || RowDeleted(row_)) {
        if (doCheck)
          Show("No record");
        return TGetResult::grError;
      }
      break;
    case TGetMode::gmNext:
      if (row_ >= rowCount_ - 1) {
        row_ = rowCount_;
        return TGetResult::grEOF;
      }
      ++row_;
      // With 5 rows and rows 3 and 4 deleted, a step from 2 stops at 4, still deleted, and ends as
      // EOF.
      while (RowDeleted(row_) && row_ < rowCount_ - 1)
        ++row_;
      if (RowDeleted(row_)) {
        row_ = rowCount_;
        return TGetResult::grEOF;
      }
      break;
    case TGetMode::gmPrior:
      if (row_ <= 0) {
        row_ = -1;
        return TGetResult::grBOF;
      }
      --row_;
      while (RowDeleted(row_) && row_ > 0)
        --row_;
      if (RowDeleted(row_)) {
        row_ = -1;
        return TGetResult::grBOF;
      }
      break;
  }
  return ReadRow(row_, buffer) ? TGetResult::grOK : TGetResult::grError;
}

TBookmark Tunisqldataset::GetBookmarkData(const TRecordBuffer buffer) {
  // The bookmark is exactly the 4 row-number bytes, without the flag.
  return TBookmark(buffer + recordSize_, buffer + recordSize_ + 4);
}

void Tunisqldataset::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
  // A bookmark of any other size leaves the buffer's row number unchanged.
  if (bookmark.size() == 4)
    std::memcpy(buffer + recordSize_, bookmark.data(), 4);
}

TBookmarkFlag Tunisqldataset::GetBookmarkFlag(const TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[recordSize_ + 4]);
}

void Tunisqldataset::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[recordSize_ + 4] = static_cast<uint8_t>(flag);
}

void Tunisqldataset::InternalGotoBookmark(const TBookmark& bookmark) {
  // A bookmark of the wrong size puts row_ at -1, before the first row.
  int32_t row = -1;
  if (bookmark.size() == 4)
    std::memcpy(&row, bookmark.data(), 4);
  row_ = row;
}

void Tunisqldataset::InternalSetToRecord(TRecordBuffer buffer) {
  row_ = RowOf(buffer);
}

void Tunisqldataset::InternalInitRecord(TRecordBuffer buffer) {
  // Clears the whole image, row number and flag included, then lets the layout write its own empty
  // values.
  std::memset(buffer, 0, static_cast<size_t>(imageSize_));
  layout_.Clear(buffer);
}

void Tunisqldataset::InternalPost() {
  dataset::DatabaseError(dataset::kDataSetReadOnly);
}

void Tunisqldataset::InternalDelete() {
  dataset::DatabaseError(dataset::kDataSetReadOnly);
}

// Without a current record it reports 1 when rows exist and 0 otherwise; with one, the 0-based row
// number plus one.
int Tunisqldataset::GetRecNo() {
  const TRecordBuffer buffer = ActiveBuffer();
  if (buffer == nullptr || GetBookmarkFlag(buffer) != TBookmarkFlag::bfCurrent) {
    return rowCount_ > 0 ? 1 : 0;
  }
  return RowOf(buffer) + 1;
}

// RecNo 1 maps to row 0. The row is set even when deleted, but then false is returned.
bool Tunisqldataset::InternalSetToRecNo(int recNo) {
  if (recNo < 1 || recNo > rowCount_)
    return false;
  row_ = recNo - 1;
  return !RowDeleted(row_);
}

// ---------------------------------------------------------------- fields

const FieldSlot& Tunisqldataset::SlotOf(const dataset::TField& field) const {
  // Field numbers start at 1; one outside the layout is reported through the field-not-found
  // error.
  const int index = field.FieldNo() - 1;
  if (index < 0 || index >= layout_.FieldCount()) {
    dataset::DatabaseErrorFmt(dataset::kFieldNotFound, {field.FieldName()});
  }
  return layout_.Slot(index);
}

// Returns whether the field holds a value, copying it into dest only when dest is given.
bool Tunisqldataset::GetFieldData(const dataset::TField& field, void* dest) {
  const TRecordBuffer buffer = ActiveBuffer();
  const FieldSlot& slot = SlotOf(field);
  if (slot.bytes == 0)
    return false;
  const uint8_t* value = buffer + slot.offset;
  if (slot.IsBlob()) {
    // The value is reached through CreateBlobStream; here only whether
    // there is one.
    return buffer[slot.PresenceOffset()] != 0;
  }
  if (slot.HasPresence() && buffer[slot.PresenceOffset()] == 0) {
    // A NULL number reads as 0 but is NULL.
    if (dest != nullptr)
      std::memset(dest, 0, static_cast<size_t>(slot.ValueBytes()));
    return false;
  }
  switch (slot.desc.type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
      const auto* text = reinterpret_cast<const char*>(value);
      // Text the backend counts as a NULL value reads as NULL; the check covers ValueBytes() - 1
      // bytes, leaving out the slot's last byte.
      if (InstalledBackend() != nullptr &&
          InstalledBackend()->IsNullString(dataset::StringData(text, slot.ValueBytes() - 1))) {
        return false;
      }
      break;
    }
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTime: {
      double date = 0;
      std::memcpy(&date, value, sizeof date);
      // A date holding the no-date value reads as NULL.
      if (IsNoDate(date))
        return false;
      break;
    }
    default:
      break;
  }
  if (dest != nullptr)
    std::memcpy(dest, value, static_cast<size_t>(slot.ValueBytes()));
  return true;
}

// Returns null when reading an absent blob. Otherwise the stream starts from the stored value, or
// empty when writing. A reference of 0 or more indexes blobStore_, and kBlobInResult reads the
// bytes from the result. A written value is appended to blobStore_ and the buffer's reference is
// pointed at it.
std::unique_ptr<dataset::TBlobStream> Tunisqldataset::CreateBlobStream(
    dataset::TField& field, dataset::TBlobStreamMode mode) {
  const FieldSlot& slot = SlotOf(field);
  if (!slot.IsBlob())
    dataset::DatabaseErrorFmt(dataset::kFieldAccessError, {field.FieldName(), "BLOB"});
  if (mode != dataset::TBlobStreamMode::bmRead)
    CheckFieldWritable(field);
  TRecordBuffer buffer = ActiveBuffer();
  const int index = field.FieldNo() - 1;
  const bool present = buffer != nullptr && buffer[slot.PresenceOffset()] != 0;
  if (!present && mode == dataset::TBlobStreamMode::bmRead)
    return nullptr;
  std::string value;
  if (present && mode != dataset::TBlobStreamMode::bmWrite) {
    const int64_t reference = layout_.BlobReference(buffer, index);
    if (reference >= 0 && static_cast<size_t>(reference) < blobStore_.size()) {
      value = blobStore_[static_cast<size_t>(reference)];
    } else if (reference == kBlobInResult && result_ && InstalledBackend() != nullptr &&
               !InstalledBackend()->BlobBytes(*result_, RowOf(buffer), index, value)) {
      Show(InstalledBackend()->LastError(handle_));
    }
  }
  return std::make_unique<dataset::TMemoryBlobStream>(
      std::move(value), mode, [this, &field, buffer, index](const std::string& newValue) {
        // Values are appended, never replaced: writing twice keeps both, with the reference on the
        // second.
        blobStore_.push_back(newValue);
        layout_.PutBlobReference(buffer, index, static_cast<int64_t>(blobStore_.size()) - 1);
        DataEvent(dataset::TDataEvent::deFieldChange, &field);
      });
}

// A non-null source copies the value and sets presence. Null zeroes the slot, and date types then
// get the no-date value, so they read back as NULL.
void Tunisqldataset::SetFieldData(dataset::TField& field, const void* source) {
  TRecordBuffer buffer = ActiveBuffer();
  const FieldSlot& slot = SlotOf(field);
  if (slot.bytes == 0)
    return;
  if (slot.IsBlob() && source != nullptr)
    return;  // written through CreateBlobStream
  uint8_t* value = buffer + slot.offset;
  if (source != nullptr) {
    std::memcpy(value, source, static_cast<size_t>(slot.ValueBytes()));
    if (slot.HasPresence())
      buffer[slot.PresenceOffset()] = 1;
    return;
  }
  std::memset(value, 0, static_cast<size_t>(slot.bytes));
  switch (slot.desc.type) {
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTime: {
      const double none = NoDate();
      std::memcpy(value, &none, sizeof none);
      break;
    }
    default:
      break;
  }
}

}  // namespace uniaccess
