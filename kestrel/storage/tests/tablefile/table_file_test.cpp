// Saving tables to table files and loading them back: every data type,
// NULLs, deleted records, indexes and BLOB values come back identical with
// their record IDs, with and without each codec, fields appended in place
// too; the header's fields and version rules; loading under another name;
// the open-client refusals; and the load that fails without changing
// anything.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kestrel/storage/dictionary/dictionary_stream.h"
#include "kestrel/storage/streams/codecs/compression.h"
#include "kestrel/storage/tablefile/table_file_format.h"
#include "kestrel/storage/tests/support/kestrel_error.h"
#include "kestrel/storage/tests/tablefile/table_file_fixture.h"

namespace kestrel::table_file_test {
namespace {

using test_support::ExpectKestrelError;
using test_support::KestrelErrorCode;

// Reads a T from any byte offset by copying, so unaligned header fields such as the int64 at
// offset 12 are read without an aligned pointer; the value comes out in host byte order.
template <typename T>
T ReadAt(const Bytes& bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Overwrites sizeof(T) bytes at offset with value in host byte order, the way the tests below
// alter or damage a saved header; offset + sizeof(T) must stay within bytes.
template <typename T>
void WriteAt(Bytes& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// A client whose deletion callback does nothing; the tests need it only as an identity to pass to
// OpenClient, CloseClient and the save and load calls.
class NullClient : public TKestrelTableClient {
 public:
  void RecordDeleted(TKestrelRecordID) override {}
};

// Compares two tables: the same record IDs, the same images (a BLOB field's
// bytes are a handle, so BLOBs are compared by value), the same index
// order, and indexes that pass the integrity check.
void ExpectSameTable(TKestrelTableData& original, TKestrelTableData& loaded) {
  // The ID lists must match exactly before any record is compared; the ASSERT stops the helper
  // here, so the loops below never look up an ID that exists on one side only.
  ASSERT_EQ(RecordIDs(original), RecordIDs(loaded));
  const TKestrelFieldDefs& fields = original.FieldDefs();
  ASSERT_EQ(fields.Count(), loaded.FieldDefs().Count());
  for (int i = 0; i < fields.Count(); ++i) {
    EXPECT_EQ(fields.Items(i)->Name, loaded.FieldDefs().Items(i)->Name);
    EXPECT_EQ(fields.Items(i)->ObjectID, loaded.FieldDefs().Items(i)->ObjectID);
    // Equal data offsets mean both record images share one layout, which the memcmp below depends
    // on.
    EXPECT_EQ(fields.Items(i)->DataOffset(), loaded.FieldDefs().Items(i)->DataOffset());
  }
  for (const int32_t id : RecordIDs(original)) {
    const Bytes left = StoredRecord(original, id);
    const Bytes right = StoredRecord(loaded, id);
    for (int i = 0; i < fields.Count(); ++i) {
      const TKestrelFieldDef& field = *fields.Items(i);
      // NULL flags are compared first, and a NULL field's data bytes are then skipped, so leftover
      // bytes behind a NULL never fail the test.
      ASSERT_EQ(IsFieldNull(left.data(), i), IsFieldNull(right.data(), i)) << id << " " << i;
      if (IsFieldNull(left.data(), i)) {
        continue;
      }
      if (IsBlobStorageType(field.StorageType())) {
        // Each side's bytes are fetched through its own table, since the handles stored in the two
        // records can differ.
        EXPECT_EQ(BlobBytes(original, left, i), BlobBytes(loaded, right, i)) << id << " " << i;
        continue;
      }
      // Every other field must match byte for byte over its DataSize, starting at its DataOffset.
      EXPECT_EQ(0, std::memcmp(left.data() + field.DataOffset(), right.data() + field.DataOffset(),
                               static_cast<std::size_t>(field.DataSize())))
          << id << " " << field.Name;
    }
  }
  const int indexCount = original.IndexManager().IndexDefs().Count();
  ASSERT_EQ(indexCount, loaded.IndexManager().IndexDefs().Count());
  for (int i = 0; i < indexCount; ++i) {
    // Index i must give the same record order on both sides, and the loaded index must then pass
    // its own integrity check.
    EXPECT_EQ(IndexOrder(original, i), IndexOrder(loaded, i));
    loaded.IndexManager()
        .IndexByID(loaded.IndexManager().IndexDefs().Items(i)->ObjectID)
        .CheckIntegrity(kSession);
  }
}

// Algorithm 0 (none) and every algorithm that has a codec, at its typical
// level.
struct Codec {
  // The value expected in the algorithm byte at header offset 40; 0 is no compression.
  int algorithm;
  // The level passed to the save; for a codec it is the entry's TypicalLevel.
  int mode;
  // Becomes the suffix of the test name through the instantiation below, so it must be a valid
  // gtest name.
  std::string name;
};

std::vector<Codec> Codecs() {
  // The uncompressed case comes first, then one case per codec table entry, so each added codec
  // adds one run of the round trip.
  std::vector<Codec> codecs = {{0, 0, "none"}};
  for (const TKestrelCodecEntry& entry : CodecTable()) {
    codecs.push_back({static_cast<int>(entry.Algorithm), entry.TypicalLevel, entry.Name});
  }
  return codecs;
}

// memory_ is declared before the two databases so it is built before both and destroyed after
// both; database_ holds the original and other_ receives the load.
class RoundTrip : public ::testing::TestWithParam<Codec> {
 protected:
  TKestrelMemoryManager memory_;
  TKestrelMemoryDatabaseData database_{memory_};
  TKestrelMemoryDatabaseData other_{memory_};
};

TEST_P(RoundTrip, EveryTypeNullsDeletionsIndexesAndBlobsComeBackIdentical) {
  TKestrelMemoryTableData& table = CreateEveryTypeTable(database_);
  // Inserts 120 records with IDs 0 to 119, then deletes at both ends and in the middle. The live
  // IDs then run from 1 to 118, not over the inserted range, and the file must carry the holes.
  InsertRecords(table, 0, 120);
  for (const int32_t id : {0, 3, 4, 50, 119}) {
    DeleteRecord(table, id);
  }
  const Bytes saved = SaveToBytes(table, GetParam().algorithm, 0, GetParam().mode);
  // The algorithm byte must record the codec that was asked for.
  EXPECT_EQ(saved[40], GetParam().algorithm);

  // other_ has no table "Every" yet, so the load creates one there.
  const TKestrelLoadedTable loaded = LoadFromBytes(other_, "Every", saved);
  ASSERT_NE(loaded.Table, nullptr);
  EXPECT_EQ(loaded.TableName, "Every");
  EXPECT_EQ(other_.FindTableData("Every"), loaded.Table);
  ExpectSameTable(table, *loaded.Table);
  auto& records = *static_cast<TKestrelMemoryRecordManager*>(loaded.Table->RecordManager());
  // With IDs 0, 3, 4, 50 and 119 gone, the loaded record manager must still see gaps inside 1 to
  // 118.
  EXPECT_FALSE(records.NoHoles());
  EXPECT_EQ(records.LowestID(), 1);
  EXPECT_EQ(records.HighestID(), 118);
  // The count of BLOB blocks in use must match, so no BLOB was dropped or stored twice.
  EXPECT_EQ(loaded.Table->LiveBlobBlocks(), table.LiveBlobBlocks());
  // Saved again, the loaded table gives the same bytes.
  EXPECT_EQ(SaveToBytes(*loaded.Table, GetParam().algorithm, 0, GetParam().mode), saved);

  // The loaded table works on: the primary key answers, new records take
  // the next ID and the sequences go on where they were.
  Bytes record;
  // Builds a record whose primary key collides with loaded record 7, so the post below must be
  // refused.
  FillRecord(*loaded.Table, 7, record);
  TKestrelRecordID id;
  ExpectKestrelError([&] { loaded.Table->PostRecord(record.data(), id, true, kSession); },
                     "Primary Key constraint 'C_PK$ID' violated. Duplicate found.", 30319);
  FillRecord(*loaded.Table, 500, record);
  ASSERT_TRUE(loaded.Table->PostRecord(record.data(), id, true, kSession));
  // The highest loaded ID is 118, so the next accepted record takes 119.
  EXPECT_EQ(id.RecordNo, 119);
  // The refused record took its sequence values; so does the original.
  FillRecord(table, 7, record);
  // With the fill of key 7 just above, the original spends the same sequence values that the
  // loaded table spent on its refused and accepted records.
  FillRecord(table, 500, record);
  TKestrelRecordID originalID;
  ASSERT_TRUE(table.PostRecord(record.data(), originalID, true, kSession));
  // Each table now holds one new record; the comparison requires it to have the same ID and the
  // same values on both sides.
  ExpectSameTable(table, *loaded.Table);
}

// One instance per entry of Codecs(), named by the codec's name field.
INSTANTIATE_TEST_SUITE_P(Codecs, RoundTrip, ::testing::ValuesIn(Codecs()),
                         [](const auto& codec) { return codec.param.name; });

// The same arrangement as RoundTrip: memory_ first, then the database saved from and the one
// loaded into.
class TableFile : public ::testing::Test {
 protected:
  TKestrelMemoryManager memory_;
  TKestrelMemoryDatabaseData database_{memory_};
  TKestrelMemoryDatabaseData other_{memory_};
};

TEST_F(TableFile, FieldsAppendedInPlaceSaveAndLoadLikeAnyOthers) {
  TKestrelMemoryTableData& table = CreateEveryTypeTable(database_);
  InsertRecords(table, 0, 60);
  for (const int32_t id : {2, 30}) {
    DeleteRecord(table, id);
  }
  TKestrelFieldDefs added;
  // EXTRA gets a default of 9 and LABEL gets none, so records that existed before the append must
  // show 9 and NULL.
  added.AddField("EXTRA", DT::kInteger)->DefaultValue.SetAsInteger(9);
  added.AddField("LABEL", DT::kVarchar, 8);
  // The fields are appended to a table that already holds 58 live records.
  ASSERT_TRUE(table.AppendFields(added, nullptr));

  const TKestrelLoadedTable loaded = LoadFromBytes(other_, "Every", SaveToBytes(table));
  ASSERT_NE(loaded.Table, nullptr);
  ASSERT_EQ(loaded.Table->FieldDefs().Count(), table.FieldDefs().Count());
  ExpectSameTable(table, *loaded.Table);
  const Bytes record = StoredRecord(*loaded.Table, 5);
  const int extra = loaded.Table->FieldDefs().IndexOf("EXTRA");
  // Record 5 existed before the append, so its EXTRA value must be the default 9, carried through
  // the save and the load.
  EXPECT_EQ(FieldValue(record.data(), extra, *loaded.Table->FieldDefs().Items(extra)).AsLargeInt(),
            9);
  // LABEL follows EXTRA and has no default, so the old record holds NULL there.
  EXPECT_TRUE(IsFieldNull(record.data(), extra + 1));
  EXPECT_EQ(IndexOrder(*loaded.Table, 0), IndexOrder(table, 0));
}

TEST_F(TableFile, EmptyTableEndsAfterTheIndexPages) {
  TKestrelMemoryTableData& table = CreateEveryTypeTable(database_, "E");
  const Bytes saved = SaveToBytes(table);
  // Header, name, counter, then the definitions and the pages, nothing more.
  EXPECT_EQ(static_cast<int64_t>(saved.size()),
            kTableFileHeaderSize + 1 + 8 + DefinitionsAndPagesSize(table, memory_));
  // The record count at offset 12 is zero for a table with no records.
  EXPECT_EQ(ReadAt<int64_t>(saved, 12), 0);

  const TKestrelLoadedTable loaded = LoadFromBytes(other_, "E", saved);
  EXPECT_EQ(loaded.Table->GetRecordCount(), 0);
  EXPECT_EQ(loaded.Table->FieldDefs().Count(), table.FieldDefs().Count());
  // The definitions survive without records: 3 constraints and 2 indexes, as the every-type table
  // was created.
  EXPECT_EQ(loaded.Table->ConstraintDefs().Count(), 3);
  EXPECT_EQ(loaded.Table->IndexManager().IndexDefs().Count(), 2);
  InsertRecords(*loaded.Table, 0, 3);
  // IDs start again from 0, so an empty file leaves no ID state that would shift the first new
  // record.
  EXPECT_EQ(RecordIDs(*loaded.Table), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(TableFile, HeaderFieldsStandAtTheirOffsets) {
  TKestrelMemoryTableData& table = CreateEveryTypeTable(database_, "Hdr");
  InsertRecords(table, 0, 10);
  // Taken before the save, because the header must carry the counter as it stands when the table
  // is saved.
  const int64_t counter = database_.ObjectIdentifierCounter();
  // Saves with algorithm 0, 1234 as the third argument and mode 0.
  const Bytes plain = SaveToBytes(table, 0, 1234, 0);
  // Layout traced here: signature at 0, version double at 4, record count at 12, body length at
  // 20, reserved at 28, an int32 at 36, algorithm byte at 40, mode byte at 41, name length at 42,
  // then the name at 43 and the identifier counter right after it.
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 4), "ACS1");
  EXPECT_EQ(ReadAt<double>(plain, 4), 2.6);
  EXPECT_EQ(ReadAt<int64_t>(plain, 12), 10);
  // Without compression the body length field stays 0.
  EXPECT_EQ(ReadAt<int64_t>(plain, 20), 0);
  EXPECT_EQ(ReadAt<int64_t>(plain, 28), 0);
  // Uncompressed, the int32 at 36 keeps the value the caller passed.
  EXPECT_EQ(ReadAt<int32_t>(plain, 36), 1234);
  EXPECT_EQ(plain[40], 0);
  EXPECT_EQ(plain[41], 1);  // mode 0 means 1
  // Three is the length of the name "Hdr".
  EXPECT_EQ(plain[42], 3);
  EXPECT_EQ(std::string(plain.begin() + 43, plain.begin() + 46), "Hdr");
  // For a three-letter name the counter sits at 43 + 3 = 46 and ends at 54, where the body begins.
  EXPECT_EQ(ReadAt<int64_t>(plain, 46), counter);
  // Loading ignores the reserved fields.
  Bytes reserved = plain;
  // Offset 28 is reserved; a nonzero value there must not disturb loading.
  WriteAt<int64_t>(reserved, 28, 77);
  EXPECT_EQ(LoadFromBytes(other_, "Hdr", reserved).Table->GetRecordCount(), 10);

  const Bytes packed = SaveToBytes(table, 1, 99, 6);
  const int32_t stored = ReadAt<int32_t>(packed, 36);
  EXPECT_EQ(packed[40], 1);
  EXPECT_EQ(packed[41], 6);
  // Compressed, offset 36 holds the compressed body length instead of the 99 passed in: the file
  // size less the 54 header bytes.
  EXPECT_EQ(static_cast<std::size_t>(stored), packed.size() - 54);
  // The compressed body starts at byte 54 and runs to the end of the file.
  const auto body =
      DecompressBuffer(TKestrelCompressionAlgorithm::Zlib,
                       std::span<const uint8_t>(packed.data() + 54, packed.size() - 54), -1);
  ASSERT_TRUE(body.has_value());
  // Offset 20 holds the uncompressed body length; the "body length wrong" case below shows that
  // the loader checks it.
  EXPECT_EQ(ReadAt<int64_t>(packed, 20), static_cast<int64_t>(body->size()));
  // The body is the plain file's body, positions of BLOB entries aside
  // (those count from the body's start).
  EXPECT_EQ(body->size(), plain.size() - 54);
}

TEST_F(TableFile, VersionAndSignatureChecks) {
  TKestrelMemoryTableData& table = CreateEveryTypeTable(database_, "V");
  InsertRecords(table, 0, 2);
  const Bytes saved = SaveToBytes(table);
  // Each version is written into offset 4 with the code the load must fail with, or 0 when the
  // version is accepted.
  const struct {
    double version;
    int code;  // 0: accepted
  } cases[] = {
      {1.0, 10443}, {1.005, 10454}, {1.015, 10455}, {1.02, 10455},         {1.0201, 0},   {1.5, 0},
      {2.6, 0},     {2.6001, 0},    {2.7, 10162},   {std::nan(""), 10162}, {-1.0, 10443},
  };
  // The cases give these bands: 1.0 and -1 give 10443, 1.005 gives 10454, 1.015 to 1.02 give
  // 10455, 1.0201 to 2.6001 load, and 2.7 or NaN give 10162.
  for (const auto& c : cases) {
    // Each case starts from a fresh copy and a fresh database, so one refused load cannot affect
    // the next case.
    Bytes bytes = saved;
    WriteAt(bytes, 4, c.version);
    TKestrelMemoryDatabaseData target(memory_);
    EXPECT_EQ(KestrelErrorCode([&] { LoadFromBytes(target, "V", bytes); }), c.code) << c.version;
    // A refused version must leave no table behind, and an accepted one creates exactly one.
    EXPECT_EQ(target.TableCount(), c.code == 0 ? 1 : 0);
  }
  Bytes old = saved;
  // The message prints the found and the expected version with two decimals.
  WriteAt(old, 4, 1.0);
  ExpectKestrelError([&] { LoadFromBytes(other_, "V", old); },
                     "Invalid version number = 1.00. Should be 2.60", 10443);
  Bytes signature = saved;
  // Changes only the fourth signature byte, which gives the signature text shown in the message.
  signature[3] = '2';
  ExpectKestrelError([&] { LoadFromBytes(other_, "V", signature); },
                     "Invalid signature = ACS2. Should be ACS1", 10161);
}

TEST_F(TableFile, LoadUnderAnotherNameTakesTheStoredName) {
  TKestrelMemoryTableData& table = CreateEveryTypeTable(database_, "Stored");
  InsertRecords(table, 0, 5);
  const Bytes saved = SaveToBytes(table);

  // A table that does not exist is created under the stored name.
  TKestrelLoadedTable loaded = LoadFromBytes(other_, "Asked", saved);
  // The name stored in the file wins over the name asked for.
  EXPECT_EQ(loaded.TableName, "Stored");
  EXPECT_EQ(loaded.Table->TableName(), "Stored");
  // Nothing is created under the asked name, and only one table exists.
  EXPECT_EQ(other_.FindTableData("Asked"), nullptr);
  EXPECT_EQ(other_.TableCount(), 1);

  // An existing table is replaced and renamed.
  TKestrelMemoryDatabaseData third(memory_);
  TKestrelMemoryTableData& existing = CreateEveryTypeTable(third, "Existing");
  InsertRecords(existing, 100, 40);
  // The lookup of "existing" finds "Existing", so matching ignores case.
  loaded = LoadFromBytes(third, "existing", saved);
  // The same table object is reused: its 40 records are replaced by the stored 5 and its name
  // changes.
  EXPECT_EQ(loaded.Table, &existing);
  EXPECT_EQ(existing.TableName(), "Stored");
  EXPECT_EQ(third.TableCount(), 1);
  ExpectSameTable(table, existing);

  // The stored name of another table is refused and nothing changes.
  CreateEveryTypeTable(third, "Fresh");
  // "Fresh" exists, but the file's name "Stored" is already taken in third by the table renamed
  // above, so the load is refused.
  ExpectKestrelError([&] { LoadFromBytes(third, "Fresh", saved); },
                     "Cannot load table 'Fresh'. Table 'Stored' already exists", 10877);
  // The refused load leaves Fresh as empty as it was created.
  EXPECT_EQ(third.FindTableData("Fresh")->GetRecordCount(), 0);
}

TEST_F(TableFile, OtherClientsStopSaveAndLoad) {
  TKestrelMemoryTableData& table = CreateEveryTypeTable(database_, "Open");
  InsertRecords(table, 0, 3);
  NullClient mine;
  NullClient theirs;
  table.OpenClient(&mine);
  TKestrelMemoryStream stream(memory_);
  // Passing &mine marks the caller's own client; with no other client open, the save succeeds.
  SaveTableToStream(table, stream, 0, 0, 0, &mine);
  // Keeps the bytes of the successful save for the loads below.
  const Bytes saved = stream.Bytes();
  // theirs is a second client, so from here on both save and load through mine are refused.
  table.OpenClient(&theirs);
  ExpectKestrelError([&] { SaveTableToStream(table, stream, 0, 0, 0, &mine); },
                     "Cannot save table 'Open'. Table is open by another dataset", 10153);
  // A separate stream over the saved bytes, so the refused save cannot change what the load reads.
  TKestrelMemoryStream in(saved, memory_);
  ExpectKestrelError([&] { LoadTableFromStream(database_, "Open", in, &mine); },
                     "Cannot load table 'Open'. Table is open by another dataset", 10152);
  table.CloseClient(&theirs);
  // Rewinds to the first byte, because the refused load may have moved the position.
  in.SetPosition(0);
  // The load replaces the open table in place and returns the same object.
  EXPECT_EQ(LoadTableFromStream(database_, "Open", in, &mine).Table, &table);
  // Closes the last client so the table is left with none open.
  table.CloseClient(&mine);
}

TEST_F(TableFile, IdentifierCounterOnlyRises) {
  TKestrelMemoryTableData& table = CreateEveryTypeTable(database_, "Ids");
  // The counter at save time, which the file carries.
  const int64_t stored = database_.ObjectIdentifierCounter();
  const Bytes saved = SaveToBytes(table);
  LoadFromBytes(other_, "Ids", saved);
  // other_ starts lower, so the load raises its counter to the stored value.
  EXPECT_EQ(other_.ObjectIdentifierCounter(), stored);
  TKestrelMemoryDatabaseData ahead(memory_);
  // This database is already 1000 past the stored value.
  ahead.RaiseObjectIdentifierCounter(stored + 1000);
  LoadFromBytes(ahead, "Ids", saved);
  // A lower stored counter never lowers a database's counter.
  EXPECT_EQ(ahead.ObjectIdentifierCounter(), stored + 1000);
}

// Damaged files that a loader must refuse, each with the field that is
// wrong; the table loaded into keeps its records and no table is created.
TEST_F(TableFile, DamagedFilesChangeNothing) {
  TKestrelMemoryTableData& table = CreateEveryTypeTable(database_, "D");
  InsertRecords(table, 0, 6);
  const Bytes saved = SaveToBytes(table);
  // A compressed copy for the cases that damage the body and stored lengths.
  const Bytes packed = SaveToBytes(table, 1, 0, 6);
  // Record 0 has no BLOBs (every fifth record); record 1's first BLOB
  // field holds the position of its entry.
  const auto capacity =
      static_cast<TKestrelMemoryRecordManager*>(table.RecordManager())->Capacity();
  // Offset of the first record image: the header, one name byte, the 8-byte counter, definitions
  // and pages, 13 more bytes, then one bit per slot rounded up; e.g. a capacity of 10 needs (10 +
  // 7) / 8 = 2 bytes.
  const auto records =
      static_cast<std::size_t>(kTableFileHeaderSize + 1 + 8 +
                               DefinitionsAndPagesSize(table, memory_) + 13 + (capacity + 7) / 8);
  // Record 1 is the second image, one RecordSize past the first, and F31 is its first BLOB field.
  const std::size_t blobPosition =
      records + static_cast<std::size_t>(table.RecordSize()) +
      static_cast<std::size_t>(table.FieldDefs().Find("F31")->DataOffset());
  // Pins the layout the cases rely on: the entry position stored in record 1 must equal the start
  // of the records plus two record sizes, or the BLOB cases below would edit the wrong bytes.
  ASSERT_EQ(ReadAt<int64_t>(saved, blobPosition),
            static_cast<int64_t>(records) + 2 * table.RecordSize());

  // Each entry holds a label for the failure message, a damaged copy of a saved file and the code
  // that a load into an empty database must give.
  const struct {
    const char* what;
    Bytes bytes;
    int code;
  } cases[] = {
      {"record count beyond 32 bits",
       [&] {
         Bytes b = saved;
         // 2^33 does not fit in 32 bits.
         WriteAt<int64_t>(b, 12, int64_t{1} << 33);
         return b;
       }(),
       10879},
      {"record count above the live slots",
       [&] {
         Bytes b = saved;
         // Six records were saved, one fewer than the count now claims.
         WriteAt<int64_t>(b, 12, 7);
         return b;
       }(),
       10291},
      {"negative record count",
       [&] {
         Bytes b = saved;
         // A negative count is refused with the same code as a count past 32 bits.
         WriteAt<int64_t>(b, 12, -1);
         return b;
       }(),
       10879},
      {"identifier counter past 32 bits",
       [&] {
         Bytes b = saved;
         // For the one-letter name "D", the counter sits at 43 + 1 = 44.
         WriteAt<int64_t>(b, 44, int64_t{1} << 40);
         return b;
       }(),
       10873},
      {"empty name",
       [&] {
         Bytes b = saved;
         // Sets the name length byte to zero.
         b[42] = 0;
         return b;
       }(),
       10873},
      {"body length too large",
       [&] {
         Bytes b = packed;
         // Claims 2^40 as the uncompressed body length, which is refused with 10873 rather than
         // the length mismatch code.
         WriteAt<int64_t>(b, 20, int64_t{1} << 40);
         return b;
       }(),
       10873},
      {"body length wrong",
       [&] {
         Bytes b = packed;
         // One byte more than the body really decompresses to.
         WriteAt<int64_t>(b, 20, ReadAt<int64_t>(packed, 20) + 1);
         return b;
       }(),
       10875},
      {"stored length beyond the file",
       [&] {
         Bytes b = packed;
         // The stored length at 36 claims 2^30 bytes, more than the file holds.
         WriteAt<int32_t>(b, 36, 1 << 30);
         return b;
       }(),
       10869},
      {"unknown algorithm",
       [&] {
         Bytes b = packed;
         // Sets the algorithm byte to a value that has no codec.
         b[40] = 9;
         return b;
       }(),
       10875},
      {"truncated records", Bytes(saved.begin(), saved.end() - 10), 10870},
      {"BLOB position elsewhere",
       [&] {
         Bytes b = saved;
         // One byte before the real entry, so the stored position no longer points where an entry
         // starts.
         WriteAt<int64_t>(b, blobPosition, ReadAt<int64_t>(saved, blobPosition) - 1);
         return b;
       }(),
       10873},
      {"BLOB stored length beyond the file",
       [&] {
         Bytes b = saved;
         // Writes 2^40 at byte 12 of record 1's BLOB entry, the BLOB stored length this case
         // names, reaching far past the end of the file.
         WriteAt<int64_t>(b, static_cast<std::size_t>(ReadAt<int64_t>(saved, blobPosition)) + 12,
                          int64_t{1} << 40);
         return b;
       }(),
       10872},
  };
  // Record 2's image before any attempt, to show below that no failed load wrote into the table.
  const Bytes before = StoredRecord(table, 2);
  for (const auto& c : cases) {
    TKestrelMemoryDatabaseData fresh(memory_);
    // Loaded into an empty database, each damaged file must fail with its own code and create
    // nothing.
    EXPECT_EQ(KestrelErrorCode([&] { LoadFromBytes(fresh, "D", c.bytes); }), c.code) << c.what;
    EXPECT_EQ(fresh.TableCount(), 0) << c.what;
    // Loaded into database_, where D exists, any error code will do, but the table must keep its 6
    // records and record 2's bytes.
    EXPECT_NE(KestrelErrorCode([&] { LoadFromBytes(database_, "D", c.bytes); }), 0) << c.what;
    EXPECT_EQ(table.GetRecordCount(), 6) << c.what;
    EXPECT_EQ(StoredRecord(table, 2), before) << c.what;
  }
}

}  // namespace
}  // namespace kestrel::table_file_test
