/*
 * Checks the string format registry and the encode and decode calls built on it: the six
 * registered formats with their ids, names and lookup, what happens when a format is registered
 * under an id already taken, the rules for lengths and empty input, hexadecimal parsing, MIME Base
 * 64 against known vectors, and the line structure and round trips of UU and XX coding. Small
 * helpers pass std::string_view data to EncodeString and DecodeString and turn a thrown
 * EStringFormat into its message, so each test compares bytes and error texts directly. The
 * registry is shared by all tests, so a test that replaces an entry puts the standard one back.
 */
#include "kestrel/sql/formats/string_format.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel {
namespace {

// Passes the view's pointer and full size, so zero bytes inside the input are encoded too; the
// size is narrowed to int32_t.
std::string Encode(std::string_view bytes, int32_t formatId) {
  return EncodeString(reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<int32_t>(bytes.size()), formatId);
}

// Copies the decoded TByteBuffer into a std::string so results compare with string literals and
// can be streamed into failure messages.
std::string Decode(std::string_view text, int32_t formatId) {
  const TByteBuffer bytes = DecodeString(text.data(), static_cast<int32_t>(text.size()), formatId);
  return std::string(bytes.begin(), bytes.end());
}

// Yields the message of an EStringFormat thrown by action, or the text "no error" when action
// returns normally; other exception types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EStringFormat& error) {
    return error.Message();
  }
  return "no error";
}

// Format ids as the registry lists them; the copy format, id 1, is written out where it is used.
constexpr int32_t kHex = 16;
constexpr int32_t kHexLower = 1016;
constexpr int32_t kMime = 4196;
constexpr int32_t kUU = 21845;
constexpr int32_t kXX = 22616;

// Registry order is fixed, and FindStringFormat returns the same object the list holds. An unknown
// id gives nullptr on lookup but a "not exists" error naming the id from both Encode and Decode.
TEST(StringFormat, RegistryHoldsTheSixFormatsInOrder) {
  const std::vector<const TStringFormat*> formats = RegisteredStringFormats();
  ASSERT_EQ(formats.size(), 6u);
  const struct {
    int32_t id;
    const char* name;
  } expected[] = {
      {1, "copy Input to Output"}, {16, "Hexadecimal"},  {1016, "Hexadecimal lowercase"},
      {4196, "MIME Base 64"},      {21845, "UU Coding"}, {22616, "XX Coding"}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(formats[i]->FormatId(), expected[i].id);
    EXPECT_EQ(formats[i]->FormatName(), expected[i].name);
    EXPECT_EQ(FindStringFormat(expected[i].id), formats[i]);
  }
  EXPECT_EQ(FindStringFormat(99), nullptr);
  EXPECT_EQ(ErrorOf([] { Decode("00", 99); }), "String Format \"99\" not exists.");
  EXPECT_EQ(ErrorOf([] { Encode("00", 7); }), "String Format \"7\" not exists.");
  // Only fixed positions of the character tables are compared.
  EXPECT_EQ(FindStringFormat(16)->CharTable().substr(0, 18), "0123456789ABCDEFX$");
  EXPECT_EQ(FindStringFormat(21845)->CharTable().substr(0, 3), "`!\"");
  EXPECT_EQ(FindStringFormat(21845)->CharTable().substr(63, 1), "_");
}

// Inherits the hexadecimal format's id and name but encodes every input as the same text, which
// shows which object the registry dispatches to.
class ShoutingHex : public TStringFormat_HEX {
 public:
  std::string Encode(const uint8_t*, int32_t) const override { return "HEX!"; }
};

// The count stays 6 and slot 1 is still what id 16 finds, so the new object took the old one's
// place instead of being appended. The last registration restores the ordinary hexadecimal format,
// since the registry outlives this test.
TEST(StringFormat, RegisteringAnIdAgainReplacesTheEntry) {
  RegisterStringFormat(std::make_unique<ShoutingHex>());
  EXPECT_EQ(RegisteredStringFormats().size(), 6u);
  EXPECT_EQ(RegisteredStringFormats()[1], FindStringFormat(16));
  EXPECT_EQ(Encode("a", kHex), "HEX!");
  RegisterStringFormat(std::make_unique<TStringFormat_HEX>());
  EXPECT_EQ(Encode("a", kHex), "61");
}

