/*
 * Translates between SQL Server columns and the backend's field model in both directions.
 * DescribeAdoField turns a TAdoField's kind into a UniFieldDesc, keeping decimals, dates and times
 * as fixed-width text so no digits are lost, and PutAdoValue writes one text value into a record
 * image according to the slot that description became. The second half rebuilds SQL Server
 * declarations: DeclaredType from catalogue column rows, IndexesFromSchema from index and
 * primary-key rows checked against those columns, and CreateTableForColumns from a result's fields
 * through MssqlTypeOf.
 */
#include "uniaccess/ado/ado_values.h"

#include <algorithm>
#include <initializer_list>

#include "platform/enclosed_text.h"
#include "platform/text.h"
#include "uniaccess/mysql/mysql_values.h"

namespace uniaccess::ado {

using dataset::TFieldType;

namespace {

// Bytes one character of a column may take in UTF-8: three for every
// UTF-16 unit of an NVARCHAR, and as many for a code-page character.
constexpr int64_t kUtf8BytesPerCharacter = 3;
// Width of "YYYY-MM-DD", "YYYY-MM-DD hh:mm:ss" and "hh:mm:ss".
constexpr int kDateDigits = 10;
constexpr int kDateTimeDigits = 19;
constexpr int kTimeDigits = 8;

// Exact values stay text of a fixed width: the size is at least 1, and the display width equals
// the size.
void AsExactText(UniFieldDesc& desc, int width, bool number) {
  desc.type = TFieldType::ftString;
  desc.numberAsText = number;
  desc.size = std::max(width, 1);
  desc.displayWidth = desc.size;
}

}  // namespace

UniFieldDesc DescribeAdoField(const TAdoField& field) {
  UniFieldDesc desc;
  desc.name = field.name;
  desc.nativeType = field.sqlType;
  // A fraction takes the point plus its digits: decimals 3 gives 4, so a DATETIME with
  // milliseconds is 19 + 4 = 23 wide; decimals 0 adds nothing.
  const int fraction = field.decimals > 0 ? field.decimals + 1 : 0;
  switch (field.kind) {
    case AdoFieldKind::kString: {
      desc.type = TFieldType::ftString;
      // The byte size allows UTF-8 while the display counts characters: NVARCHAR(20) gets 60 bytes
      // and a display width of 20, and the display never exceeds 255.
      desc.size = static_cast<int>(std::max<int64_t>(field.size, 1) * kUtf8BytesPerCharacter);
      desc.displayWidth = static_cast<int>(std::clamp<int64_t>(field.size, 1, 255));
      break;
    }
    case AdoFieldKind::kMemo:
    case AdoFieldKind::kOther:
      desc.type = TFieldType::ftMemo;
      break;
    case AdoFieldKind::kSmallInt:
    case AdoFieldKind::kInteger:
    case AdoFieldKind::kBit:
      desc.type = TFieldType::ftInteger;
      break;
    case AdoFieldKind::kLargeInt:
      desc.type = TFieldType::ftLargeint;
      break;
    case AdoFieldKind::kFloat:
      desc.type = TFieldType::ftFloat;
      break;
    case AdoFieldKind::kDecimal:
      // The precision, a sign and the point.
      AsExactText(desc, static_cast<int>(std::clamp<int64_t>(field.size, 1, 76)) + 2, true);
      break;
    case AdoFieldKind::kDate:
      AsExactText(desc, kDateDigits, false);
      desc.textTypeName = "DATE";
      break;
    case AdoFieldKind::kDateTime:
      AsExactText(desc, kDateTimeDigits + fraction, false);
      desc.textTypeName = "DATETIME";
      break;
    case AdoFieldKind::kTime:
      AsExactText(desc, kTimeDigits + fraction, false);
      desc.textTypeName = "TIME";
      break;
    case AdoFieldKind::kBytes:
      desc.type = TFieldType::ftBlob;
      desc.isBinary = true;
      break;
  }
  return desc;
}

bool PutAdoValue(const RecordLayout& layout, uint8_t* image, int index, std::string_view text,
                 std::string& problem) {
  const FieldSlot& slot = layout.Slot(index);
  if (slot.IsBlob()) {
    // A blob puts only the kBlobInResult reference into the image; the text is not passed to the
    // layout here.
    layout.PutBlobReference(image, index, kBlobInResult);
    return true;
  }
  switch (slot.desc.type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
      int64_t number = 0;
      // Trimmed so padded digits still parse; on failure the message goes to problem and false is
      // answered, with nothing written for this field.
      if (!platform::TryStrToInt64(platform::Trim(text), number)) {
        problem = "UniSQLerror StrToInt " + std::string(text);
        return false;
      }
      layout.PutInteger(image, index, number);
      return true;
    }
    case TFieldType::ftFloat: {
      std::string cleaned;
      // Parsing uses the MySQL backend's float reader; cleaned receives the text the error message
      // shows.
      const std::optional<double> number = mysql::MysqlFloat(platform::Trim(text), cleaned);
      if (!number) {
        problem = "UniSQLerror StrToFloat " + cleaned;
        return false;
      }
      layout.PutFloat(image, index, *number);
      return true;
    }
    default:
      // Cut to the field's width, never within a character.
      layout.PutText(image, index, text);
      return true;
  }
}

}  // namespace uniaccess::ado

