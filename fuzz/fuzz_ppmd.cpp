// The PPMd decoder over any coded value: the first two bytes are the
// length the value claims (little-endian), the rest is the stored value
// (the codec's word, then the coded stream). The word's memory field is
// taken modulo 16 MB so each run stays fast; order and variant are as
// given.

#include <vector>

#include "fuzz/fuzz_target.h"
#include "kestrel/storage/streams/codecs/ppmd_codec.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const int64_t expectedLength = data[0] | (data[1] << 8);
  std::vector<uint8_t> stored(data + 2, data + size);
  if (stored.size() >= 2) {
    // Bits 4..11 of the word: megabytes - 1.
    const unsigned megabytes = ((stored[0] >> 4) | ((stored[1] & 0x0F) << 4)) % 16;
    stored[0] = static_cast<uint8_t>((stored[0] & 0x0F) | ((megabytes & 0x0F) << 4));
    stored[1] = static_cast<uint8_t>(stored[1] & 0xF0);
  }
  try {
    const kestrel::TKestrelPpmdCodec codec;
    const auto decoded = codec.Decompress(stored, expectedLength);
    fuzz::Check(!decoded || static_cast<int64_t>(decoded->size()) == expectedLength,
                "a decoded value has the length it claims");
  } catch (const platform::Exception&) {
  }
  return 0;
}
