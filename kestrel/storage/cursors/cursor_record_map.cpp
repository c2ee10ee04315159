// The cursor's record set: the current index, range, filters, DISTINCT and
// sort order, the scan that builds the record map from them, and the
// lookups (Locate, FindKey) that scan for one record.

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

// A comparison of values read against a descending key column: the key
// order runs the other way.
TKestrelKeyComparison Mirrored(TKestrelKeyComparison comparison) {
  switch (comparison) {
    case TKestrelKeyComparison::kLess:
      return TKestrelKeyComparison::kGreater;
    case TKestrelKeyComparison::kGreater:
      return TKestrelKeyComparison::kLess;
    case TKestrelKeyComparison::kLessOrEqual:
      return TKestrelKeyComparison::kGreaterOrEqual;
    case TKestrelKeyComparison::kGreaterOrEqual:
      return TKestrelKeyComparison::kLessOrEqual;
    // kEqual and kNone read the same in either key direction.
    default:
      return comparison;
  }
}

}  // namespace

TKestrelTableIndex* TKestrelLocalCursor::CurrentIndex() const {
  // A negative indexID_ means the cursor runs in storage order, with no index.
  return indexID_ >= 0 ? &Table().IndexManager().IndexByID(indexID_) : nullptr;
}

void TKestrelLocalCursor::SetIndex(int32_t indexID) {
  if (indexID >= 0) {
    // The lookup runs before any state changes, and its result is not used.
    Table().IndexManager().IndexByID(indexID);
  }
  // Setting the same index again keeps the range. A new index drops the range, because range keys
  // are built for the old index.
  if (indexID == indexID_) {
    return;
  }
  indexID_ = indexID;
  rangeStart_.clear();
  rangeEnd_.clear();
  InvalidateRecordMap();
}

void TKestrelLocalCursor::SetRange(std::vector<uint8_t> startKey, std::vector<uint8_t> endKey,
                                   int columns, bool startExclusive, bool endExclusive) {
  // A range is expressed in the current index's keys, so it needs one. An empty start or end key
  // leaves that side open.
  if (CurrentIndex() == nullptr) {
    throw EKestrelException("Index not found", 20018);
  }
  rangeStart_ = std::move(startKey);
  rangeEnd_ = std::move(endKey);
  rangeColumns_ = columns;
  rangeStartExclusive_ = startExclusive;
  rangeEndExclusive_ = endExclusive;
  InvalidateRecordMap();
}

void TKestrelLocalCursor::ClearRange() {
  rangeStart_.clear();
  rangeEnd_.clear();
  InvalidateRecordMap();
}

void TKestrelLocalCursor::SetFilter(std::string_view text, bool partialCompare,
                                    bool caseInsensitive) {
  // Blank text clears both the filter and the callback, since ClearFilter resets both.
  if (platform::Trim(text).empty()) {
    ClearFilter();
    return;
  }
  if (services_ == nullptr) {
    throw EKestrelException("Error - operation is not supported", 10940);
  }
  SetFilter(services_->ParseFilter(*this, text, partialCompare, caseInsensitive));
}

void TKestrelLocalCursor::SetFilter(std::unique_ptr<TKestrelRecordFilter> filter) {
  // Replacing the filter keeps the callback and the statement filter.
  filter_ = std::move(filter);
  InvalidateRecordMap();
}

void TKestrelLocalCursor::SetFilterCallback(TKestrelRecordCallback callback) {
  callback_ = std::move(callback);
  InvalidateRecordMap();
}

void TKestrelLocalCursor::ClearFilter() {
  filter_.reset();
  callback_ = nullptr;
  InvalidateRecordMap();
}

void TKestrelLocalCursor::SetStatementFilter(TKestrelRecordFilter* filter) {
  // The cursor does not own this filter; it only keeps the pointer.
  statementFilter_ = filter;
  InvalidateRecordMap();
}

void TKestrelLocalCursor::SetDistinct(bool value) {
  distinct_ = value;
  InvalidateRecordMap();
}

