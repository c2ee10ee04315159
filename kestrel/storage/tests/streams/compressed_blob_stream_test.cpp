// The compressed BLOB stream: block arithmetic of writes, appends and
// cuts; writes before the end; gaps; seeking; scanning stored values with
// and without repair; damaged headers and checksums; values without
// compression; and streams that fail or read short underneath.

#include "kestrel/storage/streams/compressed_blob_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "kestrel/storage/streams/checksum.h"
#include "kestrel/storage/tests/support/fault_stream.h"
#include "kestrel/storage/tests/support/kestrel_error.h"

namespace kestrel {
namespace {

using Bytes = std::vector<uint8_t>;
using test_support::ExpectKestrelError;
using test_support::FaultStream;
using test_support::KestrelErrorCode;

// Block size for most tests: a 250,000-byte value splits into 102,400 + 102,400 + 45,200, since
// 250,000 − 204,800 = 45,200.
constexpr int32_t kBlock = 102400;

// Compressible but not trivial: every block differs.
Bytes Value(std::size_t n, uint32_t seed = 1) {
  // A fixed seed makes the bytes repeatable, so two calls with the same n and seed return equal
  // values; the expected value in the growing test relies on this.
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Only 16 distinct letters, 'a' to 'p', so the data compresses well, yet the random order
    // keeps each block different.
    bytes[i] = static_cast<uint8_t>(random() % 16 + 'a');
  }
  return bytes;
}

// Algorithm 1 at mode 6; the block size is the only thing tests vary here, and 0 asks for the
// default block size.
TKestrelBlobDescriptor Zlib(int32_t blockSize = kBlock) {
  TKestrelBlobDescriptor descriptor;
  descriptor.BlockSize = blockSize;
  descriptor.CompressionAlgorithm = 1;
  descriptor.CompressionMode = 6;
  return descriptor;
}

// Everything a stream delivers from position 0.
Bytes ReadAll(TKestrelStream& stream) {
  // Size is taken before seeking, so the buffer holds exactly the value's length, however far the
  // position has moved.
  Bytes bytes(static_cast<std::size_t>(stream.Size()));
  stream.SetPosition(0);
  // An empty value skips the read, so no buffer call is made with a zero count.
  if (!bytes.empty()) {
    ReadStreamBuffer(stream, bytes.data(), static_cast<int32_t>(bytes.size()), 1);
  }
  return bytes;
}

void WriteAll(TKestrelStream& stream, const Bytes& bytes) {
  WriteStreamBuffer(stream, bytes.data(), static_cast<int32_t>(bytes.size()), 1);
}

// Reads the per-block uncompressed sizes in block order, which shows how a value was cut into
// blocks.
std::vector<int32_t> UncompressedSizes(const TKestrelCompressedBLOBStream& stream) {
  std::vector<int32_t> sizes;
  for (const auto& block : stream.Blocks()) {
    sizes.push_back(block.Header.UncompressedSize);
  }
  return sizes;
}

// A 250,000-byte zlib value in 102,400-byte blocks over a memory stream.
class BlobValue : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second constructor argument is the repair flag, as Reopen passes it. The third is true
    // here for a new value and false when an existing one is opened from its descriptor.
    stream_ = std::make_unique<TKestrelCompressedBLOBStream>(stored_, false, true, Zlib());
    WriteAll(*stream_, value_);
  }
  // The stored value opened again, as a table opens it from its block.
  std::unique_ptr<TKestrelCompressedBLOBStream> Reopen(TKestrelStream& stored, bool repair) const {
    // Only BlockCount and ValueLength come from the writer; everything else is the fresh zlib
    // descriptor. Tests can pass a cut or damaged copy of the stored bytes.
    TKestrelBlobDescriptor descriptor = Zlib();
    descriptor.BlockCount = stream_->Descriptor().BlockCount;
    descriptor.ValueLength = stream_->Descriptor().ValueLength;
    return std::make_unique<TKestrelCompressedBLOBStream>(stored, repair, false, descriptor);
  }
  Bytes StoredPrefix(int64_t length) const {
    // Copies the first length bytes of the backing store; length must not exceed its size.
    const Bytes all = stored_.Bytes();
    return Bytes(all.begin(), all.begin() + length);
  }

  Bytes value_ = Value(250000);
  TKestrelMemoryStream stored_;
  std::unique_ptr<TKestrelCompressedBLOBStream> stream_;
};

