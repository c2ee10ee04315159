// The temporary record manager: sequential IDs, the memory threshold, the
// spill file and reading back through the write buffer.

#include "kestrel/storage/records/record_manager_temporary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/records/database_data.h"
#include "kestrel/storage/streams/file_stream.h"
#include "kestrel/storage/tests/support/unnamed_files.h"

namespace kestrel {
namespace {

using R = TKestrelNavigationResult;
using D = TKestrelNavigation;

// Two int32 fields make an 8-byte record, the size behind the byte counts below: 25 * 8 bytes in
// memory and 100 * 8 bytes in the spill file.
struct Record {
  int32_t value;
  int32_t check;
};

Record Make(int32_t i) {
  // The check value ties each record to its index. For example, Make(131) gives {131, 918}, so a
  // read from the wrong slot or a half-written record fails the comparison.
  return {i, i * 7 + 1};
}

// A failed insert is only recorded by EXPECT_TRUE, so the test goes on with whatever ID the call
// left.
TKestrelRecordID Insert(TKestrelBaseRecordManager& records, int32_t i) {
  Record record = Make(i);
  TKestrelRecordID id;
  EXPECT_TRUE(records.InsertRecord(reinterpret_cast<uint8_t*>(&record), id));
  return id;
}

Record Read(TKestrelBaseRecordManager& records, int64_t id) {
  // Both fields start at -1, so a lookup that reports kFound but fills nothing still fails the
  // caller's value checks.
  Record record{-1, -1};
  TKestrelRecordRequest request{D::kExact, Int64ToRecordID(id), reinterpret_cast<uint8_t*>(&record),
                                false, false};
  EXPECT_EQ(records.GetRecord(request), R::kFound) << id;
  return record;
}

TEST(TemporaryRecords, RecordsPastTheThresholdGoToTheSpillFileAndComeBack) {
  TKestrelMemoryManager memory;
  const int unnamedBefore = test_support::UnnamedOpenFiles();
  TKestrelFileStream* spillFile = nullptr;
  // The factory runs only when the threshold is passed. It hands ownership of the stream to the
  // manager and keeps a raw pointer so the test can watch the file's size.
  TKestrelTemporaryRecordManager records(sizeof(Record), memory, 25, [&] {
    auto file = TKestrelFileStream::CreateTemporary();
    spillFile = file.get();
    return std::unique_ptr<TKestrelStream>(std::move(file));
  });
  EXPECT_EQ(records.Threshold(), 25);
  for (int32_t i = 0; i < 25; ++i) {
    EXPECT_EQ(Insert(records, i).RecordNo, i);
  }
  EXPECT_FALSE(records.HasSpillFile());
  // With a threshold of 25 the in-memory array holds exactly 25 records, 200 bytes.
  EXPECT_EQ(memory.BytesInUse(), 25 * 8);  // the array stops at the threshold
  for (int32_t i = 25; i < 132; ++i) {
    Insert(records, i);
  }
  ASSERT_TRUE(records.HasSpillFile());
  EXPECT_EQ(test_support::UnnamedOpenFiles(), unnamedBefore + 1);
  // Records 25..124 were written in full buffers; 125..131 still wait.
  EXPECT_EQ(spillFile->Size(), 100 * 8);
  // Reading 131 pushes the seven buffered records 125..131 into the file, so it grows from 800 to
  // 856 bytes.
  EXPECT_EQ(Read(records, 131).check, Make(131).check);  // flushes the buffer first
  EXPECT_EQ(spillFile->Size(), 107 * 8);
  // The IDs cover the in-memory array (0, 24, 7), both sides of the spill boundary (24 and 25,
  // 26), the middle of the file (99) and records that sat in the buffer (125, 130), in no fixed
  // order.
  for (const int64_t id : {0, 24, 25, 26, 99, 130, 7, 125}) {
    const Record record = Read(records, id);
    EXPECT_EQ(record.value, id);
    EXPECT_EQ(record.check, Make(static_cast<int32_t>(id)).check);
  }
  Insert(records, 132);  // appending after a read continues the file
  EXPECT_EQ(Read(records, 132).value, 132);
  EXPECT_EQ(Read(records, 126).value, 126);

  // Walking forward visits every ID in order.
  Record record{};
  // With the beginning flag set, kNext starts before the first record. Each kFound leaves the
  // found ID in request.RecordID, so the next call moves on from it.
  TKestrelRecordRequest request{D::kNext, {}, reinterpret_cast<uint8_t*>(&record), true, false};
  int32_t expected = 0;
  while (records.GetRecord(request) == R::kFound) {
    EXPECT_EQ(record.value, expected++);
  }
  // Records 0..132 make 133 visits.
  EXPECT_EQ(expected, 133);

  // Emptying closes the spill file, which brings the unnamed-file count back. It also frees the
  // array and restarts numbering at 0.
  records.EmptyRecords();
  EXPECT_FALSE(records.HasSpillFile());
  EXPECT_EQ(test_support::UnnamedOpenFiles(), unnamedBefore);
  EXPECT_EQ(memory.BytesInUse(), 0);
  EXPECT_EQ(Insert(records, 0).RecordNo, 0);
}

TEST(TemporaryRecords, NavigationAndRecordNumbers) {
  TKestrelMemoryManager memory;
  TKestrelTemporaryRecordManager records(sizeof(Record), memory, 2);
  // An empty manager ends a kNext walk at once, even with a null buffer.
  TKestrelRecordRequest empty{D::kNext, {}, nullptr, true, false};
  EXPECT_EQ(records.GetRecord(empty), R::kEndOfTable);
  for (int32_t i = 0; i < 4; ++i) {
    Insert(records, i);
  }
  const struct {
    D direction;
    int32_t from;
    bool atBeginning;
    bool atEnd;
    R result;
    int32_t found;
  } cases[] = {
      {D::kNext, 0, true, false, R::kFound, 0},
      {D::kPrior, 0, true, false, R::kBeginningOfTable, -1},
      {D::kPrior, 0, false, true, R::kFound, 3},
      {D::kNext, 0, false, true, R::kEndOfTable, -1},
      {D::kNext, 3, false, false, R::kEndOfTable, -1},
      {D::kPrior, 0, false, false, R::kBeginningOfTable, -1},
      {D::kNext, 1, false, false, R::kFound, 2},
      {D::kExact, 4, false, false, R::kNotFound, -1},
  };
  // The cases are: kPrior from the beginning gives kBeginningOfTable, kPrior from the end finds ID
  // 3, kNext from the end or from 3 gives kEndOfTable, kNext from 1 finds 2, and kExact 4 misses
  // because only IDs 0..3 exist.
  for (const auto& c : cases) {
    TKestrelRecordRequest request{c.direction, {c.from, 0}, nullptr, c.atBeginning, c.atEnd};
    EXPECT_EQ(records.GetRecord(request), c.result) << c.from;
    if (c.result == R::kFound) {
      EXPECT_EQ(request.RecordID.RecordNo, c.found);
    }
  }
  EXPECT_TRUE(records.RecordExists({3, 0}));
  EXPECT_FALSE(records.RecordExists({4, 0}));
  TKestrelRecordID id;
  // Record numbers count from 1, so number 4 maps to ID 3 and number 5 is past the four records.
  ASSERT_TRUE(records.RecNoToRecordID(4, id));
  EXPECT_EQ(id.RecordNo, 3);
  EXPECT_FALSE(records.RecNoToRecordID(5, id));
  // The temporary manager refuses updates and deletes.
  EXPECT_FALSE(records.UpdateRecord(nullptr, {0, 0}));
  EXPECT_FALSE(records.DeleteRecord({0, 0}));
}

// A spill stream that takes only `limit` bytes.
class ShortStream : public TKestrelMemoryStream {
 public:
  explicit ShortStream(int32_t limit) : limit_(limit) {}
  int32_t Write(const void* buffer, int32_t count) override {
    // The write keeps only what fits below the limit. For example, with 16 bytes already written
    // and a limit of 20, an 8-byte write stores 4 bytes and returns 4.
    const int32_t n = std::min(count, std::max(0, limit_ - static_cast<int32_t>(Position())));
    return TKestrelMemoryStream::Write(buffer, n);
  }

