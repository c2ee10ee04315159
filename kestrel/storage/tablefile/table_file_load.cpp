// Loading a table: the header, name and counter are checked, the body is
// read into a staging table (definitions, index pages, slot state,
// records, BLOB blocks) with every count, length and position checked
// against the stream, and only a complete staging table replaces the
// contents of the loaded one.

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "kestrel/storage/dictionary/dictionary_stream.h"
#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/pages/stream_checks.h"
#include "kestrel/storage/records/record_manager_memory.h"
#include "kestrel/storage/streams/codecs/compression.h"
#include "kestrel/storage/tablefile/table_file.h"
#include "kestrel/storage/tablefile/table_file_format.h"

namespace kestrel {
namespace {

namespace site = table_file_site;
using ST = TKestrelStorageType;

constexpr int64_t kBlobEntryHeaderSize = 20;

[[noreturn]] void RaiseTableNotFound(const std::string& tableName) {
  throw EKestrelException("Table not found, table name = %s", {tableName}, site::kTableNotFound);
}

int64_t LittleEndian64(const uint8_t* at) {
  uint64_t bits = 0;
  for (int b = 7; b >= 0; --b) {
    bits = bits << 8 | at[b];
  }
  return static_cast<int64_t>(bits);
}

// A stored value (a default or a check bound) must be one the value code
// can read: a known type, the type's size, texts ending in their zero.
void CheckStoredValue(const TKestrelVariant& value, const char* what) {
  if (value.IsNull()) {
    return;
  }
  const auto type = static_cast<int>(value.DataType());
  if (type < 1 || type > kLastStorageType) {
    RaiseDamagedTableFile(what, type);
  }
  const int32_t size = value.Size();
  const uint8_t* data = value.Data();
  switch (value.DataType()) {
    case ST::kChar:
    case ST::kString:
      if (data[size - 1] != 0) {
        RaiseDamagedTableFile(what, size);
      }
      return;
    case ST::kWideChar:
    case ST::kWideString:
      if (size < 2 || size % 2 != 0 || data[size - 1] != 0 || data[size - 2] != 0) {
        RaiseDamagedTableFile(what, size);
      }
      return;
    case ST::kBlob:
    case ST::kMemo:
    case ST::kWideMemo:
    case ST::kBytes:
    case ST::kVarBytes:
      return;
    default:
      if (size != StorageSize(value.DataType(), 0)) {
        RaiseDamagedTableFile(what, size);
      }
  }
}

// A field's storage follows from its data type; a file whose pair does
// not match would give records a layout the type code does not expect.
void CheckFields(const TKestrelFieldDefs& fields) {
  if (fields.Count() == 0) {
    RaiseDamagedTableFile("field count", 0);
  }
  for (int i = 0; i < fields.Count(); ++i) {
    const TKestrelFieldDef& field = *fields.Items(i);
    const ST storage = DataTypeToStorageType(field.DataType());
    if (storage == ST::kNone || storage != field.StorageType()) {
      RaiseDamagedTableFile("field storage type", static_cast<int>(field.StorageType()));
    }
    CheckStoredValue(field.DefaultValue, "field default value");
  }
}

void CheckConstraints(const TKestrelConstraintDefs& constraints) {
  for (int i = 0; i < constraints.Count(); ++i) {
    if (const auto* check = dynamic_cast<const TKestrelConstraintDefCheck*>(constraints.Items(i))) {
      CheckStoredValue(check->LowerBound, "check constraint bound");
      CheckStoredValue(check->UpperBound, "check constraint bound");
    }
  }
}

// The slot array the stored capacity asks for must be one the engine can
// give: at most 2 GiB and no more than the memory available.
void CheckSlotMemory(TKestrelStream& stream, int32_t recordSize, TKestrelMemoryManager& memory) {
  const int64_t at = stream.Position();
  const int32_t capacity = ReadInt32(stream, site::kReadRecord);
  stream.SetPosition(at);
  const int64_t bytes = int64_t{capacity} * recordSize;
  const int64_t limit =
      std::min<int64_t>(std::numeric_limits<int32_t>::max(), memory.AvailableMemory());
  if (capacity < 0 || bytes > limit) {
    RaiseDamagedTableFile("record capacity", capacity);
  }
}

void ReadRecords(TKestrelMemoryTableData& staged, TKestrelStream& stream, int64_t recordCount) {
  auto& records = *static_cast<TKestrelMemoryRecordManager*>(staged.RecordManager());
  const int32_t recordSize = records.RecordSize();
  CheckSlotMemory(stream, recordSize, staged.Memory());
  records.LoadFromStream(stream, recordCount);
  RequireStreamBytes(stream, recordCount * recordSize, site::kReadRecord);
  const TKestrelFieldDefs& fields = staged.FieldDefs();
  std::vector<int> blobFields;
  for (int i = 0; i < fields.Count(); ++i) {
    if (IsBlobStorageType(fields.Items(i)->StorageType())) {
      blobFields.push_back(i);
    }
  }
  if (blobFields.empty()) {
    // Images only: read many at a time.
    const int64_t perChunk = std::max<int64_t>(1, (1 << 20) / recordSize);
    std::vector<uint8_t> chunk(
        static_cast<std::size_t>(std::min(perChunk, recordCount) * recordSize));
    for (int64_t done = 0; done < recordCount;) {
      const int64_t n = std::min(perChunk, recordCount - done);
      ReadStreamBuffer(stream, chunk.data(), static_cast<int32_t>(n * recordSize),
                       site::kReadRecord);
      for (int64_t k = 0; k < n; ++k) {
        TKestrelRecordID id;
        records.AddLoadedRecord(chunk.data() + k * recordSize, id);
      }
      done += n;
    }
    return;
  }
  std::vector<uint8_t> image(static_cast<std::size_t>(recordSize));
  for (int64_t k = 0; k < recordCount; ++k) {
    const int64_t recordStart = stream.Position();
    ReadStreamBuffer(stream, image.data(), recordSize, site::kReadRecord);
    int64_t expected = recordStart + recordSize;
    for (const int fieldNo : blobFields) {
      uint8_t* at = image.data() + fields.Items(fieldNo)->DataOffset();
      if (IsFieldNull(image.data(), fieldNo)) {
        std::memset(at, 0, 8);
        continue;
      }
      // Entries follow their record back to back; a position elsewhere
      // could make many records share (and allocate) one entry.
      const int64_t position = LittleEndian64(at);
      if (position != expected) {
        RaiseDamagedTableFile("BLOB position", position);
      }
      uint8_t entry[kBlobEntryHeaderSize];
      ReadStreamBuffer(stream, entry, kBlobEntryHeaderSize, site::kReadBlobEntry);
      int32_t blockCount = 0;
      std::memcpy(&blockCount, entry, 4);
      const int64_t valueLength = LittleEndian64(entry + 4);
      const int64_t storedLength = LittleEndian64(entry + 12);
      if (blockCount < 0) {
        RaiseDamagedTableFile("BLOB block count", blockCount);
      }
      if (valueLength < 0) {
        RaiseDamagedTableFile("BLOB value length", valueLength);
      }
      if (storedLength < 0) {
        RaiseDamagedTableFile("BLOB stored length", storedLength);
      }
      staged.LoadBlobBlock(image.data(), fieldNo, stream, blockCount, valueLength, storedLength,
                           site::kReadBlobBytes);
      expected += kBlobEntryHeaderSize + storedLength;
    }
    TKestrelRecordID id;
    records.AddLoadedRecord(image.data(), id);
  }
}

void ReadBody(TKestrelMemoryTableData& staged, TKestrelStream& stream, int64_t recordCount) {
  TKestrelSequenceDefs sequences;
  sequences.LoadFromStream(stream);
  TKestrelFieldDefs fields;
  fields.LoadFromStream(stream);
  CheckFields(fields);
  TKestrelConstraintDefs constraints;
  constraints.LoadFromStream(stream);
  CheckConstraints(constraints);
  TKestrelIndexDefs indexes;
  indexes.LoadFromStream(stream);
  staged.InstallStoredDefinitions(sequences, fields, constraints, indexes);
  staged.PageManager().LoadFromStream(stream);
  // Damaged index pages are found now rather than by the first cursor.
  TKestrelIndexManager& indexManager = staged.IndexManager();
  for (int i = 0; i < indexManager.IndexDefs().Count(); ++i) {
    indexManager.IndexByID(indexManager.IndexDefs().Items(i)->ObjectID)
        .CheckIntegrity(kMaintenanceSession);
  }
  indexManager.CommitPages(kMaintenanceSession);
  if (recordCount > 0) {
    ReadRecords(staged, stream, recordCount);
  }
}

// The compressed body, decompressed into a memory stream.
TKestrelMemoryStream DecompressBody(TKestrelStream& stream, const TKestrelTableFileHeader& header,
                                    const std::string& tableName, TKestrelMemoryManager& memory) {
  if (header.StoredBodyLength <= 0) {
    RaiseDamagedTableFile("stored body length", header.StoredBodyLength);
  }
  const int64_t limit = std::min<int64_t>(TKestrelMemoryStream::kMaxSize, memory.AvailableMemory());
  if (header.BodyLength <= 0 || header.BodyLength > limit) {
    RaiseDamagedTableFile("body length", header.BodyLength);
  }
  RequireStreamBytes(stream, header.StoredBodyLength, site::kReadCompressedBody);
  std::vector<uint8_t> packed(static_cast<std::size_t>(header.StoredBodyLength));
  ReadStreamBuffer(stream, packed.data(), header.StoredBodyLength, site::kReadCompressedBody);
  std::optional<std::vector<uint8_t>> body = DecompressBuffer(
      static_cast<TKestrelCompressionAlgorithm>(header.Algorithm), packed, header.BodyLength);
  if (!body || static_cast<int64_t>(body->size()) != header.BodyLength) {
    throw EKestrelException("Cannot decompress table '%s'. Algorithm = %d",
                            {tableName, int{header.Algorithm}}, site::kDecompressFailed);
  }
  packed = {};
  return TKestrelMemoryStream(*body, memory);
}

// The loaded table found by name: a memory table, or none.
TKestrelMemoryTableData* FindLoadTarget(TKestrelDatabaseData& database,
                                        const std::string& tableName,
                                        const TKestrelTableClient* caller) {
  TKestrelTableData* found = database.FindTableData(tableName);
  if (found == nullptr) {
    return nullptr;
  }
  auto* target = dynamic_cast<TKestrelMemoryTableData*>(found);
  if (target == nullptr) {
    RaiseTableNotFound(tableName);
  }
  if (target->OtherClientCount(caller) > 0) {
    throw EKestrelException("Cannot load table '%s'. Table is open by another dataset",
                            {target->TableName()}, site::kLoadWhileOpen);
  }
  return target;
}

}  // namespace

TKestrelLoadedTable LoadTableFromStream(TKestrelDatabaseData& database,
                                        const std::string& tableName, TKestrelStream& stream,
                                        const TKestrelTableClient* caller, int32_t allocBy) {
  // Refused at once when the table is open elsewhere; checked again below.
  int32_t step = allocBy;
  {
    std::lock_guard databaseGuard(database.Lock());
    if (const TKestrelMemoryTableData* target = FindLoadTarget(database, tableName, caller)) {
      step = target->AllocBy();
    }
  }
  std::array<uint8_t, kTableFileHeaderSize> headerBytes{};
  ReadStreamBuffer(stream, headerBytes.data(), kTableFileHeaderSize, site::kReadHeader);
  const TKestrelTableFileHeader header = DecodeTableFileHeader(headerBytes);
  CheckTableFileHeader(header);
  if (header.NameLength == 0) {
    RaiseDamagedTableFile("table name length", 0);
  }
  std::string storedName(header.NameLength, '\0');
  ReadStreamBuffer(stream, storedName.data(), header.NameLength, site::kReadName);
  const int64_t counter = ReadInt64(stream, site::kReadCounter);
  // Identifiers are 32-bit; a counter past that would stop every later
  // definition of the database.
  if (counter < 0 || counter > std::numeric_limits<int32_t>::max()) {
    RaiseDamagedTableFile("object identifier counter", counter);
  }

  TKestrelMemoryTableData staged(database, storedName, step);
  if (header.Algorithm == 0) {
    ReadBody(staged, stream, header.RecordCount);
  } else {
    TKestrelMemoryStream body = DecompressBody(stream, header, storedName, database.Memory());
    ReadBody(staged, body, header.RecordCount);
  }

  std::lock_guard databaseGuard(database.Lock());
  TKestrelMemoryTableData* target = FindLoadTarget(database, tableName, caller);
  const TKestrelTableData* holder = database.FindTableData(storedName);
  if (holder != nullptr && holder != target) {
    throw EKestrelException("Cannot load table '%s'. Table '%s' already exists",
                            {tableName, storedName}, site::kNameTaken);
  }
  const bool created = target == nullptr;
  if (created) {
    TKestrelTableData& made = database.CreateTableData(storedName, step);
    target = dynamic_cast<TKestrelMemoryTableData*>(&made);
    if (target == nullptr) {
      database.DeleteTable(made, caller);
      RaiseTableNotFound(tableName);
    }
  }
  try {
    std::lock_guard tableGuard(target->Lock());
    if (!created) {
      target->RenameTable(storedName, caller);
    }
    target->TakeContentsFrom(staged);
  } catch (...) {
    if (created) {
      database.DeleteTable(*target, caller);
    }
    throw;
  }
  database.RaiseObjectIdentifierCounter(counter);
  return TKestrelLoadedTable{target, storedName};
}

}  // namespace kestrel