namespace uniaccess::ado {

namespace {

// Characters of a national string column, and bytes of a binary one, beyond
// which SQL Server needs (MAX).
constexpr int64_t kWidestNationalString = 4000;
constexpr int64_t kWidestBinary = 8000;
constexpr size_t kNameColumnWidth = 32;

// A size of zero or below, or one beyond the widest, gives MAX: Sized("NVARCHAR", 5000, 4000) is
// "NVARCHAR(MAX)", while 200 gives "NVARCHAR(200)".
std::string Sized(const char* type, int64_t size, int64_t widest) {
  if (size <= 0 || size > widest)
    return std::string(type) + "(MAX)";
  return std::string(type) + "(" + std::to_string(size) + ")";
}

std::string MssqlTypeOf(const TAdoField& field) {
  // Fractional seconds are kept within 0 to 7 digits, so decimals 9 gives DATETIME2(7).
  const int fraction = std::clamp(field.decimals, 0, 7);
  switch (field.kind) {
    case AdoFieldKind::kString:
      return Sized("NVARCHAR", field.size, kWidestNationalString);
    case AdoFieldKind::kMemo:
    case AdoFieldKind::kOther:
      return "NVARCHAR(MAX)";
    case AdoFieldKind::kSmallInt:
      return "SMALLINT";
    case AdoFieldKind::kInteger:
      return "INT";
    case AdoFieldKind::kLargeInt:
      return "BIGINT";
    case AdoFieldKind::kBit:
      return "BIT";
    case AdoFieldKind::kFloat:
      return "FLOAT";
    case AdoFieldKind::kDecimal: {
      // Precision is held to 1 to 38 and the scale to at most the precision: size 50 with decimals
      // 60 gives DECIMAL(38,38).
      const int64_t precision = std::clamp<int64_t>(field.size, 1, 38);
      const int64_t scale = std::clamp<int64_t>(field.decimals, 0, precision);
      return "DECIMAL(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
    }
    case AdoFieldKind::kDate:
      return "DATE";
    case AdoFieldKind::kDateTime:
      return "DATETIME2(" + std::to_string(fraction) + ")";
    case AdoFieldKind::kTime:
      return "TIME(" + std::to_string(fraction) + ")";
    case AdoFieldKind::kBytes:
      return Sized("VARBINARY", field.size, kWidestBinary);
  }
  // Reached only for a kind value outside the enumerators, since each of them returns inside the
  // switch.
  return "NVARCHAR(MAX)";
}

}  // namespace

std::string DeclaredType(const ColumnSchemaRow& column) {
  std::string name = column.typeName;
  // "int identity": a dump inserts the column's own values, which an
  // identity column refuses; the re-created column is a plain one.
  if (const size_t identity = platform::LowerCase(name).find(" identity");
      identity != std::string::npos) {
    name.erase(identity);
  }
  // A type name that already carries its parameters is returned as it is, after any identity
  // suffix is removed.
  if (name.find('(') != std::string::npos)
    return name;
  const std::string lower = platform::LowerCase(name);
  const auto is = [&lower](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [&lower](const char* candidate) { return lower == candidate; });
  };
  if (is({"char", "varchar", "nchar", "nvarchar", "binary", "varbinary"})) {
    // The first letter separates nchar and nvarchar, limited at 4000, from char, varchar and the
    // binary types, limited at 8000: varchar of 8000 stays varchar(8000), nvarchar of 8000 becomes
    // nvarchar(max).
    const bool national = lower.front() == 'n';
    const int64_t widest = national ? kWidestNationalString : kWidestBinary;
    return column.size <= 0 || column.size > widest
               ? name + "(max)"
               : name + "(" + std::to_string(column.size) + ")";
  }
  if (is({"decimal", "numeric"}))
    return name + "(" + std::to_string(column.size) + "," + std::to_string(column.decimals) + ")";
  // Without a reported fraction these types keep the server's default precision.
  if (is({"datetime2", "time", "datetimeoffset"}) && column.hasDecimals)
    return name + "(" + std::to_string(column.decimals) + ")";
  return name;
}

