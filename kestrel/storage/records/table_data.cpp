/*
 * Holds one table's definitions, records, BLOB blocks and index objects, and the operations that
 * create, reload, reshape, rename and empty them. CreateTable and InstallStoredDefinitions build
 * the definition lists, then the record manager and the index objects on top of them. Deletes and
 * index builds touch the index objects first and the record store second, so that a failure can be
 * undone. Every operation holds the recursive table lock, and those that also need the database
 * lock take it first. The memory and temporary subclasses differ only in the record manager and
 * page manager they supply.
 */
#include "kestrel/storage/records/table_data.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/records/database_data.h"
#include "kestrel/storage/records/record_manager_memory.h"
#include "kestrel/storage/records/record_manager_temporary.h"
#include "kestrel/storage/records/table_blob_format.h"
#include "kestrel/storage/streams/stream_errors.h"
#include "kestrel/storage/streams/temporary_stream.h"
#include "platform/text.h"

namespace kestrel {

using namespace blob_format;

// Table data.

TKestrelTableData::TKestrelTableData(TKestrelDatabaseData& database, std::string tableName)
    : database_(database),
      tableName_(std::move(tableName)),
      indexes_(*this, database.IndexFactory()) {}

TKestrelTableData::~TKestrelTableData() {
  for (uint8_t*& block : blobBlocks_) {
    Memory().Free(block);
  }
}

TKestrelMemoryManager& TKestrelTableData::Memory() const {
  return database_.Memory();
}

int32_t TKestrelTableData::NewObjectID() {
  return database_.NextObjectID();
}

int32_t TKestrelTableData::RecordSize() const {
  std::lock_guard guard(lock_);
  if (records_ == nullptr) {
    // A table that has not been created or loaded has no record manager, so it has no size to
    // report.
    throw EKestrelException("Invalid record size = 0", 10124);
  }
  return records_->RecordSize();
}

void TKestrelTableData::CreateTable(const TKestrelFieldDefs& fields,
                                    const TKestrelIndexDefs& indexes,
                                    const TKestrelConstraintDefs& constraints) {
  std::lock_guard guard(lock_);
  if (fields.Count() == 0) {
    throw EKestrelException("Error creating table - no fields were specified", 10025);
  }
  // DropRecords must run while the old fields and hasBlobs_ are still installed, because it walks
  // the old records to free their BLOB blocks; InstallFields resets both.
  DropRecords();
  records_.reset();
  sequences_.Clear();
  // The order matters: constraints resolve against the installed fields and index definitions, the
  // sequences read the fields' auto-increment settings, and the record manager needs the layout
  // that InstallFields computed.
  InstallFields(fields);
  InstallIndexes(indexes);
  InstallConstraints(constraints);
  CreateAutoIncSequences();
  records_ = CreateRecordManager(fields_.RecordSize());
  indexes_.OpenIndexes();
}

void TKestrelTableData::InstallFields(const TKestrelFieldDefs& fields) {
  fields_.Assign(fields);
  hasBlobs_ = false;
  // Each field gets a new identifier, because constraints and sequences refer to fields by
  // identifier rather than by name.
  for (int i = 0; i < fields_.Count(); ++i) {
    TKestrelFieldDef& field = *fields_.Items(i);
    field.ObjectID = NewObjectID();
    if (IsBlobStorageType(field.StorageType())) {
      hasBlobs_ = true;
      if (field.BlobBlockSize <= 0) {
        throw EKestrelException("BLOB block size should be > 0 for field %s", {field.Name}, 10421);
      }
    }
  }
  // The layout is computed only after every field has passed the BLOB block-size check, so a bad
  // field raises before any offsets exist.
  fields_.CalculateLayout();
}

void TKestrelTableData::InstallIndexes(const TKestrelIndexDefs& indexes) {
  TKestrelIndexDefs& defs = indexes_.IndexDefs();
  defs.Assign(indexes);
  for (int i = 0; i < defs.Count(); ++i) {
    defs.Items(i)->ObjectID = NewObjectID();
    // Each copied index gets a new identifier and a RootPageNo of -1, so no definition keeps the
    // page number it came with.
    defs.Items(i)->RootPageNo = -1;
  }
}

void TKestrelTableData::InstallConstraints(const TKestrelConstraintDefs& constraints) {
  constraints_.Assign(constraints);
  // One random source serves every generated name in the loop.
  const TKestrelRandom random = DefaultRandom();
  for (int i = 0; i < constraints_.Count(); ++i) {
    TKestrelConstraintDef& constraint = *constraints_.Items(i);
    constraint.ObjectID = NewObjectID();
    constraint.TableReference.Name = tableName_;
    // Only NOT NULL and CHECK constraints may arrive unnamed and get a generated name; any other
    // unnamed constraint raises 30038. The predicate keeps the generated name from clashing with a
    // name already in constraints_.
    if (constraint.Name.empty()) {
      const uint8_t type = constraint.ConstraintType();
      if (type != kConstraintNotNull && type != kConstraintCheck) {
        throw EKestrelException("Not implemented yet", 30038);
      }
      constraint.Name = UniqueObjectName(
          type == kConstraintNotNull ? "C_NotNull" : "C_Check", tableName_,
          constraint.TargetReference.Name,
          [&](const std::string& name) { return constraints_.IndexOf(name) >= 0; }, random);
    }
    ResolveConstraint(constraint);
  }
}

void TKestrelTableData::ResolveConstraint(TKestrelConstraintDef& constraint) {
  // For a primary or unique constraint, the target names an index and the columns name fields. For
  // NOT NULL and CHECK, the target names a field. Each name is resolved to the object's
  // identifier, which later renames match on.
  switch (constraint.ConstraintType()) {
    case kConstraintPrimary:
    case kConstraintUnique: {
      const TKestrelIndexDef* index = indexes_.IndexDefs().Find(constraint.TargetReference.Name);
      if (index == nullptr) {
        throw EKestrelException("Index '%s' not found", {constraint.TargetReference.Name},
                                constraint.ConstraintType() == kConstraintPrimary ? 30325 : 30326);
      }
      constraint.TargetReference.ObjectID = index->ObjectID;
      for (auto& column : static_cast<TKestrelConstraintDefUnique&>(constraint).Columns) {
        const TKestrelFieldDef* field = fields_.Find(column.Name);
        if (field == nullptr) {
          throw EKestrelException("Field '%s' not found", {column.Name}, 30027);
        }
        column.ObjectID = field->ObjectID;
      }
      break;
    }
    case kConstraintNotNull:
    case kConstraintCheck: {
      const TKestrelFieldDef* field = fields_.Find(constraint.TargetReference.Name);
      if (field == nullptr) {
        throw EKestrelException("Field '%s' not found", {constraint.TargetReference.Name}, 30027);
      }
      constraint.TargetReference.ObjectID = field->ObjectID;
      break;
    }
    default:
      throw EKestrelException("Not implemented yet", 30037);
  }
}

void TKestrelTableData::CreateAutoIncSequences() {
  const TKestrelRandom random = DefaultRandom();
  TKestrelSequenceDefs& sequences = sequences_.Sequences();
  for (int i = 0; i < fields_.Count(); ++i) {
    TKestrelFieldDef& field = *fields_.Items(i);
    // Only auto-increment fields get a sequence. The sequence copies the field's range, start,
    // step and cycling, and the field records the sequence's identifier in SequenceID.
    if (!IsAutoIncDataType(field.DataType())) {
      continue;
    }
    auto sequence = std::make_unique<TKestrelSequenceDef>();
    sequence->Name = UniqueObjectName(
        "S_Autoinc", tableName_, field.Name,
        [&](const std::string& name) { return sequences.IndexOf(name) >= 0; }, random);
    sequence->StorageType = field.StorageType();
    sequence->MinValue = field.MinValue;
    sequence->MaxValue = field.MaxValue;
    sequence->CurrentValue = field.InitialValue;
    sequence->Increment = field.Increment;
    sequence->Cycled = field.Cycled;
    sequence->ObjectID = NewObjectID();
    field.SequenceID = sequence->ObjectID;
    sequences.Add(std::move(sequence));
  }
}

void TKestrelTableData::InstallStoredDefinitions(const TKestrelSequenceDefs& sequences,
                                                 const TKestrelFieldDefs& fields,
                                                 const TKestrelConstraintDefs& constraints,
                                                 const TKestrelIndexDefs& indexes) {
  std::lock_guard guard(lock_);
  if (fields.Count() == 0) {
    throw EKestrelException("Error creating table - no fields were specified", 10025);
  }
  DropRecords();
  records_.reset();
  // Unlike CreateTable, this closes the index objects first, because the copied definitions keep
  // their stored identifiers and root pages.
  indexes_.CloseIndexes();
  sequences_.Clear();
  fields_.Assign(fields);
  hasBlobs_ = false;
  for (int i = 0; i < fields_.Count(); ++i) {
    const TKestrelFieldDef& field = *fields_.Items(i);
    if (IsBlobStorageType(field.StorageType())) {
      hasBlobs_ = true;
      if (field.BlobBlockSize <= 0) {
        throw EKestrelException("BLOB block size should be > 0 for field %s", {field.Name}, 10421);
      }
    }
  }
  fields_.CalculateLayout();
  const int32_t recordSize = fields_.RecordSize();
  indexes_.IndexDefs().Assign(indexes);
  constraints_.Assign(constraints);
  // Stored constraints keep their identifiers and names and are only re-resolved, so a definition
  // that names a missing field or index raises here.
  for (int i = 0; i < constraints_.Count(); ++i) {
    TKestrelConstraintDef& constraint = *constraints_.Items(i);
    constraint.TableReference.Name = tableName_;
    ResolveConstraint(constraint);
  }
  sequences_.Sequences().Assign(sequences);
  for (int i = 0; i < fields_.Count(); ++i) {
    const TKestrelFieldDef& field = *fields_.Items(i);
    if (IsAutoIncDataType(field.DataType())) {
      // Called only for its check: an auto-increment field whose SequenceID has no copied sequence
      // raises 30010 here.
      sequences_.Sequence(field.SequenceID);
    }
  }
  records_ = CreateRecordManager(recordSize);
  indexes_.OpenIndexes();
}

void TKestrelTableData::LoadBlobBlock(uint8_t* buffer, int fieldNo, TKestrelStream& stream,
                                      int64_t blockCount, int64_t valueLength, int64_t storedLength,
                                      int readError) {
  std::lock_guard guard(lock_);
  // BlobField raises 10420 for a BLOB field whose block size is 0, before the buffer is touched.
  BlobField(fieldNo);
  uint8_t* target = buffer + fields_.Items(fieldNo)->DataOffset();
  // The field is cleared to NULL with no handle first, so every error below leaves it NULL rather
  // than pointing at a block that is not there.
  std::memset(target, 0, 8);
  SetFieldNull(buffer, fieldNo, true);
  if (storedLength < 0) {
    throw EKestrelException("BLOB value too large. Stored size = %d, Limit = %d",
                            {storedLength, int64_t{0}}, stream_site::kBlobTooLarge);
  }
  // The stream is checked for the bytes before a block is allocated. NewBlobBlock refuses sizes
  // beyond its limits, so the int32 cast below fits.
  RequireStreamBytes(stream, storedLength, readError);
  uint8_t* block = NewBlobBlock(blockCount, valueLength, storedLength);
  try {
    if (storedLength > 0) {
      ReadStreamBuffer(stream, block + kBlobHeaderSize, static_cast<int32_t>(storedLength),
                       readError);
    }
  } catch (...) {
    // The block is not yet in blobBlocks_, so on a failed read it is freed here, or nothing would
    // own it.
    Memory().Free(block);
    throw;
  }
  InstallBlobBlock(buffer, fieldNo, block);
  // A loaded value belongs to the stored record (0xF0F0), not to an edit buffer.
  SetBlobMarker(target, kBlobOwnedByRecord);
}

void TKestrelTableData::TakeRecordsAndDefinitions(TKestrelTableData& staged) {
  // This takes no lock of its own; TakeContentsFrom holds both tables' locks around it.
  DropRecords();
  indexes_.CloseIndexes();
  staged.indexes_.CloseIndexes();
  fields_.Assign(staged.fields_);
  constraints_.Assign(staged.constraints_);
  for (int i = 0; i < constraints_.Count(); ++i) {
    // The constraints are copied from the staged table but must name this table.
    constraints_.Items(i)->TableReference.Name = tableName_;
  }
  indexes_.IndexDefs().Assign(staged.indexes_.IndexDefs());
  sequences_.Clear();
  sequences_.Sequences().Assign(staged.sequences_.Sequences());
  // The swaps hand the staged records, BLOB blocks and free handles to this table, and leave the
  // staged table with this table's emptied store and block lists.
  records_.swap(staged.records_);
  blobBlocks_.swap(staged.blobBlocks_);
  freeHandles_.swap(staged.freeHandles_);
  hasBlobs_ = staged.hasBlobs_;
}

void TKestrelTableData::RenameTable(const std::string& newName, const TKestrelTableClient* caller) {
  // The name is what the database's list looks tables up by.
  std::lock_guard databaseGuard(database_.Lock());
  // The table lock is taken after the database lock, in the order the header sets for every
  // operation that takes both.
  std::lock_guard guard(lock_);
  if (OtherClientCount(caller) > 0) {
    throw EKestrelException("Cannot rename table '%s'. Table is open by another dataset",
                            {tableName_}, 10150);
  }
  // Two tables of one name: lookups would find only one of them.
  const TKestrelTableData* holder = database_.FindTableData(newName);
  // Renaming to a name this table already holds passes; only another table with that name blocks
  // the rename.
  if (holder != nullptr && holder != this) {
    throw EKestrelException("Table already exists, table name = %s", {newName}, 10939);
  }
  tableName_ = newName;
}

void TKestrelTableData::RenameField(const std::string& oldName, const std::string& newName) {
  std::lock_guard guard(lock_);
  TKestrelFieldDef* field = fields_.Find(oldName);
  if (field == nullptr) {
    throw EKestrelException("Field '%s' not found", {oldName}, 10931);
  }
  // The target name may already belong to this same field; only a different field with that name
  // refuses the rename.
  const TKestrelFieldDef* other = fields_.Find(newName);
  if (other != nullptr && other != field) {
    throw EKestrelException("Cannot rename field '%s'. Field '%s' already exists",
                            {oldName, newName}, 10932);
  }
  // The old name is kept so that index columns, which refer to fields by name, can be matched
  // after field->Name has changed.
  const std::string previous = field->Name;
  field->Name = newName;
  TKestrelIndexDefs& indexes = indexes_.IndexDefs();
  for (int i = 0; i < indexes.Count(); ++i) {
    for (auto& column : indexes.Items(i)->Columns) {
      if (platform::SameText(column->FieldName, previous)) {
        column->FieldName = newName;
      }
    }
  }
  // Constraints are matched by the field's identifier, not by name. The target and the unique-key
  // columns get the new name.
  for (int i = 0; i < constraints_.Count(); ++i) {
    TKestrelConstraintDef& constraint = *constraints_.Items(i);
    if (constraint.TargetReference.ObjectID == field->ObjectID) {
      constraint.TargetReference.Name = newName;
    }
    if (auto* unique = dynamic_cast<TKestrelConstraintDefUnique*>(&constraint)) {
      for (TKestrelObjectReference& column : unique->Columns) {
        if (column.ObjectID == field->ObjectID) {
          column.Name = newName;
        }
      }
    }
  }
}

void TKestrelTableData::EmptyTable(const TKestrelTableClient* caller) {
  std::lock_guard guard(lock_);
  if (OtherClientCount(caller) > 0) {
    throw EKestrelException("Cannot delete table '%s'. Table is open by another dataset",
                            {tableName_}, 10072);
  }
  DropRecords();
}

void TKestrelTableData::DropRecords() {
  if (records_ == nullptr) {
    return;
  }
  // BLOB blocks hang off the records, so they are freed by walking every stored record before the
  // store is emptied. A table without BLOB fields skips the walk.
  if (hasBlobs_) {
    std::vector<uint8_t> stored(static_cast<std::size_t>(records_->RecordSize()));
    TKestrelRecordRequest request;
    request.Direction = TKestrelNavigation::kNext;
    request.AtBeginning = true;
    request.Buffer = stored.data();
    while (records_->GetRecord(request) == TKestrelNavigationResult::kFound) {
      FreeRecordBlobs(stored.data());
    }
  }
  records_->EmptyRecords();
  indexes_.Clear(kMaintenanceSession);
  // The memory subclass gives back the page memory here; the base version does nothing.
  ReleaseIndexMemory();
}

void TKestrelTableData::DeleteVisibleRecords(const std::vector<TKestrelRecordID>* visible,
                                             int32_t session) {
  std::lock_guard guard(lock_);
  const int64_t stored = GetRecordCount();
  // A null visible means the cursor sees every record, so seen equals stored and the whole table
  // is emptied. For example, with 100 stored records, 100 visible IDs empty the table and 40 go
  // through DeleteRecords.
  const int64_t seen = visible == nullptr ? stored : static_cast<int64_t>(visible->size());
  if (seen > stored) {
    throw EKestrelException("Invalid record count = %d. Limit is %d", {seen, stored}, 11311);
  }
  if (seen == stored) {
    DropRecords();
    // Record IDs start again from the first slot: a client's record set
    // must not take a new record for one it held.
    for (TKestrelTableClient* client : clients_) {
      client->AllRecordsDeleted();
    }
    return;
  }
  // The recursive table lock lets DeleteRecords take it again on this thread.
  DeleteRecords(*visible, session);
}

void TKestrelTableData::DeleteRecords(const std::vector<TKestrelRecordID>& visible,
                                      int32_t session) {
  std::lock_guard guard(lock_);
  if (records_ == nullptr) {
    throw EKestrelException("Nil pointer occured", 10394);
  }
  // Highest ID first: where the keys follow the IDs, each leaf loses its
  // entries from its end, and removing the last entry moves no others.
  std::vector<TKestrelRecordID> ids = visible;
  // The IDs are sorted in descending order, so std::unique, which removes only adjacent repeats,
  // drops every duplicate ID.
  std::sort(ids.begin(), ids.end(), [](TKestrelRecordID left, TKestrelRecordID right) {
    return CompareRecordIDs(left, right) > 0;
  });
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // The indexes lose every key first, their pages committed once at the
  // end; when one fails, the keys already removed go back, so the table is
  // as it was.
  std::size_t done = 0;
  try {
    for (; done < ids.size(); ++done) {
      // IDs with no stored record are skipped, both here and in the undo loop, so those two loops
      // touch the same records.
      if (const uint8_t* record = StoredRecord(ids[done])) {
        indexes_.DeleteRecord(session, record, ids[done]);
      }
    }
  } catch (...) {
    for (std::size_t i = 0; i < done; ++i) {
      if (const uint8_t* record = StoredRecord(ids[i])) {
        try {
          // The undo puts back only the first done keys, namely those removed before the failure,
          // and keeps going past its own errors.
          indexes_.InsertRecord(session, record, ids[i]);
        } catch (...) {
          // The first error is the one to report.
        }
      }
    }
    indexes_.CommitPages(session);
    throw;
  }
  indexes_.CommitPages(session);
  // Then the records and their BLOB blocks; every client hears of them at
  // once.
  std::vector<TKestrelRecordID> deleted;
  deleted.reserve(ids.size());
  bool refused = false;
  // Walking the descending list backwards hands clients the deleted IDs in ascending order, as
  // RecordsDeleted expects.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    const TKestrelRecordID id = *it;
    // StoredRecord copies the image into the table's second scratch buffer. The image stays
    // readable after DeleteRecord, so its BLOB blocks can be freed, or its keys put back, from it.
    const uint8_t* record = StoredRecord(id);
    if (record == nullptr) {
      continue;
    }
    if (!records_->DeleteRecord(id)) {
      // A store that keeps its records keeps their keys too.
      indexes_.InsertRecord(session, record, id);
      refused = true;
      continue;
    }
    FreeRecordBlobs(record);
    deleted.push_back(id);
  }
  if (refused) {
    // The keys put back for refused records are committed in a second round, because the first
    // commit happened before the record deletes.
    indexes_.CommitPages(session);
  }
  for (TKestrelTableClient* client : clients_) {
    client->RecordsDeleted(deleted);
  }
}

