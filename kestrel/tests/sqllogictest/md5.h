#pragma once
// MD5 (RFC 1321), as the sqllogictest files use it to stand for a long
// result: the digest of every formatted value followed by a newline. Not for
// anything that needs a secure hash.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::slt {

class Md5 {
 public:
  Md5();
  // Adds bytes to the message; may be called any number of times.
  void Add(std::string_view bytes);
  // The digest of everything added, as 32 lower-case hexadecimal digits.
  // REQUIRES: called once; nothing is added after it.
  std::string HexDigest();

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 4> state_;
  std::array<uint8_t, 64> pending_{};
  std::size_t pendingSize_ = 0;
  uint64_t messageBytes_ = 0;
};

// The digest of one message.
std::string Md5Hex(std::string_view bytes);

}  // namespace kestrel::slt
