/*
 * Wraps a cursor BLOB stream as a dataset field stream over one record buffer. The constructor
 * copies the buffer into the dataset's cursor and opens the field's BLOB there. Read, Write, Seek,
 * Size and Truncate pass through to that cursor stream. The destructor closes the BLOB. When a
 * writable stream was modified, it also copies only that field's data bytes and null bit back into
 * the original buffer and raises a field-change event.
 */
#include "kestrel/engine/blob_stream.h"

#include <climits>
#include <cstring>

#include "kestrel/engine/component_errors.h"
#include "kestrel/engine/kestrel_dataset.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

namespace {

// Any mode outside the three named ones opens read-write.
TKestrelBlobOpenMode CursorMode(dataset::TBlobStreamMode mode) {
  switch (mode) {
    case dataset::TBlobStreamMode::bmRead:
      return TKestrelBlobOpenMode::Read;
    case dataset::TBlobStreamMode::bmWrite:
      return TKestrelBlobOpenMode::Write;
    case dataset::TBlobStreamMode::bmReadWrite:
    default:
      return TKestrelBlobOpenMode::ReadWrite;
  }
}

}  // namespace

TKestrelBlobStream::TKestrelBlobStream(TKestrelDataSet& dataSet, dataset::TField& field,
                                       uint8_t* buffer, dataset::TBlobStreamMode mode)
    : dataSet_(dataSet),
      field_(field),
      buffer_(buffer),
      fieldNo_(dataSet.TableFieldNo(field)),
      mode_(CursorMode(mode)) {
  // The cursor opens the value its own buffer names.
  dataSet_.CopyToCursor(buffer_);
  // The cursor's stream is held by pointer and closed through CloseBlob in the destructor.
  stream_ = &dataSet_.Cursor()->OpenBlob(fieldNo_, mode_);
}

TKestrelBlobStream::~TKestrelBlobStream() {
  TKestrelLocalCursor* cursor = dataSet_.Cursor();
  // With no cursor, nothing is closed and nothing is copied back into the buffer.
  if (cursor == nullptr) {
    return;
  }
  try {
    // Modified is read before CloseBlob; a stream opened for reading never counts as written.
    const bool written = mode_ != TKestrelBlobOpenMode::Read && stream_->Modified();
    if (written) {
      dataSet_.CopyToCursor(buffer_);
    }
    cursor->CloseBlob(fieldNo_);
    if (written) {
      // Only the field's reference and null bit go back: other fields of
      // the buffer may have changed since the stream was opened.
      const TKestrelFieldDef& def = *cursor->TableFields().Items(fieldNo_);
      std::memcpy(buffer_ + def.DataOffset(), cursor->RecordBuffer() + def.DataOffset(),
                  static_cast<size_t>(def.DataSize()));
      SetFieldNull(buffer_, fieldNo_, IsFieldNull(cursor->RecordBuffer(), fieldNo_));
      dataSet_.DataEvent(dataset::TDataEvent::deFieldChange, &field_);
    }
  } catch (...) {
    // A destructor reports nothing; the value stays as it was.
  }
}

size_t TKestrelBlobStream::Read(void* buffer, size_t count) {
  size_t total = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (total < count) {
    // Each pass asks for at most INT32_MAX bytes, because the cursor stream takes an int32_t
    // count. A read of zero or less ends the loop, so the total can fall short of count at the end
    // of the value.
    const auto chunk = static_cast<int32_t>(std::min<size_t>(count - total, INT32_MAX));
    const int32_t read = stream_->Read(out + total, chunk);
    if (read <= 0) {
      break;
    }
    total += static_cast<size_t>(read);
  }
  return total;
}

size_t TKestrelBlobStream::Write(const void* buffer, size_t count) {
  if (mode_ == TKestrelBlobOpenMode::Read) {
    throw EKestrelException(kBlobReadOnlyStream, kErrBlobReadOnly);
  }
  size_t total = 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (total < count) {
    const auto chunk = static_cast<int32_t>(std::min<size_t>(count - total, INT32_MAX));
    const int32_t written = stream_->Write(in + total, chunk);
    // Same chunking as Read. A zero or negative write stops the loop, and the bytes written so far
    // are returned with no error raised.
    if (written <= 0) {
      break;
    }
    total += static_cast<size_t>(written);
  }
  return total;
}

int64_t TKestrelBlobStream::Seek(int64_t offset, int origin) {
  // The origin is cast straight to TKestrelSeekOrigin, so a caller's origin number must equal that
  // enum's value.
  return stream_->Seek(offset, static_cast<TKestrelSeekOrigin>(origin));
}

int64_t TKestrelBlobStream::Size() const {
  return stream_->Size();
}

void TKestrelBlobStream::Truncate() {
  if (mode_ == TKestrelBlobOpenMode::Read) {
    throw EKestrelException(kBlobReadOnlyStream, kErrBlobReadOnly);
  }
  // Cuts the value at the current position and keeps the position there. At position 10 of a
  // 50-byte value, the size becomes 10 and the next write appends at 10.
  const int64_t position = stream_->Position();
  stream_->SetSize(position);
  stream_->SetPosition(position);
}

}  // namespace kestrel
