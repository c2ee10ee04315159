/*
 * Computes MD5 digests in the standard RFC 1321 way. Add buffers the input into pending_ and, each
 * time the buffer fills, Block folds that 64-byte chunk into the four-word state. HexDigest then
 * pads the message, which pushes out the last one or two blocks, and prints the state as lowercase
 * hex. Because HexDigest runs the padding through Add, the object's state moves on; Md5Hex uses a
 * fresh object for each digest.
 */
#include "kestrel/tests/sqllogictest/md5.h"

#include <algorithm>
#include <cstring>

namespace kestrel::slt {
namespace {

// The per-step shift amounts and the sines' integer parts of RFC 1321.
constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Every count comes from kShift and lies between 4 and 23, so neither shift is ever by 32 bits.
uint32_t RotateLeft(uint32_t value, uint32_t count) {
  return (value << count) | (value >> (32 - count));
}

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::Block(const uint8_t* block) {
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) {
    // The block is read as sixteen little-endian words: bytes 01 02 03 04 give the word
    // 0x04030201.
    words[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
               static_cast<uint32_t>(block[i * 4 + 2]) << 16 |
               static_cast<uint32_t>(block[i * 4 + 3]) << 24;
  }
  uint32_t a = state_[0];
  uint32_t b = state_[1];
  uint32_t c = state_[2];
  uint32_t d = state_[3];
  for (int step = 0; step < 64; ++step) {
    uint32_t mixed = 0;
    int word = 0;
    if (step < 16) {
      mixed = (b & c) | (~b & d);
      word = step;
    } else if (step < 32) {
      mixed = (d & b) | (~d & c);
      // Each quarter reads the words in its own order: step 16 gives (80 + 1) % 16 = 1, step 32
      // gives 101 % 16 = 5, and step 48 gives 336 % 16 = 0.
      word = (5 * step + 1) % 16;
    } else if (step < 48) {
      mixed = b ^ c ^ d;
      word = (3 * step + 5) % 16;
    } else {
      mixed = c ^ (b | ~d);
      word = (7 * step) % 16;
    }
    const uint32_t rotated = RotateLeft(a + mixed + kSine[step] + words[word], kShift[step]);
    // The four working words rotate one place each step, and only b takes up the new rotated sum.
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  // The block's result is added to the state, not written over it, so every earlier block still
  // counts.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::Add(std::string_view bytes) {
  messageBytes_ += bytes.size();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::size_t taken = std::min(left, pending_.size() - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, data, taken);
    pendingSize_ += taken;
    data += taken;
    left -= taken;
    if (pendingSize_ == pending_.size()) {
      Block(pending_.data());
      pendingSize_ = 0;
    }
  }
}

std::string Md5::HexDigest() {
  // The bit length is taken before the padding is added, so the padding bytes that pass through
  // Add are not counted.
  const uint64_t messageBits = messageBytes_ * 8;
  // One bit set, zeros to 56 bytes past a block's start, the length in bits.
  uint8_t padding[72] = {0x80};
  // The padding ends the data on a 64-byte boundary. With 10 bytes pending, 46 pad bytes plus 8
  // length bytes give 64. With 60 pending, 60 plus 8 give 128, which is two blocks. The largest
  // case, 56 pending, needs 64 + 8 = 72 bytes, which is the array's size.
  const std::size_t padBytes = pendingSize_ < 56 ? 56 - pendingSize_ : 120 - pendingSize_;
  for (int i = 0; i < 8; ++i) {
    padding[padBytes + static_cast<std::size_t>(i)] = static_cast<uint8_t>(messageBits >> (8 * i));
  }
  Add(std::string_view(reinterpret_cast<const char*>(padding), padBytes + 8));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const uint32_t word : state_) {
    for (int i = 0; i < 4; ++i) {
      // The state words are printed low byte first, four words of two digits per byte, which makes
      // 32 hex characters.
      const auto byte = static_cast<uint8_t>(word >> (8 * i));
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
  }
  return hex;
}

std::string Md5Hex(std::string_view bytes) {
  Md5 md5;
  md5.Add(bytes);
  return md5.HexDigest();
}

}  // namespace kestrel::slt