void TKestrelLocalCursor::SetSortOrder(const TKestrelIndexDef* index) {
  sortKey_.reset();
  if (index != nullptr) {
    // The sort key is built from the given index definition and is separate from indexID_.
    // BuildRecordMap uses it to reorder the map after the scan.
    sortKey_ = std::make_unique<TKestrelBTreeKeyRef>(*index, Table().FieldDefs(),
                                                     Table().PageManager().PageSize());
  }
  InvalidateRecordMap();
}

bool TKestrelLocalCursor::NeedsRecordMap() const {
  // If none of these is set, the cursor navigates the table or index directly and keeps no map.
  return filter_ != nullptr || statementFilter_ != nullptr || callback_ != nullptr ||
         !rangeStart_.empty() || !rangeEnd_.empty() || distinct_ || sortKey_ != nullptr;
}

void TKestrelLocalCursor::InvalidateRecordMap() {
  // No map is needed, so it is dropped. A needed map is either created unbuilt or marked stale. In
  // both cases the next navigation, count or lookup builds it.
  if (!NeedsRecordMap()) {
    map_.reset();
  } else if (map_ == nullptr) {
    map_ = std::make_unique<TKestrelRecordBitmap>();
  } else {
    map_->Invalidate();
  }
}

// Scans ---------------------------------------------------------------------

bool TKestrelLocalCursor::CollectConditions(TKestrelScanSearchConditionArray& conditions,
                                            const std::vector<TKestrelScanSearchCondition>* extra) {
  // Conditions made here get Expression = from. Range and extra conditions pass nullptr, so
  // KeyConditionsHold checks them on every record.
  const auto add = [&conditions](TKestrelKeyComparison comparison, const std::vector<uint8_t>& key,
                                 int columns, int32_t indexID, TKestrelRecordFilter* from) {
    auto condition = std::make_unique<TKestrelScanSearchCondition>();
    condition->Comparison = comparison;
    condition->Key = key;
    condition->Columns = columns;
    condition->IndexID = indexID;
    condition->Expression = from;
    conditions.Add(std::move(condition));
  };
  if (!rangeStart_.empty()) {
    // For example, an exclusive start and inclusive end give "key > start" and "key <= end", both
    // on the current index.
    add(rangeStartExclusive_ ? TKestrelKeyComparison::kGreater
                             : TKestrelKeyComparison::kGreaterOrEqual,
        rangeStart_, rangeColumns_, indexID_, nullptr);
  }
  if (!rangeEnd_.empty()) {
    add(rangeEndExclusive_ ? TKestrelKeyComparison::kLess : TKestrelKeyComparison::kLessOrEqual,
        rangeEnd_, rangeColumns_, indexID_, nullptr);
  }
  if (extra != nullptr) {
    for (const TKestrelScanSearchCondition& condition : *extra) {
      add(condition.Comparison, condition.Key, condition.Columns, condition.IndexID, nullptr);
    }
  }
  // Comparisons of a field with a constant, on every index that leads with
  // the field (and agrees on letter case).
  const TKestrelFieldDefs& fields = Table().FieldDefs();
  const TKestrelIndexDefs& defs = Table().IndexManager().IndexDefs();
  std::vector<TKestrelFieldCondition> terms;
  for (TKestrelRecordFilter* filter : {filter_.get(), statementFilter_}) {
    if (filter == nullptr) {
      continue;
    }
    terms.clear();
    filter->FieldConditions(terms);
    for (const TKestrelFieldCondition& term : terms) {
      // Terms with a null constant, a field number out of range, or kNone cannot become index
      // conditions.
      if (term.Value.IsNull() || term.FieldNo < 0 || term.FieldNo >= fields.Count() ||
          term.Comparison == TKestrelKeyComparison::kNone) {
        continue;
      }
      const TKestrelFieldDef& field = *fields.Items(term.FieldNo);
      for (int i = 0; i < defs.Count(); ++i) {
        const TKestrelIndexDef& def = *defs.Items(i);
        // The index's first column must be the term's field (compared by name, ignoring case) and
        // must agree on case sensitivity.
        if (def.ColumnCount() == 0 || !platform::SameText(def.Columns[0]->FieldName, field.Name) ||
            def.Columns[0]->CaseInsensitive != term.CaseInsensitive) {
          continue;
        }
        TKestrelTableIndex* index = Table().IndexManager().Index(def.ObjectID);
        if (index == nullptr) {
          continue;
        }
        // The constant is placed in a zeroed scratch record, so the index can build a key from it
        // the same way it does for stored records.
        std::fill(scanRecord_.begin(), scanRecord_.end(), uint8_t{0});
        try {
          kestrel::SetFieldValue(scanRecord_.data(), term.FieldNo, field, term.Value);
        } catch (const EKestrelException&) {
          continue;  // not convertible to the field's type: only evaluated
        }
        // A constant the field cannot hold exactly (2.5 in an integer, a
        // text cut to the field's size) would give a key that loses records
        // the comparison keeps ("ID < 2.5" and ID 2): only evaluated.
        if (kestrel::FieldValue(scanRecord_.data(), term.FieldNo, field)
                .Compare(term.Value, false, false, term.CaseInsensitive) !=
            TKestrelCompareCode::kEqual) {
          continue;
        }
        std::vector<uint8_t> key(static_cast<std::size_t>(index->KeyLength()));
        index->BuildKey(scanRecord_.data(), key.data());
        // On a descending first column the key order runs backwards, so "X < 5" becomes a kGreater
        // comparison on the key. Only one column is compared. Expression points to the filter, so
        // KeyConditionsHold skips the condition and the filter itself judges the record.
        add(def.Columns[0]->Descending ? Mirrored(term.Comparison) : term.Comparison, key, 1,
            def.ObjectID, filter);
      }
    }
  }
  // Two different "=" keys on the same index and columns can never hold.
  for (int i = 0; i < conditions.Count(); ++i) {
    const TKestrelScanSearchCondition& a = conditions.Item(i);
    for (int j = i + 1; j < conditions.Count(); ++j) {
      const TKestrelScanSearchCondition& b = conditions.Item(j);
      // For example, "ID = 1" and "ID = 2" on the same index make the scan deliver nothing.
      if (a.Comparison == TKestrelKeyComparison::kEqual &&
          b.Comparison == TKestrelKeyComparison::kEqual && a.IndexID == b.IndexID &&
          a.IndexID >= 0 && a.Columns == b.Columns &&
          Table().IndexManager().IndexByID(a.IndexID).CompareKeys(a.Key.data(), b.Key.data(),
                                                                  a.Columns) != 0) {
        return false;
      }
    }
  }
  return true;
}