std::vector<IndexInfo> IndexesFromSchema(const std::vector<IndexSchemaRow>& indexRows,
                                         const std::vector<PrimaryKeyRow>& keyRows,
                                         const std::vector<ColumnSchemaRow>& columns) {
  std::vector<PrimaryKeyRow> key = keyRows;
  // Sorted by KEY_SEQ so keyColumns lists the key in its declared order; the stable sort keeps the
  // driver's order for equal positions.
  std::stable_sort(key.begin(), key.end(), [](const PrimaryKeyRow& a, const PrimaryKeyRow& b) {
    return a.position < b.position;
  });
  std::vector<std::string> keyColumns;
  for (const PrimaryKeyRow& row : key)
    keyColumns.push_back(row.column);
  // The key's name comes from its first row after sorting; an empty key has no name.
  const std::string keyName = key.empty() ? std::string() : key.front().keyName;

  std::vector<IndexSchemaRow> rows = indexRows;
  // Index names in order of first appearance, so the output follows the driver's index order even
  // though rows are sorted below.
  std::vector<std::string> order;  // index names as first met
  for (const IndexSchemaRow& row : rows) {
    if (std::find(order.begin(), order.end(), row.indexName) == order.end())
      order.push_back(row.indexName);
  }
  // One stable sort by position over all rows; filtering by name below then gives each index its
  // columns in order.
  std::stable_sort(rows.begin(), rows.end(), [](const IndexSchemaRow& a, const IndexSchemaRow& b) {
    return a.position < b.position;
  });
  // True only when every named column is a known non-nullable column; a name missing from columns
  // counts as nullable.
  auto notNull = [&columns](const std::vector<std::string>& names) {
    return std::all_of(names.begin(), names.end(), [&columns](const std::string& name) {
      return std::any_of(columns.begin(), columns.end(), [&name](const ColumnSchemaRow& column) {
        return column.name == name && !column.nullable;
      });
    });
  };
  std::vector<IndexInfo> indexes;
  bool keyFound = false;
  for (const std::string& name : order) {
    IndexInfo index;
    index.name = name;
    for (const IndexSchemaRow& row : rows) {
      if (row.indexName == name) {
        index.columns.push_back(row.column);
        // The last row of an index decides its unique flag.
        index.unique = row.unique;
      }
    }
    // The first index either named like the key or unique over exactly the key's columns in order
    // becomes primary; every later one is not.
    index.primary = !keyFound && !keyColumns.empty() &&
                    (name == keyName || (index.unique && index.columns == keyColumns));
    keyFound = keyFound || index.primary;
    index.columnsNotNull = index.primary || notNull(index.columns);
    indexes.push_back(std::move(index));
  }
  // When no index matched the key, one is built and placed first, named "PRIMARY" if the driver
  // gave the key no name.
  if (!keyFound && !keyColumns.empty()) {
    IndexInfo index;
    index.name = keyName.empty() ? "PRIMARY" : keyName;
    index.columns = keyColumns;
    index.primary = true;
    index.unique = true;
    index.columnsNotNull = true;
    indexes.insert(indexes.begin(), std::move(index));
  }
  return indexes;
}

std::string QuoteMssqlName(std::string_view name) {
  return platform::Enclosed(name, '[', ']');
}

std::string CreateTableForColumns(std::string_view table, const std::vector<TAdoField>& fields) {
  // The table name is written as given, without QuoteMssqlName.
  std::string text = "CREATE TABLE " + std::string(table) + " (";
  for (size_t index = 0; index < fields.size(); ++index) {
    std::string name = QuoteMssqlName(fields[index].name);
    // Names are padded to 32 characters so the types line up; longer names are left as they are.
    if (name.size() < kNameColumnWidth)
      name.resize(kNameColumnWidth, ' ');
    text += "\r\n" + name + " " + MssqlTypeOf(fields[index]);
    // Each separating comma opens the next column's line, and lines end in CRLF.
    text += index + 1 < fields.size() ? "\r\n," : "\r\n";
  }
  return text + "\r\n)";
}

}  // namespace uniaccess::ado
