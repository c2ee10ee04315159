// File streams by name and mode, their buffering against the file's real
// contents, failures that surface late, and temporary files; the temporary
// stream's move from memory to a file.

#include "kestrel/storage/streams/file_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "kestrel/storage/streams/temporary_stream.h"
#include "kestrel/storage/tests/support/kestrel_error.h"
#include "kestrel/storage/tests/support/unnamed_files.h"

namespace kestrel {
namespace {

using Bytes = std::vector<uint8_t>;
using test_support::ExpectKestrelError;

// Adding i / 256 shifts the pattern every 256 bytes, so a chunk copied to the wrong offset shows
// up in a comparison.
Bytes Sequence(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  }
  return bytes;
}

// Reads the file from disk, bypassing the stream, so it sees only bytes that were flushed or
// written on close.
Bytes FileContents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory per process under the temp path keeps parallel runs apart. TearDown removes it.
    directory_ = std::filesystem::temp_directory_path() /
                 ("kestrel_file_stream_" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::string Name(const char* leaf) const { return (directory_ / leaf).string(); }

  std::filesystem::path directory_;
};

TEST_F(FileStreamTest, CreateTruncatesAndOpenModesChooseTheAccess) {
  const std::string name = Name("t.smt");
  {
    TKestrelFileStream stream(name, TKestrelFileStream::kModeCreate);
    WriteStreamBuffer(stream, "abcdef", 6, 1);
    EXPECT_EQ(stream.CopyBlockSize(), 102400);
  }
  EXPECT_EQ(FileContents(name), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
  {
    // Extra bits beyond the mode are accepted. With read-only access, a write returns 0.
    TKestrelFileStream reader(name, TKestrelFileStream::kModeRead | 0x20);
    char out[6] = {};
    EXPECT_EQ(reader.Size(), 6);
    EXPECT_EQ(reader.Read(out, 6), 6);
    EXPECT_EQ(reader.Write("x", 1), 0);  // read-only access writes nothing
  }
  {
    // Read-write opens without truncating, so the write at 2 replaces two bytes in place.
    TKestrelFileStream writer(name, TKestrelFileStream::kModeReadWrite);
    writer.SetPosition(2);
    WriteStreamBuffer(writer, "ZZ", 2, 1);
  }
  EXPECT_EQ(FileContents(name), (Bytes{'a', 'b', 'Z', 'Z', 'e', 'f'}));
  { TKestrelFileStream again(name, TKestrelFileStream::kModeCreate); }
  EXPECT_TRUE(FileContents(name).empty());
}

TEST_F(FileStreamTest, OpenAndCreateFailuresNameTheFile) {
  const std::string missing = Name("missing.smt");
  ExpectKestrelError([&] { TKestrelFileStream stream(missing, TKestrelFileStream::kModeRead); },
                     "Cannot open file. FileName = " + missing + ", Mode = 0", 10105);
  // Mode 3 is refused with the open error, which includes the mode.
  ExpectKestrelError([&] { TKestrelFileStream stream(Name("t"), 3); },
                     "Cannot open file. FileName = " + Name("t") + ", Mode = 3", 10105);
  const std::string nowhere = Name("no/such/dir.smt");
  // A missing parent directory gives the create error, which names only the file.
  ExpectKestrelError([&] { TKestrelFileStream stream(nowhere, TKestrelFileStream::kModeCreate); },
                     "Cannot create file. FileName = " + nowhere, 10104);
}

TEST_F(FileStreamTest, BufferedReadsAndWritesMatchTheFile) {
  const std::string name = Name("mixed.bin");
  const Bytes data = Sequence(300000);
  TKestrelFileStream stream(name, TKestrelFileStream::kModeCreate);
  // Small adjacent writes, a large one, and a write back inside them.
  std::size_t at = 0;
  // The pieces total 200,000 bytes, mixing writes smaller and larger than the buffer. The rest of
  // the 300,000 follows in one write.
  for (int32_t piece : {1, 7, 100, 4000, 70000, 3, 125889}) {
    WriteStreamBuffer(stream, data.data() + at, piece, 1);
    at += static_cast<std::size_t>(piece);
  }
  WriteStreamBuffer(stream, data.data() + at, static_cast<int32_t>(data.size() - at), 1);
  EXPECT_EQ(stream.Size(), 300000);
  stream.SetPosition(10);
  // This write lands back inside bytes already written.
  WriteStreamBuffer(stream, "\xFF\xFF", 2, 1);
  Bytes expected = data;
  expected[10] = expected[11] = 0xFF;
  // Reads of every size see the buffered bytes.
  stream.SetPosition(0);
  Bytes read(expected.size());
  at = 0;
  // The pieces total 165,551 bytes. The last read takes the remaining 134,449, and one more read
  // past the end returns 0.
  for (int32_t piece : {5, 65536, 1, 100000, 9}) {
    ReadStreamBuffer(stream, read.data() + at, piece, 1);
    at += static_cast<std::size_t>(piece);
  }
  ReadStreamBuffer(stream, read.data() + at, static_cast<int32_t>(read.size() - at), 1);
  EXPECT_EQ(read, expected);
  uint8_t extra = 0;
  EXPECT_EQ(stream.Read(&extra, 1), 0);
  // Only after Flush must the file on disk match what the stream has read.
  stream.Flush();
  EXPECT_EQ(FileContents(name), expected);

  // A write beyond the end leaves a zero gap; SetSize cuts.
  stream.SetPosition(300010);
  WriteStreamBuffer(stream, "e", 1, 1);
  stream.SetSize(300005);
  EXPECT_EQ(stream.Size(), 300005);
  stream.SetPosition(299999);
  uint8_t tail[6] = {};
  ReadStreamBuffer(stream, tail, 6, 1);
  EXPECT_EQ(tail[0], expected[299999]);
  EXPECT_EQ(tail[5], 0);
}

TEST_F(FileStreamTest, AFileThatRefusesBytesFailsTheFlush) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }
  // /dev/full opens for writing but rejects every byte actually written.
  TKestrelFileStream stream("/dev/full", TKestrelFileStream::kModeWrite);
  // The 3 bytes fit in the buffer, so the failure only surfaces at Flush.
  EXPECT_EQ(stream.Write("abc", 3), 3);  // buffered
  ExpectKestrelError([&] { stream.Flush(); }, "Error writing to stream", 10603);
  const Bytes big(TKestrelFileStream::kBufferSize, 1);
  // A write of a full buffer after the failed flush returns 0.
  EXPECT_EQ(stream.Write(big.data(), static_cast<int32_t>(big.size())), 0);
}