bool TKestrelLocalCursor::FetchInto(TKestrelRecordID id, uint8_t* record) const {
  // An exact read into the given record buffer. The callers shown here hold the table lock around
  // it.
  TKestrelRecordRequest request{TKestrelNavigation::kExact, id, record, false, false};
  return Table().RecordManager()->GetRecord(request) == TKestrelNavigationResult::kFound;
}

bool TKestrelLocalCursor::Qualifies(const uint8_t* record,
                                    const TKestrelScanSearchConditionArray& conditions,
                                    TKestrelDrivingChoice driving, TKestrelRecordFilter* lookup) {
  // The key conditions are checked before the filters.
  return KeyConditionsHold(record, conditions, driving) && FiltersHold(record, lookup);
}

bool TKestrelLocalCursor::KeyConditionsHold(const uint8_t* record,
                                            const TKestrelScanSearchConditionArray& conditions,
                                            TKestrelDrivingChoice driving) {
  for (int i = 0; i < conditions.Count(); ++i) {
    const TKestrelScanSearchCondition& condition = conditions.Item(i);
    // Driving conditions are skipped, because the index walk's bounds already hold them.
    if (i == driving.First || i == driving.Second || condition.Expression != nullptr) {
      continue;  // the walk guarantees it, or its filter is evaluated below
    }
    TKestrelTableIndex& index = Table().IndexManager().IndexByID(condition.IndexID);
    // scanKey_ is reused across records to avoid an allocation per record.
    scanKey_.resize(static_cast<std::size_t>(index.KeyLength()));
    index.BuildKey(record, scanKey_.data());
    if (!KeySatisfies(index, scanKey_.data(), condition)) {
      return false;
    }
  }
  return true;
}