TEST_F(BlobValue, IsCutIntoBlocksOfTheBlockSize) {
  // 102,400 + 102,400 + 45,200 = 250,000. The last block is the only one below the block size.
  EXPECT_EQ(UncompressedSizes(*stream_), (std::vector<int32_t>{102400, 102400, 45200}));
  EXPECT_EQ(stream_->Descriptor().BlockCount, 3);
  EXPECT_EQ(stream_->Descriptor().ValueLength, 250000);
  EXPECT_EQ(stream_->Size(), 250000);
  // After a write, the position is left at the end of what was written.
  EXPECT_EQ(stream_->Position(), 250000);
  EXPECT_EQ(ReadAll(*stream_), value_);
  // A reopened stream rebuilds the same block list from the stored headers alone.
  const auto reopened = Reopen(stored_, false);
  EXPECT_EQ(UncompressedSizes(*reopened), (std::vector<int32_t>{102400, 102400, 45200}));
  EXPECT_EQ(ReadAll(*reopened), value_);
  // The statistic: the share of bytes compression saved.
  const double expected = (1.0 - static_cast<double>(stream_->StoredLength()) / 250000.0) * 100;
  EXPECT_DOUBLE_EQ(stream_->CompressionRatio(), expected);
  EXPECT_GT(stream_->CompressionRatio(), 30.0);
}

TEST_F(BlobValue, AnAppendRewritesOnlyTheLastBlock) {
  // The third block's offset and the stored bytes before it are recorded. The test then checks
  // that the append leaves both untouched.
  const int64_t thirdAt = stream_->Blocks()[2].Position;
  const Bytes before = StoredPrefix(thirdAt);
  const Bytes more = Value(1000, 2);
  WriteAll(*stream_, more);
  // 45,200 + 1,000 = 46,200 still fits in one block, so no fourth block is started and the last
  // block is recompressed in place.
  EXPECT_EQ(UncompressedSizes(*stream_), (std::vector<int32_t>{102400, 102400, 46200}));
  EXPECT_EQ(stream_->Blocks()[2].Position, thirdAt);
  EXPECT_EQ(StoredPrefix(thirdAt), before);
  Bytes expected = value_;
  expected.insert(expected.end(), more.begin(), more.end());
  EXPECT_EQ(ReadAll(*stream_), expected);
  // Reopening with the updated descriptor proves the rewritten block was stored, not just cached.
  EXPECT_EQ(ReadAll(*Reopen(stored_, false)), expected);
}

TEST_F(BlobValue, CuttingKeepsWholeBlocksAndRewritesAtMostOne) {
  // The second block's offset is also the stored length of the first block.
  const int64_t secondAt = stream_->Blocks()[1].Position;
  const Bytes firstBlock = StoredPrefix(secondAt);
  const Bytes allStored = stored_.Bytes();

  // To 204,800 bytes: a block boundary, nothing is rewritten.
  stream_->SetSize(204800);
  EXPECT_EQ(stream_->Descriptor().BlockCount, 2);
  EXPECT_EQ(stream_->Descriptor().ValueLength, 204800);
  EXPECT_EQ(stored_.Bytes(), allStored);
  EXPECT_EQ(ReadAll(*stream_), Bytes(value_.begin(), value_.begin() + 204800));

  // To 150,000 bytes: block 1 keeps its first 47,600 bytes.
  stream_->SetSize(150000);
  EXPECT_EQ(UncompressedSizes(*stream_), (std::vector<int32_t>{102400, 47600}));
  EXPECT_EQ(stream_->Descriptor().ValueLength, 150000);
  EXPECT_EQ(StoredPrefix(secondAt), firstBlock);
  // The store ends at block 1's offset plus its header's TotalSize, so TotalSize covers the header
  // and the compressed bytes.
  EXPECT_EQ(stored_.Size(), secondAt + stream_->Blocks()[1].Header.TotalSize);
  const Bytes cut(value_.begin(), value_.begin() + 150000);
  EXPECT_EQ(ReadAll(*stream_), cut);
  EXPECT_EQ(ReadAll(*Reopen(stored_, false)), cut);

  // The position follows a cut; an empty value has no blocks.
  stream_->SetPosition(149000);
  stream_->SetSize(100);
  EXPECT_EQ(stream_->Position(), 100);
  // Cutting to zero removes every block, not just their contents.
  stream_->SetSize(0);
  EXPECT_TRUE(stream_->Blocks().empty());
  EXPECT_EQ(stream_->Descriptor().ValueLength, 0);
}