bool TKestrelTableData::AppendFields(const TKestrelFieldDefs& added,
                                     const TKestrelTableClient* caller) {
  std::lock_guard guard(lock_);
  if (records_ == nullptr || added.Count() == 0 || OtherClientCount(caller) > 0) {
    return false;
  }
  // A temporary index keeps its pages in an index object of its own, which
  // reopening the indexes would lose.
  for (int i = 0; i < indexes_.IndexDefs().Count(); ++i) {
    if (indexes_.IndexDefs().Items(i)->Temporary) {
      return false;
    }
  }
  // The layout with the fields appended, worked out on a copy.
  TKestrelFieldDefs layout;
  layout.Assign(fields_);
  for (int i = 0; i < added.Count(); ++i) {
    const TKestrelFieldDef& field = *added.Items(i);
    // BLOB and auto-increment fields would need blocks or sequence values for every record. A name
    // already in the layout would duplicate a field. Each of these returns false before anything
    // changes.
    if (IsBlobStorageType(field.StorageType()) || IsAutoIncDataType(field.DataType()) ||
        layout.IndexOf(field.Name) >= 0) {
      return false;
    }
    auto def = std::make_unique<TKestrelFieldDef>();
    def->Assign(field);
    layout.Add(std::move(def));
  }
  const int oldCount = fields_.Count();
  const int32_t oldSize = records_->RecordSize();
  const int32_t newSize = layout.RecordSize();
  const int32_t oldBitmap = fields_.NullBitmapSize();
  const int32_t newBitmap = layout.NullBitmapSize();
  // With the added fields appended, the first added field's offset is where the new fields' data
  // starts in the new layout.
  const int32_t tailOffset = layout.Items(oldCount)->DataOffset();
  // What every record gets for the new fields: their defaults, else NULL.
  std::vector<uint8_t> fresh(static_cast<std::size_t>(newSize), 0);
  // All null bits start set, meaning NULL, and each added field with a default gets that value
  // written into fresh. Every record then copies the added fields' bytes from this one image.
  std::memset(fresh.data(), 0xFF, static_cast<std::size_t>(newBitmap));
  for (int i = oldCount; i < layout.Count(); ++i) {
    const TKestrelFieldDef& field = *layout.Items(i);
    if (!field.DefaultValue.IsNull()) {
      SetFieldValue(fresh.data(), i, field, field.DefaultValue);
    }
  }
  // The old fields' bits of the last old bitmap byte; the rest of that byte
  // belongs to new fields.
  const auto oldBits = static_cast<uint8_t>(
      oldCount % 8 == 0 ? 0xFF : (1u << static_cast<unsigned>(oldCount % 8)) - 1);
  // The new image is built in order: the old bitmap bytes, then the shared last byte, then the
  // fresh bitmap bytes for the extra bytes, then the old field data moved to just after the larger
  // bitmap, then the new fields' data from fresh at tailOffset.
  const auto reshape = [&](const uint8_t* from, uint8_t* to) {
    std::memcpy(to, from, static_cast<std::size_t>(oldBitmap - 1));
    to[oldBitmap - 1] =
        static_cast<uint8_t>((from[oldBitmap - 1] & oldBits) |
                             (fresh[static_cast<std::size_t>(oldBitmap - 1)] & ~oldBits));
    std::memcpy(to + oldBitmap, fresh.data() + oldBitmap,
                static_cast<std::size_t>(newBitmap - oldBitmap));
    std::memcpy(to + newBitmap, from + oldBitmap, static_cast<std::size_t>(oldSize - oldBitmap));
    std::memcpy(to + tailOffset, fresh.data() + tailOffset,
                static_cast<std::size_t>(newSize - tailOffset));
  };
  // fields_ is untouched until the store has reshaped every record, so a refusal returns false
  // with the old layout intact.
  if (!records_->ReshapeRecords(newSize, reshape)) {
    return false;
  }
  // The existing field objects stay (constraints and indexes refer to
  // them); the new ones follow with identifiers of their own.
  for (int i = oldCount; i < layout.Count(); ++i) {
    auto def = std::make_unique<TKestrelFieldDef>();
    def->Assign(*layout.Items(i));
    def->ObjectID = NewObjectID();
    fields_.Add(std::move(def));
  }
  // The index objects read keys at the new offsets; their pages are kept.
  indexes_.OpenIndexes();
  return true;
}