bool TKestrelLocalCursor::FiltersHold(const uint8_t* record, TKestrelRecordFilter* lookup) {
  // Order is filter_, then statementFilter_, then lookup, then the callback. An unset callback
  // accepts every record.
  for (TKestrelRecordFilter* filter : {filter_.get(), statementFilter_, lookup}) {
    if (filter != nullptr && !filter->Matches(record)) {
      return false;
    }
  }
  return !callback_ || callback_(record);
}

bool TKestrelLocalCursor::FiltersOpenTables(const TKestrelRecordFilter* lookup) const {
  const TKestrelRecordFilter* filters[] = {filter_.get(), statementFilter_, lookup};
  for (const TKestrelRecordFilter* filter : filters) {
    if (filter != nullptr && filter->OpensTables()) {
      return true;
    }
  }
  return false;
}

template <typename Deliver>
void TKestrelLocalCursor::Scan(const std::vector<TKestrelScanSearchCondition>* extra,
                               TKestrelRecordFilter* lookup, bool backward, Deliver&& deliver) {
  TKestrelTableData& table = Table();
  // A unique_lock, so it can be released before the deferred filters run.
  std::unique_lock guard(table.Lock());
  TKestrelScanSearchConditionArray conditions;
  // Contradictory conditions mean no record qualifies, and deliver is never called.
  if (!CollectConditions(conditions, extra)) {
    return;
  }
  if (lookup != nullptr) {
    // The lookup's own comparisons may drive as well.
    std::unique_ptr<TKestrelRecordFilter> saved = std::move(filter_);
    filter_.reset(lookup);
    TKestrelScanSearchConditionArray lookupConditions;
    const bool possible = CollectConditions(lookupConditions, nullptr);
    (void)filter_.release();
    filter_ = std::move(saved);
    if (!possible) {
      return;
    }
    for (int i = 0; i < lookupConditions.Count(); ++i) {
      TKestrelScanSearchCondition& c = lookupConditions.Item(i);
      // lookupConditions repeats the range and statement-filter conditions. Only those built from
      // the lookup are added, so none is counted twice.
      if (c.Expression == lookup) {
        auto copy = std::make_unique<TKestrelScanSearchCondition>(c);
        conditions.Add(std::move(copy));
      }
    }
  }
  const int32_t session = SessionNo();
  // A cursor in index order keeps its order: another index may drive only
  // a point search on a unique key (at most one record per key).
  TKestrelScanSearchConditionArray usable;
  // Maps each usable position back to its position in conditions. KeyConditionsHold compares
  // driving choices with positions in conditions.
  std::vector<int> usableToAll;
  for (int i = 0; i < conditions.Count(); ++i) {
    TKestrelScanSearchCondition& c = conditions.Item(i);
    const TKestrelIndexDef* def = table.IndexManager().IndexDefs().FindByID(c.IndexID);
    const bool uniquePoint = c.Comparison == TKestrelKeyComparison::kEqual && def != nullptr &&
                             (def->Unique || def->Primary) && c.Columns >= def->ColumnCount();
    if (c.IsIndexCondition() && (indexID_ < 0 || c.IndexID == indexID_ || uniquePoint)) {
      usable.Add(std::make_unique<TKestrelScanSearchCondition>(c));
      usableToAll.push_back(i);
    }
  }
  TKestrelDrivingContext context;
  context.RecordCount = table.GetRecordCount();
  context.CurrentIndexID = indexID_;
  // At BOF or EOF, or when the approximate number is negative, the current position counts as 0.
  context.CurrentApproxRecNo =
      bof_ || eof_ ? 0 : std::max<int64_t>(0, table.RecordManager()->GetApproxRecNo(recordID_));
  context.Backward = backward;
  context.IsUnique = [&table](int32_t indexID) {
    const TKestrelIndexDef* def = table.IndexManager().IndexDefs().FindByID(indexID);
    return def != nullptr && (def->Unique || def->Primary);
  };
  context.EstimateRange = [&table, session, &context](int32_t indexID,
                                                      const TKestrelScanSearchCondition* lower,
                                                      const TKestrelScanSearchCondition* upper) {
    return table.IndexManager().IndexByID(indexID).EstimateRangeCount(
        session, lower != nullptr ? lower->Bound() : TKestrelIndexBound{},
        upper != nullptr ? upper->Bound() : TKestrelIndexBound{}, context.RecordCount);
  };
  const TKestrelDrivingChoice usableChoice = ChooseDrivingConditions(usable, context);
  TKestrelDrivingChoice driving;
  if (usableChoice.First >= 0) {
    // The chosen conditions are translated back into positions in conditions.
    driving.First = usableToAll[static_cast<std::size_t>(usableChoice.First)];
  }
  if (usableChoice.Second >= 0) {
    driving.Second = usableToAll[static_cast<std::size_t>(usableChoice.Second)];
  }
  uint8_t* record = scanRecord_.data();
  TKestrelRecordID id;
  // Filters that open tables wait until the walk is over: it only gathers
  // the records that the key conditions let through.
  const bool deferFilters = FiltersOpenTables(lookup);
  std::vector<TKestrelRecordID> candidates;
  uint32_t steps = 0;
  if (driving.Any() || indexID_ >= 0) {
    // Walks the driving index between the chosen bounds. With no driving condition it walks the
    // cursor's own index with open bounds, which keeps the index order.
    TKestrelTableIndex& index = table.IndexManager().IndexByID(
        driving.Any() ? conditions.Item(driving.First).IndexID : indexID_);
    const TKestrelIndexBound first =
        driving.Any() ? conditions.Item(driving.First).Bound() : TKestrelIndexBound{};
    const TKestrelIndexBound second =
        driving.Second >= 0 ? conditions.Item(driving.Second).Bound() : TKestrelIndexBound{};
    TKestrelIndexScan scan;
    index.StartScan(session, first, second, backward, scan);
    while (index.ScanNext(session, scan, id)) {
      // The steps counter is shared by both passes, so cancellation is checked throughout the
      // whole scan.
      CheckCancelledEvery(session_, steps);
      // IDs whose record cannot be fetched are skipped.
      if (!FetchInto(id, record)) {
        continue;
      }
      if (deferFilters) {
        if (KeyConditionsHold(record, conditions, driving)) {
          candidates.push_back(id);
        }
      } else if (Qualifies(record, conditions, driving, lookup) && !deliver(id)) {
        return;
      }
    }
  } else {
    // Every record, looked at where it is stored.
    const auto visit = [&](TKestrelRecordID found, const uint8_t* stored) {
      CheckCancelledEvery(session_, steps);
      if (deferFilters) {
        if (KeyConditionsHold(stored, conditions, driving)) {
          candidates.push_back(found);
        }
        return true;
      }
      // Returning false stops the visit; that happens only when deliver asks to stop.
      return !Qualifies(stored, conditions, driving, lookup) || deliver(found);
    };
    // A memory record manager is asked for its live records through VisitLiveRecords; any other
    // manager goes through VisitRecords.
    if (auto* memory = dynamic_cast<TKestrelMemoryRecordManager*>(table.RecordManager())) {
      memory->VisitLiveRecords(backward, visit);
    } else {
      table.RecordManager()->VisitRecords(backward, visit);
    }
  }
  if (!deferFilters) {
    return;
  }
  // The lock is released because these filters may open tables.
  guard.unlock();
  for (const TKestrelRecordID candidate : candidates) {
    CheckCancelledEvery(session_, steps);
    {
      // As the record is now: another session may have changed or deleted
      // it since the walk. Every key condition is checked again, the ones
      // the walk guaranteed too.
      const std::lock_guard fetch(table.Lock());
      // An empty driving choice means every key condition is checked again.
      if (!FetchInto(candidate, record) ||
          !KeyConditionsHold(record, conditions, TKestrelDrivingChoice{})) {
        continue;
      }
    }
    if (FiltersHold(record, lookup) && !deliver(candidate)) {
      return;
    }
  }
}