TEST_F(BlobValue, ReadsAtAnyOffsetAndAcrossBlocks) {
  // Bytes 100,000 to 209,999 cross both block boundaries, at 102,400 and 204,800, so one read
  // decodes parts of all three blocks.
  Bytes piece(110000);
  stream_->SetPosition(100000);
  ASSERT_EQ(stream_->Read(piece.data(), 110000), 110000);
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), value_.begin() + 100000));
  // Small reads one after another, to the end and past it.
  stream_->SetPosition(249990);
  uint8_t small[4] = {};
  EXPECT_EQ(stream_->Read(small, 4), 4);
  EXPECT_EQ(small[0], value_[249990]);
  EXPECT_EQ(stream_->Read(small, 4), 4);
  EXPECT_EQ(stream_->Read(small, 4), 2);
  EXPECT_EQ(stream_->Read(small, 4), 0);
  EXPECT_EQ(stream_->Read(small, 0), 0);
}

TEST(BlobStream, WritesBeforeTheEndAreRefusedAndGapsAreZeroFilled) {
  TKestrelMemoryStream stored;
  // A 64-byte block size keeps the block arithmetic small.
  TKestrelCompressedBLOBStream stream(stored, false, true, Zlib(64));
  const Bytes value = Value(100);
  WriteAll(stream, value);
  stream.SetPosition(10);
  // The position is inside the existing value, so the write is refused with a count of 0, and the
  // value is unchanged.
  EXPECT_EQ(stream.Write("xxxxx", 5), 0);
  EXPECT_EQ(ReadAll(stream), value);

  // Writing at 150, past the end at 100, fills bytes 100 to 149 with zeros. The new size is 155 =
  // 64 + 64 + 27.
  stream.SetPosition(150);
  EXPECT_EQ(stream.Write("12345", 5), 5);
  EXPECT_EQ(stream.Size(), 155);
  EXPECT_EQ(stream.Position(), 155);
  Bytes expected = value;
  expected.resize(150, 0);
  expected.insert(expected.end(), {'1', '2', '3', '4', '5'});
  EXPECT_EQ(ReadAll(stream), expected);
  EXPECT_EQ(UncompressedSizes(stream), (std::vector<int32_t>{64, 64, 27}));
}

TEST(BlobStream, GrowingWritesZerosAndKeepsThePosition) {
  TKestrelMemoryStream stored;
  TKestrelCompressedBLOBStream stream(stored, false, true, Zlib());
  WriteAll(stream, Value(10));
  stream.SetPosition(5);
  // SetSize grows the value with zeros, cut into full blocks just as written data would be, and
  // leaves the position at 5.
  stream.SetSize(250000);
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(UncompressedSizes(stream), (std::vector<int32_t>{102400, 102400, 45200}));
  Bytes expected = Value(10);
  expected.resize(250000, 0);
  EXPECT_EQ(ReadAll(stream), expected);
  // The message gives the current size first and then the requested one.
  ExpectKestrelError([&] { stream.SetSize(-1); }, "Invalid stream size = 250000. Should be = -1",
                     10646);
}

TEST(BlobStream, SeeksAreUncheckedAndNegativeOnesStopAtZero) {
  TKestrelMemoryStream stored;
  TKestrelCompressedBLOBStream stream(stored, false, true, Zlib(64));
  WriteAll(stream, Value(100));
  // Seeks that would land below zero stop at 0, from the beginning and from the end alike.
  EXPECT_EQ(stream.Seek(-5, TKestrelSeekOrigin::Beginning), 0);
  EXPECT_EQ(stream.Seek(-500, TKestrelSeekOrigin::End), 0);
  EXPECT_EQ(stream.Seek(-10, TKestrelSeekOrigin::End), 90);
  EXPECT_EQ(stream.Seek(5, TKestrelSeekOrigin::Current), 95);
  // Seeking past the end is allowed. Reading there returns 0 bytes and the size is unchanged.
  EXPECT_EQ(stream.Seek(1000, TKestrelSeekOrigin::Beginning), 1000);
  uint8_t out[8] = {};
  EXPECT_EQ(stream.Read(out, 8), 0);
  EXPECT_EQ(stream.Size(), 100);
}

TEST(BlobStream, ANewValueWithoutBlockSizeTakesTheLevelsDefault) {
  TKestrelMemoryStream stored;
  // A new value with block size 0 gets 1,048,576 at mode 6 but 102,400 at mode 0, so the default
  // depends on the mode.
  TKestrelCompressedBLOBStream stream(stored, false, true, Zlib(0));
  EXPECT_EQ(stream.Descriptor().BlockSize, 1048576);
  TKestrelBlobDescriptor level0 = Zlib(0);
  level0.CompressionMode = 0;
  TKestrelCompressedBLOBStream stored0(stored, false, true, level0);
  EXPECT_EQ(stored0.Descriptor().BlockSize, 102400);
}

