/*
 * Keeps the record IDs a cursor sees, in the cursor's order. TKestrelRecordIDArray is a
 * bounds-checked vector of IDs, and TKestrelRecordBitmap builds on it a map. A scan fills the map
 * between StartBuild and FinishBuild, the map tracks whether its IDs are still ascending, and it
 * takes inserts and removals as the cursor runs. Ordering and equality both come from
 * CompareRecordIDs. Between BeginBulkRemove and EndBulkRemove, Contains answers from a sorted copy
 * and Remove only queues the ID.
 */
#include "kestrel/storage/cursors/record_map.h"

#include <algorithm>

#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {
namespace {

bool IdLess(TKestrelRecordID left, TKestrelRecordID right) {
  return CompareRecordIDs(left, right) < 0;
}

bool IdEqual(TKestrelRecordID left, TKestrelRecordID right) {
  return CompareRecordIDs(left, right) == 0;
}

}  // namespace

TKestrelRecordID TKestrelRecordIDArray::Item(int64_t itemNo) const {
  if (itemNo < 0 || itemNo >= Count()) {
    throw EKestrelException("Invalid item number - ItemNo = %d, ItemCount = %d", {itemNo, Count()},
                            10900);
  }
  return items_[static_cast<std::size_t>(itemNo)];
}

void TKestrelRecordIDArray::Insert(int64_t itemNo, TKestrelRecordID id) {
  // Unlike Item, this accepts itemNo equal to Count, which appends at the end.
  if (itemNo < 0 || itemNo > Count()) {
    throw EKestrelException("Invalid item number - ItemNo = %d, ItemCount = %d", {itemNo, Count()},
                            10900);
  }
  items_.insert(items_.begin() + itemNo, id);
}

void TKestrelRecordIDArray::Delete(int64_t itemNo) {
  // Item is called only for its range check, so a bad itemNo throws 10900 before anything is
  // erased.
  Item(itemNo);
  items_.erase(items_.begin() + itemNo);
}

int64_t TKestrelRecordIDArray::IndexOf(TKestrelRecordID id, bool sorted) const {
  if (sorted) {
    // Callers pass sorted as true only when the items are ascending by IdLess, because lower_bound
    // relies on that order.
    const auto at = std::lower_bound(items_.begin(), items_.end(), id, IdLess);
    return at != items_.end() && IdEqual(*at, id) ? at - items_.begin() : -1;
  }
  const auto at = std::find_if(items_.begin(), items_.end(),
                               [id](TKestrelRecordID x) { return IdEqual(x, id); });
  return at != items_.end() ? at - items_.begin() : -1;
}

void TKestrelRecordIDArray::Sort() {
  std::sort(items_.begin(), items_.end(), IdLess);
}

void TKestrelRecordBitmap::StartBuild(int64_t recordCount, bool sorted) {
  ids_.Clear();
  // Example: 25,000 records reserve 2,500 IDs. 5 records give a tenth of 0, so 1000 are reserved.
  const int64_t tenth = recordCount / 10;
  ids_.Reserve(tenth < 1 ? 1000 : tenth);
  built_ = false;
  sorted_ = sorted;
  collecting_ = true;
}

void TKestrelRecordBitmap::Add(TKestrelRecordID id) {
  // sorted_ is cleared once an ID is not strictly above the last one, so an equal ID also counts
  // as out of order. A build never sets it back to true.
  if (sorted_ && ids_.Count() > 0 && !IdLess(ids_.Items().back(), id)) {
    sorted_ = false;
  }
  ids_.Append(id);
}