// A temporary file never has a name in its folder, so a process killed
// while spilling leaves nothing there; it exists as an open file while its
// stream lives and is gone with it.
TEST_F(FileStreamTest, TemporaryFilesHaveNoNameAndGoWithTheirStream) {
  const std::string folder = Name("spill");
  std::filesystem::create_directory(folder);
  const auto folderEntries = [&] {
    return std::distance(std::filesystem::directory_iterator(folder),
                         std::filesystem::directory_iterator());
  };
  {
    // Each stream gets its own file. FileName starts with the folder, yet the folder lists no
    // entries.
    auto a = TKestrelFileStream::CreateTemporaryIn(folder);
    auto b = TKestrelFileStream::CreateTemporaryIn(folder);
    EXPECT_EQ(a->FileName().rfind(folder, 0), 0u);
    WriteStreamBuffer(*a, "xyz", 3, 1);
    a->Flush();
    // UnnamedOpenFiles counts the two files that are open but have no name.
    EXPECT_EQ(test_support::UnnamedOpenFiles(folder), 2);
    EXPECT_EQ(folderEntries(), 0);
    // Two files, not one.
    EXPECT_EQ(a->Size(), 3);
    EXPECT_EQ(b->Size(), 0);
    a->SetPosition(0);
    char back[3] = {};
    ReadStreamBuffer(*a, back, 3, 1);
    EXPECT_EQ(std::string(back, 3), "xyz");
  }
  // Once both streams are destroyed, no unnamed files remain open.
  EXPECT_EQ(test_support::UnnamedOpenFiles(folder), 0);
  EXPECT_EQ(folderEntries(), 0);
  // The default folder works the same way.
  const int before = test_support::UnnamedOpenFiles();
  {
    auto c = TKestrelFileStream::CreateTemporary();
    EXPECT_EQ(test_support::UnnamedOpenFiles(), before + 1);
    // The reported name does not exist on disk.
    EXPECT_FALSE(std::filesystem::exists(c->FileName()));
  }
  EXPECT_EQ(test_support::UnnamedOpenFiles(), before);
}

