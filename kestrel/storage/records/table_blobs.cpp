// The table's BLOB values: blocks, their handles in records, streams.

#include <algorithm>
#include <cstring>
#include <limits>

#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/records/database_data.h"
#include "kestrel/storage/records/record_manager_memory.h"
#include "kestrel/storage/records/record_manager_temporary.h"
#include "kestrel/storage/records/table_blob_format.h"
#include "kestrel/storage/records/table_data.h"
#include "kestrel/storage/streams/stream_errors.h"
#include "kestrel/storage/streams/temporary_stream.h"
#include "platform/text.h"

namespace kestrel {

namespace blob_format {

// One trailing zero byte is dropped for a memo and two for a wide memo, only when those bytes are
// all zero; e.g. a 4-byte memo default ending in 0 keeps 3 bytes. Other BLOB types keep every
// byte.
TKestrelBlobValue DefaultBlobValue(const TKestrelFieldDef& field, const TKestrelVariant& value) {
  int32_t size = value.Size();
  const int32_t terminator = field.StorageType() == TKestrelStorageType::kMemo       ? 1
                             : field.StorageType() == TKestrelStorageType::kWideMemo ? 2
                                                                                     : 0;
  // The size >= terminator check keeps a shorter value from reading before its data.
  if (terminator > 0 && size >= terminator &&
      std::all_of(value.Data() + size - terminator, value.Data() + size,
                  [](uint8_t byte) { return byte == 0; })) {
    size -= terminator;
  }
  TKestrelBlobValue blob;
  blob.ValueLength = size;
  blob.StoredBytes.assign(value.Data(), value.Data() + size);
  return blob;
}

}  // namespace blob_format

using namespace blob_format;

// The handle is read little-endian from the field's first four bytes; field[3] is shifted as
// uint32_t so that a byte of 0x80 or more cannot shift into the sign bit of an int.
uint32_t TKestrelTableData::BlobHandle(const uint8_t* buffer, int fieldNo) const {
  const uint8_t* field = buffer + fields_.Items(fieldNo)->DataOffset();
  return static_cast<uint32_t>(field[0] | field[1] << 8 | field[2] << 16) |
         static_cast<uint32_t>(field[3]) << 24;
}

void TKestrelTableData::FreeBlobBlock(uint32_t handle) {
  // Handles are 1-based indexes into blobBlocks_; a zero, out-of-range or null-slot handle is
  // ignored.
  if (handle == 0 || handle > blobBlocks_.size() || blobBlocks_[handle - 1] == nullptr) {
    return;
  }
  Memory().Free(blobBlocks_[handle - 1]);
  // InstallBlobBlock takes freed handles from the back of this list before it adds a new slot.
  freeHandles_.push_back(handle);
}

void TKestrelTableData::FreeRecordBlobs(const uint8_t* record) {
  // The loop stops at once for a table without BLOB fields; the block of each non-null BLOB field
  // is freed, whatever its marker.
  for (int i = 0; i < fields_.Count() && hasBlobs_; ++i) {
    if (IsBlobStorageType(fields_.Items(i)->StorageType()) && !IsFieldNull(record, i)) {
      FreeBlobBlock(BlobHandle(record, i));
    }
  }
}

const TKestrelFieldDef& TKestrelTableData::BlobField(int fieldNo) const {
  const TKestrelFieldDef& field = *fields_.Items(fieldNo);
  // Every BLOB entry point calls this first, so a field with block size 0 raises 10420 before any
  // block is touched.
  if (field.BlobBlockSize == 0) {
    throw EKestrelException("Stream block size = 0 is not allowed", 10420);
  }
  return field;
}

const uint8_t* TKestrelTableData::StoredBlobBlock(const uint8_t* buffer, int fieldNo) const {
  const uint32_t handle = BlobHandle(buffer, fieldNo);
  // Unlike FreeBlobBlock, which ignores a bad handle, this raises "Invalid pointer" (30005).
  if (handle == 0 || handle > blobBlocks_.size() || blobBlocks_[handle - 1] == nullptr) {
    throw EKestrelException("Invalid pointer", 30005);
  }
  return blobBlocks_[handle - 1];
}

TKestrelBlobValue TKestrelTableData::OpenBlob(const uint8_t* buffer, int fieldNo) const {
  std::lock_guard guard(lock_);
  BlobField(fieldNo);
  TKestrelBlobValue value;
  if (IsFieldNull(buffer, fieldNo)) {
    return value;
  }
  const uint8_t* block = StoredBlobBlock(buffer, fieldNo);
  // Block header: a 4-byte block count, then an 8-byte value length; the stored bytes are the rest
  // of the allocation, as the memory manager reports its size.
  std::memcpy(&value.BlockCount, block, 4);
  std::memcpy(&value.ValueLength, block + 4, 8);
  const int32_t stored = Memory().AllocatedSize(block) - kBlobHeaderSize;
  value.StoredBytes.assign(block + kBlobHeaderSize, block + kBlobHeaderSize + stored);
  return value;
}

// A default BLOB value gets a block of its own, owned by the buffer; a
// compressed field's default is written through its compressed stream, so
// it is stored in the field's blocks like any value written to it.
void TKestrelTableData::StoreDefaultBlob(uint8_t* buffer, int fieldNo,
                                         const TKestrelBlobValue& value) {
  if (BlobField(fieldNo).BlobCompressionAlgorithm == 0) {
    WriteBlob(buffer, fieldNo, value);
    return;
  }
  // Opened in Write mode, the stream starts as a new value and ignores any block the buffer
  // already holds.
  const std::unique_ptr<TKestrelLocalBLOBStream> stream =
      OpenBlobStream(buffer, fieldNo, TKestrelBlobOpenMode::Write);
  WriteStreamBuffer(*stream, value.StoredBytes.data(),
                    static_cast<int32_t>(value.StoredBytes.size()), stream_site::kBlobDefaultWrite);
  WriteBlob(buffer, fieldNo, *stream);
}

std::unique_ptr<TKestrelLocalBLOBStream> TKestrelTableData::OpenBlobStream(
    const uint8_t* buffer, int fieldNo, TKestrelBlobOpenMode mode) const {
  std::lock_guard guard(lock_);
  const TKestrelFieldDef& field = BlobField(fieldNo);
  TKestrelBlobDescriptor descriptor;
  descriptor.BlockSize = field.BlobBlockSize;
  descriptor.CompressionAlgorithm = field.BlobCompressionAlgorithm;
  descriptor.CompressionMode = field.BlobCompressionMode;
  // The stream works on a temporary copy of the stored bytes, so writing to it leaves the block
  // alone until WriteBlob installs a new one.
  auto bytes = std::make_unique<TKestrelTemporaryStream>(Memory());
  // A null field opens as a new value even for reading, and the descriptor's length and count keep
  // their defaults.
  const bool newValue = mode == TKestrelBlobOpenMode::Write || IsFieldNull(buffer, fieldNo);
  if (!newValue) {
    const uint8_t* block = StoredBlobBlock(buffer, fieldNo);
    int32_t blockCount = 0;
    std::memcpy(&blockCount, block, 4);
    std::memcpy(&descriptor.ValueLength, block + 4, 8);
    descriptor.BlockCount = blockCount;
    const int32_t stored = Memory().AllocatedSize(block) - kBlobHeaderSize;
    if (stored > 0) {
      WriteStreamBuffer(*bytes, block + kBlobHeaderSize, stored, stream_site::kBlobCopyIn);
    }
    // Rewound so that the stream is read from the first copied byte.
    bytes->SetPosition(0);
  }
  return std::make_unique<TKestrelLocalBLOBStream>(std::move(bytes), false, newValue, descriptor,
                                                   mode == TKestrelBlobOpenMode::Read);
}

uint8_t* TKestrelTableData::NewBlobBlock(int64_t blockCount, int64_t valueLength,
                                         int64_t storedLength) const {
  // These limits keep the header plus the stored bytes within int32_t for Allocate; e.g. a stored
  // length of INT32_MAX - 12 passes and INT32_MAX - 11 is refused.
  constexpr int64_t kMaxStored = std::numeric_limits<int32_t>::max() - kBlobHeaderSize;
  constexpr int64_t kMaxBlocks = std::numeric_limits<int32_t>::max();
  if (storedLength > kMaxStored) {
    throw EKestrelException("BLOB value too large. Stored size = %d, Limit = %d",
                            {storedLength, kMaxStored}, stream_site::kBlobTooLarge);
  }
  if (blockCount < 0 || blockCount > kMaxBlocks) {
    throw EKestrelException("Too many BLOB blocks. Block count = %d, Limit = %d",
                            {blockCount, kMaxBlocks}, stream_site::kBlobTooManyBlocks);
  }
  auto* block = static_cast<uint8_t*>(
      Memory().Allocate(static_cast<int32_t>(kBlobHeaderSize + storedLength)));
  const auto count = static_cast<int32_t>(blockCount);
  std::memcpy(block, &count, 4);
  std::memcpy(block + 4, &valueLength, 8);
  return block;
}

// Takes no lock itself; its callers hold lock_. A handle comes from the free list or from a new
// slot; if growing blobBlocks_ throws, the new block is freed and the field is left untouched.
void TKestrelTableData::InstallBlobBlock(uint8_t* buffer, int fieldNo, uint8_t* block) {
  uint8_t* target = buffer + fields_.Items(fieldNo)->DataOffset();
  uint32_t handle = 0;
  if (block != nullptr) {
    if (freeHandles_.empty()) {
      try {
        blobBlocks_.push_back(nullptr);
      } catch (...) {
        Memory().Free(block);
        throw;
      }
      handle = static_cast<uint32_t>(blobBlocks_.size());
    } else {
      handle = freeHandles_.back();
      freeHandles_.pop_back();
    }
    blobBlocks_[handle - 1] = block;
  }
  // Only now is the buffer's old block let go: a refused or failed new
  // value leaves the field as it was.
  if (!IsFieldNull(buffer, fieldNo) && BlobMarker(target) == kBlobOwnedByBuffer) {
    FreeBlobBlock(BlobHandle(buffer, fieldNo));
  }
  if (block == nullptr) {
    // A null value zeroes the 8 reference bytes and sets the null bit.
    std::memset(target, 0, 8);
    SetFieldNull(buffer, fieldNo, true);
    return;
  }
  // Reference layout: the handle in bytes 0..3, little-endian, bytes 4..5 zero, and the owner
  // marker in bytes 6..7.
  for (int b = 0; b < 4; ++b) {
    target[b] = static_cast<uint8_t>(handle >> (8 * b));
  }
  target[4] = 0;
  target[5] = 0;
  SetBlobMarker(target, kBlobOwnedByBuffer);
  SetFieldNull(buffer, fieldNo, false);
}

void TKestrelTableData::WriteBlob(uint8_t* buffer, int fieldNo, const TKestrelBlobValue& value) {
  std::lock_guard guard(lock_);
  BlobField(fieldNo);
  // An empty value of length 0 makes the field null instead of allocating a block.
  if (value.StoredBytes.empty() && value.ValueLength == 0) {
    InstallBlobBlock(buffer, fieldNo, nullptr);
    return;
  }
  const auto stored = static_cast<int64_t>(value.StoredBytes.size());
  uint8_t* block = NewBlobBlock(value.BlockCount, value.ValueLength, stored);
  if (stored > 0) {
    std::memcpy(block + kBlobHeaderSize, value.StoredBytes.data(), value.StoredBytes.size());
  }
  InstallBlobBlock(buffer, fieldNo, block);
}

void TKestrelTableData::WriteBlob(uint8_t* buffer, int fieldNo, TKestrelLocalBLOBStream& stream) {
  std::lock_guard guard(lock_);
  BlobField(fieldNo);
  const TKestrelBlobDescriptor& descriptor = stream.Descriptor();
  // A value length of 0 makes the field null, whatever bytes the stream holds.
  if (descriptor.ValueLength == 0) {
    InstallBlobBlock(buffer, fieldNo, nullptr);
    return;
  }
  TKestrelStream& bytes = stream.Underlying();
  // Only the bytes from StartPosition on are stored; a stream shorter than StartPosition gives 0.
  const int64_t stored = std::max<int64_t>(0, bytes.Size() - descriptor.StartPosition);
  uint8_t* block = NewBlobBlock(descriptor.BlockCount, descriptor.ValueLength, stored);
  // The stream's position is restored on both paths, so the caller's place in the stream survives.
  const int64_t position = bytes.Position();
  try {
    bytes.SetPosition(descriptor.StartPosition);
    if (stored > 0) {
      ReadStreamBuffer(bytes, block + kBlobHeaderSize, static_cast<int32_t>(stored), 10117);
    }
  } catch (...) {
    bytes.SetPosition(position);
    Memory().Free(block);
    throw;
  }
  bytes.SetPosition(position);
  InstallBlobBlock(buffer, fieldNo, block);
}

void TKestrelTableData::FreeBlob(uint8_t* buffer, int fieldNo) {
  std::lock_guard guard(lock_);
  // A null field has no block to let go.
  if (IsFieldNull(buffer, fieldNo)) {
    return;
  }
  // A block the stored record owns stays until the update replaces it, so
  // that a cancelled edit leaves the stored record intact.
  InstallBlobBlock(buffer, fieldNo, nullptr);
}

int64_t TKestrelTableData::LiveBlobBlocks() const {
  std::lock_guard guard(lock_);
  // The allocated slots minus the handles waiting on the free list.
  return static_cast<int64_t>(blobBlocks_.size() - freeHandles_.size());
}

}  // namespace kestrel