TEST(BlobStream, Bzip2ValuesAndLevelsTheCodecRefuses) {
  TKestrelMemoryStream stored;
  TKestrelBlobDescriptor descriptor = Zlib(50000);
  descriptor.CompressionAlgorithm = 2;
  descriptor.CompressionMode = 9;
  // With 50,000-byte blocks, 120,000 bytes become 50,000 + 50,000 + 20,000, all with algorithm 2
  // at mode 9.
  TKestrelCompressedBLOBStream stream(stored, false, true, descriptor);
  const Bytes value = Value(120000);
  WriteAll(stream, value);
  EXPECT_EQ(ReadAll(stream), value);

  descriptor.CompressionMode = 0;
  TKestrelMemoryStream other;
  TKestrelCompressedBLOBStream refused(other, false, true, descriptor);
  // InSize is 50,000, the first full block, so compression runs as each block fills. Nothing is
  // kept after the failure, and the size stays 0.
  ExpectKestrelError(
      [&] { WriteAll(refused, value); },
      "Compress buffer failed. CompAlg = 2, CompMode = 0, InSize = 50000, OutSize = 0", 10633);
  EXPECT_EQ(refused.Size(), 0);
}

TEST(BlobStream, AnAlgorithmWithoutACodecCannotStoreAValue) {
  TKestrelMemoryStream stored;
  TKestrelBlobDescriptor descriptor = Zlib(64);
  descriptor.CompressionAlgorithm = 77;
  TKestrelCompressedBLOBStream stream(stored, false, true, descriptor);
  // Here InSize is the whole 10-byte write, so even a partial last block is compressed when the
  // write ends.
  ExpectKestrelError([&] { WriteAll(stream, Value(10)); },
                     "Compress buffer failed. CompAlg = 77, CompMode = 6, InSize = 10, OutSize = 0",
                     10633);
}

TEST(BlobStream, DamagedDescriptorsAreRefused) {
  // Only the descriptor is at fault here; the 100 zero bytes are just something to open.
  TKestrelMemoryStream stored(Bytes(100, 0));
  TKestrelBlobDescriptor descriptor = Zlib();
  descriptor.BlockCount = -1;
  // A negative block count is refused while an existing value is opened.
  ExpectKestrelError(
      [&] { TKestrelCompressedBLOBStream s(stored, false, false, descriptor); },
      "Invalid BLOB descriptor. BlockSize = 102400, BlockCount = -1, ValueLength = 0", 10616);
  // A negative block size is refused even for a new value.
  descriptor = Zlib(-4);
  ExpectKestrelError([&] { TKestrelCompressedBLOBStream s(stored, false, true, descriptor); },
                     "Invalid BLOB descriptor. BlockSize = -4, BlockCount = 0, ValueLength = 0",
                     10616);
  descriptor = Zlib();
  // A negative start position fails as a seek on the backing store, whose position 0 and size 100
  // appear in the message.
  descriptor.StartPosition = -3;
  ExpectKestrelError([&] { TKestrelCompressedBLOBStream s(stored, false, true, descriptor); },
                     "Cannot set stream position to -3. Position = 0, Size = 100", 10610);
}

// Stored values cut short.

TEST_F(BlobValue, ARepairScanKeepsTheBlocksBeforeACutHeader) {
  const int64_t thirdAt = stream_->Blocks()[2].Position;
  // The cut leaves 12 bytes of the third block's 20-byte header. The message asks for its offset
  // plus 20.
  TKestrelMemoryStream cut(StoredPrefix(thirdAt + 12));
  ExpectKestrelError([&] { Reopen(cut, false); },
                     "Stream size = " + std::to_string(thirdAt + 12) +
                         " too small. Should be at least = " + std::to_string(thirdAt + 20),
                     10614);
  // Repair drops the block whose header is cut and keeps the two whole blocks before it.
  const auto repaired = Reopen(cut, true);
  EXPECT_EQ(repaired->Descriptor().BlockCount, 2);
  EXPECT_EQ(repaired->Size(), 204800);
  EXPECT_EQ(ReadAll(*repaired), Bytes(value_.begin(), value_.begin() + 204800));
}