 private:
  int32_t limit_;
};

TEST(TemporaryRecords, AShortSpillWriteIsAnError) {
  TKestrelMemoryManager memory;
  // With a threshold of 0 no record stays in the array, and the ten records (80 bytes) exceed the
  // stream's 20-byte limit. The inserts do not throw; the error surfaces from the read that
  // flushes the buffer.
  TKestrelTemporaryRecordManager records(sizeof(Record), memory, 0,
                                         [] { return std::make_unique<ShortStream>(20); });
  for (int32_t i = 0; i < 10; ++i) {
    Insert(records, i);
  }
  Record record{};
  TKestrelRecordRequest request{
      D::kExact, {0, 0}, reinterpret_cast<uint8_t*>(&record), false, false};
  try {
    records.GetRecord(request);
    FAIL();
  } catch (const EKestrelException& e) {
    EXPECT_EQ(e.Text(), "Error writing to stream");
  }
}

TEST(TemporaryRecords, DefaultThresholdFollowsAvailableMemory) {
  TKestrelMemoryManager memory;
  memory.SetLimit(80000);
  // Without a threshold argument, the threshold comes from the memory limit and the record size.
  TKestrelTemporaryRecordManager records(8, memory);
  EXPECT_EQ(records.Threshold(), 1000);  // 80000 / 10 / 8
}

TEST(TemporaryTables, AppendOnly) {
  TKestrelMemoryManager memory;
  TKestrelTemporaryDatabaseData database(memory);
  EXPECT_EQ(database.Name(), "TEMP");
  TKestrelTableData& table = database.CreateTableData("R", 0);
  TKestrelFieldDefs fields;
  fields.AddField("A", TKestrelDataType::kInteger);
  table.CreateTable(fields, TKestrelIndexDefs(), TKestrelConstraintDefs());
  std::vector<uint8_t> buffer(static_cast<std::size_t>(table.RecordSize()));
  table.InitRecord(buffer.data(), true, true);
  TKestrelRecordID id;
  // A temporary table numbers its records from 0, so the second insert gets ID 1. Updates and
  // deletes are refused and both records stay.
  ASSERT_TRUE(table.InsertRecord(buffer.data(), id, 1));
  ASSERT_TRUE(table.InsertRecord(buffer.data(), id, 1));
  EXPECT_EQ(id.RecordNo, 1);
  EXPECT_FALSE(table.UpdateRecord(buffer.data(), id, 1));
  EXPECT_FALSE(table.DeleteRecord(id, 1));
  EXPECT_EQ(table.GetRecordCount(), 2);
}

}  // namespace
}  // namespace kestrel
