// MD5 against known digests: RFC 1321's test suite, lengths around the
// 64-byte block and its padding (digests from md5sum), and a message added
// in pieces.

#include "kestrel/tests/sqllogictest/md5.h"

#include <gtest/gtest.h>

namespace kestrel::slt {
namespace {

// Includes the empty message, whose digest comes from padding alone.
TEST(Md5, RfcTestSuite) {
  const struct {
    const char* message;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Md5Hex(c.message), c.digest) << '"' << c.message << '"';
  }
}

// With one padding byte and eight length bytes, 55 bytes is the most that fits in one 64-byte
// block. From 56 to 64 the padding spills into a second block, and 65 starts one. 119 and 120
// repeat the boundary at two blocks.
TEST(Md5, LengthsAroundTheBlockAndItsPadding) {
  const struct {
    std::size_t length;
    const char* digest;
  } kCases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"},  {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"},  {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {120, "5f61c0ccad4cac44c75ff505e1f1e537"}, {1000, "cabe45dcc9ae5b66ba86600cca6b8ba8"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Md5Hex(std::string(c.length, 'a')), c.digest) << c.length << " bytes";
  }
}

TEST(Md5, PiecesGiveTheDigestOfTheWhole) {
  const std::string message(1000, 'a');
  // Pieces smaller than, equal to and larger than a block make Add keep a partial block between
  // calls. 7 does not divide 1000, so its last piece is 6 bytes, to which substr clamps.
  for (const std::size_t piece : {1u, 7u, 63u, 64u, 65u, 500u}) {
    Md5 md5;
    for (std::size_t at = 0; at < message.size(); at += piece) {
      md5.Add(std::string_view(message).substr(at, piece));
    }
    EXPECT_EQ(md5.HexDigest(), "cabe45dcc9ae5b66ba86600cca6b8ba8") << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace kestrel::slt