TEST_F(BlobValue, ABlockWhoseBytesAreCutFailsOnReadOrGoesWithRepair) {
  const int64_t thirdAt = stream_->Blocks()[2].Position;
  // Here all 20 header bytes and 10 bytes of data remain. The open succeeds and reports the full
  // length, because only headers are checked then.
  TKestrelMemoryStream cut(StoredPrefix(thirdAt + 30));
  const auto opened = Reopen(cut, false);
  EXPECT_EQ(opened->Size(), 250000);
  Bytes first(100);
  ASSERT_EQ(opened->Read(first.data(), 100), 100);
  const int32_t thirdC = stream_->Blocks()[2].Header.CompressedSize;
  // Only a read of block 2, from 204,800 on, finds its data short. Block 0 still reads.
  opened->SetPosition(204800);
  ExpectKestrelError([&] { opened->Read(first.data(), 100); },
                     "Invalid block header. Block = 2, CompSize = " + std::to_string(thirdC) +
                         ", UncompSize = 45200, Position = " + std::to_string(thirdAt),
                     10615);
  // With repair, the short block is found while opening and dropped.
  EXPECT_EQ(Reopen(cut, true)->Size(), 204800);
}

// Damage inside the stored bytes.

class DamagedBlobValue : public BlobValue {
 protected:
  // The stored bytes with one 32-bit field of block k's header replaced.
  TKestrelMemoryStream WithHeaderField(std::size_t k, int offset, int32_t value) const {
    // Writes the value little-endian at block k's offset plus offset. The tests use 0 for
    // CompSize, 4 for UncompSize, 8 for the checksum and 12 for the total length.
    Bytes bytes = stored_.Bytes();
    const auto at = static_cast<std::size_t>(stream_->Blocks()[k].Position) + offset;
    for (int b = 0; b < 4; ++b) {
      bytes[at + b] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b));
    }
    return TKestrelMemoryStream(bytes);
  }
};

TEST_F(DamagedBlobValue, ACorruptChecksumRaisesAndReturnsNoData) {
  // Block 1's checksum field is set to 12,345. Opening does not check it, so the open succeeds.
  TKestrelMemoryStream damaged = WithHeaderField(1, 8, 12345);
  const auto opened = Reopen(damaged, false);
  Bytes out(1000, 0xEE);
  // 110,000 lies inside block 1, which covers 102,400 to 204,799.
  opened->SetPosition(110000);
  const uint32_t real = stream_->Blocks()[1].Header.Checksum;
  // The computed checksum is printed as a signed 32-bit number, hence the cast.
  ExpectKestrelError([&] { opened->Read(out.data(), 1000); },
                     "Decompress buffer failed. CheckSum = " +
                         std::to_string(static_cast<int32_t>(real)) + ", Header.Crc32 = 12345",
                     10624);
  // On a checksum error, the caller's buffer keeps its fill bytes and the position does not move.
  EXPECT_EQ(out, Bytes(1000, 0xEE));
  EXPECT_EQ(opened->Position(), 110000);
  // The blocks around it still read.
  opened->SetPosition(0);
  ASSERT_EQ(opened->Read(out.data(), 1000), 1000);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), value_.begin()));
  // And the damaged one fails again rather than serving a stale block.
  opened->SetPosition(110000);
  EXPECT_EQ(KestrelErrorCode([&] { opened->Read(out.data(), 10); }), 10624);
}

// C0 and the second block's offset are read from the healthy stream to build the expected
// messages.
TEST_F(DamagedBlobValue, HeaderLengthsAreCheckedBeforeUse) {
  const int32_t c0 = stream_->Blocks()[0].Header.CompressedSize;
  const int64_t secondAt = stream_->Blocks()[1].Position;
  struct Case {
    std::size_t block;
    int offset;
    int32_t value;
    std::string message;
  };
  // Every case is refused while opening, with code 10615. Cases with an empty message check only
  // the code.
  const std::vector<Case> cases = {
      // A short U in a block that is not the last.
      {0, 4, 1000,
       "Invalid block header. Block = 0, CompSize = " + std::to_string(c0) +
           ", UncompSize = 1000, Position = 0"},
      // U above the block size, even in the last block.
      {2, 4, kBlock + 1, ""},
      {1, 0, -7,
       "Invalid block header. Block = 1, CompSize = -7, UncompSize = 102400, Position = " +
           std::to_string(secondAt)},
      {2, 4, 0, ""},
      {0, 12, 3, ""},  // a total length shorter than a header
  };
  for (const Case& c : cases) {
    // The trace label is block × 100 + offset; for example, 204 marks UncompSize in block 2.
    SCOPED_TRACE(c.block * 100 + c.offset);
    TKestrelMemoryStream damaged = WithHeaderField(c.block, c.offset, c.value);
    if (c.message.empty()) {
      EXPECT_EQ(KestrelErrorCode([&] { Reopen(damaged, false); }), 10615);
    } else {
      ExpectKestrelError([&] { Reopen(damaged, false); }, c.message, 10615);
    }
    // With repair, the value is what comes before the damaged block.
    const auto repaired = Reopen(damaged, true);
    // The surviving block count equals the damaged block's index, so damage in block 0 leaves an
    // empty value.
    EXPECT_EQ(repaired->Descriptor().BlockCount, static_cast<int64_t>(c.block));
    EXPECT_EQ(ReadAll(*repaired), Bytes(value_.begin(), value_.begin() + repaired->Size()));
  }
  // A huge C in the last block passes the scan and fails the read.
  TKestrelMemoryStream huge = WithHeaderField(2, 0, 0x7FFFFFF0);
  const auto opened = Reopen(huge, false);
  opened->SetPosition(240000);
  uint8_t out[4] = {};
  EXPECT_EQ(KestrelErrorCode([&] { opened->Read(out, 4); }), 10615);
}

