// The cursor's table operations: create, delete, empty and rename the table,
// its fields and indexes, repair, and finding an index by its fields.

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

// Creates the table named tableName_ while holding the database lock, so the existence check and
// the creation cannot interleave with another cursor's. The index definitions are copied, and
// every copy gets RootPageNo -1, so the caller's definitions are left unchanged.
void TKestrelLocalCursor::CreateTable(const TKestrelFieldDefs& fields,
                                      const TKestrelIndexDefs& indexes,
                                      const TKestrelConstraintDefs& constraints) {
  std::lock_guard guard(database_.Lock());
  if (database_.FindTableData(tableName_) != nullptr) {
    throw EKestrelException("Table already exists, table name = %s", {tableName_}, 10939);
  }
  TKestrelIndexDefs empty;
  empty.Assign(indexes);
  for (int i = 0; i < empty.Count(); ++i) {
    empty.Items(i)->RootPageNo = -1;
  }
  TKestrelTableData& table = database_.CreateTableData(tableName_, allocBy_);
  try {
    table.CreateTable(fields, empty, constraints);
  } catch (...) {
    // If building the table fails, the new table data is deleted before the exception goes on.
    // Otherwise its entry would stay behind, and a retry would fail with 10939.
    database_.DeleteTable(table, nullptr);
    throw;
  }
}

namespace {

// Looks a table up by name for operations that may run on a table this cursor has not opened. An
// absent table raises 10930 rather than returning null.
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
  TKestrelTableData& table = FindTable(database_, tableName_);
  // Refused before this cursor lets go of the table, so a refusal leaves
  // it open.
  if (table.OtherClientCount(this) > 0) {
    throw EKestrelException("Cannot delete table '%s'. Table is open by another dataset",
                            {table.TableName()}, 20017);
  }
  // This cursor closes the table only after the check has passed. The deletion then runs under the
  // same database lock that covered the check.
  CloseTable();
  database_.DeleteTable(table, nullptr);
}

void TKestrelLocalCursor::EmptyTable() {
  // Uses the open table if there is one, else looks it up by name. After emptying, the record map
  // is invalidated and the position cleared, because the IDs they hold no longer name records.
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
  // The cursor's name changes only after RenameTable returns. If the rename throws, the cursor
  // still names the old table.
  tableName_ = newName;
}

void TKestrelLocalCursor::RenameField(const std::string& oldName, const std::string& newName) {
  TKestrelTableData& table = table_ != nullptr ? *table_ : FindTable(database_, tableName_);
  table.RenameField(oldName, newName);
}

void TKestrelLocalCursor::AddIndex(const TKestrelIndexDef& index) {
  TKestrelTableData& table = table_ != nullptr ? *table_ : FindTable(database_, tableName_);
  // A duplicate name is rejected with 20022 before any index building starts.
  if (table.IndexManager().IndexDefs().Find(index.Name) != nullptr) {
    throw EKestrelException("Cannot create index '%s'. Index already exists", {index.Name}, 20022);
  }
  // AddIndex calls this callback while it builds. Because the lambda is mutable, steps is its own
  // counter and keeps its value between calls. It is passed with the session to
  // CheckCancelledEvery.
  table.AddIndex(index,
                 [this, steps = uint32_t{0}]() mutable { CheckCancelledEvery(session_, steps); });
}

void TKestrelLocalCursor::DeleteIndex(const std::string& name) {
  TKestrelTableData& table = table_ != nullptr ? *table_ : FindTable(database_, tableName_);
  const TKestrelIndexDef* def = table.IndexManager().IndexDefs().Find(name);
  // If the index being dropped is the cursor's current one, the cursor first leaves it through
  // SetIndex(-1). An unknown name yields a null def, so the cursor's index is not touched.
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
  // The names are copied first because each DropIndex changes the definition list that defs refers
  // to.
  std::vector<std::string> names;
  const TKestrelIndexDefs& defs = table.IndexManager().IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    names.push_back(defs.Items(i)->Name);
  }
  for (const std::string& name : names) {
    table.DropIndex(name);
  }
}

