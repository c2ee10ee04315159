// Saving a table: the header with its final values, the name, the object
// identifier counter, then the body straight to the stream or, compressed,
// built in memory and compressed in one call before anything is written.

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "kestrel/storage/dictionary/dictionary_stream.h"
#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/records/record_manager_memory.h"
#include "kestrel/storage/streams/codecs/compression.h"
#include "kestrel/storage/tablefile/table_file.h"
#include "kestrel/storage/tablefile/table_file_format.h"

namespace kestrel {
namespace {

namespace site = table_file_site;

// Appends to a stream through a buffer, so that a million small record
// images cost a few large writes; Position() counts the buffered bytes.
class TBufferedWriter {
 public:
  static constexpr std::size_t kFlushAt = 256 * 1024;

  explicit TBufferedWriter(TKestrelStream& stream) : stream_(stream), start_(stream.Position()) {
    buffer_.reserve(kFlushAt + 4096);
  }
  int64_t Position() const { return start_ + static_cast<int64_t>(buffer_.size()); }
  void Append(const void* bytes, std::size_t count, int nativeError) {
    if (count >= kFlushAt) {
      Flush(nativeError);
      const auto* from = static_cast<const uint8_t*>(bytes);
      while (count > 0) {
        const auto piece =
            static_cast<int32_t>(std::min<std::size_t>(count, std::numeric_limits<int32_t>::max()));
        WriteStreamBuffer(stream_, from, piece, nativeError);
        start_ += piece;
        from += piece;
        count -= static_cast<std::size_t>(piece);
      }
      return;
    }
    const auto* from = static_cast<const uint8_t*>(bytes);
    buffer_.insert(buffer_.end(), from, from + count);
    if (buffer_.size() >= kFlushAt) {
      Flush(nativeError);
    }
  }
  template <typename T>
  void AppendLittleEndian(T value, int nativeError) {
    uint8_t bytes[sizeof(T)];
    auto bits = static_cast<uint64_t>(value);
    for (auto& byte : bytes) {
      byte = static_cast<uint8_t>(bits & 0xFF);
      bits >>= 8;
    }
    Append(bytes, sizeof(T), nativeError);
  }
  void Flush(int nativeError) {
    if (buffer_.empty()) {
      return;
    }
    WriteStreamBuffer(stream_, buffer_.data(), static_cast<int32_t>(buffer_.size()), nativeError);
    start_ += static_cast<int64_t>(buffer_.size());
    buffer_.clear();
  }

 private:
  TKestrelStream& stream_;
  int64_t start_;
  std::vector<uint8_t> buffer_;
};

// Each distinct sequence of the auto-increment fields, in field order.
void WriteSequences(TKestrelTableData& table, TKestrelStream& stream) {
  std::vector<const TKestrelSequenceDef*> sequences;
  const TKestrelFieldDefs& fields = table.FieldDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    const TKestrelFieldDef& field = *fields.Items(i);
    if (!IsAutoIncDataType(field.DataType())) {
      continue;
    }
    const TKestrelSequenceDef& sequence = table.SequenceManager().Sequence(field.SequenceID);
    if (std::find(sequences.begin(), sequences.end(), &sequence) == sequences.end()) {
      sequences.push_back(&sequence);
    }
  }
  WriteInt32(stream, static_cast<int32_t>(sequences.size()), dictionary_site::kWriteListCount);
  for (const TKestrelSequenceDef* sequence : sequences) {
    sequence->SaveToStream(stream);
  }
}

// The slot state, then every live record in ascending ID order; a non-NULL
// BLOB field holds the body position of its entry, and the entries follow
// their record in field order.
void WriteRecords(TKestrelTableData& table, TKestrelMemoryRecordManager& records,
                  TKestrelStream& stream) {
  records.SaveToStream(stream);
  const int32_t recordSize = records.RecordSize();
  const TKestrelFieldDefs& fields = table.FieldDefs();
  std::vector<int> blobFields;
  for (int i = 0; i < fields.Count(); ++i) {
    if (IsBlobStorageType(fields.Items(i)->StorageType())) {
      blobFields.push_back(i);
    }
  }
  TBufferedWriter writer(stream);
  std::vector<uint8_t> image(static_cast<std::size_t>(recordSize));
  std::vector<TKestrelBlobValue> values;
  for (int32_t slot = records.LowestID(); slot <= records.HighestID(); ++slot) {
    if (!records.RecordExists(TKestrelRecordID{slot, 0})) {
      continue;
    }
    const uint8_t* stored = records.RecordAt(slot);
    if (blobFields.empty()) {
      writer.Append(stored, image.size(), site::kWriteRecords);
      continue;
    }
    std::memcpy(image.data(), stored, image.size());
    values.clear();
    int64_t position = writer.Position() + recordSize;
    for (const int fieldNo : blobFields) {
      if (IsFieldNull(image.data(), fieldNo)) {
        continue;
      }
      values.push_back(table.OpenBlob(stored, fieldNo));
      uint8_t* at = image.data() + fields.Items(fieldNo)->DataOffset();
      for (int b = 0; b < 8; ++b) {
        at[b] = static_cast<uint8_t>(static_cast<uint64_t>(position) >> (8 * b));
      }
      position += 20 + static_cast<int64_t>(values.back().StoredBytes.size());
    }
    writer.Append(image.data(), image.size(), site::kWriteRecords);
    for (const TKestrelBlobValue& value : values) {
      writer.AppendLittleEndian(value.BlockCount, site::kWriteBlobs);
      writer.AppendLittleEndian(value.ValueLength, site::kWriteBlobs);
      writer.AppendLittleEndian(static_cast<int64_t>(value.StoredBytes.size()), site::kWriteBlobs);
      writer.Append(value.StoredBytes.data(), value.StoredBytes.size(), site::kWriteBlobs);
    }
  }
  writer.Flush(site::kWriteRecords);
}

void WriteBody(TKestrelTableData& table, TKestrelStream& stream) {
  WriteSequences(table, stream);
  table.FieldDefs().SaveToStream(stream);
  table.ConstraintDefs().SaveToStream(stream);
  table.IndexManager().IndexDefs().SaveToStream(stream);
  table.PageManager().SaveToStream(stream);
  if (table.GetRecordCount() > 0) {
    WriteRecords(table, *static_cast<TKestrelMemoryRecordManager*>(table.RecordManager()), stream);
  }
}

[[noreturn]] void RaiseCompressFailed(const TKestrelTableData& table, int algorithm, int mode) {
  throw EKestrelException("Cannot compress table '%s'. Algorithm = %d, Mode = %d",
                          {table.TableName(), algorithm, mode}, site::kCompressFailed);
}

}  // namespace