TEST_F(DamagedBlobValue, ADamagedBlockRaisesTheDecompressMessages) {
  Bytes bytes = stored_.Bytes();
  // Skips block 1's 20-byte header and flips 20 bytes starting 10 bytes into its compressed data.
  const auto dataAt = static_cast<std::size_t>(stream_->Blocks()[1].Position) + 20;
  for (std::size_t i = 10; i < 30; ++i) {
    bytes[dataAt + i] ^= 0xA5;
  }
  TKestrelMemoryStream damaged(bytes);
  const auto opened = Reopen(damaged, false);
  opened->SetPosition(kBlock);
  uint8_t out[4] = {};
  const int code = KestrelErrorCode([&] { opened->Read(out, 4); });
  // The damage may be caught by the decompressor or only by the checksum, so any of the three
  // decompress codes passes.
  EXPECT_TRUE(code == 10622 || code == 10623 || code == 10624) << code;
}

// Without compression.

TEST(UncompressedBlob, TheStoredBytesAreTheValueByteForByte) {
  TKestrelMemoryStream stored(Bytes{'h', 'e', 'a', 'd'});
  // The descriptor sets no compression, and the value is stored from byte 4, after the 4 bytes
  // already there.
  TKestrelBlobDescriptor descriptor;
  descriptor.BlockSize = kBlock;
  descriptor.StartPosition = 4;
  const Bytes value = Value(300000);
  {
    TKestrelCompressedBLOBStream stream(stored, false, true, descriptor);
    WriteAll(stream, value);
    // Without compression there are no blocks and the ratio is 0, yet ValueLength still counts the
    // bytes.
    EXPECT_TRUE(stream.Blocks().empty());
    EXPECT_EQ(stream.Descriptor().BlockCount, 0);
    EXPECT_EQ(stream.Descriptor().ValueLength, 300000);
    EXPECT_EQ(stream.CompressionRatio(), 0.0);
    // Writes in the middle overwrite, as in any plain stream.
    stream.SetPosition(10);
    EXPECT_EQ(stream.Write("XY", 2), 2);
    EXPECT_EQ(stream.Position(), 12);
  }
  Bytes expected = value;
  expected[10] = 'X';
  expected[11] = 'Y';
  Bytes all = stored.Bytes();
  // The stored bytes are the prefix followed by the value itself.
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 4), (Bytes{'h', 'e', 'a', 'd'}));
  EXPECT_EQ(Bytes(all.begin() + 4, all.end()), expected);

  descriptor.ValueLength = 300000;
  TKestrelCompressedBLOBStream reopened(stored, false, false, descriptor);
  EXPECT_EQ(ReadAll(reopened), expected);
  // A seek below zero stops at 0 here too.
  EXPECT_EQ(reopened.Seek(-3, TKestrelSeekOrigin::Beginning), 0);
  reopened.SetSize(5);
  // The cut truncates the store to start plus length: 4 + 5 = 9.
  EXPECT_EQ(stored.Size(), 9);
  EXPECT_EQ(ReadAll(reopened), Bytes(expected.begin(), expected.begin() + 5));
}

