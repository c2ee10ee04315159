#pragma once
// RowStore: the rows of a result as they arrive from the server, held
// compactly and read by row number (from another thread too) while more
// rows are still being appended.
//
// Layout. A row is one run of bytes:
//
//   | varint (length + 1) per column, 0 for NULL | the values' bytes, in column order |
//
// Runs are packed into blocks (4 KiB doubling to 64 KiB; a bigger row gets a
// block of its own size), so a value costs its bytes plus one or two bytes
// of length, never a heap string. Rows are grouped in chunks of
// kRowsPerChunk; a chunk holds the address of each of its rows.
//
// Threads. One writer (AppendRow, BeginRow/AddValue/EndRow) and any number
// of readers (Count, Row, BytesHeld). Blocks and chunks never move once
// written. The writer fills a row, then publishes the new count with a
// release store; a reader that loaded the count with acquire may read
// every row below it. The chunk directory grows under a mutex that readers
// hold only to look up a chunk's address.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uniaccess {

class RowStore {
 public:
  static constexpr int64_t kRowsPerChunk = 1024;

  explicit RowStore(unsigned columns);
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  unsigned Columns() const { return columns_; }

  // ---- writer side (one thread)

  // Appends and publishes one row: values[i] null for NULL, else
  // lengths[i] bytes at values[i] (the connector's row shape).
  void AppendRow(const char* const* values, const unsigned long* lengths);
  // The same, one value at a time: BeginRow, one AddValue or AddNull per
  // column, EndRow (which publishes it).
  void BeginRow();
  void AddValue(std::string_view value);
  void AddNull();
  void EndRow();

  // ---- reader side (any thread)

  // Rows published so far.
  int64_t Count() const { return count_.load(std::memory_order_acquire); }
  // The bytes of a published row; null past the published count.
  const uint8_t* Row(int64_t row) const;
  // Bytes allocated for the rows (blocks, chunks and the directory).
  size_t BytesHeld() const { return bytesHeld_.load(std::memory_order_relaxed); }

  // Reads the values of one row in column order.
  class Cursor {
   public:
    Cursor(const uint8_t* row, unsigned columns);
    // The value of a column at or after the last one asked for (columns
    // may be skipped, not revisited); false for NULL.
    bool Value(unsigned column, std::string_view& text);

   private:
    const uint8_t* lengths_;
    const char* data_;
    unsigned columns_;
    unsigned next_ = 0;  // the column lengths_ and data_ stand at
  };

 private:
  struct Chunk {
    const uint8_t* rows[kRowsPerChunk];
  };
  // Room for `bytes` more in the current block, a new block if needed.
  uint8_t* Reserve(size_t bytes);
  void Publish(const uint8_t* row);

  const unsigned columns_;
  std::atomic<int64_t> count_{0};
  std::atomic<size_t> bytesHeld_{0};

  // Writer's own.
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  uint8_t* blockFree_ = nullptr;
  size_t blockLeft_ = 0;
  size_t nextBlockSize_ = 4096;
  Chunk* writeChunk_ = nullptr;
  std::string staged_;  // the row BeginRow/AddValue are building
  std::vector<uint32_t> stagedLengths_;

  mutable std::mutex directoryMutex_;
  std::vector<std::unique_ptr<Chunk>> chunks_;  // guarded by directoryMutex_
};

}  // namespace uniaccess
