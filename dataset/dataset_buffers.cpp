// The dataset's window of record buffers over its cursor: allocating and
// moving them, reading records into them, and resynchronising.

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

// ---------------------------------------------------------------- buffers

void TDataSet::AllocateBuffers() {
  // The record size is the implementation's part plus the calculated-field area, and every buffer
  // made here and in SetBufferCount gets that size. bufferCount_ is set to 0 so that
  // UpdateBufferCount always sees a change and grows the list; if the links ask for 3 buffers,
  // buffers_ ends with 4 entries.
  implBufferSize_ = RecordBufferSize();
  const auto size = static_cast<size_t>(implBufferSize_ + calcAreaSize_);
  auto make = [&] {
    auto buffer = std::make_unique<uint8_t[]>(size);
    InternalInitRecordBuffer(buffer.get());
    return buffer;
  };
  tempBuffer_ = make();
  filterBuffer_ = make();
  buffers_.clear();
  buffers_.push_back(make());
  bufferCount_ = 0;
  ClearBuffers();
  UpdateBufferCount();
}

// After this, UpdateBufferCount does nothing until AllocateBuffers runs again, because tempBuffer_
// is null.
void TDataSet::FreeBuffers() {
  buffers_.clear();
  tempBuffer_.reset();
  filterBuffer_.reset();
  bufferCount_ = 0;
  calcBuffer_ = nullptr;
  viewBuffer_ = nullptr;
}

void TDataSet::UpdateBufferCount() {
  if (!tempBuffer_)
    return;
  // The window holds at least one record, or as many as the most demanding link of any data source
  // asks for.
  int count = 1;
  for (TDataSource* source : dataSources_) {
    for (TDataLink* link : source->links_)
      count = std::max(count, link->BufferCount());
  }
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int count) {
  if (count == bufferCount_)
    return;
  const bool grew = count > bufferCount_;
  // Example: with 5 records, the active one at 3 and count 2, three are dropped. All three come
  // from the front, the rotation keeps the old spare at index 2, and the resize below removes the
  // dropped buffers.
  if (!grew && recordCount_ > count) {
    // Drop records before the active one first, then after it, so that the
    // active record stays in the window.
    const int drop = recordCount_ - count;
    const int dropFront = std::min(drop, activeRecord_);
    std::rotate(buffers_.begin(), buffers_.begin() + dropFront,
                buffers_.begin() + recordCount_ + 1);
    activeRecord_ -= dropFront;
    recordCount_ = count;
    CursorPosChanged();
  }
  const auto size = static_cast<size_t>(implBufferSize_ + calcAreaSize_);
  // buffers_ always holds count + 1 entries; the extra one, at index recordCount_, is the spare
  // that reads go into.
  while (static_cast<int>(buffers_.size()) < count + 1) {
    auto buffer = std::make_unique<uint8_t[]>(size);
    InternalInitRecordBuffer(buffer.get());
    buffers_.push_back(std::move(buffer));
  }
  buffers_.resize(static_cast<size_t>(count + 1));
  bufferCount_ = count;
  // A larger window in browse mode is refilled around the active record.
  if (grew && state_ == TDataSetState::dsBrowse && recordCount_ > 0) {
    UpdateCursorPos();
    Resync(0);
  }
}

