/*
 * Stores result rows in an append-only arena. Each row is a run of varint column lengths (0 for
 * NULL, otherwise the byte count plus one) followed by the value bytes, packed into blocks that
 * double up to 64 KiB. Published row pointers sit in fixed-size chunks reached through a
 * mutex-guarded directory. The count is stored with release order after the pointer, so other
 * threads can fetch counted rows while the writer appends. Rows come whole through AppendRow, or
 * are staged through BeginRow, AddValue/AddNull and EndRow. Cursor reads a row's values in
 * increasing column order.
 */
#include "uniaccess/row_store.h"

#include <algorithm>
#include <cstring>

namespace uniaccess {
namespace {

constexpr size_t kLargestBlock = 64 * 1024;

size_t VarintSize(uint64_t value) {
  size_t bytes = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++bytes;
  }
  return bytes;
}

// Base-128 with the low seven bits first and the high bit set on every byte but the last, so 300
// becomes 0xAC 0x02.
uint8_t* PutVarint(uint8_t* out, uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<uint8_t>(value);
  return out;
}

uint64_t GetVarint(const uint8_t*& in) {
  uint64_t value = 0;
  int shift = 0;
  while ((*in & 0x80) != 0) {
    value |= static_cast<uint64_t>(*in++ & 0x7F) << shift;
    shift += 7;
  }
  value |= static_cast<uint64_t>(*in++) << shift;
  return value;
}

}  // namespace

RowStore::RowStore(unsigned columns) : columns_(columns) {}

uint8_t* RowStore::Reserve(size_t bytes) {
  // A large row gets a block of its own size, and the block being filled
  // stays open for the rows after it: starting a new shared block for it
  // would leave up to a block's worth unused behind every such row.
  if (bytes > kLargestBlock / 4) {
    blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(bytes));
    bytesHeld_.fetch_add(bytes, std::memory_order_relaxed);
    return blocks_.back().get();
  }
  if (bytes > blockLeft_) {
    const size_t size = std::max(nextBlockSize_, bytes);
    // Block sizes double up to kLargestBlock, so small results hold little memory and large ones
    // need few allocations.
    nextBlockSize_ = std::min(nextBlockSize_ * 2, kLargestBlock);
    blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(size));
    blockFree_ = blocks_.back().get();
    blockLeft_ = size;
    bytesHeld_.fetch_add(size, std::memory_order_relaxed);
  }
  uint8_t* at = blockFree_;
  blockFree_ += bytes;
  blockLeft_ -= bytes;
  return at;
}

void RowStore::Publish(const uint8_t* row) {
  const int64_t count = count_.load(std::memory_order_relaxed);
  const int64_t slot = count % kRowsPerChunk;
  // The first row of each chunk allocates that chunk. Only the directory push takes the lock,
  // because Row indexes chunks_ and a reallocation would move it.
  if (slot == 0) {
    auto chunk = std::make_unique<Chunk>();
    writeChunk_ = chunk.get();
    std::lock_guard lock(directoryMutex_);
    const size_t capacityBefore = chunks_.capacity();
    chunks_.push_back(std::move(chunk));
    bytesHeld_.fetch_add(sizeof(Chunk) + (chunks_.capacity() - capacityBefore) * sizeof(void*),
                         std::memory_order_relaxed);
  }
  writeChunk_->rows[slot] = row;
  // The count is released after the pointer is written, so a reader that sees the new count also
  // sees the row.
  count_.store(count + 1, std::memory_order_release);
}

void RowStore::AppendRow(const char* const* values, const unsigned long* lengths) {
  size_t bytes = 0;
  for (unsigned i = 0; i < columns_; ++i) {
    const uint64_t length = values[i] != nullptr ? lengths[i] : 0;
    bytes += VarintSize(values[i] != nullptr ? length + 1 : 0) + length;
  }
  // At least one byte is reserved, so even a row of zero columns gets its own address.
  uint8_t* row = Reserve(std::max<size_t>(bytes, 1));
  uint8_t* out = row;
  for (unsigned i = 0; i < columns_; ++i)
    out = PutVarint(out, values[i] != nullptr ? uint64_t{lengths[i]} + 1 : 0);
  for (unsigned i = 0; i < columns_; ++i) {
    if (values[i] != nullptr && lengths[i] > 0) {
      std::memcpy(out, values[i], lengths[i]);
      out += lengths[i];
    }
  }
  Publish(row);
}

void RowStore::BeginRow() {
  staged_.clear();
  stagedLengths_.clear();
}

void RowStore::AddValue(std::string_view value) {
  staged_.append(value);
  // The length is stored plus one so that 0 stays reserved for NULL, matching AppendRow's
  // encoding.
  stagedLengths_.push_back(static_cast<uint32_t>(value.size()) + 1);
}

void RowStore::AddNull() {
  stagedLengths_.push_back(0);
}

void RowStore::EndRow() {
  // Columns the caller left out read as NULL.
  stagedLengths_.resize(columns_, 0);
  size_t bytes = staged_.size();
  for (uint32_t length : stagedLengths_)
    bytes += VarintSize(length);
  uint8_t* row = Reserve(std::max<size_t>(bytes, 1));
  uint8_t* out = row;
  for (uint32_t length : stagedLengths_)
    out = PutVarint(out, length);
  if (!staged_.empty())
    std::memcpy(out, staged_.data(), staged_.size());
  Publish(row);
}

const uint8_t* RowStore::Row(int64_t row) const {
  if (row < 0 || row >= Count())
    return nullptr;
  const Chunk* chunk = nullptr;
  {
    std::lock_guard lock(directoryMutex_);
    chunk = chunks_[static_cast<size_t>(row / kRowsPerChunk)].get();
  }
  return chunk->rows[row % kRowsPerChunk];
}

RowStore::Cursor::Cursor(const uint8_t* row, unsigned columns)
    : lengths_(row), data_(nullptr), columns_(columns) {
  // The values start after every column's length.
  const uint8_t* in = row;
  for (unsigned i = 0; i < columns; ++i)
    GetVarint(in);
  data_ = reinterpret_cast<const char*>(in);
}

bool RowStore::Cursor::Value(unsigned column, std::string_view& text) {
  // Columns must be asked in increasing order, because the cursor only moves forward through the
  // lengths. An earlier column returns false.
  if (column >= columns_ || column < next_)
    return false;
  for (;;) {
    const uint64_t length = GetVarint(lengths_);
    const size_t bytes = length > 0 ? static_cast<size_t>(length - 1) : 0;
    const char* at = data_;
    data_ += bytes;
    if (next_++ == column) {
      // A NULL value reads as false, the same as a column out of range.
      if (length == 0)
        return false;
      text = std::string_view(at, bytes);
      return true;
    }
  }
}

}  // namespace uniaccess
