// The byte tables of docs/kestrel-table-file.md, row by row, against a
// saved file: the header plain and compressed, the name and counter after
// it, the slot state and a BLOB entry.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kestrel/storage/streams/codecs/compression.h"
#include "kestrel/storage/tablefile/table_file_format.h"
#include "kestrel/storage/tests/support/doc_tables.h"
#include "kestrel/storage/tests/tablefile/table_file_fixture.h"

namespace kestrel::table_file_test {
namespace {

using test_support::CheckRows;
using test_support::Evaluate;
using test_support::Row;

int64_t Bits(double value) {
  int64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  return bits;
}

class TableFileLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    tables_ = test_support::ReadTables("kestrel-table-file.md");
    table_ = &CreateEveryTypeTable(database_, "Layout");
    InsertRecords(*table_, 0, 10);
    DeleteRecord(*table_, 4);
  }
  const std::vector<Row>& Table(const std::string& section) { return tables_[section]; }

  TKestrelMemoryManager memory_;
  TKestrelMemoryDatabaseData database_{memory_};
  TKestrelMemoryTableData* table_ = nullptr;
  std::map<std::string, std::vector<Row>> tables_;
};

TEST_F(TableFileLayout, HeaderPlainAndCompressed) {
  const Bytes plain = SaveToBytes(*table_, 0, 1234, 0);
  const std::map<std::string, int64_t> common = {
      {"Signature", 0x31534341}, {"Version", Bits(2.6)}, {"RecordCount", 9},
      {"Reserved", 0},           {"NameLength", 6},
  };
  auto expected = common;
  expected.insert({{"BodyLength", 0}, {"StoredBodyLength", 1234}, {"Algorithm", 0}, {"Mode", 1}});
  CheckRows(Table("Header"), plain.data(), {}, expected, kTableFileHeaderSize);

  const Bytes packed = SaveToBytes(*table_, 2, 1234, 3);
  const std::size_t bodyStart = kTableFileHeaderSize + 6 + 8;
  const auto body = DecompressBuffer(
      TKestrelCompressionAlgorithm::Bzip2,
      std::span<const uint8_t>(packed.data() + bodyStart, packed.size() - bodyStart), -1);
  ASSERT_TRUE(body.has_value());
  expected = common;
  expected.insert({{"BodyLength", static_cast<int64_t>(body->size())},
                   {"StoredBodyLength", static_cast<int64_t>(packed.size() - bodyStart)},
                   {"Algorithm", 2},
                   {"Mode", 3}});
  CheckRows(Table("Header"), packed.data(), {}, expected, kTableFileHeaderSize);
}

TEST_F(TableFileLayout, NameAndCounterFollowTheHeader) {
  const Bytes saved = SaveToBytes(*table_);
  const std::map<std::string, int64_t> symbols = {{"N", 6}};
  const std::vector<Row>& rows = Table("After the header");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Evaluate(rows[0].offset, symbols), kTableFileHeaderSize);
  EXPECT_EQ(Evaluate(rows[1].offset, symbols),
            Evaluate(rows[0].offset, symbols) + Evaluate(rows[0].size, symbols));
  const auto name = static_cast<std::size_t>(Evaluate(rows[0].offset, symbols));
  EXPECT_EQ(rows[0].field, "TableName");
  EXPECT_EQ(std::string(saved.begin() + static_cast<std::ptrdiff_t>(name),
                        saved.begin() + static_cast<std::ptrdiff_t>(name) + 6),
            "Layout");
  EXPECT_EQ(rows[1].field, "IdentifierCounter");
  int64_t counter = 0;
  std::memcpy(&counter, saved.data() + Evaluate(rows[1].offset, symbols), 8);
  EXPECT_EQ(counter, database_.ObjectIdentifierCounter());
  EXPECT_EQ(Evaluate(rows[1].size, symbols), 8);
}

TEST_F(TableFileLayout, SlotStateAndBlobEntry) {
  const Bytes saved = SaveToBytes(*table_);
  auto& records = *static_cast<TKestrelMemoryRecordManager*>(table_->RecordManager());
  const int64_t capacity = records.Capacity();
  const auto slots = static_cast<std::size_t>(kTableFileHeaderSize + 6 + 8 +
                                              DefinitionsAndPagesSize(*table_, memory_));
  CheckRows(Table("Slot state"), saved.data() + slots, {{"Capacity", capacity}},
            {{"Capacity", capacity}, {"NoHoles", 0}, {"LowestID", 0}, {"HighestID", 9}},
            13 + (capacity + 7) / 8);
  // 16 slots: slot 4 deleted, 10 to 15 never used.
  ASSERT_EQ(capacity, 16);
  EXPECT_EQ(saved[slots + 13], 0x10);
  EXPECT_EQ(saved[slots + 14], 0xFC);

  // Record 0 has no BLOBs; record 1's F31 entry follows its image.
  const std::size_t record1 = slots + 13 + static_cast<std::size_t>((capacity + 7) / 8) +
                              static_cast<std::size_t>(table_->RecordSize());
  const Bytes stored = StoredRecord(*table_, 1);
  const int fieldNo = table_->FieldDefs().IndexOf("F31");
  const TKestrelBlobValue value = table_->OpenBlob(stored.data(), fieldNo);
  int64_t position = 0;
  std::memcpy(&position, saved.data() + record1 + table_->FieldDefs().Items(fieldNo)->DataOffset(),
              8);
  EXPECT_EQ(position, static_cast<int64_t>(record1) + table_->RecordSize());
  const auto length = static_cast<int64_t>(value.StoredBytes.size());
  CheckRows(Table("BLOB entry"), saved.data() + position, {{"L", length}},
            {{"BlockCount", value.BlockCount},
             {"ValueLength", value.ValueLength},
             {"StoredLength", length}},
            20 + length);
  EXPECT_GT(value.BlockCount, 0);  // F31 is compressed
  EXPECT_EQ(0, std::memcmp(saved.data() + position + 20, value.StoredBytes.data(),
                           value.StoredBytes.size()));
}

}  // namespace
}  // namespace kestrel::table_file_test