void TKestrelLocalCursor::BuildRecordMap() {
  TKestrelTableData& table = Table();
  std::unique_lock guard(table.Lock());
  // The second argument is true only for a cursor in storage order.
  map_->StartBuild(table.GetRecordCount(), indexID_ < 0);
  // Released so that Scan's deferred pass can also run these filters without the table lock.
  // Otherwise the lock is held across the whole scan.
  if (FiltersOpenTables(nullptr)) {
    // Scan takes the lock for as long as its filters let it.
    guard.unlock();
  }
  Scan(nullptr, nullptr, false, [this](TKestrelRecordID id) {
    map_->Add(id);
    return true;
  });
  // The lock is retaken before the map is post-processed.
  if (!guard.owns_lock()) {
    guard.lock();
  }
  // Duplicates are removed only in index order. EndBulkRemove runs whether RemoveDuplicates
  // returns or throws.
  if (distinct_ && indexID_ >= 0) {
    map_->BeginBulkRemove();
    try {
      CurrentIndex()->RemoveDuplicates(SessionNo(), *map_);
    } catch (...) {
      map_->EndBulkRemove();
      throw;
    }
    map_->EndBulkRemove();
  }
  // A storage-order map is put in record ID order, unless it is already sorted or keepScanOrder_
  // is set.
  if (indexID_ < 0 && !map_->Sorted() && !keepScanOrder_) {
    map_->SortByID();
  }
  // The sort key is applied last, so its order replaces any order produced above.
  if (sortKey_ != nullptr) {
    SortRecordMap();
  }
  map_->FinishBuild();
}

