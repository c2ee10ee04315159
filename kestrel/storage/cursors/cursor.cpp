/*
 * Implements a cursor over one table of an in-memory database. The cursor opens the table as a
 * client, keeps the current record in buffer_ (record bytes followed by a bookmark tail), and
 * moves either straight through the table or its current index, or through a record map. A record
 * map is needed once a filter, range, distinct flag or sort order is set. Each setter only
 * invalidates the map; the next navigation, count or lookup rebuilds it through Scan. Scan
 * collects key conditions, picks the ones that drive an index walk, and delivers matching record
 * IDs. OpenTable must come before any call that goes through Table().
 */
#include "kestrel/storage/cursors/cursor.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "kestrel/storage/cursors/session.h"
#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/records/record_manager_memory.h"
#include "platform/text.h"

namespace kestrel {
namespace {

// Long loops over records look at the session's cancel flag this often.
constexpr uint32_t kRowsBetweenCancelChecks = 4096;

// Raises "Statement cancelled" on every kRowsBetweenCancelChecks-th step
// when the session was asked to cancel.
void CheckCancelledEvery(const TKestrelBaseSession& session, uint32_t& steps) {
  // Pre-increment means the first check falls on step 4096, then 8192, and so on. The counter
  // wraps at 2^32, which is a multiple of 4096, so the spacing holds across the wrap.
  if (++steps % kRowsBetweenCancelChecks == 0)
    session.CheckCancelled();
}

// Short name of a lock mode, used only in the lock-failure message. A value outside the three
// cases gives an empty string.
const char* LockModeName(TKestrelTableLockMode mode) {
  switch (mode) {
    case TKestrelTableLockMode::kShared:
      return "S";
    case TKestrelTableLockMode::kInsertReadWrite:
      return "IRW";
    case TKestrelTableLockMode::kReadWrite:
      return "RW";
  }
  return "";
}

// A comparison of values read against a descending key column: the key
// order runs the other way.
TKestrelKeyComparison Mirrored(TKestrelKeyComparison comparison) {
  // For example, "ID < 5" against a descending ID column becomes kGreater on the key bytes.
  // Equality, and any other comparison, passes through unchanged.
  switch (comparison) {
    case TKestrelKeyComparison::kLess:
      return TKestrelKeyComparison::kGreater;
    case TKestrelKeyComparison::kGreater:
      return TKestrelKeyComparison::kLess;
    case TKestrelKeyComparison::kLessOrEqual:
      return TKestrelKeyComparison::kGreaterOrEqual;
    case TKestrelKeyComparison::kGreaterOrEqual:
      return TKestrelKeyComparison::kLessOrEqual;
    default:
      return comparison;
  }
}

// Reads the two bytes six past the field's data offset, low byte first. CancelRecord compares the
// result with kBlobOwnedByBuffer.
uint16_t BlobMarker(const uint8_t* record, const TKestrelFieldDef& field) {
  const uint8_t* at = record + field.DataOffset() + 6;
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

}  // namespace

// Only references and the name are kept; no table is opened here. The database and the session
// must outlive the cursor.
TKestrelLocalCursor::TKestrelLocalCursor(TKestrelDatabaseData& database,
                                         TKestrelBaseSession& session, std::string tableName)
    : database_(database), session_(session), tableName_(std::move(tableName)) {}

TKestrelLocalCursor::~TKestrelLocalCursor() {
  // Destructors must not throw, so every error from closing is swallowed.
  try {
    CloseTable();
  } catch (...) {
    // A cursor going away cannot report; its table stays consistent.
  }
}

int32_t TKestrelLocalCursor::SessionNo() const {
  return session_.SessionID();
}

TKestrelTableData& TKestrelLocalCursor::Table() const {
  // Every method that needs an open table goes through here, so a closed cursor fails with 10933
  // rather than dereferencing null.
  if (table_ == nullptr) {
    throw EKestrelException("Nil pointer occured", 10933);
  }
  return *table_;
}

const TKestrelFieldDefs& TKestrelLocalCursor::TableFields() const {
  return Table().FieldDefs();
}

const TKestrelIndexDefs& TKestrelLocalCursor::IndexDefs() const {
  return Table().IndexManager().IndexDefs();
}

// Table management -------------------------------------------------------

void TKestrelLocalCursor::CreateTable(const TKestrelFieldDefs& fields,
                                      const TKestrelIndexDefs& indexes,
                                      const TKestrelConstraintDefs& constraints) {
  // The database lock makes the existence check and the creation one step: no other cursor can
  // create the same name in between.
  std::lock_guard guard(database_.Lock());
  if (database_.FindTableData(tableName_) != nullptr) {
    throw EKestrelException("Table already exists, table name = %s", {tableName_}, 10939);
  }
  // The caller's index definitions stay untouched. The copy has RootPageNo -1 on every index for
  // the new table.
  TKestrelIndexDefs empty;
  empty.Assign(indexes);
  for (int i = 0; i < empty.Count(); ++i) {
    empty.Items(i)->RootPageNo = -1;
  }
  TKestrelTableData& table = database_.CreateTableData(tableName_, allocBy_);
  // If creation fails, the half-made table data is deleted so the name is free again, and the
  // original error is rethrown.
  try {
    table.CreateTable(fields, empty, constraints);
  } catch (...) {
    database_.DeleteTable(table, nullptr);
    throw;
  }
}

namespace {

// Looks a table up by name and fails with 10930 when it is missing. It is used by operations that
// work on a table this cursor has not opened.
TKestrelTableData& FindTable(TKestrelDatabaseData& database, const std::string& name) {
  TKestrelTableData* table = database.FindTableData(name);
  if (table == nullptr) {
    throw EKestrelException("Table not found, table name = %s", {name}, 10930);
  }
  return *table;
}

}  // namespace

void TKestrelLocalCursor::DeleteTable() {
  std::lock_guard guard(database_.Lock());
  // The database lock keeps other cursors from opening the table between the client check and the
  // deletion.
  TKestrelTableData& table = FindTable(database_, tableName_);
  // Refused before this cursor lets go of the table, so a refusal leaves
  // it open.
  if (table.OtherClientCount(this) > 0) {
    throw EKestrelException("Cannot delete table '%s'. Table is open by another dataset",
                            {table.TableName()}, 20017);
  }
  // Closing first removes this cursor's own client registration (and stores its BLOB writers)
  // before the table data goes away.
  CloseTable();
  database_.DeleteTable(table, nullptr);
}

void TKestrelLocalCursor::EmptyTable() {
  // Works whether or not the cursor is open. The map is invalidated because its IDs no longer
  // exist, and the position returns to before the first record.
  TKestrelTableData& table = table_ != nullptr ? *table_ : FindTable(database_, tableName_);
  table.EmptyTable(this);
  if (map_ != nullptr) {
    map_->Invalidate();
  }
  ClearPosition();
}

void TKestrelLocalCursor::RenameTable(const std::string& newName) {
  TKestrelTableData& table = table_ != nullptr ? *table_ : FindTable(database_, tableName_);
  table.RenameTable(newName, this);
  // The cursor remembers the new name, so a later OpenTable or FindTable looks for the renamed
  // table.
  tableName_ = newName;
}

void TKestrelLocalCursor::RenameField(const std::string& oldName, const std::string& newName) {
  TKestrelTableData& table = table_ != nullptr ? *table_ : FindTable(database_, tableName_);
  table.RenameField(oldName, newName);
}

void TKestrelLocalCursor::AddIndex(const TKestrelIndexDef& index) {
  TKestrelTableData& table = table_ != nullptr ? *table_ : FindTable(database_, tableName_);
  // A duplicate name is refused before any build work starts.
  if (table.IndexManager().IndexDefs().Find(index.Name) != nullptr) {
    throw EKestrelException("Cannot create index '%s'. Index already exists", {index.Name}, 20022);
  }
  // The callback runs during the index build; its own step counter, captured by value and mutable,
  // raises a cancel every 4096 calls.
  table.AddIndex(index,
                 [this, steps = uint32_t{0}]() mutable { CheckCancelledEvery(session_, steps); });
}

void TKestrelLocalCursor::DeleteIndex(const std::string& name) {
  TKestrelTableData& table = table_ != nullptr ? *table_ : FindTable(database_, tableName_);
  const TKestrelIndexDef* def = table.IndexManager().IndexDefs().Find(name);
  // When the dropped index is the cursor's current order, the cursor first falls back to natural
  // order. That also clears the range and invalidates the map.
  if (def != nullptr && def->ObjectID == indexID_) {
    SetIndex(-1);
  }
  if (!table.DropIndex(name)) {
    throw EKestrelException("Cannot delete index '%s'. Index not found", {name}, 20021);
  }
}

void TKestrelLocalCursor::DeleteAllIndexes() {
  TKestrelTableData& table = table_ != nullptr ? *table_ : FindTable(database_, tableName_);
  SetIndex(-1);
  // Names are copied first because each drop changes the definition list being walked. DropIndex
  // results are ignored here.
  std::vector<std::string> names;
  const TKestrelIndexDefs& defs = table.IndexManager().IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    names.push_back(defs.Items(i)->Name);
  }
  for (const std::string& name : names) {
    table.DropIndex(name);
  }
}

std::string TKestrelLocalCursor::RepairTable() {
  TKestrelTableData& table = Table();
  // Repair needs an exclusive open with no other client of the table; otherwise it fails with
  // 10942.
  if (!exclusive_ || table.OtherClientCount(this) > 0) {
    throw EKestrelException("Error - table '%s' is not opened in exclusive mode", {tableName_},
                            10942);
  }
  // Only non-temporary indexes are carried over to the repaired copy.
  TKestrelIndexDefs indexes;
  const TKestrelIndexDefs& stored = table.IndexManager().IndexDefs();
  for (int i = 0; i < stored.Count(); ++i) {
    if (!stored.Items(i)->Temporary) {
      indexes.AddCreated()->Assign(*stored.Items(i));
    }
  }
  // The copy goes to a new table named after this one plus "_REPAIRED_"; this table is left as it
  // is. The local cursor closes the new table when the function returns or throws.
  TKestrelLocalCursor target(database_, session_, tableName_ + "_REPAIRED_");
  try {
    target.CreateTable(table.FieldDefs(), indexes, table.ConstraintDefs());
    target.OpenTable();
  } catch (const EKestrelException& error) {
    // Creation or open failures are wrapped in 10943, keeping the original error text.
    throw EKestrelException(
        "Error - repair table failed. Cannot create new table: " + tableName_ + ". " + error.Text(),
        10943);
  }
  // The log collects one line per problem, each ending with the table name and CRLF. An empty log
  // means nothing was reported.
  std::string log;
  const std::string lineEnd = tableName_ + "\r\n";
  const TKestrelFieldDefs& fields = table.FieldDefs();
  const int32_t recordSize = table.RecordSize();
  // The table lock is held for the whole copy, so the walk sees one consistent state.
  std::lock_guard guard(table.Lock());
  // The request starts flagged at the beginning with kNext, so the first GetRecord reads the first
  // stored record into scanRecord_.
  TKestrelRecordRequest request{TKestrelNavigation::kNext, {}, scanRecord_.data(), true, false};
  if (table.RecordManager()->GetRecord(request) != TKestrelNavigationResult::kFound) {
    // An empty table returns an empty log. A failed first read of a table with records is logged.
    if (table.GetRecordCount() > 0) {
      log += "Error during table repairing. Cannot get records from first, table: " + lineEnd;
    }
    return log;
  }
  do {
    const TKestrelRecordID id = request.RecordID;
    uint8_t* copy = target.RecordBuffer();
    // The whole record is copied, BLOB references included; those references are then replaced
    // field by field below.
    std::memcpy(copy, scanRecord_.data(), static_cast<std::size_t>(recordSize));
    bool readable = true;
    // BLOB fields name blocks of the old table: each value is stored again.
    for (int i = 0; i < fields.Count(); ++i) {
      if (!IsBlobStorageType(fields.Items(i)->StorageType())) {
        continue;
      }
      const bool isNull = IsFieldNull(scanRecord_.data(), i);
      // The copy's BLOB field is set to null first, so a value that cannot be read leaves no
      // reference into the old table. A readable value is written into the target's storage.
      SetFieldNull(copy, i, true);
      if (isNull) {
        continue;
      }
      try {
        target.Table().WriteBlob(copy, i, table.OpenBlob(scanRecord_.data(), i));
      } catch (const EKestrelException&) {
        readable = false;
      }
    }
    if (!readable) {
      // One unreadable BLOB skips the whole record; the log line carries its RecordNo and High
      // parts.
      std::string text;
      TryFormatMessage(
          "Error during table repairing. Cannot get record, PageNo = %d, PageItemNo = %d, "
          "talbeName = ",
          {id.RecordNo, int{id.High}}, text);
      log += text + lineEnd;
      // Cancelling releases BLOB values that the target's buffer holds as its own, which can
      // include ones written for this record.
      target.CancelRecord();
    } else if (!target.Post(true)) {
      // A failed insert is logged and the copy carries on with the next record.
      log += "Error during table repairing. Cannot insert recird, table:" + lineEnd;
    }
  } while (table.RecordManager()->GetRecord(request) == TKestrelNavigationResult::kFound);
  // The copied auto-increment values go on where the old table's did.
  for (int i = 0; i < fields.Count(); ++i) {
    // Fields are matched by position: the target was created from the same field definitions, so
    // position i is the same field in both tables.
    const int32_t from = fields.Items(i)->SequenceID;
    const int32_t to = target.TableFields().Items(i)->SequenceID;
    if (from >= 0 && to >= 0) {
      target.Table().SequenceManager().Sequence(to).CurrentValue =
          table.SequenceManager().Sequence(from).CurrentValue;
    }
  }
  return log;
}

// Returns the name of an index whose columns match, or an empty string when none does. A missing
// orders or cases list becomes a list of empty strings of the same length. An ID with no
// definition fails with 10384.
std::string TKestrelLocalCursor::FindIndex(const std::vector<std::string>& columns,
                                           const std::vector<std::string>* orders,
                                           const std::vector<std::string>* cases) const {
  const TKestrelIndexDefs& defs = IndexDefs();
  // No order or case given: either is accepted for every column.
  const std::vector<std::string> any(columns.size());
  const int32_t id = defs.FindIndexForColumns(&columns, orders != nullptr ? orders : &any,
                                              cases != nullptr ? cases : &any);
  if (id < 0) {
    return {};
  }
  const TKestrelIndexDef* def = defs.FindByID(id);
  if (def == nullptr) {
    throw EKestrelException("Cannot find index by ID = %d", {id}, 11384);
  }
  return def->Name;
}

// Opening ------------------------------------------------------------------

void TKestrelLocalCursor::OpenTable() {
  // Opening twice is a no-op; the second call keeps the current position.
  if (table_ != nullptr) {
    return;
  }
  // Registers this cursor as a client of the table. Null means the table does not exist.
  table_ = database_.OpenTableClient(tableName_, this);
  if (table_ == nullptr) {
    throw EKestrelException("Table not found, table name = %s", {tableName_}, 10930);
  }
  ReloadDefinitions();
  ClearPosition();
}

// Sizes the buffers from the table: buffer_ holds the record plus the kBookmarkSize tail, and
// scanRecord_ is scratch space of record size. With no fields both record parts are empty. The
// projection is reset to every field under its own name. A current index that no longer exists is
// forgotten.
void TKestrelLocalCursor::ReloadDefinitions() {
  const TKestrelFieldDefs& fields = Table().FieldDefs();
  const int32_t size = fields.Count() > 0 ? Table().RecordSize() : 0;
  buffer_.assign(static_cast<std::size_t>(size + kBookmarkSize), 0);
  scanRecord_.assign(static_cast<std::size_t>(size), 0);
  projection_.clear();
  aliases_.clear();
  projection_.reserve(static_cast<std::size_t>(fields.Count()));
  aliases_.reserve(static_cast<std::size_t>(fields.Count()));
  for (int i = 0; i < fields.Count(); ++i) {
    projection_.push_back(i);
    aliases_.push_back(fields.Items(i)->Name);
  }
  if (indexID_ >= 0 && Table().IndexManager().Index(indexID_) == nullptr) {
    indexID_ = -1;
  }
}

void TKestrelLocalCursor::CloseTable() {
  if (table_ == nullptr) {
    return;
  }
  // BLOB writers store their values while the table is still reachable. Every setting tied to this
  // table is then dropped, and only after that does the cursor leave the table.
  CloseBlobStreams(false);
  map_.reset();
  filter_.reset();
  statementFilter_ = nullptr;
  callback_ = nullptr;
  rangeStart_.clear();
  rangeEnd_.clear();
  distinct_ = false;
  indexID_ = -1;
  table_->CloseClient(this);
  table_ = nullptr;
}

void TKestrelLocalCursor::SetProjection(const std::vector<std::string>& fieldNames,
                                        const std::vector<std::string>& aliases) {
  // Every name is resolved before anything is assigned, so a bad list leaves the previous
  // projection in place. For example, names {"ID","NAME"} with aliases {"A","B"} give projection_
  // = those fields' positions.
  if (fieldNames.size() != aliases.size()) {
    throw EKestrelException(
        "Error - different lists length. L1 = %d, L2 = %d",
        {static_cast<int64_t>(fieldNames.size()), static_cast<int64_t>(aliases.size())}, 10934);
  }
  if (fieldNames.empty()) {
    throw EKestrelException("No fields were specified while setting projection", 10935);
  }
  const TKestrelFieldDefs& fields = TableFields();
  std::vector<int> projection;
  projection.reserve(fieldNames.size());
  for (const std::string& name : fieldNames) {
    const int fieldNo = fields.IndexOf(name);
    if (fieldNo < 0) {
      throw EKestrelException("Cannot find field %s", {name}, 10936);
    }
    projection.push_back(fieldNo);
  }
  projection_ = std::move(projection);
  aliases_ = aliases;
}

// Order, range, filter ------------------------------------------------------

TKestrelTableIndex* TKestrelLocalCursor::CurrentIndex() const {
  // Null means natural (storage) order.
  return indexID_ >= 0 ? &Table().IndexManager().IndexByID(indexID_) : nullptr;
}

void TKestrelLocalCursor::SetIndex(int32_t indexID) {
  if (indexID >= 0) {
    // Looked up only as a check, before any of the cursor's state changes.
    Table().IndexManager().IndexByID(indexID);
  }
  // Re-selecting the same index keeps its range.
  if (indexID == indexID_) {
    return;
  }
  indexID_ = indexID;
  // A range is made of keys of the old index, so it is dropped when the index changes.
  rangeStart_.clear();
  rangeEnd_.clear();
  InvalidateRecordMap();
}

// Keys are raw keys of the current index. columns is how many leading index columns they compare.
// An empty key leaves that side of the range open, because CollectConditions adds no condition for
// it.
void TKestrelLocalCursor::SetRange(std::vector<uint8_t> startKey, std::vector<uint8_t> endKey,
                                   int columns, bool startExclusive, bool endExclusive) {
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
  // Text that is blank after trimming clears the filter. Parsing needs services_; without it the
  // call fails with 10940.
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

// The filter is not owned: the caller keeps it alive while it is set. CloseTable clears the
// pointer.
void TKestrelLocalCursor::SetStatementFilter(TKestrelRecordFilter* filter) {
  statementFilter_ = filter;
  InvalidateRecordMap();
}

void TKestrelLocalCursor::SetDistinct(bool value) {
  distinct_ = value;
  InvalidateRecordMap();
}

// A key builder is made from the definition against this table's fields and page size. Null
// removes the sort order.
void TKestrelLocalCursor::SetSortOrder(const TKestrelIndexDef* index) {
  sortKey_.reset();
  if (index != nullptr) {
    sortKey_ = std::make_unique<TKestrelBTreeKeyRef>(*index, Table().FieldDefs(),
                                                     Table().PageManager().PageSize());
  }
  InvalidateRecordMap();
}

// Any of these settings makes the visible records, or their order, differ from a plain table or
// index walk. That is when navigation must go through the record map.
bool TKestrelLocalCursor::NeedsRecordMap() const {
  return filter_ != nullptr || statementFilter_ != nullptr || callback_ != nullptr ||
         !rangeStart_.empty() || !rangeEnd_.empty() || distinct_ || sortKey_ != nullptr;
}

void TKestrelLocalCursor::InvalidateRecordMap() {
  // Three cases: map not needed, so it is dropped and navigation goes direct; needed but absent,
  // so a new unbuilt map is made; present, so it is marked stale. Building always waits for the
  // next use.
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
  // Each condition records the filter it came from. Range and extra conditions carry null and are
  // checked by key in KeyConditionsHold; filter-derived ones are left to their filter.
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
    // Example: SetRange(s, e, 2, true, false) adds "key > s" and "key <= e", comparing 2 columns
    // of the current index.
    add(rangeStartExclusive_ ? TKestrelKeyComparison::kGreater
                             : TKestrelKeyComparison::kGreaterOrEqual,
        rangeStart_, rangeColumns_, indexID_, nullptr);
  }
  if (!rangeEnd_.empty()) {
    add(rangeEndExclusive_ ? TKestrelKeyComparison::kLess : TKestrelKeyComparison::kLessOrEqual,
        rangeEnd_, rangeColumns_, indexID_, nullptr);
  }
  if (extra != nullptr) {
    // Extra conditions come from callers such as FindKey and are copied onto the list.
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
      // Skipped terms: null constants, field numbers outside the table, and terms with no key
      // comparison. Such terms are left to the filter alone.
      if (term.Value.IsNull() || term.FieldNo < 0 || term.FieldNo >= fields.Count() ||
          term.Comparison == TKestrelKeyComparison::kNone) {
        continue;
      }
      const TKestrelFieldDef& field = *fields.Items(term.FieldNo);
      for (int i = 0; i < defs.Count(); ++i) {
        const TKestrelIndexDef& def = *defs.Items(i);
        // An index is used only when its first column is the field (names compared with SameText)
        // and its case flag matches the term's.
        if (def.ColumnCount() == 0 || !platform::SameText(def.Columns[0]->FieldName, field.Name) ||
            def.Columns[0]->CaseInsensitive != term.CaseInsensitive) {
          continue;
        }
        TKestrelTableIndex* index = Table().IndexManager().Index(def.ObjectID);
        if (index == nullptr) {
          continue;
        }
        // scanRecord_ is zeroed and only this field is set, so BuildKey encodes the constant. The
        // other key columns are ignored because the condition compares a single column.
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
          // The constant does not round-trip, so no key condition is made for this index.
          continue;
        }
        std::vector<uint8_t> key(static_cast<std::size_t>(index->KeyLength()));
        index->BuildKey(scanRecord_.data(), key.data());
        // The condition keeps its filter pointer, so KeyConditionsHold skips it and the filter
        // itself still decides each record. A descending first column mirrors the comparison.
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
      // Example: "ID = 1 AND ID = 2" gives two kEqual keys on the ID index, each with one column,
      // and CompareKeys finds them different. The scan then ends before reading any record. Every
      // pair is compared once.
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
  // An exact read of one ID into the given buffer. Callers hold the table lock around it.
  TKestrelRecordRequest request{TKestrelNavigation::kExact, id, record, false, false};
  return Table().RecordManager()->GetRecord(request) == TKestrelNavigationResult::kFound;
}

bool TKestrelLocalCursor::Qualifies(const uint8_t* record,
                                    const TKestrelScanSearchConditionArray& conditions,
                                    TKestrelDrivingChoice driving, TKestrelRecordFilter* lookup) {
  // Key checks run first; filters and the callback run only for records that pass them.
  return KeyConditionsHold(record, conditions, driving) && FiltersHold(record, lookup);
}

// Conditions that drive the walk are already guaranteed by its bounds, and filter-derived ones are
// judged by their filter. Every other condition rebuilds the record's key for its own index in
// scanKey_ and compares it. An empty driving choice checks every non-filter condition.
bool TKestrelLocalCursor::KeyConditionsHold(const uint8_t* record,
                                            const TKestrelScanSearchConditionArray& conditions,
                                            TKestrelDrivingChoice driving) {
  for (int i = 0; i < conditions.Count(); ++i) {
    const TKestrelScanSearchCondition& condition = conditions.Item(i);
    if (i == driving.First || i == driving.Second || condition.Expression != nullptr) {
      continue;  // the walk guarantees it, or its filter is evaluated below
    }
    TKestrelTableIndex& index = Table().IndexManager().IndexByID(condition.IndexID);
    scanKey_.resize(static_cast<std::size_t>(index.KeyLength()));
    index.BuildKey(record, scanKey_.data());
    if (!KeySatisfies(index, scanKey_.data(), condition)) {
      return false;
    }
  }
  return true;
}

// The cursor's filter, the statement filter, the lookup and then the callback are tried in turn;
// the first refusal ends the check.
bool TKestrelLocalCursor::FiltersHold(const uint8_t* record, TKestrelRecordFilter* lookup) {
  for (TKestrelRecordFilter* filter : {filter_.get(), statementFilter_, lookup}) {
    if (filter != nullptr && !filter->Matches(record)) {
      return false;
    }
  }
  return !callback_ || callback_(record);
}

// True when any of the three filters reports that it opens tables. Scan and BuildRecordMap use
// this to decide when the table lock can be held.
bool TKestrelLocalCursor::FiltersOpenTables(const TKestrelRecordFilter* lookup) const {
  const TKestrelRecordFilter* filters[] = {filter_.get(), statementFilter_, lookup};
  for (const TKestrelRecordFilter* filter : filters) {
    if (filter != nullptr && filter->OpensTables()) {
      return true;
    }
  }
  return false;
}

// Delivers each matching record ID to deliver in walk order; deliver returns false to stop. The
// steps are: collect conditions, add the lookup's own, keep those that respect the cursor's order,
// choose the driving ones, walk an index or the stored records, and, when filters open tables, run
// a second pass outside the lock.
template <typename Deliver>
void TKestrelLocalCursor::Scan(const std::vector<TKestrelScanSearchCondition>* extra,
                               TKestrelRecordFilter* lookup, bool backward, Deliver&& deliver) {
  TKestrelTableData& table = Table();
  std::unique_lock guard(table.Lock());
  TKestrelScanSearchConditionArray conditions;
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
      // Only the lookup's own conditions are copied; the rest were already collected from filter_
      // and statementFilter_ above.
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
  std::vector<int> usableToAll;
  for (int i = 0; i < conditions.Count(); ++i) {
    TKestrelScanSearchCondition& c = conditions.Item(i);
    const TKestrelIndexDef* def = table.IndexManager().IndexDefs().FindByID(c.IndexID);
    // Example: a cursor ordered by NAME with "ID = 7" on a one-column primary index is usable. "ID
    // > 7" is not, because walking ID order would break NAME order.
    const bool uniquePoint = c.Comparison == TKestrelKeyComparison::kEqual && def != nullptr &&
                             (def->Unique || def->Primary) && c.Columns >= def->ColumnCount();
    if (c.IsIndexCondition() && (indexID_ < 0 || c.IndexID == indexID_ || uniquePoint)) {
      usable.Add(std::make_unique<TKestrelScanSearchCondition>(c));
      // Maps positions in usable back to positions in conditions. Example: conditions [range on
      // another index, equality on the current one] give usable [the equality] and usableToAll
      // [1].
      usableToAll.push_back(i);
    }
  }
  TKestrelDrivingContext context;
  context.RecordCount = table.GetRecordCount();
  context.CurrentIndexID = indexID_;
  context.CurrentApproxRecNo =
      bof_ || eof_ ? 0 : std::max<int64_t>(0, table.RecordManager()->GetApproxRecNo(recordID_));
  context.Backward = backward;
  context.IsUnique = [&table](int32_t indexID) {
    const TKestrelIndexDef* def = table.IndexManager().IndexDefs().FindByID(indexID);
    return def != nullptr && (def->Unique || def->Primary);
  };
  // Captures context by reference; context lives until Scan returns, so the estimate stays valid
  // for as long as ChooseDrivingConditions runs. A missing bound passes a default bound.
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
    // The choice is indexed in usable; the walk and KeyConditionsHold need positions in
    // conditions.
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
  // An index is walked when a condition drives, or when the cursor has an index order (then with
  // open bounds, to keep that order). Otherwise every stored record is visited.
  if (driving.Any() || indexID_ >= 0) {
    TKestrelTableIndex& index = table.IndexManager().IndexByID(
        driving.Any() ? conditions.Item(driving.First).IndexID : indexID_);
    const TKestrelIndexBound first =
        driving.Any() ? conditions.Item(driving.First).Bound() : TKestrelIndexBound{};
    // A second driving condition, when chosen, supplies the other bound of the walk.
    const TKestrelIndexBound second =
        driving.Second >= 0 ? conditions.Item(driving.Second).Bound() : TKestrelIndexBound{};
    TKestrelIndexScan scan;
    index.StartScan(session, first, second, backward, scan);
    while (index.ScanNext(session, scan, id)) {
      CheckCancelledEvery(session_, steps);
      // An ID the record manager cannot return is skipped.
      if (!FetchInto(id, record)) {
        continue;
      }
      if (deferFilters) {
        if (KeyConditionsHold(record, conditions, driving)) {
          candidates.push_back(id);
        }
      } else if (Qualifies(record, conditions, driving, lookup) && !deliver(id)) {
        // The consumer asked to stop; the guard releases the lock.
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
      // Returning true continues the visit. A record that fails is passed over, and one that
      // passes continues only if deliver agrees.
      return !Qualifies(stored, conditions, driving, lookup) || deliver(found);
    };
    // A memory record manager is walked through VisitLiveRecords; any other through VisitRecords.
    if (auto* memory = dynamic_cast<TKestrelMemoryRecordManager*>(table.RecordManager())) {
      memory->VisitLiveRecords(backward, visit);
    } else {
      table.RecordManager()->VisitRecords(backward, visit);
    }
  }
  if (!deferFilters) {
    return;
  }
  // The lock is released before the filters that open tables run, so they never run while this
  // table is locked.
  guard.unlock();
  for (const TKestrelRecordID candidate : candidates) {
    CheckCancelledEvery(session_, steps);
    {
      // As the record is now: another session may have changed or deleted
      // it since the walk. Every key condition is checked again, the ones
      // the walk guaranteed too.
      const std::lock_guard fetch(table.Lock());
      if (!FetchInto(candidate, record) ||
          !KeyConditionsHold(record, conditions, TKestrelDrivingChoice{})) {
        continue;
      }
    }
    // Filters and the callback run here without the table lock.
    if (FiltersHold(record, lookup) && !deliver(candidate)) {
      return;
    }
  }
}

void TKestrelLocalCursor::BuildRecordMap() {
  TKestrelTableData& table = Table();
  std::unique_lock guard(table.Lock());
  // The build starts with the table's record count, and tells the map whether the cursor is in
  // natural order.
  map_->StartBuild(table.GetRecordCount(), indexID_ < 0);
  if (FiltersOpenTables(nullptr)) {
    // Scan takes the lock for as long as its filters let it.
    guard.unlock();
  }
  Scan(nullptr, nullptr, false, [this](TKestrelRecordID id) {
    map_->Add(id);
    return true;
  });
  // The lock is taken again for the distinct, ordering and sorting steps that follow.
  if (!guard.owns_lock()) {
    guard.lock();
  }
  // With an index, duplicates by index key are removed from the map. The bulk-removal bracket is
  // closed even when that throws.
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
  // In natural order the map is put into record-ID order, unless it is already sorted or
  // keepScanOrder_ keeps the walk's own order.
  if (indexID_ < 0 && !map_->Sorted() && !keepScanOrder_) {
    map_->SortByID();
  }
  // The sort order is applied last, so it decides the final order.
  if (sortKey_ != nullptr) {
    SortRecordMap();
  }
  map_->FinishBuild();
}

void TKestrelLocalCursor::SortRecordMap() {
  // One key per record in a flat buffer, then a stable sort of positions:
  // no allocation per record or per comparison.
  const std::vector<TKestrelRecordID>& ids = map_->Items();
  // Keys are laid out back to back: record i's key starts at i * keyLength.
  const std::size_t keyLength = static_cast<std::size_t>(sortKey_->KeyLength());
  std::vector<uint8_t> keys(ids.size() * keyLength, 0);
  uint32_t steps = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    CheckCancelledEvery(session_, steps);
    if (!FetchInto(ids[i], scanRecord_.data())) {
      // A mapped record that cannot be read stops the sort with 10901.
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
  // Any column that is not fixed-width is compared through collation, which makes the grouping
  // below worth doing.
  const bool text = std::any_of(sortKey_->Columns().begin(), sortKey_->Columns().end(),
                                [](const TKestrelBTreeKeyColumn& column) {
                                  return column.Kind != TKestrelBTreeKeyColumn::TKind::kFixed;
                                });
  if (!text) {
    // Fixed-width keys are sorted directly; a stable sort keeps map order among equal keys.
    std::stable_sort(order.begin(), order.end(), before);
  } else {
    // A collation compare costs far more than a byte compare, and sorted
    // columns repeat their values: the distinct keys are ranked with the
    // collation once (keys it finds equal share a rank), and the records
    // are then placed by rank, stably.
    std::unordered_map<std::string_view, uint32_t> distinctOf;
    std::vector<uint32_t> group(ids.size());
    std::vector<uint32_t> sample;  // a record of each distinct key
    for (uint32_t row = 0; row < group.size(); ++row) {
      // Views point into keys, which is not resized afterwards, so they stay valid. Views compare
      // bytes exactly, so keys that differ in bytes but are equal under collation get separate
      // groups; the ranking below merges them.
      const std::string_view key(reinterpret_cast<const char*>(keyOf(row)), keyLength);
      // Example: row keys b,a,b,c,a give group [0,1,0,2,1] and sample rows [0,1,3].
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
    for (std::size_t i = 0; i < ranked.size(); ++i) {
      // The rank goes up only when the previous sample sorts strictly before this one, so samples
      // that collation finds equal share a rank. In the example rank becomes [1,0,2].
      if (i > 0 && before(sample[ranked[i - 1]], sample[ranked[i]])) {
        ++current;
      }
      rank[ranked[i]] = current;
    }
    // A counting sort: each rank's count is stored one slot to the right, so the running sums give
    // each rank's first position. In the example start becomes [0,2,4,5].
    std::vector<uint32_t> start(static_cast<std::size_t>(current) + 2, 0);
    for (uint32_t row = 0; row < group.size(); ++row) {
      ++start[rank[group[row]] + 1];
    }
    for (std::size_t i = 1; i < start.size(); ++i) {
      start[i] += start[i - 1];
    }
    for (uint32_t row = 0; row < group.size(); ++row) {
      // Rows are placed in their original order within each rank, which makes the result stable.
      // In the example order = [1,4,0,2,3], that is a,a,b,b,c.
      order[start[rank[group[row]]]++] = row;
    }
  }
  std::vector<TKestrelRecordID> sorted;
  sorted.reserve(ids.size());
  for (uint32_t position : order) {
    sorted.push_back(ids[position]);
  }
  map_->Replace(std::move(sorted));
}

// Navigation ----------------------------------------------------------------

void TKestrelLocalCursor::ClearPosition() {
  // Puts the cursor before the first record.
  recordID_ = {};
  bof_ = true;
  eof_ = false;
}

// Makes id current: the map hint is reset (NavigateMap sets it afterwards), the ID is written into
// the bookmark tail with a zero flag byte after it, and the edit snapshot is dropped because the
// buffer now holds another record.
TKestrelNavigationResult TKestrelLocalCursor::Found(TKestrelRecordID id) {
  recordID_ = id;
  mapPosition_ = -1;
  bof_ = false;
  eof_ = false;
  uint8_t* tail = buffer_.data() + (buffer_.size() - kBookmarkSize);
  RecordIDToBytes(id, tail);
  tail[kRecordIDSize] = 0;
  storedImage_.clear();
  return TKestrelNavigationResult::kFound;
}

TKestrelNavigationResult TKestrelLocalCursor::NavigateTable(TKestrelNavigation direction) {
  TKestrelTableData& table = Table();
  std::lock_guard guard(table.Lock());
  // The request carries the current ID and edge flags, so the index or record manager moves
  // relative to the current record.
  TKestrelRecordRequest request{direction, recordID_, buffer_.data(), bof_, eof_};
  TKestrelTableIndex* index = CurrentIndex();
  const TKestrelNavigationResult result = index != nullptr
                                              ? index->GetRecord(SessionNo(), request)
                                              : table.RecordManager()->GetRecord(request);
  if (result == TKestrelNavigationResult::kFound) {
    return Found(request.RecordID);
  }
  if (result == TKestrelNavigationResult::kEndOfTable) {
    // At the end, bof_ stays set only when the table is empty, so an empty table reads as both
    // beginning and end.
    eof_ = true;
    bof_ = bof_ && table.GetRecordCount() == 0;
  } else if (result == TKestrelNavigationResult::kBeginningOfTable) {
    bof_ = true;
    eof_ = false;
  }
  return result;
}

TKestrelNavigationResult TKestrelLocalCursor::NavigateMap(TKestrelNavigation direction) {
  using R = TKestrelNavigationResult;
  // The map is built on first use after it was invalidated.
  if (!map_->Built()) {
    BuildRecordMap();
  }
  const int64_t count = map_->Count();
  if (count == 0) {
    eof_ = true;
    return R::kEndOfTable;
  }
  int64_t at = 0;
  if (bof_ || eof_) {
    // From either edge, an exact read has no current record. kNext starts at the first item and
    // kPrior at the last.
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
    // The remembered map position is used when it still points at the current record; otherwise
    // the ID is searched for. Example: 3 items, at 2, kNext gives 3, which is past the end, so
    // eof_ is set.
    const bool known =
        mapPosition_ >= 0 && mapPosition_ < count && map_->Item(mapPosition_) == recordID_;
    at = known ? mapPosition_ : map_->IndexOf(recordID_);
    if (at < 0) {
      return R::kNotFound;
    }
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
  // The lock is held only to read the record.
  std::lock_guard guard(Table().Lock());
  if (!FetchInto(id, buffer_.data())) {
    return R::kNotFound;
  }
  Found(id);
  // Set after Found, which clears the hint.
  mapPosition_ = at;
  return R::kFound;
}

TKestrelNavigationResult TKestrelLocalCursor::GetRecord(TKestrelNavigation direction) {
  // Called only so that a closed cursor fails here.
  Table();
  return map_ != nullptr ? NavigateMap(direction) : NavigateTable(direction);
}

TKestrelNavigationResult TKestrelLocalCursor::First() {
  // Placing the cursor at the beginning and moving forward gives the first record.
  bof_ = true;
  eof_ = false;
  return GetRecord(TKestrelNavigation::kNext);
}

TKestrelNavigationResult TKestrelLocalCursor::Last() {
  // Placing the cursor at the end and moving back gives the last record.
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
  // The current record has not been deleted since it was read.
  return table_ != nullptr && !bof_ && !eof_ && table_->RecordManager()->RecordExists(recordID_);
}

int64_t TKestrelLocalCursor::GetRecordCount() {
  // With a map the count is the visible records, building the map if needed. Otherwise it is the
  // table's own record count.
  if (map_ != nullptr) {
    if (!map_->Built()) {
      BuildRecordMap();
    }
    return map_->Count();
  }
  return Table().GetRecordCount();
}

// One-based: the map position plus one, the index's number, or the storage position (approximate).
// Edges and a closed cursor give -1.
int64_t TKestrelLocalCursor::GetRecNo() {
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
  const int64_t count = GetRecordCount();
  if (count == 0) {
    bof_ = true;
    eof_ = true;
    return TKestrelNavigationResult::kEndOfTable;
  }
  // Out-of-range numbers are clamped: with 10 records, 0 gives 1 and 25 gives 10.
  recNo = std::clamp<int64_t>(recNo, 1, count);
  TKestrelRecordID id;
  std::lock_guard guard(Table().Lock());
  if (map_ != nullptr) {
    // Map items are indexed from zero, so record number n is item n - 1.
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

bool TKestrelLocalCursor::Locate(std::string_view keyFieldNames,
                                 std::span<const TKestrelVariant> keyValues, bool partialKey,
                                 bool caseInsensitive) {
  if (services_ == nullptr) {
    throw EKestrelException("Error - operation is not supported", 10940);
  }
  // The lookup is built from the field names and values by services_; without services_ the call
  // fails with 10940.
  std::unique_ptr<TKestrelRecordFilter> lookup =
      services_->BuildLookup(*this, keyFieldNames, keyValues, partialKey, caseInsensitive);
  std::optional<TKestrelRecordID> found;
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
    // Without a map the lookup drives a scan. In index order the first delivered record is the
    // first in that order; in natural order the smallest record ID is kept, because the walk's
    // order may not be ID order.
    Scan(nullptr, lookup.get(), false, [&](TKestrelRecordID id) {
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
  // The found record is read into the buffer and made current; a record gone by now gives false.
  return FetchInto(*found, buffer_.data()) && Found(*found) == TKestrelNavigationResult::kFound;
}

bool TKestrelLocalCursor::FindKey(const std::vector<uint8_t>& key, int columns) {
  if (CurrentIndex() == nullptr) {
    throw EKestrelException("Index not found", 20018);
  }
  // One equality condition on the current index, comparing the key's first columns, goes in as an
  // extra. The first record delivered is taken.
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

const TKestrelFieldDef& TKestrelLocalCursor::Field(int fieldNo) const {
  const TKestrelFieldDefs& fields = TableFields();
  // Fails with 10937 for a number outside the table's fields.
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
  // The bookmark is the buffer's tail: the record ID bytes, then one flag byte.
  return std::vector<uint8_t>(buffer_.end() - kBookmarkSize, buffer_.end());
}

bool TKestrelLocalCursor::GotoBookmark(const std::vector<uint8_t>& bookmark) {
  // A bookmark of the wrong size, or one whose record cannot be read, is refused and leaves the
  // current record in place.
  if (bookmark.size() != static_cast<std::size_t>(kBookmarkSize)) {
    return false;
  }
  const TKestrelRecordID id = RecordIDFromBytes(bookmark.data());
  std::lock_guard guard(Table().Lock());
  if (!FetchInto(id, buffer_.data())) {
    return false;
  }
  Found(id);
  // Found zeroed the flag byte, so the bookmark's own flag is copied back.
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
  for (TKestrelRecordFilter* filter : {filter_.get(), statementFilter_}) {
    if (filter != nullptr && !filter->Matches(record)) {
      return false;
    }
  }
  if (callback_ && !callback_(record)) {
    return false;
  }
  // Only the record part is copied; Found then writes the bookmark tail.
  std::memcpy(buffer_.data(), record, scanRecord_.size());
  Found(id);
  return true;
}

int TKestrelLocalCursor::CompareBookmarks(const std::vector<uint8_t>& left,
                                          const std::vector<uint8_t>& right) {
  // Position of a bookmark's record. A bookmark of the wrong size, or for a record that is gone,
  // counts as -1 and so sorts before every valid one; two such bookmarks compare equal.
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
  return l < r ? -1 : (l > r ? 1 : 0);
}

// Changes ---------------------------------------------------------------------

void TKestrelLocalCursor::InitRecord(bool newRecord) {
  // The record is set up for writing unless the cursor is read-only. A new record drops the edit
  // snapshot, so cancelling does not bring back the previous record.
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

void TKestrelLocalCursor::SetError(TKestrelCursorError code, std::string message, int nativeCode) {
  errorCode_ = code;
  errorMessage_ = std::move(message);
  // When no native code is given, the error enum's value is used.
  errorNativeCode_ = nativeCode != 0 ? nativeCode : static_cast<int>(code);
}

void TKestrelLocalCursor::EditRecord() {
  ClearError();
  // Temporary mode reports through the error state and returns, rather than throwing.
  if (temporary_) {
    SetError(TKestrelCursorError::kEditTemporary, "Cannot update record in temporary mode");
    return;
  }
  // A snapshot of the whole buffer, bookmark included, that CancelRecord restores.
  storedImage_.assign(buffer_.begin(), buffer_.end());
}

void TKestrelLocalCursor::CancelRecord() {
  ClearError();
  if (temporary_) {
    SetError(TKestrelCursorError::kCancelTemporary, "Cannot cancel record in temporary mode");
    return;
  }
  // Open writers store their values first. BLOB values that the buffer holds as its own are then
  // released, and the snapshot, if an edit began, replaces the buffer.
  CloseBlobStreams(true);
  const TKestrelFieldDefs& fields = TableFields();
  for (int i = 0; i < fields.Count(); ++i) {
    const TKestrelFieldDef& field = *fields.Items(i);
    if (IsBlobStorageType(field.StorageType()) && !IsFieldNull(buffer_.data(), i) &&
        BlobMarker(buffer_.data(), field) == kBlobOwnedByBuffer) {
      Table().FreeBlob(buffer_.data(), i);
    }
  }
  if (!storedImage_.empty()) {
    buffer_ = storedImage_;
    storedImage_.clear();
  }
}

bool TKestrelLocalCursor::Post(bool inserting) {
  ClearError();
  CloseBlobStreams(true);
  TKestrelTableData& table = Table();
  const TKestrelRecordID previous = recordID_;
  const bool wasPositioned = !bof_ && !eof_;
  // An update takes the record's ID from the bookmark tail. An insert starts with an empty ID,
  // which PostRecord fills in.
  TKestrelRecordID id = inserting
                            ? TKestrelRecordID{}
                            : RecordIDFromBytes(buffer_.data() + buffer_.size() - kBookmarkSize);
  bool stored = false;
  try {
    stored = table.PostRecord(buffer_.data(), id, inserting, SessionNo());
  } catch (const EKestrelException& error) {
    // A thrown error becomes the cursor's error state, keeping its text and native code, and Post
    // returns false.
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
    // Found just zeroed the flag; an inserted record is marked in its bookmark.
    buffer_.back() = kBookmarkInserted;
    if (map_ != nullptr && map_->Built()) {
      // The record is stored: it joins the map after the current record,
      // or at its end when there is none (or another cursor deleted it).
      const int64_t count = map_->Count();
      // Example: map [5,9], positioned on 5, inserting 12 gives [5,12,9]. Unpositioned, it gives
      // [5,9,12]. An empty map is inserted into relative to previous.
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
  CloseBlobStreams(false);
  const TKestrelRecordID id = recordID_;
  // The position is read before deleting: afterwards Item(at) is read as the following record, and
  // at equal to Count() means the deleted record was last.
  const int64_t at = map_ != nullptr && map_->Built() ? map_->IndexOf(id) : -1;
  if (bof_ || eof_ || !Table().DeleteRecord(id, SessionNo())) {
    SetError(TKestrelCursorError::kDeleteFailed, "Error deleting record");
    return false;
  }
  // In a record map the record after the deleted one becomes current.
  if (at >= 0) {
    if (at < map_->Count()) {
      std::lock_guard guard(Table().Lock());
      const TKestrelRecordID next = map_->Item(at);
      if (FetchInto(next, buffer_.data())) {
        Found(next);
      }
    } else {
      // The deleted record was last in the map, so the cursor moves to the end. Outside a built
      // map the position is left unchanged.
      eof_ = true;
    }
  }
  return true;
}

void TKestrelLocalCursor::DeleteVisibleRecords() {
  CloseBlobStreams(false);
  // With a map, exactly its visible IDs are deleted; with none, null is passed and the table
  // decides. The cursor then sits at the end.
  if (map_ != nullptr) {
    if (!map_->Built()) {
      BuildRecordMap();
    }
    const std::vector<TKestrelRecordID> visible = map_->Items();
    Table().DeleteVisibleRecords(&visible, SessionNo());
  } else {
    Table().DeleteVisibleRecords(nullptr, SessionNo());
  }
  if (map_ != nullptr) {
    map_->Invalidate();
  }
  bof_ = false;
  eof_ = true;
}

void TKestrelLocalCursor::RecordDeleted(TKestrelRecordID id) {
  // Deletion notices change only a built map; an unbuilt one is rebuilt from the table anyway.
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
  // Each field may have at most one writer at a time (10938); readers are not limited. Entries
  // hold their streams through pointers, so the returned reference survives later opens until the
  // stream is closed.
  if (mode != TKestrelBlobOpenMode::Read) {
    for (const OpenBlobEntry& entry : blobs_) {
      if (entry.FieldNo == fieldNo && entry.Mode != TKestrelBlobOpenMode::Read) {
        throw EKestrelException("BLOB field already opened. FieldNo = %d, FieldName = %s",
                                {fieldNo, field.Name}, 10938);
      }
    }
  }
  std::lock_guard guard(Table().Lock());
  blobs_.push_back({fieldNo, mode, Table().OpenBlobStream(buffer_.data(), fieldNo, mode)});
  return *blobs_.back().Stream;
}

void TKestrelLocalCursor::CloseBlob(int fieldNo) {
  // The field's writer if it has one, else its latest reader.
  auto chosen = blobs_.end();
  // Example: reader, writer, reader open on field 2 gives the writer. Without a writer, the last
  // reader in the list is chosen.
  for (auto it = blobs_.begin(); it != blobs_.end(); ++it) {
    if (it->FieldNo == fieldNo &&
        (chosen == blobs_.end() || it->Mode != TKestrelBlobOpenMode::Read)) {
      chosen = it;
    }
  }
  if (chosen == blobs_.end()) {
    return;
  }
  std::unique_ptr<TKestrelLocalBLOBStream> stream = std::move(chosen->Stream);
  blobs_.erase(chosen);
  // Only a modified writer is stored into the buffer; readers and unchanged writers are simply
  // dropped.
  if (!stream->ReadOnly() && stream->Modified()) {
    std::lock_guard guard(Table().Lock());
    Table().WriteBlob(buffer_.data(), fieldNo, *stream);
  }
}

void TKestrelLocalCursor::CloseBlobStreams(bool writersOnly) {
  // Writers store their values; an error in one still frees the others.
  std::vector<int> writers;
  for (const OpenBlobEntry& entry : blobs_) {
    if (entry.Mode != TKestrelBlobOpenMode::Read) {
      writers.push_back(entry.FieldNo);
    }
  }
  for (int fieldNo : writers) {
    CloseBlob(fieldNo);
  }
  if (!writersOnly) {
    blobs_.clear();
  }
}

// Sequences and locks ----------------------------------------------------------

int64_t TKestrelLocalCursor::GetAutoincLastValue(int fieldNo) {
  const TKestrelFieldDefs& fields = TableFields();
  // The field must exist and have a sequence; otherwise the call fails with 30335. The last value
  // is looked up per session.
  if (fieldNo < 0 || fieldNo >= fields.Count() || fields.Items(fieldNo)->SequenceID < 0) {
    throw EKestrelException("Field #%d not found", {fieldNo}, 30335);
  }
  std::lock_guard guard(Table().Lock());
  return Table().SequenceManager().LastValue(fields.Items(fieldNo)->SequenceID, SessionNo());
}

int64_t TKestrelLocalCursor::GetAutoincCurrentValue(int fieldNo) {
  const TKestrelFieldDefs& fields = TableFields();
  if (fieldNo < 0 || fieldNo >= fields.Count() || fields.Items(fieldNo)->SequenceID < 0) {
    throw EKestrelException("Field #%d not found", {fieldNo}, 30335);
  }
  std::lock_guard guard(Table().Lock());
  // The sequence's current value, read under the table lock.
  return Table().SequenceManager().Sequence(fields.Items(fieldNo)->SequenceID).CurrentValue;
}

void TKestrelLocalCursor::SetAutoincValue(int fieldNo, int64_t value) {
  const TKestrelFieldDefs& fields = TableFields();
  if (fieldNo < 0 || fieldNo >= fields.Count() || fields.Items(fieldNo)->SequenceID < 0) {
    // The current value is set directly, and the next generated values follow from it. A field
    // without a sequence fails with 10575.
    throw EKestrelException("Field #%d not found", {fieldNo}, 10575);
  }
  std::lock_guard guard(Table().Lock());
  Table().SequenceManager().Sequence(fields.Items(fieldNo)->SequenceID).CurrentValue = value;
}

void TKestrelLocalCursor::LockTable(TKestrelTableLockMode mode, int nativeError) {
  // Inside a transaction, locking is skipped.
  if (session_.InTransaction()) {
    return;
  }
  // Only kReadWrite asks for an exclusive lock; the other modes ask for a shared one. A refusal
  // fails with the caller's native code.
  if (!database_.LockTable(tableName_, mode == TKestrelTableLockMode::kReadWrite)) {
    throw EKestrelException("Error - cannot lock table in '%s' mode, table name = '%s'",
                            {LockModeName(mode), tableName_}, nativeError);
  }
}

void TKestrelLocalCursor::UnlockTable(TKestrelTableLockMode mode, int nativeError) {
  (void)mode;
  (void)nativeError;
  // Inside a transaction, unlocking is skipped; the mode and native code are ignored.
  if (session_.InTransaction()) {
    return;
  }
  database_.UnlockTable(tableName_);
}

bool TKestrelLocalCursor::IsTableLocked(TKestrelTableLockMode mode) const {
  (void)mode;
  // Memory and temporary databases grant every request.
  return true;
}

}  // namespace kestrel
