// The zlib, bzip2 and PPM codecs: round trips at several levels, the stream
// formats they write, their level checks, damaged and truncated inputs, and
// the algorithm table behind CompressBuffer/DecompressBuffer.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "kestrel/storage/streams/codecs/bzip2_codec.h"
#include "kestrel/storage/streams/codecs/compression.h"
#include "kestrel/storage/streams/codecs/ppmd_codec.h"
#include "kestrel/storage/streams/codecs/zlib_codec.h"

namespace kestrel {
namespace {

using Bytes = std::vector<uint8_t>;
using A = TKestrelCompressionAlgorithm;

Bytes RandomBytes(std::size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (uint8_t& b : bytes) {
    b = static_cast<uint8_t>(random());
  }
  return bytes;
}

// Words from a small vocabulary with a skewed choice: compresses like text.
Bytes TextLike(std::size_t n, uint32_t seed) {
  static const char* const kWords[] = {"the",    "value",  "block", "of",      "table",
                                       "record", "stream", "index", "kestrel", "and",
                                       "a",      "to",     "BLOB",  "select",  "where"};
  std::mt19937 random(seed);
  std::geometric_distribution<int> pick(0.25);
  Bytes bytes;
  bytes.reserve(n + 16);
  while (bytes.size() < n) {
    const std::string word = kWords[std::min(pick(random), 14)];
    bytes.insert(bytes.end(), word.begin(), word.end());
    bytes.push_back(random() % 9 == 0 ? '\n' : ' ');
  }
  bytes.resize(n);
  return bytes;
}

struct Input {
  const char* name;
  Bytes bytes;
};

const std::vector<Input>& Inputs() {
  static const std::vector<Input> inputs = {
      {"empty", {}},
      {"one byte", {'x'}},
      {"abc", {'a', 'b', 'c'}},
      {"incompressible 100 KiB", RandomBytes(100 * 1024, 1)},
      {"text 300 KiB", TextLike(300 * 1024, 2)},
      {"zeros 1 MiB", Bytes(1 << 20, 0)},
  };
  return inputs;
}

struct CodecLevel {
  A algorithm;
  int level;
};

void PrintTo(const CodecLevel& c, std::ostream* out) {
  *out << "algorithm " << static_cast<int>(c.algorithm) << ", level " << c.level;
}

class CodecRoundTrip : public ::testing::TestWithParam<CodecLevel> {};

TEST_P(CodecRoundTrip, EveryInputComesBackWithOrWithoutItsLength) {
  const TKestrelCodec* codec = FindCodec(GetParam().algorithm);
  ASSERT_NE(codec, nullptr);
  for (const Input& input : Inputs()) {
    SCOPED_TRACE(input.name);
    const auto compressed = codec->Compress(GetParam().level, input.bytes);
    ASSERT_TRUE(compressed.has_value());
    EXPECT_FALSE(compressed->empty());
    const auto exact = codec->Decompress(*compressed, static_cast<int64_t>(input.bytes.size()));
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(*exact, input.bytes);
    const auto unknown = codec->Decompress(*compressed, -1);
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(*unknown, input.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, CodecRoundTrip,
                         ::testing::Values(CodecLevel{A::Zlib, 0}, CodecLevel{A::Zlib, 1},
                                           CodecLevel{A::Zlib, 6}, CodecLevel{A::Zlib, 9},
                                           CodecLevel{A::Bzip2, 1}, CodecLevel{A::Bzip2, 5},
                                           CodecLevel{A::Bzip2, 9}, CodecLevel{A::Ppm, 1},
                                           CodecLevel{A::Ppm, 6}, CodecLevel{A::Ppm, 9}),
                         [](const auto& param) {
                           const A algorithm = param.param.algorithm;
                           return std::string(algorithm == A::Zlib    ? "zlib"
                                              : algorithm == A::Bzip2 ? "bzip2"
                                                                      : "ppmd") +
                                  "_level" + std::to_string(param.param.level);
                         });

TEST(Codecs, FiveMegabytesRoundTripThroughTheEntryPoints) {
  const Bytes text = TextLike(5 * 1024 * 1024, 3);
  // Two megabytes of text, then three of random bytes.
  Bytes mixed = RandomBytes(5 * 1024 * 1024, 4);
  std::copy(text.begin(), text.begin() + 2 * 1024 * 1024, mixed.begin());
  struct Case {
    CodecLevel codec;
    const Bytes* input;
  };
  for (const Case& c :
       {Case{{A::Zlib, 1}, &text}, Case{{A::Zlib, 1}, &mixed}, Case{{A::Zlib, 9}, &text},
        Case{{A::Zlib, 9}, &mixed}, Case{{A::Bzip2, 1}, &text}, Case{{A::Bzip2, 9}, &mixed},
        Case{{A::Ppm, 2}, &text}, Case{{A::Ppm, 6}, &mixed}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.codec.algorithm)) + "/" +
                 std::to_string(c.codec.level));
    const auto compressed = CompressBuffer(c.codec.algorithm, c.codec.level, *c.input);
    ASSERT_TRUE(compressed.has_value());
    EXPECT_LT(compressed->size(), c.input->size());
    const auto back =
        DecompressBuffer(c.codec.algorithm, *compressed, static_cast<int64_t>(c.input->size()));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == *c.input);
  }
}

TEST(Codecs, OutputsAreZlibAndBzip2Streams) {
  const Bytes input = TextLike(10000, 5);
  for (int level : {0, 1, 6, 9}) {
    const auto z = TKestrelZlibCodec().Compress(level, input);
    ASSERT_TRUE(z.has_value());
    // CMF 0x78: deflate with a 32 KiB window; the header check is a multiple of 31.
    EXPECT_EQ((*z)[0], 0x78);
    EXPECT_EQ(((*z)[0] * 256 + (*z)[1]) % 31, 0);
  }
  for (int level : {1, 4, 9}) {
    const auto b = TKestrelBzip2Codec().Compress(level, input);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(std::string(b->begin(), b->begin() + 4), "BZh" + std::to_string(level));
  }
}

TEST(Codecs, LevelsOutsideTheLibrariesRangeFail) {
  const Bytes input(100, 'a');
  for (int level : {-1, 10, 255}) {
    EXPECT_FALSE(TKestrelZlibCodec().Compress(level, input).has_value()) << level;
  }
  for (int level : {0, -1, 10}) {
    EXPECT_FALSE(TKestrelBzip2Codec().Compress(level, input).has_value()) << level;
    EXPECT_FALSE(CompressBuffer(A::Bzip2, level, input).has_value()) << level;
    EXPECT_FALSE(TKestrelPpmdCodec().Compress(level, input).has_value()) << level;
    EXPECT_FALSE(CompressBuffer(A::Ppm, level, input).has_value()) << level;
  }
}

TEST(PpmdCodec, TheWordInFrontNamesOrderMemoryAndVariant) {
  const Bytes input = TextLike(5000, 7);
  struct Level {
    int level;
    int order;
    int megabytes;
  };
  for (const Level& l :
       {Level{1, 2, 2}, Level{2, 3, 3}, Level{3, 4, 7}, Level{4, 5, 16}, Level{5, 7, 22},
        Level{6, 8, 25}, Level{7, 10, 40}, Level{8, 13, 100}, Level{9, 16, 100}}) {
    const auto packed = TKestrelPpmdCodec().Compress(l.level, input);
    ASSERT_TRUE(packed.has_value()) << l.level;
    const uint32_t word = (*packed)[0] | ((*packed)[1] << 8) | ((*packed)[2] << 16) |
                          (static_cast<uint32_t>((*packed)[3]) << 24);
    EXPECT_EQ(word, static_cast<uint32_t>((l.order - 1) | ((l.megabytes - 1) << 4) | (6 << 12)))
        << l.level;
    // The rest is the bare stream of that order and memory.
    const auto stream = TKestrelPpmdCodec::EncodeStream(input, {l.order, l.megabytes});
    ASSERT_TRUE(stream.has_value());
    EXPECT_TRUE(Bytes(packed->begin() + 4, packed->end()) == *stream) << l.level;
  }
}

TEST(PpmdCodec, OtherVariantsShortInputsAndWrongLengthsFail) {
  const Bytes input = TextLike(20000, 8);
  const Bytes packed = *CompressBuffer(A::Ppm, 3, input);
  for (uint8_t variant : {0x00, 0x50, 0x70, 0xF0}) {
    Bytes other = packed;
    other[1] = static_cast<uint8_t>((other[1] & 0x0F) | variant);
    EXPECT_FALSE(DecompressBuffer(A::Ppm, other, 20000).has_value()) << int(variant);
  }
  // Order 1 is no model order.
  Bytes orderOne = packed;
  orderOne[0] = static_cast<uint8_t>(orderOne[0] & 0xF0);
  EXPECT_FALSE(DecompressBuffer(A::Ppm, orderOne, 20000).has_value());
  EXPECT_FALSE(DecompressBuffer(A::Ppm, Bytes(packed.begin(), packed.begin() + 3), -1));
  // The exact length or nothing: one byte more or fewer is damage.
  EXPECT_EQ(DecompressBuffer(A::Ppm, packed, 20000), input);
  EXPECT_FALSE(DecompressBuffer(A::Ppm, packed, 19999).has_value());
  EXPECT_FALSE(DecompressBuffer(A::Ppm, packed, 20001).has_value());
  EXPECT_FALSE(DecompressBuffer(A::Ppm, packed, 0).has_value());
  // A stream cut short runs out of bytes before its end.
  const Bytes truncated(packed.begin(), packed.end() - 6);
  EXPECT_FALSE(DecompressBuffer(A::Ppm, truncated, 20000).has_value());
  EXPECT_FALSE(DecompressBuffer(A::Ppm, truncated, -1).has_value());
}

// Every single-byte change and every truncation of a small value either
// fails or yields some output within the expected length; never a crash,
// hang or out-of-bounds access (run under the sanitizers too).
TEST(PpmdCodec, EveryDamagedOrTruncatedSmallValueFailsOrStaysBounded) {
  const Bytes input = TextLike(300, 9);
  const Bytes packed = *CompressBuffer(A::Ppm, 1, input);
  int failures = 0;
  for (std::size_t at = 0; at < packed.size(); ++at) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes damaged = packed;
      damaged[at] ^= flip;
      for (int64_t expected : {int64_t{300}, int64_t{-1}}) {
        const auto out = DecompressBuffer(A::Ppm, damaged, expected);
        if (!out) {
          ++failures;
        } else if (expected >= 0) {
          EXPECT_EQ(out->size(), 300u) << at;
        }
      }
    }
  }
  for (std::size_t length = 0; length < packed.size(); ++length) {
    const Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(DecompressBuffer(A::Ppm, cut, 300).has_value()) << length;
  }
  // Damage is noticed far more often than not.
  EXPECT_GT(failures, static_cast<int>(packed.size()));
}