void TKestrelLocalCursor::SortRecordMap() {
  // One key per record in a flat buffer, then a stable sort of positions:
  // no allocation per record or per comparison.
  const std::vector<TKestrelRecordID>& ids = map_->Items();
  const std::size_t keyLength = static_cast<std::size_t>(sortKey_->KeyLength());
  std::vector<uint8_t> keys(ids.size() * keyLength, 0);
  uint32_t steps = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    CheckCancelledEvery(session_, steps);
    // A record that vanished between the scan and this pass throws, and the map is left unsorted.
    if (!FetchInto(ids[i], scanRecord_.data())) {
      throw EKestrelException("Record does not exist, ID = %d, %d", {ids[i].RecordNo, ids[i].High},
                              10901);
    }
    sortKey_->BuildKey(scanRecord_.data(), keys.data() + i * keyLength);
  }
  const auto keyOf = [&](uint32_t row) { return keys.data() + row * keyLength; };
  // The sorts below may stop at any compare: what they leave is dropped.
  const auto before = [&](uint32_t left, uint32_t right) {
    CheckCancelledEvery(session_, steps);
    return sortKey_->CompareKeys(keyOf(left), keyOf(right), 0) < 0;
  };
  std::vector<uint32_t> order(ids.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = static_cast<uint32_t>(i);
  }
  // Only keys whose columns are all fixed-kind take the plain stable sort.
  const bool text = std::any_of(sortKey_->Columns().begin(), sortKey_->Columns().end(),
                                [](const TKestrelBTreeKeyColumn& column) {
                                  return column.Kind != TKestrelBTreeKeyColumn::TKind::kFixed;
                                });
  if (!text) {
    std::stable_sort(order.begin(), order.end(), before);
  } else {
    // A collation compare costs far more than a byte compare, and sorted
    // columns repeat their values: the distinct keys are ranked with the
    // collation once (keys it finds equal share a rank), and the records
    // are then placed by rank, stably.
    std::unordered_map<std::string_view, uint32_t> distinctOf;
    std::vector<uint32_t> group(ids.size());
    std::vector<uint32_t> sample;  // a record of each distinct key
    // group[row] numbers each distinct key in order of first appearance; sample holds the first
    // row seen with each key.
    for (uint32_t row = 0; row < group.size(); ++row) {
      const std::string_view key(reinterpret_cast<const char*>(keyOf(row)), keyLength);
      const auto [at, added] = distinctOf.try_emplace(key, static_cast<uint32_t>(sample.size()));
      if (added) {
        sample.push_back(row);
      }
      group[row] = at->second;
    }
    std::vector<uint32_t> ranked(sample.size());
    for (std::size_t i = 0; i < ranked.size(); ++i) {
      ranked[i] = static_cast<uint32_t>(i);
    }
    std::sort(ranked.begin(), ranked.end(),
              [&](uint32_t left, uint32_t right) { return before(sample[left], sample[right]); });
    std::vector<uint32_t> rank(sample.size());
    uint32_t current = 0;
    // Neighbours that the collation finds equal share a rank. For example, case-insensitive keys
    // "a", "A" and "b" rank 0, 0 and 1.
    for (std::size_t i = 0; i < ranked.size(); ++i) {
      if (i > 0 && before(sample[ranked[i - 1]], sample[ranked[i]])) {
        ++current;
      }
      rank[ranked[i]] = current;
    }
    // A counting sort by rank. With row ranks [1, 0, 1, 0], counts [0, 2, 2] become the starts [0,
    // 2, 4], and order becomes [1, 3, 0, 2]. Rows are placed in increasing row order, so the sort
    // is stable.
    std::vector<uint32_t> start(static_cast<std::size_t>(current) + 2, 0);
    for (uint32_t row = 0; row < group.size(); ++row) {
      ++start[rank[group[row]] + 1];
    }
    for (std::size_t i = 1; i < start.size(); ++i) {
      start[i] += start[i - 1];
    }
    for (uint32_t row = 0; row < group.size(); ++row) {
      order[start[rank[group[row]]]++] = row;
    }
  }
  std::vector<TKestrelRecordID> sorted;
  sorted.reserve(ids.size());
  for (uint32_t position : order) {
    sorted.push_back(ids[position]);
  }
  // The map's IDs are replaced by the same IDs in key order.
  map_->Replace(std::move(sorted));
}