// Copies every record it can read into a new table named tableName_ plus "_REPAIRED_" (for example
// ORDERS_REPAIRED_). It returns a log with one line per record it could not copy, and each line
// ends with the table name and CRLF.
std::string TKestrelLocalCursor::RepairTable() {
  TKestrelTableData& table = Table();
  // Both conditions are required: the cursor itself is exclusive, and no other client has the
  // table open.
  if (!exclusive_ || table.OtherClientCount(this) > 0) {
    throw EKestrelException("Error - table '%s' is not opened in exclusive mode", {tableName_},
                            10942);
  }
  TKestrelIndexDefs indexes;
  const TKestrelIndexDefs& stored = table.IndexManager().IndexDefs();
  for (int i = 0; i < stored.Count(); ++i) {
    // Temporary indexes are not recreated on the new table.
    if (!stored.Items(i)->Temporary) {
      indexes.AddCreated()->Assign(*stored.Items(i));
    }
  }
  TKestrelLocalCursor target(database_, session_, tableName_ + "_REPAIRED_");
  try {
    target.CreateTable(table.FieldDefs(), indexes, table.ConstraintDefs());
    target.OpenTable();
  } catch (const EKestrelException& error) {
    throw EKestrelException(
        "Error - repair table failed. Cannot create new table: " + tableName_ + ". " + error.Text(),
        10943);
  }
  std::string log;
  const std::string lineEnd = tableName_ + "\r\n";
  const TKestrelFieldDefs& fields = table.FieldDefs();
  const int32_t recordSize = table.RecordSize();
  // The table lock is taken only after the target has been created and opened. Creation takes the
  // database lock, which must come before a table's lock.
  std::lock_guard guard(table.Lock());
  TKestrelRecordRequest request{TKestrelNavigation::kNext, {}, scanRecord_.data(), true, false};
  // If there is no first record and the count is zero, the result is an empty log. If the count is
  // nonzero, the failure is logged instead.
  if (table.RecordManager()->GetRecord(request) != TKestrelNavigationResult::kFound) {
    if (table.GetRecordCount() > 0) {
      log += "Error during table repairing. Cannot get records from first, table: " + lineEnd;
    }
    return log;
  }
  do {
    const TKestrelRecordID id = request.RecordID;
    uint8_t* copy = target.RecordBuffer();
    // The whole record is copied byte for byte, including the BLOB fields. The loop below then
    // redoes those fields.
    std::memcpy(copy, scanRecord_.data(), static_cast<std::size_t>(recordSize));
    bool readable = true;
    // BLOB fields name blocks of the old table: each value is stored again.
    for (int i = 0; i < fields.Count(); ++i) {
      if (!IsBlobStorageType(fields.Items(i)->StorageType())) {
        continue;
      }
      const bool isNull = IsFieldNull(scanRecord_.data(), i);
      // The copy's BLOB field is set null before the write. Otherwise a null or unreadable value
      // would leave the old table's reference in the new record.
      SetFieldNull(copy, i, true);
      if (isNull) {
        continue;
      }
      try {
        target.Table().WriteBlob(copy, i, table.OpenBlob(scanRecord_.data(), i));
      } catch (const EKestrelException&) {
        // A failed BLOB still lets the loop try the record's other BLOB fields. The record as a
        // whole is then cancelled rather than posted.
        readable = false;
      }
    }
    if (!readable) {
      std::string text;
      TryFormatMessage(
          "Error during table repairing. Cannot get record, PageNo = %d, PageItemNo = %d, "
          "talbeName = ",
          {id.RecordNo, int{id.High}}, text);
      log += text + lineEnd;
      target.CancelRecord();
    } else if (!target.Post(true)) {
      log += "Error during table repairing. Cannot insert recird, table:" + lineEnd;
    }
  } while (table.RecordManager()->GetRecord(request) == TKestrelNavigationResult::kFound);
  // The copied auto-increment values go on where the old table's did.
  for (int i = 0; i < fields.Count(); ++i) {
    const int32_t from = fields.Items(i)->SequenceID;
    // Fields are matched by position, since the target was created from the same field
    // definitions. If either side's SequenceID is negative, that field is skipped.
    const int32_t to = target.TableFields().Items(i)->SequenceID;
    if (from >= 0 && to >= 0) {
      target.Table().SequenceManager().Sequence(to).CurrentValue =
          table.SequenceManager().Sequence(from).CurrentValue;
    }
  }
  return log;
}

std::string TKestrelLocalCursor::FindIndex(const std::vector<std::string>& columns,
                                           const std::vector<std::string>* orders,
                                           const std::vector<std::string>* cases) const {
  const TKestrelIndexDefs& defs = IndexDefs();
  // No order or case given: either is accepted for every column.
  const std::vector<std::string> any(columns.size());
  const int32_t id = defs.FindIndexForColumns(&columns, orders != nullptr ? orders : &any,
                                              cases != nullptr ? cases : &any);
  // No matching index returns an empty name rather than an error. An ID that was found but cannot
  // be resolved raises 11384.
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

}  // namespace kestrel
