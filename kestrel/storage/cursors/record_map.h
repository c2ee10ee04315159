#pragma once
// The record map of a cursor: the record IDs of the records it sees, in its
// order, while it has a filter, a range or a distinct setting.
//
// The map is built by the first navigation after a change (the cursor scans
// the table into it); until then it is "unbuilt" and navigation answers not
// found. "Sorted" holds while the IDs went in ascending order, which lets a
// lookup by ID use binary search; otherwise it scans. A record inserted
// through the cursor goes right after the current one, wherever its key
// would sort, until the map is rebuilt.
//
// Capacity: a tenth of the table's record count to begin with (1000 when
// that is below 1). The map then grows geometrically: growing by a
// hundredth at a time would copy the whole array again every few records
// of a large result.

#include <cstdint>
#include <vector>

#include "kestrel/storage/records/table_index.h"

namespace kestrel {

class TKestrelRecordIDArray {
 public:
  int64_t Count() const { return static_cast<int64_t>(items_.size()); }
  // 0-based; "Invalid item number - ItemNo = %d, ItemCount = %d" (10900)
  // outside the items.
  TKestrelRecordID Item(int64_t itemNo) const;
  void Append(TKestrelRecordID id) { items_.push_back(id); }
  void Insert(int64_t itemNo, TKestrelRecordID id);
  void Delete(int64_t itemNo);
  void Clear() { items_.clear(); }
  void Assign(std::vector<TKestrelRecordID> items) { items_ = std::move(items); }
  void Reserve(int64_t capacity) { items_.reserve(static_cast<std::size_t>(capacity)); }
  int64_t Capacity() const { return static_cast<int64_t>(items_.capacity()); }
  // The item holding id, or -1: binary search when sorted, else a scan.
  int64_t IndexOf(TKestrelRecordID id, bool sorted) const;
  // Ascending by record ID.
  void Sort();
  const std::vector<TKestrelRecordID>& Items() const { return items_; }

 private:
  std::vector<TKestrelRecordID> items_;
};

class TKestrelRecordBitmap : public TKestrelRecordSet {
 public:
  // Empties the map for a new build over a table of recordCount records.
  void StartBuild(int64_t recordCount, bool sorted);
  void FinishBuild() {
    built_ = true;
    collecting_ = false;
  }
  void Invalidate() { built_ = false; }
  bool Built() const { return built_; }
  bool Sorted() const { return sorted_; }
  // Whether the map is being filled by a scan.
  bool Collecting() const { return collecting_; }

  int64_t Count() const { return ids_.Count(); }
  TKestrelRecordID Item(int64_t itemNo) const { return ids_.Item(itemNo); }
  int64_t IndexOf(TKestrelRecordID id) const { return ids_.IndexOf(id, sorted_); }
  int64_t Capacity() const { return ids_.Capacity(); }
  const std::vector<TKestrelRecordID>& Items() const { return ids_.Items(); }

  // Appends a record found by the scan.
  void Add(TKestrelRecordID id);
  // Places a record inserted through the cursor right after `current` (at
  // the start of an empty map). "Record does not exist, ID = %d, %d" (10901)
  // when current is not in a non-empty map; "Error adding record to record
  // map - duplicate record ID = %d %d" (10902) when id is in it already.
  void InsertAfter(TKestrelRecordID current, TKestrelRecordID id);
  // "Record does not exist, ID = %d, %d" (10903) when id is not in it.
  void Remove(TKestrelRecordID id) override;
  // Forgets id if present (a record deleted by another cursor).
  void Forget(TKestrelRecordID id);
  // Forgets every ID of deleted (ascending by record ID) in one pass.
  void ForgetMany(const std::vector<TKestrelRecordID>& deleted);
  // Forgets every ID (all records deleted); a built map stays built.
  void ForgetAll() { ids_.Clear(); }
  bool Contains(TKestrelRecordID id) const override;
  // Orders the IDs ascending (after an index-driven scan of a cursor in
  // record order).
  void SortByID();
  // The same IDs in another order (a cursor's sort order).
  void Replace(std::vector<TKestrelRecordID> ids) {
    ids_.Assign(std::move(ids));
    sorted_ = false;
  }

  // Duplicate removal runs Contains and Remove for many IDs: in between,
  // lookups go through a sorted copy and removals only mark.
  void BeginBulkRemove();
  void EndBulkRemove();

 private:
  TKestrelRecordIDArray ids_;
  bool built_ = false;
  bool sorted_ = false;
  bool collecting_ = false;
  bool bulk_ = false;
  std::vector<TKestrelRecordID> bulkSorted_;
  std::vector<TKestrelRecordID> bulkRemoved_;
};

}  // namespace kestrel