TEST(Codecs, DamagedTruncatedAndOverlongStreamsFail) {
  const Bytes input = TextLike(50000, 6);
  for (A algorithm : {A::Zlib, A::Bzip2}) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    const Bytes stream = *CompressBuffer(algorithm, 6, input);
    const Bytes truncated(stream.begin(), stream.end() - 5);
    EXPECT_FALSE(DecompressBuffer(algorithm, truncated, 50000).has_value());
    EXPECT_FALSE(DecompressBuffer(algorithm, truncated, -1).has_value());
    Bytes garbage = stream;
    for (std::size_t i = 0; i < 8; ++i) {
      garbage[i] ^= 0x5A;
    }
    EXPECT_FALSE(DecompressBuffer(algorithm, garbage, 50000).has_value());
    // More output than expected is damage; less comes back for the caller to see.
    EXPECT_FALSE(DecompressBuffer(algorithm, stream, 49999).has_value());
    const auto longer = DecompressBuffer(algorithm, stream, 60000);
    ASSERT_TRUE(longer.has_value());
    EXPECT_EQ(longer->size(), 50000u);
    // Bytes after the end of the stream are not read.
    Bytes trailing = stream;
    trailing.insert(trailing.end(), {1, 2, 3});
    EXPECT_EQ(DecompressBuffer(algorithm, trailing, 50000), input);
  }
}