TEST(UncompressedBlob, AShortStoredValueIsRefusedOrCutWithRepair) {
  TKestrelMemoryStream stored(Bytes(50, 'z'));
  TKestrelBlobDescriptor descriptor;
  descriptor.StartPosition = 10;
  descriptor.ValueLength = 60;
  // Start 10 plus length 60 needs 70 bytes, but only 50 are stored, so the open is refused with
  // 10611.
  ExpectKestrelError([&] { TKestrelCompressedBLOBStream s(stored, false, false, descriptor); },
                     "Stream size = 50 too small. Should be at least = 70", 10611);
  // Repair shrinks the value to what is stored after the start: 50 − 10 = 40 bytes.
  TKestrelCompressedBLOBStream repaired(stored, true, false, descriptor);
  EXPECT_EQ(repaired.Size(), 40);
  EXPECT_EQ(ReadAll(repaired), Bytes(40, 'z'));
}

// Streams that fail underneath.

TEST(FailingBlobStream, AHalfWrittenBlockIsNotPartOfTheValue) {
  FaultStream stored;
  TKestrelCompressedBLOBStream stream(stored, false, true, Zlib(1000));
  const Bytes value = Value(3500);
  // With 1,000-byte blocks, the first 2,000 bytes make two full blocks. The store's size then
  // marks where the third block will start.
  WriteAll(stream, Bytes(value.begin(), value.begin() + 2000));
  const int64_t thirdAt = stored.Size();
  stored.FailWritesAfter(25);  // the third block's header and 5 of its bytes
  // The failed write leaves the descriptor at two blocks and 2,000 bytes, so the half-written
  // block is not part of the value.
  const int code = KestrelErrorCode([&] { stream.Write(value.data() + 2000, 1500); });
  EXPECT_EQ(code, 10635);
  EXPECT_EQ(stream.Descriptor().BlockCount, 2);
  EXPECT_EQ(stream.Descriptor().ValueLength, 2000);
  EXPECT_EQ(stream.Size(), 2000);
  stored.Heal();
  // The next write takes the half block's place.
  stream.SetPosition(2000);
  WriteAll(stream, Bytes(value.begin() + 2000, value.end()));
  EXPECT_EQ(stream.Blocks()[2].Position, thirdAt);
  EXPECT_EQ(ReadAll(stream), value);
}

TEST(FailingBlobStream, AFailedHeaderWriteRaisesItsOwnSite) {
  FaultStream stored;
  TKestrelCompressedBLOBStream stream(stored, false, true, Zlib(1000));
  // Only 10 of the 20 header bytes get through. The message gives the store's position, the store
  // size of 10, the 20-byte header and the 10 bytes written.
  stored.FailWritesAfter(10);
  const Bytes value = Value(500);
  ExpectKestrelError(
      [&] { stream.Write(value.data(), 500); },
      "Cannot write to stream. Position = 0, Stream size = 10, Block size = 20, Bytes Write = 10",
      10634);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_TRUE(stream.Blocks().empty());
}

TEST(FailingBlobStream, AFailedRewriteOfTheLastBlockDropsIt) {
  FaultStream stored;
  TKestrelCompressedBLOBStream stream(stored, false, true, Zlib(1000));
  const Bytes value = Value(2500);
  // The position ends at 2,500. The 100-byte write extends the 500-byte last block to 600, so that
  // block is rewritten.
  WriteAll(stream, value);  // 1000, 1000, 500
  // 22 bytes allow the header and 2 data bytes of the rewrite. The failure drops the last block
  // entirely rather than keeping its old bytes.
  stored.FailWritesAfter(22);
  EXPECT_EQ(KestrelErrorCode([&] { stream.Write(value.data(), 100); }), 10639);
  EXPECT_EQ(UncompressedSizes(stream), (std::vector<int32_t>{1000, 1000}));
  EXPECT_EQ(stream.Descriptor().ValueLength, 2000);
  stored.Heal();
  EXPECT_EQ(ReadAll(stream), Bytes(value.begin(), value.begin() + 2000));
}

TEST(FailingBlobStream, AFailedCutKeepsTheWholeBlocksBeforeIt) {
  FaultStream stored;
  TKestrelCompressedBLOBStream stream(stored, false, true, Zlib(1000));
  const Bytes value = Value(3000);
  WriteAll(stream, value);
  // Cutting to 1,500 keeps block 0 whole and recompresses the first 500 bytes of block 1. A
  // failure within 30 bytes leaves only block 0.
  stored.FailWritesAfter(30);
  ExpectKestrelError([&] { stream.SetSize(1500); }, "Error writing to stream", 10644);
  EXPECT_EQ(UncompressedSizes(stream), (std::vector<int32_t>{1000}));
  EXPECT_EQ(stream.Descriptor().ValueLength, 1000);

  stored.Heal();
  // With the store refusing to change its size, cutting to 500 fails too, and afterwards no blocks
  // remain.
  stored.RefuseSetSize();
  EXPECT_NE(KestrelErrorCode([&] { stream.SetSize(500); }), 0);
  EXPECT_TRUE(stream.Blocks().empty());
  EXPECT_EQ(stream.Descriptor().ValueLength, 0);
}

