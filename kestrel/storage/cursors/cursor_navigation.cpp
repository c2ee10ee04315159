// Moving the cursor: first, last, next and prior through the table or the
// record map, record numbers and counts, field values and bookmarks.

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

void TKestrelLocalCursor::ClearPosition() {
  // An empty ID with BOF set makes the next kNext step start before the first record.
  recordID_ = {};
  bof_ = true;
  eof_ = false;
}

TKestrelNavigationResult TKestrelLocalCursor::Found(TKestrelRecordID id) {
  recordID_ = id;
  // The cached map index is reset here. NavigateMap sets it again after calling Found; every other
  // caller leaves it at -1, so the next map step searches with IndexOf.
  mapPosition_ = -1;
  bof_ = false;
  eof_ = false;
  uint8_t* tail = buffer_.data() + (buffer_.size() - kBookmarkSize);
  // Writes the ID into the bookmark tail and zeroes the byte after it. GotoBookmark and Post
  // rewrite the last byte afterwards when they need a mark.
  RecordIDToBytes(id, tail);
  tail[kRecordIDSize] = 0;
  // Once the cursor moves, CancelRecord no longer restores the record that was being edited.
  storedImage_.clear();
  return TKestrelNavigationResult::kFound;
}

TKestrelNavigationResult TKestrelLocalCursor::NavigateTable(TKestrelNavigation direction) {
  TKestrelTableData& table = Table();
  std::lock_guard guard(table.Lock());
  // The request carries the current ID and both flags, so the index or record manager knows where
  // to step from. When found, the record is read straight into buffer_.
  TKestrelRecordRequest request{direction, recordID_, buffer_.data(), bof_, eof_};
  TKestrelTableIndex* index = CurrentIndex();
  const TKestrelNavigationResult result = index != nullptr
                                              ? index->GetRecord(SessionNo(), request)
                                              : table.RecordManager()->GetRecord(request);
  if (result == TKestrelNavigationResult::kFound) {
    return Found(request.RecordID);
  }
  if (result == TKestrelNavigationResult::kEndOfTable) {
    eof_ = true;
    // Past the end, BOF survives only if it was already set and the table is empty. So First on an
    // empty table leaves both BOF and EOF set.
    bof_ = bof_ && table.GetRecordCount() == 0;
  } else if (result == TKestrelNavigationResult::kBeginningOfTable) {
    bof_ = true;
    eof_ = false;
  }
  return result;
}

TKestrelNavigationResult TKestrelLocalCursor::NavigateMap(TKestrelNavigation direction) {
  using R = TKestrelNavigationResult;
  if (!map_->Built()) {
    BuildRecordMap();
  }
  const int64_t count = map_->Count();
  // An empty map always ends at EOF, whatever the direction.
  if (count == 0) {
    eof_ = true;
    return R::kEndOfTable;
  }
  int64_t at = 0;
  // With no current record, kNext starts at index 0 and kPrior at count - 1. A step that would
  // leave the map on the same side returns without moving.
  if (bof_ || eof_) {
    if (direction == TKestrelNavigation::kExact) {
      return R::kNotFound;
    }
    if (bof_ && direction == TKestrelNavigation::kPrior) {
      return R::kBeginningOfTable;
    }
    if (eof_ && direction == TKestrelNavigation::kNext) {
      return R::kEndOfTable;
    }
    at = direction == TKestrelNavigation::kNext ? 0 : count - 1;
  } else {
    // mapPosition_ is trusted only while it is in range and still holds the current ID; otherwise
    // IndexOf searches the map.
    const bool known =
        mapPosition_ >= 0 && mapPosition_ < count && map_->Item(mapPosition_) == recordID_;
    at = known ? mapPosition_ : map_->IndexOf(recordID_);
    if (at < 0) {
      return R::kNotFound;
    }
    // For example, with 10 records and the cursor at index 9, Next moves at to 10, which is past
    // the end. The cursor is set to EOF, and the buffer keeps the last record.
    if (direction == TKestrelNavigation::kNext && ++at >= count) {
      eof_ = true;
      return R::kEndOfTable;
    }
    if (direction == TKestrelNavigation::kPrior && --at < 0) {
      bof_ = true;
      return R::kBeginningOfTable;
    }
  }
  const TKestrelRecordID id = map_->Item(at);
  std::lock_guard guard(Table().Lock());
  // If the record can no longer be fetched, the result is kNotFound and the position is left
  // unchanged.
  if (!FetchInto(id, buffer_.data())) {
    return R::kNotFound;
  }
  Found(id);
  // Set after Found, because Found resets it to -1.
  mapPosition_ = at;
  return R::kFound;
}