void TKestrelTableData::AddIndex(const TKestrelIndexDef& index, const std::function<void()>& step) {
  std::lock_guard guard(lock_);
  TKestrelIndexDefs& defs = indexes_.IndexDefs();
  if (defs.IndexOf(index.Name) >= 0) {
    throw EKestrelException("Duplicate field name %s", {index.Name}, 10424);
  }
  auto def = std::make_unique<TKestrelIndexDef>();
  def->Assign(index);
  def->ObjectID = NewObjectID();
  // The definition is added before the build so that the index object can be opened from it. Every
  // failure below removes it again by identifier.
  def->RootPageNo = -1;
  TKestrelIndexDef& added = *static_cast<TKestrelIndexDef*>(defs.Add(std::move(def)));
  TKestrelTableIndex* built = nullptr;
  try {
    // The constraint is not added to constraints_ until the whole build succeeds, so a record that
    // fails it leaves no constraint behind.
    std::unique_ptr<TKestrelConstraintDef> constraint = ConstraintForIndex(added);
    if (constraint != nullptr) {
      constraint->ObjectID = NewObjectID();
      constraint->TableReference.Name = tableName_;
      ResolveConstraint(*constraint);
    }
    built = &indexes_.OpenIndex(added);
    if (records_ != nullptr) {
      // Every stored record must pass the new constraint against the
      // records before it, as if it were inserted now.
      std::vector<uint8_t> record(static_cast<std::size_t>(records_->RecordSize()));
      TKestrelRecordRequest request;
      request.Direction = TKestrelNavigation::kNext;
      request.AtBeginning = true;
      request.Buffer = record.data();
      while (records_->GetRecord(request) == TKestrelNavigationResult::kFound) {
        if (step)
          step();
        if (constraint != nullptr) {
          // The check runs before the record's own key is inserted, so each record is checked
          // against the keys of the records walked before it, as an insert would be.
          CheckConstraint(*constraint, record.data(), request.RecordID, true, kMaintenanceSession);
        }
        built->InsertKey(kMaintenanceSession, record.data(), request.RecordID);
      }
    }
    built->CommitPages(kMaintenanceSession);
    if (constraint != nullptr) {
      constraints_.Add(std::move(constraint));
    }
  } catch (...) {
    if (built != nullptr) {
      try {
        // Pages written by a partial build are dropped and committed before the index object is
        // closed, so no half-filled index stays in the page manager.
        built->DropPages(kMaintenanceSession);
        built->CommitPages(kMaintenanceSession);
      } catch (...) {
        // The first error is the one to report.
      }
    }
    indexes_.CloseIndex(added.ObjectID);
    defs.Delete(defs.IndexOfID(added.ObjectID));
    throw;
  }
}

