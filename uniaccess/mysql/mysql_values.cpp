#include "uniaccess/mysql/mysql_values.h"

#include <mysql.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/format_settings.h"
#include "uniaccess/mysql/mysql_backend.h"

namespace uniaccess::mysql {

using dataset::TFieldType;

namespace {

// Huge declared widths (results of functions, long VARCHARs) would make
// every record image that large; such columns take the longest value of the
// result instead.
constexpr uint64_t kWidthLimit = 65535;
// Digits of 18446744073709551615.
constexpr int kUnsignedBigintDigits = 20;
}  // namespace

UniFieldDesc DescribeMysqlColumn(const MysqlColumnFacts& column) {
  UniFieldDesc desc;
  desc.name = column.name;
  desc.nativeType = column.type;
  desc.isUnsigned = column.isUnsigned;
  desc.isBinary = column.isBinary;
  auto exactText = [&desc](uint64_t width, bool number) {
    desc.type = TFieldType::ftString;
    desc.numberAsText = number;
    desc.size = static_cast<int>(std::max<uint64_t>(width, 1));
    desc.displayWidth = desc.size;
  };
  switch (column.type) {
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      // The declared width counts the sign and the point.
      exactText(column.length + 2, true);
      break;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      desc.type = TFieldType::ftFloat;
      break;
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
      desc.type = TFieldType::ftInteger;
      break;
    case MYSQL_TYPE_BIT:
      // The declared width is the number of bits.
      if (column.length >= 64)
        exactText(kUnsignedBigintDigits, true);
      else
        desc.type = TFieldType::ftLargeint;
      break;
    case MYSQL_TYPE_NULL:
      exactText(1, false);
      break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_JSON:
    case MYSQL_TYPE_GEOMETRY:
      desc.type = column.isBinary ? TFieldType::ftBlob : TFieldType::ftMemo;
      if (column.type == MYSQL_TYPE_GEOMETRY)
        desc.type = TFieldType::ftBlob;
      break;
    case MYSQL_TYPE_LONG:
      // An unsigned INT reaches 4294967295, beyond 32 bits.
      desc.type = column.isUnsigned ? TFieldType::ftLargeint : TFieldType::ftInteger;
      break;
    case MYSQL_TYPE_LONGLONG:
      if (column.isUnsigned) {
        desc.type = TFieldType::ftString;
        desc.numberAsText = true;
        desc.size = kUnsignedBigintDigits;
        desc.displayWidth = kUnsignedBigintDigits;
      } else {
        desc.type = TFieldType::ftLargeint;
      }
      break;
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
      // The server's text: it keeps fractional seconds and the zero dates
      // ('0000-00-00', '2020-00-15') that no calendar date can hold, so
      // views, edits, dumps and CSV/XML carry every stored value back as
      // it was. ISO text sorts in date order.
      exactText(column.length, false);
      desc.textTypeName =
          column.type == MYSQL_TYPE_DATE || column.type == MYSQL_TYPE_NEWDATE ? "DATE" : "DATETIME";
      break;
    case MYSQL_TYPE_TIME:
      // A duration from -838:59:59 to 838:59:59, which a time of day
      // cannot hold: kept as the server's text, fractions included.
      exactText(column.length, false);
      desc.textTypeName = "TIME";
      break;
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VARCHAR:
      if (column.isBinary) {
        // BINARY and VARBINARY hold bytes, NULs included.
        desc.type = TFieldType::ftBlob;
        break;
      }
      [[fallthrough]];
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET: {
      desc.type = TFieldType::ftString;
      uint64_t width = column.length;
      if (width > kWidthLimit)
        width = std::max(column.maxLength, kWidthLimit);
      desc.size = static_cast<int>(std::max<uint64_t>(width, 1));
      const unsigned perChar = std::max(column.charMaxLen, 1u);
      desc.displayWidth = static_cast<int>(std::max<uint64_t>(column.length / perChar, 1));
      if (desc.displayWidth > 255)
        desc.displayWidth = 255;
      break;
    }
    default:
      // Types newer than this client: their text, never a column left out.
      desc.type = column.isBinary ? TFieldType::ftBlob : TFieldType::ftMemo;
      break;
  }
  return desc;
}

std::vector<std::string> ViewsInDependencyOrder(const std::vector<MysqlView>& views,
                                                std::string_view database) {
  const std::string prefix = QuoteMysqlName(database) + ".";
  // reads[i][j]: view i's definition names view j.
  std::vector<std::vector<bool>> reads(views.size(), std::vector<bool>(views.size(), false));
  for (size_t i = 0; i < views.size(); ++i) {
    for (size_t j = 0; j < views.size(); ++j) {
      reads[i][j] = i != j && views[i].definition.find(prefix + QuoteMysqlName(views[j].name)) !=
                                  std::string::npos;
    }
  }
  std::vector<std::string> order;
  std::vector<bool> placed(views.size(), false);
  bool progress = true;
  while (order.size() < views.size()) {
    if (!progress) {
      // A cycle: the rest go in the given order.
      for (size_t i = 0; i < views.size(); ++i) {
        if (!placed[i])
          order.push_back(views[i].name);
      }
      break;
    }
    progress = false;
    for (size_t i = 0; i < views.size(); ++i) {
      if (placed[i])
        continue;
      bool ready = true;
      for (size_t j = 0; j < views.size() && ready; ++j)
        ready = !reads[i][j] || placed[j];
      if (ready) {
        placed[i] = true;
        order.push_back(views[i].name);
        progress = true;
      }
    }
  }
  return order;
}

uint64_t MysqlBits(std::string_view bytes) {
  uint64_t value = 0;
  for (const char byte : bytes)
    value = (value << 8) | static_cast<unsigned char>(byte);
  return value;
}

MysqlLiteralKind LiteralKindOf(int type, unsigned charsetNumber) {
  switch (type) {
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
      return MysqlLiteralKind::kNumber;
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_GEOMETRY:
      return MysqlLiteralKind::kHex;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
      return charsetNumber == kBinaryCharset ? MysqlLiteralKind::kHex : MysqlLiteralKind::kText;
    default:
      return MysqlLiteralKind::kText;
  }
}

std::optional<double> MysqlFloat(std::string_view text, std::string& cleaned) {
  // The server's own texts ("-12.5", "1.5e-07") read at once; anything
  // else takes the cleaning path below, whose answer is the same for these.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c == '-' || c == '.' || c == 'e' || c == 'E' || (c >= '0' && c <= '9');
  });
  if (plain) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size())
      return value;
  }
  const char separator = platform::GlobalFormatSettings().decimalSeparator;
  cleaned.clear();
  for (char c : text) {
    const bool kept =
        c == '+' || c == '-' || c == 'E' || c == 'e' || std::isdigit(static_cast<unsigned char>(c));
    cleaned += kept ? c : separator;
  }
  double value = 0;
  if (!platform::TryStrToFloat(cleaned, value))
    return std::nullopt;
  return value;
}

}  // namespace uniaccess::mysql
