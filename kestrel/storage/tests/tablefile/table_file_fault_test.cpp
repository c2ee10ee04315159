// Table files through streams that misbehave: a save whose writes stop at
// any byte raises an engine error (never reports success over half a
// file), and a load whose reads stop at any byte, or come short, raises
// one and leaves no table behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/tests/support/fault_stream.h"
#include "kestrel/storage/tests/tablefile/table_file_fixture.h"

namespace kestrel::table_file_test {
namespace {

using test_support::FaultStream;

class TableFileFaults : public ::testing::TestWithParam<int> {
 protected:
  // The every-type table with records, a deleted one and BLOB values; the
  // parameter is the compression algorithm of the file (0 plain, 1 zlib).
  void SetUp() override {
    InsertRecords(table_, 1, 12);
    DeleteRecord(table_, 4);
    saved_ = SaveToBytes(table_, GetParam(), 0, GetParam() == 1 ? 6 : 0);
  }

  // Every byte in the first 256, then every 97th: the header, the
  // definitions and each later part of the file.
  std::vector<int64_t> Cuts() const {
    std::vector<int64_t> cuts;
    for (int64_t at = 0; at < static_cast<int64_t>(saved_.size()); at += at < 256 ? 1 : 97) {
      cuts.push_back(at);
    }
    return cuts;
  }

  TKestrelMemoryManager memory_;
  TKestrelMemoryDatabaseData database_{memory_};
  TKestrelMemoryTableData& table_ = CreateEveryTypeTable(database_);
  Bytes saved_;
};

TEST_P(TableFileFaults, ASaveCutAtAnyByteRaisesAnError) {
  for (const int64_t cut : Cuts()) {
    FaultStream stream;
    stream.FailWritesAfter(cut);
    EXPECT_THROW(SaveTableToStream(table_, stream, GetParam(), 0, GetParam() == 1 ? 6 : 0, nullptr),
                 EKestrelException)
        << "writes stop after " << cut << " bytes";
  }
  // The table itself is untouched by the failed saves.
  EXPECT_EQ(SaveToBytes(table_, GetParam(), 0, GetParam() == 1 ? 6 : 0), saved_);
}

TEST_P(TableFileFaults, ALoadCutAtAnyByteRaisesAnErrorAndAddsNoTable) {
  for (const int64_t cut : Cuts()) {
    TKestrelMemoryDatabaseData target(memory_);
    FaultStream stream(saved_);
    stream.FailReadsAfter(cut);
    EXPECT_THROW(LoadTableFromStream(target, "Copy", stream, nullptr), EKestrelException)
        << "reads stop after " << cut << " bytes";
    EXPECT_EQ(target.TableCount(), 0) << "reads stop after " << cut << " bytes";
  }
}

TEST_P(TableFileFaults, ShortReadsAreRefusedAndAddNoTable) {
  // The loader reads whole buffers; a stream that delivers less is a
  // damaged source, refused like a cut one.
  for (const int32_t chunk : {1, 3, 7}) {
    TKestrelMemoryDatabaseData target(memory_);
    FaultStream stream(saved_);
    stream.ShortReadsOf(chunk);
    EXPECT_THROW(LoadTableFromStream(target, "Copy", stream, nullptr), EKestrelException)
        << "reads of " << chunk;
    EXPECT_EQ(target.TableCount(), 0) << "reads of " << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, TableFileFaults, ::testing::Values(0, 1));

}  // namespace
}  // namespace kestrel::table_file_test