TKestrelNavigationResult TKestrelLocalCursor::GetRecord(TKestrelNavigation direction) {
  Table();
  return map_ != nullptr ? NavigateMap(direction) : NavigateTable(direction);
}

TKestrelNavigationResult TKestrelLocalCursor::First() {
  // BOF makes the following kNext step land on the first record. Last does the same from EOF with
  // kPrior.
  bof_ = true;
  eof_ = false;
  return GetRecord(TKestrelNavigation::kNext);
}

TKestrelNavigationResult TKestrelLocalCursor::Last() {
  bof_ = false;
  eof_ = true;
  return GetRecord(TKestrelNavigation::kPrior);
}

TKestrelNavigationResult TKestrelLocalCursor::Next() {
  return GetRecord(TKestrelNavigation::kNext);
}

TKestrelNavigationResult TKestrelLocalCursor::Prior() {
  return GetRecord(TKestrelNavigation::kPrior);
}

bool TKestrelLocalCursor::RecordExists() const {
  // Uses table_ directly, so a cursor with no table reports false.
  return table_ != nullptr && !bof_ && !eof_ && table_->RecordManager()->RecordExists(recordID_);
}

int64_t TKestrelLocalCursor::GetRecordCount() {
  // With a map, the count is the number of records in the filtered set. Without one it is the
  // table's own count.
  if (map_ != nullptr) {
    if (!map_->Built()) {
      BuildRecordMap();
    }
    return map_->Count();
  }
  return Table().GetRecordCount();
}

int64_t TKestrelLocalCursor::GetRecNo() {
  // Record numbers start at 1; -1 means there is no current record, no table, or the record is not
  // in the map. With neither map nor index, the number comes from GetApproxRecNo.
  if (bof_ || eof_ || table_ == nullptr) {
    return -1;
  }
  if (map_ != nullptr) {
    if (!map_->Built()) {
      BuildRecordMap();
    }
    const int64_t at = map_->IndexOf(recordID_);
    return at < 0 ? -1 : at + 1;
  }
  std::lock_guard guard(table_->Lock());
  if (TKestrelTableIndex* index = CurrentIndex()) {
    return index->GetRecNo(SessionNo(), recordID_, nullptr);
  }
  return table_->RecordManager()->GetApproxRecNo(recordID_);
}

TKestrelNavigationResult TKestrelLocalCursor::SetRecNo(int64_t recNo) {
  // GetRecordCount builds the map when there is one, so Item below is always read from a built
  // map.
  const int64_t count = GetRecordCount();
  // An empty set leaves both BOF and EOF set.
  if (count == 0) {
    bof_ = true;
    eof_ = true;
    return TKestrelNavigationResult::kEndOfTable;
  }
  // For example, with count 10, a recNo of 0 becomes 1 and a recNo of 25 becomes 10.
  recNo = std::clamp<int64_t>(recNo, 1, count);
  TKestrelRecordID id;
  std::lock_guard guard(Table().Lock());
  if (map_ != nullptr) {
    id = map_->Item(recNo - 1);
  } else if (TKestrelTableIndex* index = CurrentIndex()) {
    if (!index->GetRecordAtRecNo(SessionNo(), recNo, nullptr, id)) {
      return TKestrelNavigationResult::kNotFound;
    }
  } else if (!Table().RecordManager()->RecNoToRecordID(recNo, id)) {
    return TKestrelNavigationResult::kNotFound;
  }
  if (!FetchInto(id, buffer_.data())) {
    return TKestrelNavigationResult::kNotFound;
  }
  return Found(id);
}

