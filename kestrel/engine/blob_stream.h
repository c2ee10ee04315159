#pragma once
// The field stream of a Kestrel dataset's BLOB fields: a stream of the
// cursor (OpenBlob) over the value in a record buffer. The dataset's modes
// read, write and read-write open the cursor's modes 1, 0 and 2; a write to
// a stream opened for reading raises "Cannot write to read only stream".
// Destroying a written stream stores the value as the field's new value in
// the record buffer it was opened on.

#include <memory>

#include "dataset/blob_stream.h"
#include "dataset/field.h"
#include "kestrel/storage/records/table_data.h"

namespace kestrel {

class TKestrelDataSet;

class TKestrelBlobStream : public dataset::TBlobStream {
 public:
  // REQUIRES: the dataset is open; buffer is one of its record buffers.
  TKestrelBlobStream(TKestrelDataSet& dataSet, dataset::TField& field, uint8_t* buffer,
                     dataset::TBlobStreamMode mode);
  ~TKestrelBlobStream() override;
  TKestrelBlobStream(const TKestrelBlobStream&) = delete;
  TKestrelBlobStream& operator=(const TKestrelBlobStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() const override;
  void Truncate() override;

 private:
  TKestrelDataSet& dataSet_;
  dataset::TField& field_;
  uint8_t* buffer_;
  int fieldNo_;
  TKestrelBlobOpenMode mode_;
  TKestrelLocalBLOBStream* stream_;
};

}  // namespace kestrel