TEST(FailingBlobStream, ShortReadsRaiseWhereTheyHappen) {
  TKestrelMemoryStream plain;
  TKestrelBlobDescriptor descriptor = Zlib(1000);
  {
    // The value is written to a plain memory stream first. The descriptor the writer ends with is
    // what the readers open.
    TKestrelCompressedBLOBStream writer(plain, false, true, descriptor);
    WriteAll(writer, Value(2500));
    descriptor = writer.Descriptor();
  }
  FaultStream stored(plain.Bytes());
  // Each read of the store returns at most 7 bytes, so reading the first 20-byte header while
  // opening fails with 10612.
  stored.ShortReadsOf(7);
  ExpectKestrelError([&] { TKestrelCompressedBLOBStream s(stored, false, false, descriptor); },
                     "Cannot read from stream. Position = 0, Stream size = " +
                         std::to_string(plain.Size()) + ", Block size = 20, Bytes Read = 7",
                     10612);
  stored.Heal();
  TKestrelCompressedBLOBStream reader(stored, false, false, descriptor);
  // The open succeeds first. The block's data then fails to arrive, giving 10621, and the caller's
  // buffer is left at zero.
  stored.FailReadsAfter(30);
  uint8_t out[10] = {};
  EXPECT_EQ(KestrelErrorCode([&] { reader.Read(out, 10); }), 10621);
  EXPECT_EQ(out[0], 0);
}

// Reading a stored value through a stream that misbehaves, for every
// algorithm: short reads raise an engine error; reads that stop at any
// byte give one, or with repair the blocks before the stop, never other
// bytes.
class FailingBlobRead : public ::testing::TestWithParam<uint8_t> {
 protected:
  void SetUp() override {
    TKestrelBlobDescriptor descriptor;
    // 700-byte blocks split the 2,500 bytes into 700, 700, 700 and 400.
    descriptor.BlockSize = 700;
    descriptor.CompressionAlgorithm = GetParam();
    // Algorithm 1 uses mode 6. The others use mode 1.
    descriptor.CompressionMode = GetParam() == 1 ? 6 : 1;
    TKestrelMemoryStream stored;
    TKestrelCompressedBLOBStream stream(stored, false, true, descriptor);
    WriteAll(stream, value_);
    descriptor_ = stream.Descriptor();
    stored_ = stored.Bytes();
  }

  Bytes value_ = Value(2500, 7);
  Bytes stored_;
  TKestrelBlobDescriptor descriptor_;
};

TEST_P(FailingBlobRead, ShortReadsRaiseAnEngineError) {
  // Each chunk size must raise an engine exception somewhere, while opening or while reading.
  for (const int32_t chunk : {1, 6, 333}) {
    FaultStream stored(stored_);
    stored.ShortReadsOf(chunk);
    EXPECT_THROW(
        {
          TKestrelCompressedBLOBStream stream(stored, false, false, descriptor_);
          ReadAll(stream);
        },
        EKestrelException)
        << "reads of " << chunk;
  }
}

TEST_P(FailingBlobRead, ReadsThatStopGiveAnErrorOrAPrefix) {
  // A read failure is tried every 37 bytes across the stored value, with and without repair.
  for (int64_t cut = 0; cut < static_cast<int64_t>(stored_.size()); cut += 37) {
    for (const bool repair : {false, true}) {
      FaultStream stored(stored_);
      stored.FailReadsAfter(cut);
      try {
        TKestrelCompressedBLOBStream stream(stored, repair, false, descriptor_);
        const Bytes read = ReadAll(stream);
        ASSERT_LE(read.size(), value_.size()) << "cut " << cut;
        EXPECT_TRUE(std::equal(read.begin(), read.end(), value_.begin())) << "cut " << cut;
        // Any bytes returned must be a prefix of the value. Without repair, the read must either
        // throw or return the whole value.
        EXPECT_TRUE(repair || read.size() == value_.size()) << "cut " << cut;
      } catch (const EKestrelException&) {
      }
    }
  }
}

// The fixture runs once for each algorithm number from 0 to 3.
INSTANTIATE_TEST_SUITE_P(EveryAlgorithm, FailingBlobRead, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace kestrel
