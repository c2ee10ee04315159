// The compressed BLOB stream reading any stored value. The first 14 bytes
// are the value's descriptor as a record holds it (algorithm, level,
// repair flag, block size, block count and value length, little-endian
// 32-bit); the rest is the stored bytes. The value is read in two pieces,
// then from a seek into its middle.

#include <vector>

#include "fuzz/fuzz_target.h"
#include "kestrel/storage/streams/compressed_blob_stream.h"
#include "platform/errors.h"

namespace {

int32_t Int32At(const uint8_t* at) {
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                              (static_cast<uint32_t>(at[2]) << 16) |
                              (static_cast<uint32_t>(at[3]) << 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 15;
  if (size < kHeader) {
    return 0;
  }
  kestrel::TKestrelBlobDescriptor descriptor;
  descriptor.CompressionAlgorithm = data[0];
  descriptor.CompressionMode = data[1];
  const bool repair = (data[2] & 1) != 0;
  descriptor.BlockSize = Int32At(data + 3);
  descriptor.BlockCount = Int32At(data + 7);
  descriptor.ValueLength = Int32At(data + 11);
  const std::vector<uint8_t> bytes(data + kHeader, data + size);
  try {
    kestrel::TKestrelMemoryStream stored(bytes);
    kestrel::TKestrelCompressedBLOBStream stream(stored, repair, false, descriptor);
    const int64_t length = stream.Size();
    fuzz::Check(length >= 0, "a value has no negative length");
    // A damaged length is not followed into a huge buffer.
    std::vector<uint8_t> out(static_cast<std::size_t>(std::min<int64_t>(length, 1 << 20)));
    const auto half = static_cast<int32_t>(out.size() / 2);
    int32_t got = stream.Read(out.data(), half);
    got += stream.Read(out.data() + got, static_cast<int32_t>(out.size()) - got);
    fuzz::Check(got >= 0 && static_cast<std::size_t>(got) <= out.size(),
                "a read delivers at most what was asked");
    stream.Seek(length / 3, kestrel::TKestrelSeekOrigin::Beginning);
    stream.Read(out.data(), static_cast<int32_t>(out.size()));
  } catch (const platform::Exception&) {
  }
  return 0;
}