// The input is 'a', 'b', 0, 'c'. A length of -1 stops at the zero byte, while an explicit 4
// encodes it as 00. Zero length, a null pointer and format id 0 all give empty output without an
// error, unlike id 7 above. Format 1 copies the input, zero bytes included.
TEST(StringFormat, LengthsAndEmptyInput) {
  const uint8_t bytes[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(EncodeString(bytes, -1, kHex), "6162");  // up to the first zero
  EXPECT_EQ(EncodeString(bytes, 4, kHex), "61620063");
  EXPECT_EQ(EncodeString(bytes, 0, kHex), "");
  EXPECT_EQ(EncodeString(nullptr, 4, kHex), "");
  EXPECT_EQ(EncodeString(bytes, 4, 0), "");
  EXPECT_TRUE(DecodeString("41", -1, 0).empty());
  EXPECT_EQ(Decode("copy me", 1), "copy me");
  EXPECT_EQ(Encode(std::string("a\0b", 3), 1), std::string("a\0b", 3));
}

// The two ids differ only in the letter case of their output, while either id decodes both cases.
TEST(StringFormat, Hexadecimal) {
  EXPECT_EQ(Encode("\x0A\xFF", kHex), "0AFF");
  EXPECT_EQ(Encode("\x0A\xFF", kHexLower), "0aff");
  // Decoding skips spaces, braces, commas and line breaks and accepts "0x" and "$" prefixes. A
  // prefix met after digits drops the bytes before it, so "AB $1F" gives only 1F. An odd digit at
  // the end fills a high nibble: "ABC" gives AB C0, and the 2 after "x" gives 20. "hH" decodes to
  // nothing, without an error.
  const struct {
    const char* text;
    const char* bytes;
    std::size_t size;
  } cases[] = {
      {"0A ff", "\x0A\xFF", 2},
      {"0x1F", "\x1F", 1},
      {"$1F", "\x1F", 1},
      {"AB $1F", "\x1F", 1},
      {"0x1F x2", "\x1F\x20", 2},
      {"ABC", "\xAB\xC0", 2},
      {"{0a, 0b}\r\n", "\x0A\x0B", 2},
      {"hH", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.text, kHex), std::string(c.bytes, c.size)) << c.text;
    EXPECT_EQ(Decode(c.text, kHexLower), std::string(c.bytes, c.size)) << c.text;
  }
  // A character the hexadecimal parser does not accept raises an error naming the format that was
  // asked for.
  EXPECT_EQ(ErrorOf([] { Decode("zz", kHex); }), "Input is not an valid Hexadecimal Format.");
  EXPECT_EQ(ErrorOf([] { Decode("0g", kHexLower); }),
            "Input is not an valid Hexadecimal lowercase Format.");
  // Only decoding checks the characters.
  EXPECT_EQ(Encode("zz", kHex), "7A7A");
}

// The vectors cover empty input and a last group of one, two and three bytes, so every padding
// case is checked in both directions.
TEST(StringFormat, Mime64AgainstTheRfcVectors) {
  const struct {
    const char* bytes;
    const char* text;
  } vectors[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) {
    EXPECT_EQ(Encode(v.bytes, kMime), v.text) << v.bytes;
    EXPECT_EQ(Decode(v.text, kMime), v.bytes) << v.text;
  }
  // Decoding skips line breaks and accepts text without its '=' padding. The bytes 00 FF FE
  // produce both '/' and '+', and a '.' is rejected.
  EXPECT_EQ(Encode("abc", kMime), "YWJj");
  EXPECT_EQ(Decode("YW\r\nJj", kMime), "abc");
  EXPECT_EQ(Decode("Zm9vYg", kMime), "foob");  // padding is implied
  EXPECT_EQ(Encode(std::string("\0\xFF\xFE", 3), kMime), "AP/+");
  EXPECT_EQ(Decode("AP/+", kMime), std::string("\0\xFF\xFE", 3));
  EXPECT_EQ(ErrorOf([] { Decode("YW.J", kMime); }), "Input is not an valid MIME Base 64 Format.");
}

// Deterministic bytes of value (i*37 + 11) mod 256, e.g. 11, 48, 85 for i = 0, 1, 2. Since 37 is
// odd, any 256 consecutive positions give 256 different byte values.
std::string Sample(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    bytes += static_cast<char>((i * 37 + 11) & 0xFF);
  }
  return bytes;
}

