#pragma once
// How MySQL result columns become dataset fields, and how their texts become
// field values. Pure functions of the column facts and texts, so they are
// tested without a server.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"
#include "uniaccess/backend.h"

namespace uniaccess::mysql {

struct MysqlColumnFacts {
  std::string name;
  int type = 0;  // the protocol's column type code
  bool isUnsigned = false;
  bool isBinary = false;    // raw bytes (the binary character set)
  uint64_t length = 0;      // declared width in bytes
  uint64_t maxLength = 0;   // longest value in the stored result, in bytes
  unsigned charMaxLen = 1;  // bytes per character of the column's character set
  unsigned decimals = 0;    // digits after the point (DECIMAL) or of the seconds
};

// The character set number of raw bytes.
inline constexpr unsigned kBinaryCharset = 63;

// The dataset field of a column; every column the server sends has one.
// Exact numbers the image's integer or double cannot hold (BIGINT UNSIGNED,
// DECIMAL, BIT(64)) become string fields of their exact decimal text
// (numberAsText): what is shown, compared and written back is the server's
// own digits, and AsFloat still gives a double for arithmetic. Dates and
// times with fractions of a second are carried as their text likewise, the
// fraction kept to the microsecond. TEXT and JSON are memos, binary strings
// and BLOBs are BLOBs, YEAR and BIT integers, ENUM and SET strings.
// (Only a column of the protocol's NULL type reads as an empty string.)
UniFieldDesc DescribeMysqlColumn(const MysqlColumnFacts& column);

// How a column's value is written as an exact SQL literal: numbers as the
// server's own text, raw bytes (binary strings, BLOBs, BIT) in hexadecimal,
// everything else (texts, dates, times, ENUM, SET, JSON) as a quoted string.
enum class MysqlLiteralKind { kNumber, kHex, kText };
MysqlLiteralKind LiteralKindOf(int type, unsigned charsetNumber);

// A floating-point text: every character but "+", "-", digits, "E" and "e"
// becomes the locale's decimal separator before parsing. Empty when it does
// not parse; the cleaned text is given back for the message.
std::optional<double> MysqlFloat(std::string_view text, std::string& cleaned);
// The number a BIT column's bytes (most significant first) stand for.
uint64_t MysqlBits(std::string_view bytes);

}  // namespace uniaccess::mysql