TEST_F(FileStreamTest, ATemporaryFileInAFolderThatIsNotThereIsRefused) {
  // The message names the folder followed by "/Kestrel (unnamed)".
  ExpectKestrelError([&] { TKestrelFileStream::CreateTemporaryIn(Name("missing")); },
                     "Cannot create file. FileName = " + Name("missing") + "/Kestrel (unnamed)",
                     10104);
}

TEST(TemporaryStream, StaysInMemoryUpToOneMebibyteThenMovesToAFile) {
  TKestrelMemoryManager memory;
  const int unnamedBefore = test_support::UnnamedOpenFiles();
  {
    TKestrelTemporaryStream stream(memory);
    EXPECT_EQ(stream.CopyBlockSize(), 102400);
    const Bytes data = Sequence(TKestrelTemporaryStream::kMemoryLimit + 10);
    // 1,048,000 + 576 = 1,048,576, so the value reaches the limit exactly and stays in memory.
    WriteStreamBuffer(stream, data.data(), 1048000, 1);
    WriteStreamBuffer(stream, data.data() + 1048000, 576, 1);  // ends exactly at 1 MiB
    EXPECT_FALSE(stream.InFile());
    EXPECT_GT(memory.BytesInUse(), 1048000);
    stream.SetPosition(1000);
    // Size plus the write's bytes passes the limit, even inside the stream.
    WriteStreamBuffer(stream, data.data() + 1000, 10, 1);
    ASSERT_TRUE(stream.InFile());
    EXPECT_EQ(test_support::UnnamedOpenFiles(), unnamedBefore + 1);
    // After the move, the memory manager holds nothing, and the position stays at 1,010.
    EXPECT_EQ(memory.BytesInUse(), 0);
    EXPECT_EQ(stream.Position(), 1010);
    stream.SetPosition(stream.Size());
    // The write at 1,000 rewrote the same bytes, so after this append the stream should equal data
    // in full.
    WriteStreamBuffer(stream, data.data() + 1048576, 10, 1);
    Bytes read(data.size());
    stream.SetPosition(0);
    ReadStreamBuffer(stream, read.data(), static_cast<int32_t>(read.size()), 1);
    EXPECT_EQ(read, data);
  }
  EXPECT_EQ(test_support::UnnamedOpenFiles(), unnamedBefore);
}

TEST(TemporaryStream, GrowingItsSizePastTheLimitMovesItToo) {
  // Built without a memory manager; the size limit still applies.
  TKestrelTemporaryStream stream;
  WriteStreamBuffer(stream, "abc", 3, 1);
  // Growing the size past the limit moves the stream to a file. The new bytes read as zeros, so
  // the first four bytes are "abc" followed by 0.
  stream.SetSize(2 * TKestrelTemporaryStream::kMemoryLimit);
  EXPECT_TRUE(stream.InFile());
  EXPECT_EQ(stream.Size(), 2 * TKestrelTemporaryStream::kMemoryLimit);
  stream.SetPosition(0);
  char out[4] = {};
  ReadStreamBuffer(stream, out, 4, 1);
  EXPECT_EQ(std::string(out, 4), std::string("abc\0", 4));
}

}  // namespace
}  // namespace kestrel