bool TKestrelTableData::DropIndex(const std::string& indexName) {
  std::lock_guard guard(lock_);
  TKestrelIndexDefs& defs = indexes_.IndexDefs();
  const int position = defs.IndexOf(indexName);
  if (position < 0) {
    return false;
  }
  const int32_t objectID = defs.Items(position)->ObjectID;
  if (TKestrelTableIndex* index = indexes_.Index(objectID)) {
    // The pages are dropped while the index object is still open, because closing it first would
    // leave nothing to drop them through.
    index->DropPages(kMaintenanceSession);
    index->CommitPages(kMaintenanceSession);
  }
  for (int i = 0; i < constraints_.Count(); ++i) {
    const TKestrelConstraintDef& constraint = *constraints_.Items(i);
    const bool keyed = constraint.ConstraintType() == kConstraintPrimary ||
                       constraint.ConstraintType() == kConstraintUnique;
    if (keyed && constraint.TargetReference.ObjectID == objectID) {
      constraints_.Delete(i);
      // Only the first primary-key or unique constraint that targets this index is removed; a
      // later one would stay.
      break;
    }
  }
  indexes_.CloseIndex(objectID);
  defs.Delete(position);
  return true;
}

void TKestrelTableData::OpenClient(TKestrelTableClient* client) {
  // Database before table: a table cannot leave its database while a
  // client is being registered.
  std::lock_guard databaseGuard(database_.Lock());
  std::lock_guard guard(lock_);
  clients_.push_back(client);
}