// Lookups -------------------------------------------------------------------

bool TKestrelLocalCursor::Locate(std::string_view keyFieldNames,
                                 std::span<const TKestrelVariant> keyValues, bool partialKey,
                                 bool caseInsensitive) {
  if (services_ == nullptr) {
    throw EKestrelException("Error - operation is not supported", 10940);
  }
  std::unique_ptr<TKestrelRecordFilter> lookup =
      services_->BuildLookup(*this, keyFieldNames, keyValues, partialKey, caseInsensitive);
  std::optional<TKestrelRecordID> found;
  // With a map, the search follows the map's order and accepts a record only if the lookup
  // matches.
  if (map_ != nullptr) {
    // The set is the map (distinct may have dropped records a scan would
    // find): its first record, in its order, that the lookup accepts.
    if (!map_->Built()) {
      BuildRecordMap();
    }
    std::lock_guard guard(Table().Lock());
    for (TKestrelRecordID id : map_->Items()) {
      if (FetchInto(id, scanRecord_.data()) && lookup->Matches(scanRecord_.data())) {
        found = id;
        break;
      }
    }
  } else {
    Scan(nullptr, lookup.get(), false, [&](TKestrelRecordID id) {
      // In index order, the first record delivered is the answer. In storage order the whole scan
      // runs, and the smallest record ID wins.
      if (indexID_ >= 0) {
        found = id;  // the scan runs in the cursor's order: the first one
        return false;
      }
      if (!found || CompareRecordIDs(id, *found) < 0) {
        found = id;
      }
      return true;
    });
  }
  if (!found) {
    return false;
  }
  std::lock_guard guard(Table().Lock());
  // Fails if the record vanished after it was found. Otherwise it becomes the current record.
  return FetchInto(*found, buffer_.data()) && Found(*found) == TKestrelNavigationResult::kFound;
}

bool TKestrelLocalCursor::FindKey(const std::vector<uint8_t>& key, int columns) {
  if (CurrentIndex() == nullptr) {
    throw EKestrelException("Index not found", 20018);
  }
  // A single equality condition on the current index over the given columns. The cursor's range
  // and filters still apply, and the first record delivered is taken.
  std::vector<TKestrelScanSearchCondition> extra(1);
  extra[0].Comparison = TKestrelKeyComparison::kEqual;
  extra[0].Key = key;
  extra[0].Columns = columns;
  extra[0].IndexID = indexID_;
  std::optional<TKestrelRecordID> found;
  Scan(&extra, nullptr, false, [&found](TKestrelRecordID id) {
    found = id;
    return false;
  });
  if (!found) {
    return false;
  }
  std::lock_guard guard(Table().Lock());
  return FetchInto(*found, buffer_.data()) && Found(*found) == TKestrelNavigationResult::kFound;
}

// Fields and bookmarks -------------------------------------------------------

}  // namespace kestrel