// A stated length is as damaged as the rest of a file may be: a stream of a
// few kilobytes that claims a gigabyte costs memory only as output arrives.
// Measured in a child process, whose peak starts at its parent's size.
TEST(Codecs, AHugeStatedLengthCostsOnlyWhatTheStreamYields) {
  const Bytes input = TextLike(200000, 7);
  for (A algorithm : {A::Zlib, A::Bzip2, A::Ppm}) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    const Bytes stream = *CompressBuffer(algorithm, 6, input);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rusage before{};
      getrusage(RUSAGE_SELF, &before);
      const auto out = DecompressBuffer(algorithm, stream, int64_t{1536} << 20);
      rusage after{};
      getrusage(RUSAGE_SELF, &after);
      const long grownKilobytes = after.ru_maxrss - before.ru_maxrss;
      // Less than stated comes back (or, for the PPM codec, fails): never more.
      const bool fits = !out.has_value() || out->size() == input.size();
      _exit(!fits ? 2 : grownKilobytes > 64 * 1024 ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "more came back than was compressed";
    EXPECT_NE(WEXITSTATUS(status), 3) << "the stated length was allocated up front";
  }
}

TEST(CompressBuffer, TheTableChoosesTheCodecAndRefusesWhatHasNone) {
  const auto table = CodecTable();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].Algorithm, A::Zlib);
  EXPECT_EQ(table[1].Algorithm, A::Bzip2);
  EXPECT_EQ(table[2].Algorithm, A::Ppm);
  EXPECT_EQ(FindCodec(A::Ppm), table[2].Codec);
  EXPECT_EQ(FindCodec(A::Zlib), table[0].Codec);
  EXPECT_EQ(FindCodec(A::None), nullptr);

  // An algorithm without a codec (0, unknown numbers, one not built in)
  // compresses and decompresses nothing.
  const Bytes input(1000, 'q');
  for (int number = 0; number < 256; ++number) {
    const auto algorithm = static_cast<A>(number);
    if (FindCodec(algorithm) != nullptr) {
      continue;
    }
    EXPECT_FALSE(CompressBuffer(algorithm, 5, input).has_value()) << number;
    EXPECT_FALSE(DecompressBuffer(algorithm, input, 1000).has_value()) << number;
  }
  // An empty input never compresses, and an empty output is a failure.
  EXPECT_FALSE(CompressBuffer(A::Zlib, 6, Bytes{}).has_value());
  EXPECT_FALSE(CompressBuffer(A::Ppm, 6, Bytes{}).has_value());
  const Bytes emptyStream = *TKestrelZlibCodec().Compress(6, Bytes{});
  EXPECT_TRUE(TKestrelZlibCodec().Decompress(emptyStream, 0)->empty());
  EXPECT_FALSE(DecompressBuffer(A::Zlib, emptyStream, 0).has_value());
}

}  // namespace
}  // namespace kestrel