void TKestrelTableData::CloseClient(TKestrelTableClient* client) {
  std::lock_guard guard(lock_);
  const auto it = std::find(clients_.begin(), clients_.end(), client);
  // Closing a client that is not registered does nothing.
  if (it != clients_.end()) {
    clients_.erase(it);
  }
}

int TKestrelTableData::OtherClientCount(const TKestrelTableClient* caller) const {
  std::lock_guard guard(lock_);
  return static_cast<int>(std::count_if(clients_.begin(), clients_.end(),
                                        [&](const auto* client) { return client != caller; }));
}

// Memory table.

TKestrelMemoryTableData::TKestrelMemoryTableData(TKestrelDatabaseData& database,
                                                 std::string tableName, int32_t allocBy)
    : TKestrelTableData(database, std::move(tableName)),
      allocBy_(allocBy > 0 ? allocBy : 1000),
      pages_(database.Memory()) {}

TKestrelMemoryTableData::~TKestrelMemoryTableData() = default;

void TKestrelMemoryTableData::TakeContentsFrom(TKestrelMemoryTableData& staged) {
  // std::scoped_lock takes both table locks without deadlocking against a thread that locks them
  // in the other order.
  std::scoped_lock guard(Lock(), staged.Lock());
  TakeRecordsAndDefinitions(staged);
  // The index pages are swapped after the definitions, which carry the root pages that point into
  // them. Only this table's indexes are reopened; the staged table's stay closed.
  pages_.SwapPages(staged.pages_);
  IndexManager().OpenIndexes();
}

std::unique_ptr<TKestrelBaseRecordManager> TKestrelMemoryTableData::CreateRecordManager(
    int32_t recordSize) {
  return std::make_unique<TKestrelMemoryRecordManager>(recordSize, allocBy_, Memory());
}

// Temporary table.

TKestrelTemporaryTableData::TKestrelTemporaryTableData(TKestrelDatabaseData& database,
                                                       std::string tableName,
                                                       std::optional<int64_t> threshold,
                                                       TKestrelSpillStreamFactory spill)
    : TKestrelTableData(database, std::move(tableName)),
      threshold_(threshold),
      spill_(spill),
      pages_(database.Memory(), std::nullopt, std::move(spill)) {}

TKestrelTemporaryTableData::~TKestrelTemporaryTableData() = default;

std::unique_ptr<TKestrelBaseRecordManager> TKestrelTemporaryTableData::CreateRecordManager(
    int32_t recordSize) {
  // Each new record manager gets the same spill threshold and spill factory as the page manager.
  return std::make_unique<TKestrelTemporaryRecordManager>(recordSize, Memory(), threshold_, spill_);
}

}  // namespace kestrel