void SaveTableToStream(TKestrelTableData& table, TKestrelStream& stream, int algorithm,
                       int32_t reserved, int mode, const TKestrelTableClient* caller) {
  const int64_t counter = table.Database().ObjectIdentifierCounter();
  std::lock_guard guard(table.Lock());
  if (table.OtherClientCount(caller) > 0) {
    throw EKestrelException("Cannot save table '%s'. Table is open by another dataset",
                            {table.TableName()}, site::kSaveWhileOpen);
  }
  if (dynamic_cast<TKestrelMemoryRecordManager*>(table.RecordManager()) == nullptr) {
    throw EKestrelException("Cannot save table '%s'. Only memory tables are saved",
                            {table.TableName()}, site::kNotMemoryTable);
  }
  const bool compressed = algorithm >= 1 && algorithm <= 3;
  const int level = mode == 0 ? 1 : mode;
  const bool levelFits = level >= 1 && level <= 255;
  if (compressed && !levelFits) {
    RaiseCompressFailed(table, algorithm, mode);
  }
  TKestrelTableFileHeader header;
  header.RecordCount = table.GetRecordCount();
  header.Algorithm = static_cast<uint8_t>(compressed ? algorithm : 0);
  header.Mode = static_cast<uint8_t>(levelFits ? level : 1);
  header.NameLength = ShortStringLength(table.TableName());
  header.StoredBodyLength = reserved;

  std::optional<std::vector<uint8_t>> packed;
  if (compressed) {
    TKestrelMemoryStream body(table.Memory());
    WriteBody(table, body);
    packed = CompressBuffer(
        static_cast<TKestrelCompressionAlgorithm>(algorithm), level,
        std::span<const uint8_t>(body.Data(), static_cast<std::size_t>(body.Size())));
    if (!packed || packed->size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
      RaiseCompressFailed(table, algorithm, mode);
    }
    header.BodyLength = body.Size();
    header.StoredBodyLength = static_cast<int32_t>(packed->size());
  }
  const auto headerBytes = EncodeTableFileHeader(header);
  WriteStreamBuffer(stream, headerBytes.data(), kTableFileHeaderSize, site::kWriteHeader);
  WriteStreamBuffer(stream, table.TableName().data(), header.NameLength, site::kWriteName);
  WriteInt64(stream, counter, site::kWriteCounter);
  if (compressed) {
    WriteStreamBuffer(stream, packed->data(), header.StoredBodyLength, site::kWriteCompressedBody);
  } else {
    WriteBody(table, stream);
  }
}

}  // namespace kestrel