// A UU or XX line is one count character followed by four characters per three bytes, with a short
// final group using fewer: "Cat" takes '#' plus four, and a single "A" takes '!' plus two. Zero
// bytes encode as '`' in UU.
TEST(StringFormat, UUAndXXKnownLines) {
  EXPECT_EQ(Encode("Cat", kUU), "#0V%T");
  EXPECT_EQ(Encode("A", kUU), "!00");
  EXPECT_EQ(Encode("Cat", kXX), "1Eq3o");
  EXPECT_EQ(Decode("#0V%T", kUU), "Cat");
  EXPECT_EQ(Decode("1Eq3o", kXX), "Cat");
  EXPECT_EQ(Encode(std::string(3, '\0'), kUU), "#````");
  const std::string encoded = Encode(Sample(100), kUU);
  // Lines of 45, 45 and 10 bytes: 1 + 60, 1 + 60 and 1 + 14 characters.
  ASSERT_EQ(encoded.size(), 137u);
  // Count characters sit at 0, 61 and 122, because each full line is 1 + 60 characters long.
  EXPECT_EQ(encoded[0], 'M');
  EXPECT_EQ(encoded[61], 'M');
  EXPECT_EQ(encoded[122], '*');
}

// Sizes around the 45-byte line length (44, 45, 46), an exact multiple (90) and several lines
// (200) must survive encoding and decoding.
TEST(StringFormat, UUAndXXRoundTrips) {
  for (const int32_t id : {kUU, kXX}) {
    for (const std::size_t size : {1u, 2u, 3u, 44u, 45u, 46u, 90u, 200u}) {
      const std::string bytes = Sample(size);
      const std::string text = Encode(bytes, id);
      EXPECT_EQ(Decode(text, id), bytes) << id << " " << size;
      // Line breaks between lines are allowed.
      std::string withBreaks;
      // Chunks of 61 characters are exactly full lines, so the breaks fall between lines and the
      // last chunk is the shorter final line.
      for (std::size_t pos = 0; pos < text.size(); pos += 61) {
        withBreaks += text.substr(pos, 61) + "\r\n";
      }
      EXPECT_EQ(Decode(withBreaks, id), bytes) << id << " " << size;
    }
  }
}

// Each malformed text must fail both Decode, with the format's own message, and IsValidInput.
TEST(StringFormat, UUAndXXCheckTheirLines) {
  const struct {
    const char* text;
    int32_t id;
  } invalid[] = {
      {"#0V%", kUU},     // one data character short
      {"#0V\n%T", kUU},  // a line may not run across a line break
      {"N0V%T", kUU},    // 46 bytes announced
      {"#0V%Tx", kUU},   // x is not in the character table
      {"1Eq3", kXX},     // short
      {"1Eq3o~", kXX},   // ~ is not in the character table
  };
  for (const auto& c : invalid) {
    const std::string name = c.id == kUU ? "UU Coding" : "XX Coding";
    EXPECT_EQ(ErrorOf([&] { Decode(c.text, c.id); }), "Input is not an valid " + name + " Format.")
        << c.text;
    EXPECT_FALSE(FindStringFormat(c.id)->IsValidInput(reinterpret_cast<const uint8_t*>(c.text),
                                                      static_cast<int32_t>(strlen(c.text)), true))
        << c.text;
  }
  // Decoding directly reports a bad count too.
  const TStringFormat_UU uu;
  // '~' is outside the UU table, so it cannot be read as a line count; a TStringFormat_UU used
  // without the registry reports the same message.
  EXPECT_EQ(ErrorOf([&] { uu.Decode("~abc", 4); }), "Input is not an valid UU Coding Format.");
}

// DecodeBlobLiteral takes the named format ids and returns an empty buffer for empty text or a
// lone "$" prefix. BlobSqlText writes the Base 64 form inside a TOBLOB call, or NULL for a null
// pointer.
TEST(StringFormat, EngineEntryPoints) {
  EXPECT_EQ(EncodeMime64(reinterpret_cast<const uint8_t*>("abc"), 3), "YWJj");
  const TByteBuffer hex = DecodeBlobLiteral("0x0102", kHexFormatId);
  EXPECT_EQ(hex, (TByteBuffer{1, 2}));
  EXPECT_EQ(DecodeBlobLiteral("YWJj", kMime64FormatId), (TByteBuffer{'a', 'b', 'c'}));
  EXPECT_TRUE(DecodeBlobLiteral("", kHexFormatId).empty());
  EXPECT_TRUE(DecodeBlobLiteral("$", kHexFormatId).empty());
  EXPECT_EQ(BlobSqlText(reinterpret_cast<const uint8_t*>("abc"), 3), "TOBLOB ('YWJj',MIME64)");
  EXPECT_EQ(BlobSqlText(nullptr, 0), "NULL");
}

}  // namespace
}  // namespace kestrel