void TKestrelRecordBitmap::InsertAfter(TKestrelRecordID current, TKestrelRecordID id) {
  if (IndexOf(id) >= 0) {
    throw EKestrelException("Error adding record to record map - duplicate record ID = %d %d",
                            {id.RecordNo, id.High}, 10902);
  }
  // In an empty map, current is not looked up.
  if (ids_.Count() == 0) {
    ids_.Append(id);
    built_ = true;
    return;
  }
  const int64_t at = IndexOf(current);
  if (at < 0) {
    throw EKestrelException("Record does not exist, ID = %d, %d", {current.RecordNo, current.High},
                            10901);
  }
  ids_.Insert(at + 1, id);
  // The map stays sorted only if id lies between current and the item after it. Example: in
  // [3,5,9], inserting 7 after 5 (at = 1) keeps it sorted, because 5 < 7 < 9. Inserting 12 after 5
  // clears sorted_.
  if (sorted_ &&
      !(IdLess(current, id) && (at + 2 >= ids_.Count() || IdLess(id, ids_.Item(at + 2))))) {
    sorted_ = false;
  }
}

void TKestrelRecordBitmap::Remove(TKestrelRecordID id) {
  // During a bulk removal the ID is only queued, without an existence check. ids_ changes in
  // EndBulkRemove.
  if (bulk_) {
    bulkRemoved_.push_back(id);
    return;
  }
  const int64_t at = IndexOf(id);
  if (at < 0) {
    throw EKestrelException("Record does not exist, ID = %d, %d", {id.RecordNo, id.High}, 10903);
  }
  ids_.Delete(at);
}

void TKestrelRecordBitmap::Forget(TKestrelRecordID id) {
  // Unlike Remove, an absent ID is not an error.
  const int64_t at = IndexOf(id);
  if (at >= 0) {
    ids_.Delete(at);
  }
}

void TKestrelRecordBitmap::ForgetMany(const std::vector<TKestrelRecordID>& deleted) {
  if (deleted.empty()) {
    return;
  }
  std::vector<TKestrelRecordID> kept;
  kept.reserve(ids_.Items().size());
  // Both lists are walked once, which costs time in proportion to their combined length. In the
  // other branch, binary_search relies on deleted being ascending.
  if (sorted_) {
    // Both ascending: one walk along the two.
    auto next = deleted.begin();
    for (TKestrelRecordID id : ids_.Items()) {
      while (next != deleted.end() && IdLess(*next, id)) {
        ++next;
      }
      if (next == deleted.end() || IdLess(id, *next)) {
        kept.push_back(id);
      }
    }
  } else {
    for (TKestrelRecordID id : ids_.Items()) {
      if (!std::binary_search(deleted.begin(), deleted.end(), id, IdLess)) {
        kept.push_back(id);
      }
    }
  }
  ids_.Assign(std::move(kept));
}

bool TKestrelRecordBitmap::Contains(TKestrelRecordID id) const {
  if (bulk_) {
    return std::binary_search(bulkSorted_.begin(), bulkSorted_.end(), id, IdLess);
  }
  return IndexOf(id) >= 0;
}

void TKestrelRecordBitmap::SortByID() {
  ids_.Sort();
  sorted_ = true;
}

void TKestrelRecordBitmap::BeginBulkRemove() {
  // Contains answers from this snapshot until EndBulkRemove, so a queued ID still counts as
  // contained.
  bulkSorted_ = ids_.Items();
  std::sort(bulkSorted_.begin(), bulkSorted_.end(), IdLess);
  bulkRemoved_.clear();
  bulk_ = true;
}

void TKestrelRecordBitmap::EndBulkRemove() {
  bulk_ = false;
  if (bulkRemoved_.empty()) {
    bulkSorted_.clear();
    return;
  }
  std::sort(bulkRemoved_.begin(), bulkRemoved_.end(), IdLess);
  const auto removed = [this](TKestrelRecordID id) {
    return std::binary_search(bulkRemoved_.begin(), bulkRemoved_.end(), id, IdLess);
  };
  std::vector<TKestrelRecordID> kept;
  kept.reserve(ids_.Items().size());
  for (TKestrelRecordID id : ids_.Items()) {
    if (!removed(id)) {
      kept.push_back(id);
    }
  }
  // The kept IDs stay in their old relative order, so sorted_ still holds as it was.
  ids_.Clear();
  for (TKestrelRecordID id : kept) {
    ids_.Append(id);
  }
  bulkSorted_.clear();
  bulkRemoved_.clear();
}

}  // namespace kestrel
