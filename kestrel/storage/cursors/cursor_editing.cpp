// Changing records through the cursor: new and edited records, post and
// delete, the notices of records deleted by others, and BLOB streams.

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "kestrel/storage/cursors/cancel_checks.h"
#include "kestrel/storage/cursors/cursor.h"
#include "kestrel/storage/cursors/session.h"
#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/records/record_manager_memory.h"
#include "platform/text.h"

namespace kestrel {
namespace {

// Reads the two bytes at offset 6 of the field's data as a little-endian 16-bit value.
// CancelRecord compares it with kBlobOwnedByBuffer to decide whether that BLOB's storage must be
// freed.
uint16_t BlobMarker(const uint8_t* record, const TKestrelFieldDef& field) {
  const uint8_t* at = record + field.DataOffset() + 6;
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

}  // namespace

// The third argument is true unless the cursor is read-only. For a new record the saved image is
// dropped, so a later CancelRecord keeps the freshly initialised buffer instead of copying back an
// older record.
void TKestrelLocalCursor::InitRecord(bool newRecord) {
  Table().InitRecord(buffer_.data(), newRecord, !readOnly_, SessionNo());
  if (newRecord) {
    storedImage_.clear();
  }
}

void TKestrelLocalCursor::ClearError() {
  errorCode_ = TKestrelCursorError::kNone;
  errorMessage_.clear();
  errorNativeCode_ = 0;
}

// A native code of 0 falls back to the numeric value of the cursor error. For example,
// SetError(kAddFailed, ...) stores static_cast<int>(kAddFailed) as the native code.
void TKestrelLocalCursor::SetError(TKestrelCursorError code, std::string message, int nativeCode) {
  errorCode_ = code;
  errorMessage_ = std::move(message);
  errorNativeCode_ = nativeCode != 0 ? nativeCode : static_cast<int>(code);
}

void TKestrelLocalCursor::EditRecord() {
  // EditRecord, CancelRecord, Post and Delete all start here, so the error fields describe only
  // the latest of those calls.
  ClearError();
  if (temporary_) {
    SetError(TKestrelCursorError::kEditTemporary, "Cannot update record in temporary mode");
    return;
  }
  // Saves the buffer so CancelRecord can restore it. Found and InitRecord(true) drop this snapshot
  // again.
  storedImage_.assign(buffer_.begin(), buffer_.end());
}

void TKestrelLocalCursor::CancelRecord() {
  ClearError();
  if (temporary_) {
    SetError(TKestrelCursorError::kCancelTemporary, "Cannot cancel record in temporary mode");
    return;
  }
  // Writers are closed first, so each modified stream is written into the buffer before the BLOB
  // fields are examined. Readers stay open.
  CloseBlobStreams(true);
  const TKestrelFieldDefs& fields = TableFields();
  for (int i = 0; i < fields.Count(); ++i) {
    const TKestrelFieldDef& field = *fields.Items(i);
    // Only non-null BLOB fields whose marker equals kBlobOwnedByBuffer are freed. Any other BLOB
    // reference in the buffer is left alone.
    if (IsBlobStorageType(field.StorageType()) && !IsFieldNull(buffer_.data(), i) &&
        BlobMarker(buffer_.data(), field) == kBlobOwnedByBuffer) {
      Table().FreeBlob(buffer_.data(), i);
    }
  }
  // Without a snapshot, for example after InitRecord(true), the buffer keeps its current contents;
  // only its buffer-owned BLOBs have been freed.
  if (!storedImage_.empty()) {
    buffer_ = storedImage_;
    storedImage_.clear();
  }
}

bool TKestrelLocalCursor::Post(bool inserting) {
  ClearError();
  // Writing streams must store their values in the buffer before the table copies the buffer.
  CloseBlobStreams(true);
  TKestrelTableData& table = Table();
  // Both values are taken before Found overwrites the position. The insert branch below uses them.
  const TKestrelRecordID previous = recordID_;
  const bool wasPositioned = !bof_ && !eof_;
  // An update takes its ID from the bookmark tail, the last kBookmarkSize bytes of the buffer. An
  // insert passes an empty ID, and Found and the map then use whatever id holds after PostRecord.
  TKestrelRecordID id = inserting
                            ? TKestrelRecordID{}
                            : RecordIDFromBytes(buffer_.data() + buffer_.size() - kBookmarkSize);
  bool stored = false;
  try {
    // A table exception is reported as kConstraintViolated, carrying the exception's text and
    // native code. A false result is reported as an add or update failure.
    stored = table.PostRecord(buffer_.data(), id, inserting, SessionNo());
  } catch (const EKestrelException& error) {
    SetError(TKestrelCursorError::kConstraintViolated, error.Text(), error.NativeError());
    return false;
  }
  if (!stored) {
    SetError(inserting ? TKestrelCursorError::kAddFailed : TKestrelCursorError::kUpdateFailed,
             inserting ? "Error adding record" : "Error updating record");
    return false;
  }
  Found(id);
  if (inserting) {
    // Found has just rewritten the bookmark tail, so this mark on the last byte must come after
    // it.
    buffer_.back() = kBookmarkInserted;
    if (map_ != nullptr && map_->Built()) {
      // The record is stored: it joins the map after the current record,
      // or at its end when there is none (or another cursor deleted it).
      const int64_t count = map_->Count();
      // With map [A, B, C] and the cursor on B, the new record N goes after B, giving [A, B, N,
      // C]. If the cursor was at BOF or EOF, or B is no longer in the map, N goes after C. An
      // empty map always takes the first branch.
      if (count == 0 || (wasPositioned && map_->IndexOf(previous) >= 0)) {
        map_->InsertAfter(previous, id);
      } else {
        map_->InsertAfter(map_->Item(count - 1), id);
      }
    }
  }
  return true;
}

bool TKestrelLocalCursor::Delete() {
  ClearError();
  if (temporary_) {
    SetError(TKestrelCursorError::kDeleteTemporary, "Cannot delete record in temporary mode");
    return false;
  }
  // Readers are closed too, since the record they read from is going away.
  CloseBlobStreams(false);
  const TKestrelRecordID id = recordID_;
  // The map index is read before the delete, because it is used afterwards to find the following
  // record.
  const int64_t at = map_ != nullptr && map_->Built() ? map_->IndexOf(id) : -1;
  // At BOF or EOF there is no current record, so the call fails without touching the table.
  if (bof_ || eof_ || !Table().DeleteRecord(id, SessionNo())) {
    SetError(TKestrelCursorError::kDeleteFailed, "Error deleting record");
    return false;
  }
  // In a record map the record after the deleted one becomes current.
  if (at >= 0) {
    // Item(at) is taken as the record that followed the deleted one. With [A, B, C] becoming [A,
    // C] after deleting B, at = 1 gives C. Deleting C gives at = 2, which equals Count, so the
    // cursor goes to EOF. If the record was not in the map, the position flags are left as they
    // were.
    if (at < map_->Count()) {
      std::lock_guard guard(Table().Lock());
      const TKestrelRecordID next = map_->Item(at);
      if (FetchInto(next, buffer_.data())) {
        Found(next);
      }
    } else {
      eof_ = true;
    }
  }
  return true;
}

void TKestrelLocalCursor::DeleteVisibleRecords() {
  CloseBlobStreams(false);
  if (map_ != nullptr) {
    // The map is built first, so exactly the cursor's filtered record set is deleted. Without a
    // map, nullptr lets the table delete every record visible to this session.
    if (!map_->Built()) {
      BuildRecordMap();
    }
    const std::vector<TKestrelRecordID> visible = map_->Items();
    Table().DeleteVisibleRecords(&visible, SessionNo());
  } else {
    Table().DeleteVisibleRecords(nullptr, SessionNo());
  }
  // Afterwards the cursor sits at EOF, and an invalidated map is rebuilt by the next navigation.
  // This method does not reset the error fields.
  if (map_ != nullptr) {
    map_->Invalidate();
  }
  bof_ = false;
  eof_ = true;
}

void TKestrelLocalCursor::RecordDeleted(TKestrelRecordID id) {
  // Only a built map needs updating; an unbuilt one is filled by a fresh scan anyway.
  if (map_ != nullptr && map_->Built()) {
    map_->Forget(id);
  }
}

void TKestrelLocalCursor::RecordsDeleted(const std::vector<TKestrelRecordID>& ids) {
  if (map_ != nullptr && map_->Built()) {
    map_->ForgetMany(ids);
  }
}

void TKestrelLocalCursor::AllRecordsDeleted() {
  if (map_ != nullptr && map_->Built()) {
    map_->ForgetAll();
  }
}

// BLOBs -----------------------------------------------------------------------

TKestrelLocalBLOBStream& TKestrelLocalCursor::OpenBlob(int fieldNo, TKestrelBlobOpenMode mode) {
  const TKestrelFieldDef& field = Field(fieldNo);
  // Any number of readers may share a field, but each field has at most one writing stream at a
  // time.
  if (mode != TKestrelBlobOpenMode::Read) {
    for (const OpenBlobEntry& entry : blobs_) {
      if (entry.FieldNo == fieldNo && entry.Mode != TKestrelBlobOpenMode::Read) {
        throw EKestrelException("BLOB field already opened. FieldNo = %d, FieldName = %s",
                                {fieldNo, field.Name}, 10938);
      }
    }
  }
  std::lock_guard guard(Table().Lock());
  // The entry owns the stream through Stream, so the returned reference stays valid until
  // CloseBlob or CloseBlobStreams destroys that entry.
  blobs_.push_back({fieldNo, mode, Table().OpenBlobStream(buffer_.data(), fieldNo, mode)});
  return *blobs_.back().Stream;
}

void TKestrelLocalCursor::CloseBlob(int fieldNo) {
  // The field's writer if it has one, else its latest reader.
  auto chosen = blobs_.end();
  // The first matching entry is taken, and only a writer can replace it afterwards. So with
  // readers only, the earliest reader in blobs_ is the one closed.
  for (auto it = blobs_.begin(); it != blobs_.end(); ++it) {
    if (it->FieldNo == fieldNo &&
        (chosen == blobs_.end() || it->Mode != TKestrelBlobOpenMode::Read)) {
      chosen = it;
    }
  }
  if (chosen == blobs_.end()) {
    return;
  }
  // The stream is moved out before erasing the entry, so the entry is gone even if WriteBlob
  // throws. The stream is destroyed when the method returns.
  std::unique_ptr<TKestrelLocalBLOBStream> stream = std::move(chosen->Stream);
  blobs_.erase(chosen);
  // Only a writing stream that was modified stores its value back into the buffer.
  if (!stream->ReadOnly() && stream->Modified()) {
    std::lock_guard guard(Table().Lock());
    Table().WriteBlob(buffer_.data(), fieldNo, *stream);
  }
}

void TKestrelLocalCursor::CloseBlobStreams(bool writersOnly) {
  // Writers store their values; an error in one still frees the others.
  std::vector<int> writers;
  // Field numbers are gathered first because CloseBlob erases entries from blobs_, which would
  // break a loop over blobs_ itself.
  for (const OpenBlobEntry& entry : blobs_) {
    if (entry.Mode != TKestrelBlobOpenMode::Read) {
      writers.push_back(entry.FieldNo);
    }
  }
  for (int fieldNo : writers) {
    CloseBlob(fieldNo);
  }
  // When writersOnly is false, the remaining readers are dropped without writing anything.
  if (!writersOnly) {
    blobs_.clear();
  }
}

// Sequences and locks ----------------------------------------------------------

}  // namespace kestrel