void TDataSet::ClearBuffers() {
  recordCount_ = 0;
  activeRecord_ = 0;
  // -1 matches no index, so the next SetCurrentRecord always repositions the cursor.
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() {
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

void TDataSet::MoveBuffer(int from, int to) {
  if (from == to)
    return;
  // Erasing and then inserting shifts the buffers in between by one. MoveBuffer(0, 3) on [A,B,C,D]
  // gives [B,C,D,A].
  auto buffer = std::move(buffers_[static_cast<size_t>(from)]);
  buffers_.erase(buffers_.begin() + from);
  buffers_.insert(buffers_.begin() + to, std::move(buffer));
}

TRecordBuffer TDataSet::ActiveBuffer() const {
  switch (state_) {
    case TDataSetState::dsCalcFields:
      return calcBuffer_;
    case TDataSetState::dsFilter:
      return filterBuffer_.get();
    default:
      break;
  }
  // Locate sets viewBuffer_ so that fields read the record being scanned.
  if (viewBuffer_ != nullptr)
    return viewBuffer_;
  if (buffers_.empty())
    return nullptr;
  // In an edit state the active buffer is returned even in an empty window, as when inserting into
  // an empty dataset.
  if (recordCount_ == 0 && !IsEditState(state_))
    return nullptr;
  return Buffer(activeRecord_);
}

bool TDataSet::AppendingRecord() const {
  if (state_ != TDataSetState::dsInsert || buffers_.empty())
    return false;
  // An inserted record whose flag is BOF or EOF lies outside the cursor's records, so it counts as
  // appended.
  const TBookmarkFlag flag = const_cast<TDataSet*>(this)->GetBookmarkFlag(Buffer(activeRecord_));
  return flag == TBookmarkFlag::bfEOF || flag == TBookmarkFlag::bfBOF;
}

TRecordBuffer TDataSet::EditBuffer() const {
  if (!IsEditState(state_) || buffers_.empty())
    return nullptr;
  return Buffer(activeRecord_);
}

void TDataSet::SetCurrentRecord(int index) {
  if (currentRecord_ == index)
    return;
  TRecordBuffer buffer = Buffer(index);
  // The cursor moves to the record this buffer holds; a BOF or EOF flag sends it to the first or
  // the last record.
  switch (GetBookmarkFlag(buffer)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted:
      InternalSetToRecord(buffer);
      break;
    case TBookmarkFlag::bfBOF:
      InternalFirst();
      break;
    case TBookmarkFlag::bfEOF:
      InternalLast();
      break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0)
    SetCurrentRecord(activeRecord_);
}

TGetResult TDataSet::ReadRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  for (;;) {
    const TGetResult result = GetRecord(buffer, mode, doCheck);
    if (result != TGetResult::grOK)
      return result;
    // Calculated fields are filled before the filter runs, so the filter can test them.
    GetCalcFields(buffer);
    if (!FilterActive() || RecordAccepted(buffer))
      return result;
    // A rejected current record is not there; the caller moves on.
    if (mode == TGetMode::gmCurrent)
      return TGetResult::grError;
  }
}

bool TDataSet::RecordAccepted(TRecordBuffer buffer) {
  if (!onFilterRecord_)
    return true;
  // While the handler runs, the temporary state makes ActiveBuffer return the filter buffer, so
  // fields read this copy.
  std::memcpy(filterBuffer_.get(), buffer, static_cast<size_t>(implBufferSize_ + calcAreaSize_));
  TempState temp(state_, TDataSetState::dsFilter);
  bool accept = true;
  onFilterRecord_(*this, accept);
  return accept;
}

bool TDataSet::RecordImageAccepted(const uint8_t* image) {
  if (!onFilterRecord_)
    return true;
  // An image holds only the implementation's part, so the calculated fields are computed in the
  // filter buffer.
  std::memcpy(filterBuffer_.get(), image, static_cast<size_t>(implBufferSize_));
  GetCalcFields(filterBuffer_.get());
  TempState temp(state_, TDataSetState::dsFilter);
  bool accept = true;
  onFilterRecord_(*this, accept);
  return accept;
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = TGetMode::gmNext;
  if (recordCount_ > 0) {
    // The cursor is placed on the last buffered record, and the next record is read into the
    // spare.
    SetCurrentRecord(recordCount_ - 1);
    if (state_ == TDataSetState::dsInsert && currentRecord_ == activeRecord_ &&
        GetBookmarkFlag(Buffer(activeRecord_)) == TBookmarkFlag::bfCurrent) {
      mode = TGetMode::gmCurrent;
    }
  }
  const bool ok = ReadRecord(Buffer(recordCount_), mode, true) == TGetResult::grOK;
  if (ok) {
    if (recordCount_ == 0) {
      ActivateBuffers();
    } else if (recordCount_ < bufferCount_) {
      ++recordCount_;
    } else {
      // When the window is full: [A,B,C,N] becomes [B,C,N,A]. The oldest buffer becomes the spare,
      // and the active index now points one record further on.
      MoveBuffer(0, recordCount_);
    }
    currentRecord_ = recordCount_ - 1;
  } else {
    CursorPosChanged();
  }
  return ok;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0)
    SetCurrentRecord(0);
  const bool ok = ReadRecord(Buffer(recordCount_), TGetMode::gmPrior, true) == TGetResult::grOK;
  if (ok) {
    if (recordCount_ == 0) {
      ActivateBuffers();
    } else {
      // The new record moves to the front. When the window is full, the last record is pushed into
      // the spare slot and dropped. Otherwise the active index rises so it stays on the same
      // record.
      MoveBuffer(recordCount_, 0);
      if (recordCount_ < bufferCount_) {
        ++recordCount_;
        ++activeRecord_;
      }
    }
    currentRecord_ = 0;
  } else {
    CursorPosChanged();
  }
  return ok;
}

int TDataSet::GetNextRecords() {
  int count = 0;
  // Reading stops when the window is full or the cursor runs out, and the count of records read is
  // returned.
  while (recordCount_ < bufferCount_ && GetNextRecord())
    ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord())
    ++count;
  return count;
}

void TDataSet::Resync(uint8_t mode) {
  TRecordBuffer spare = Buffer(recordCount_);
  // Exact mode needs the cursor's current record itself; otherwise the current, next or prior
  // record is taken, in that order.
  if ((mode & rmExact) != 0) {
    CursorPosChanged();
    if (ReadRecord(spare, TGetMode::gmCurrent, true) != TGetResult::grOK) {
      DatabaseError(kRecordNotFound);
    }
  } else if (ReadRecord(spare, TGetMode::gmCurrent, false) != TGetResult::grOK &&
             ReadRecord(spare, TGetMode::gmNext, false) != TGetResult::grOK &&
             ReadRecord(spare, TGetMode::gmPrior, false) != TGetResult::grOK) {
    ClearBuffers();
    DataEvent(TDataEvent::deDataSetChange);
    return;
  }
  // Centring puts (bufferCount_ - 1) / 2 records before the found one, for example 2 of 5;
  // otherwise the active record keeps its index.
  int count = (mode & rmCenter) != 0 ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  while (count > 0 && GetPriorRecord())
    --count;
  // The window is filled after the record, and then before it if the dataset's end left room.
  GetNextRecords();
  GetPriorRecords();
  DataEvent(TDataEvent::deDataSetChange);
}

}  // namespace dataset
