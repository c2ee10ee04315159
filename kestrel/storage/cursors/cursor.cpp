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

}  // namespace

TKestrelLocalCursor::TKestrelLocalCursor(TKestrelDatabaseData& database,
                                         TKestrelBaseSession& session, std::string tableName)
    : database_(database), session_(session), tableName_(std::move(tableName)) {}

TKestrelLocalCursor::~TKestrelLocalCursor() {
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

void TKestrelLocalCursor::OpenTable() {
  if (table_ != nullptr) {
    return;
  }
  table_ = database_.OpenTableClient(tableName_, this);
  if (table_ == nullptr) {
    throw EKestrelException("Table not found, table name = %s", {tableName_}, 10930);
  }
  ReloadDefinitions();
  ClearPosition();
}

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

int64_t TKestrelLocalCursor::GetAutoincLastValue(int fieldNo) {
  const TKestrelFieldDefs& fields = TableFields();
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
  return Table().SequenceManager().Sequence(fields.Items(fieldNo)->SequenceID).CurrentValue;
}

void TKestrelLocalCursor::SetAutoincValue(int fieldNo, int64_t value) {
  const TKestrelFieldDefs& fields = TableFields();
  if (fieldNo < 0 || fieldNo >= fields.Count() || fields.Items(fieldNo)->SequenceID < 0) {
    throw EKestrelException("Field #%d not found", {fieldNo}, 10575);
  }
  std::lock_guard guard(Table().Lock());
  Table().SequenceManager().Sequence(fields.Items(fieldNo)->SequenceID).CurrentValue = value;
}

void TKestrelLocalCursor::LockTable(TKestrelTableLockMode mode, int nativeError) {
  if (session_.InTransaction()) {
    return;
  }
  if (!database_.LockTable(tableName_, mode == TKestrelTableLockMode::kReadWrite)) {
    throw EKestrelException("Error - cannot lock table in '%s' mode, table name = '%s'",
                            {LockModeName(mode), tableName_}, nativeError);
  }
}

void TKestrelLocalCursor::UnlockTable(TKestrelTableLockMode mode, int nativeError) {
  (void)mode;
  (void)nativeError;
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