const TKestrelFieldDef& TKestrelLocalCursor::Field(int fieldNo) const {
  const TKestrelFieldDefs& fields = TableFields();
  if (fieldNo < 0 || fieldNo >= fields.Count()) {
    throw EKestrelException("Invalid field number - FieldNo = %d, FieldCount = %d",
                            {fieldNo, fields.Count()}, 10937);
  }
  return *fields.Items(fieldNo);
}

TKestrelVariant TKestrelLocalCursor::FieldValue(int fieldNo) const {
  return kestrel::FieldValue(buffer_.data(), fieldNo, Field(fieldNo));
}

void TKestrelLocalCursor::SetFieldValue(int fieldNo, const TKestrelVariant& value) {
  kestrel::SetFieldValue(buffer_.data(), fieldNo, Field(fieldNo), value);
}

std::vector<uint8_t> TKestrelLocalCursor::GetBookmark() const {
  // The bookmark is the tail that Found and Post write into the buffer.
  return std::vector<uint8_t>(buffer_.end() - kBookmarkSize, buffer_.end());
}

bool TKestrelLocalCursor::GotoBookmark(const std::vector<uint8_t>& bookmark) {
  if (bookmark.size() != static_cast<std::size_t>(kBookmarkSize)) {
    return false;
  }
  const TKestrelRecordID id = RecordIDFromBytes(bookmark.data());
  std::lock_guard guard(Table().Lock());
  if (!FetchInto(id, buffer_.data())) {
    return false;
  }
  Found(id);
  // Found has rewritten the tail, so the bookmark's last byte is copied back. This keeps a mark
  // such as kBookmarkInserted across the round trip.
  buffer_.back() = bookmark.back();
  return true;
}

bool TKestrelLocalCursor::SeekRecord(TKestrelRecordID id) {
  // Looked at aside, so a refused record leaves the current one in place.
  // Only the fetch holds the table's lock: a filter may open tables
  // (TKestrelRecordFilter::OpensTables).
  uint8_t* record = scanRecord_.data();
  {
    const std::lock_guard guard(Table().Lock());
    if (!FetchInto(id, record)) {
      return false;
    }
  }
  // The same tests the record map applies: both filters, then the callback.
  for (TKestrelRecordFilter* filter : {filter_.get(), statementFilter_}) {
    if (filter != nullptr && !filter->Matches(record)) {
      return false;
    }
  }
  if (callback_ && !callback_(record)) {
    return false;
  }
  // Copies scanRecord_.size() bytes, so buffer_ must be at least that large.
  std::memcpy(buffer_.data(), record, scanRecord_.size());
  Found(id);
  return true;
}

int TKestrelLocalCursor::CompareBookmarks(const std::vector<uint8_t>& left,
                                          const std::vector<uint8_t>& right) {
  // Ranks a bookmark by its record number. A wrong size, a record that no longer exists, or a
  // record missing from the map all rank -1.
  const auto recNo = [this](const std::vector<uint8_t>& bookmark) -> int64_t {
    if (bookmark.size() != static_cast<std::size_t>(kBookmarkSize)) {
      return -1;
    }
    const TKestrelRecordID id = RecordIDFromBytes(bookmark.data());
    if (!Table().RecordManager()->RecordExists(id)) {
      return -1;
    }
    if (map_ != nullptr) {
      if (!map_->Built()) {
        BuildRecordMap();
      }
      const int64_t at = map_->IndexOf(id);
      return at < 0 ? -1 : at + 1;
    }
    std::lock_guard guard(Table().Lock());
    if (TKestrelTableIndex* index = CurrentIndex()) {
      return index->GetRecNo(SessionNo(), id, nullptr);
    }
    return Table().RecordManager()->GetApproxRecNo(id);
  };
  const int64_t l = recNo(left);
  const int64_t r = recNo(right);
  // Two invalid bookmarks compare equal, and an invalid bookmark comes before every valid one.
  return l < r ? -1 : (l > r ? 1 : 0);
}

}  // namespace kestrel
