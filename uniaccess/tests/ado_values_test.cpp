// How the columns SQL Server's driver describes become dataset fields, and
// their display texts field values: the types SQLite's driver never reports
// (NVARCHAR, DATETIME2 and TIME with fractions, MONEY and wide DECIMALs).

#include "uniaccess/ado/ado_values.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <vector>

namespace uniaccess::ado {
namespace {

using dataset::TFieldType;

// A SQL type code used like any sqlext.h constant; the "tm" and "tm0" cases expect it to give text
// fields exactly as wide as the column reports, 16 with seven fraction digits and 8 with none.
constexpr int kSsTime2 = -154;

// Each case runs a reported column through KindOfSqlType and then DescribeAdoField, so the kind is
// derived from the same type code and size the column carries.
TEST(AdoValues, ColumnsBecomeTheFieldsThatHoldThemExactly) {
  const struct {
    // Initialised as name, kind, size, scale and SQL type code, the same order the next test
    // spells out with AdoFieldKind values.
    TAdoField column;
    TFieldType type;
    // Zero means the size is not checked; otherwise it is derived from the column, e.g. three
    // bytes per character (CHAR(3) gives 9), or two more than a decimal's precision (38 gives 40,
    // 19 gives 21).
    int size;
    // Expected true only for the two decimal cases, which become text fields rather than numbers.
    bool numberAsText;
  } cases[] = {
      // NVARCHAR(10): UTF-8 takes up to three bytes for each of its characters.
      {{"n", KindOfSqlType(SQL_WVARCHAR, 10), 10, 0, SQL_WVARCHAR},
       TFieldType::ftString,
       30,
       false},
      {{"c", KindOfSqlType(SQL_CHAR, 3), 3, 0, SQL_CHAR}, TFieldType::ftString, 9, false},
      {{"m", KindOfSqlType(SQL_WVARCHAR, 0), 0, 0, SQL_WVARCHAR}, TFieldType::ftMemo, 0, false},
      {{"t", KindOfSqlType(SQL_LONGVARCHAR, 2147483647), 2147483647, 0, SQL_LONGVARCHAR},
       TFieldType::ftMemo,
       0,
       false},
      {{"d", KindOfSqlType(SQL_DECIMAL, 38), 38, 10, SQL_DECIMAL}, TFieldType::ftString, 40, true},
      {{"money", KindOfSqlType(SQL_DECIMAL, 19), 19, 4, SQL_DECIMAL},
       TFieldType::ftString,
       21,
       true},
      {{"dt2", KindOfSqlType(SQL_TYPE_TIMESTAMP, 27), 27, 7, SQL_TYPE_TIMESTAMP},
       TFieldType::ftString,
       27,
       false},
      {{"sdt", KindOfSqlType(SQL_TYPE_TIMESTAMP, 16), 16, 0, SQL_TYPE_TIMESTAMP},
       TFieldType::ftString,
       19,
       false},
      {{"tm", KindOfSqlType(kSsTime2, 16), 16, 7, kSsTime2}, TFieldType::ftString, 16, false},
      {{"tm0", KindOfSqlType(kSsTime2, 8), 8, 0, kSsTime2}, TFieldType::ftString, 8, false},
      {{"day", KindOfSqlType(SQL_TYPE_DATE, 10), 10, 0, SQL_TYPE_DATE},
       TFieldType::ftString,
       10,
       false},
      {{"bit", KindOfSqlType(SQL_BIT, 1), 1, 0, SQL_BIT}, TFieldType::ftInteger, 0, false},
      {{"ti", KindOfSqlType(SQL_TINYINT, 3), 3, 0, SQL_TINYINT}, TFieldType::ftInteger, 0, false},
      {{"big", KindOfSqlType(SQL_BIGINT, 19), 19, 0, SQL_BIGINT}, TFieldType::ftLargeint, 0, false},
      {{"real", KindOfSqlType(SQL_REAL, 7), 7, 0, SQL_REAL}, TFieldType::ftFloat, 0, false},
      {{"vb", KindOfSqlType(SQL_VARBINARY, 16), 16, 0, SQL_VARBINARY},
       TFieldType::ftBlob,
       0,
       false},
      {{"guid", KindOfSqlType(SQL_GUID, 36), 36, 0, SQL_GUID}, TFieldType::ftMemo, 0, false},
  };
  for (const auto& c : cases) {
    const UniFieldDesc desc = DescribeAdoField(c.column);
    EXPECT_EQ(desc.name, c.column.name);
    EXPECT_EQ(desc.type, c.type) << c.column.name;
    EXPECT_EQ(desc.numberAsText, c.numberAsText) << c.column.name;
    // Only date, date-time and time kinds must carry a text type name; every other kind must leave
    // it empty.
    const bool temporal = c.column.kind == AdoFieldKind::kDate ||
                          c.column.kind == AdoFieldKind::kDateTime ||
                          c.column.kind == AdoFieldKind::kTime;
    EXPECT_EQ(desc.textTypeName.empty(), !temporal) << c.column.name;
    // Memo, blob, integer and float fields expect 0 here, so their sizes are not compared.
    if (c.size > 0) {
      EXPECT_EQ(desc.size, c.size) << c.column.name;
    }
  }
}

// One record image holds six fields, and each value arrives as the display text the driver
// returns.
TEST(AdoValues, DisplayTextsConvertIntoTheImage) {
  const std::vector<UniFieldDesc> descs = {
      DescribeAdoField({"dt2", AdoFieldKind::kDateTime, 27, 7, SQL_TYPE_TIMESTAMP}),
      DescribeAdoField({"dec", AdoFieldKind::kDecimal, 38, 10, SQL_DECIMAL}),
      DescribeAdoField({"n", AdoFieldKind::kString, 2, 0, SQL_WVARCHAR}),
      DescribeAdoField({"bit", AdoFieldKind::kBit, 1, 0, SQL_BIT}),
      DescribeAdoField({"f", AdoFieldKind::kFloat, 15, 0, SQL_DOUBLE}),
      DescribeAdoField({"i", AdoFieldKind::kInteger, 10, 0, SQL_INTEGER}),
  };
  const RecordLayout layout(descs);
  std::vector<uint8_t> image(static_cast<size_t>(layout.RecordSize()));
  // Clear runs before any put, so field 5's presence byte starts at 0 and the failed put at the
  // end can be checked to leave it there.
  layout.Clear(image.data());
  // One problem string is shared by every call; it must still be empty after the five successful
  // puts.
  std::string problem;
  // Seven fraction digits, more than a double could carry exactly, are stored as text.
  EXPECT_TRUE(PutAdoValue(layout, image.data(), 0, "2003-05-17 13:45:30.1234567", problem));
  // A 38-digit value with a sign is kept as text, so no digit is rounded away.
  EXPECT_TRUE(
      PutAdoValue(layout, image.data(), 1, "-1234567890123456789012345678.0123456789", problem));
  // Two characters taking three UTF-8 bytes fit, because a size of 2 reserves three bytes per
  // character.
  EXPECT_TRUE(PutAdoValue(layout, image.data(), 2, "Őr", problem));
  EXPECT_TRUE(PutAdoValue(layout, image.data(), 3, "1", problem));
  EXPECT_TRUE(PutAdoValue(layout, image.data(), 4, "1.5E3", problem));
  EXPECT_TRUE(problem.empty()) << problem;
  // Reads the zero-terminated text stored at the field's slot offset.
  auto text = [&](int index) {
    return std::string(reinterpret_cast<const char*>(image.data() + layout.Slot(index).offset));
  };
  EXPECT_EQ(text(0), "2003-05-17 13:45:30.1234567") << "every digit of the fraction";
  EXPECT_EQ(text(1), "-1234567890123456789012345678.0123456789");
  EXPECT_EQ(text(2), "Őr");
  // A bit is stored as a four-byte integer.
  int32_t bit = 0;
  std::memcpy(&bit, image.data() + layout.Slot(3).offset, 4);
  EXPECT_EQ(bit, 1);
  // A float is stored as an eight-byte double, so "1.5E3" reads back as 1500.
  double number = 0;
  std::memcpy(&number, image.data() + layout.Slot(4).offset, 8);
  EXPECT_DOUBLE_EQ(number, 1500);
  // A text that is no number is reported and the field stays NULL.
  EXPECT_FALSE(PutAdoValue(layout, image.data(), 5, "12abc", problem));
  // The message names the failed conversion and repeats the rejected text.
  EXPECT_EQ(problem, "UniSQLerror StrToInt 12abc");
  EXPECT_EQ(image[static_cast<size_t>(layout.Slot(5).PresenceOffset())], 0);
}

// DeclaredType rebuilds a type as it would be written in a table definition.
TEST(AdoValues, ColumnSchemaRowsGiveTheDeclaredTypes) {
  const struct {
    ColumnSchemaRow column;
    const char* declared;
  } cases[] = {
      {{"a", "nvarchar", 20, 0, false}, "nvarchar(20)"},
      {{"a", "nvarchar", 1073741823, 0, false}, "nvarchar(max)"},
      {{"a", "varchar", 8000, 0, false}, "varchar(8000)"},
      {{"a", "varbinary", 0, 0, false}, "varbinary(max)"},
      {{"a", "decimal", 12, 2, true}, "decimal(12,2)"},
      {{"a", "numeric", 38, 0, true}, "numeric(38,0)"},
      {{"a", "datetime2", 27, 7, true}, "datetime2(7)"},
      {{"a", "time", 16, 7, true}, "time(7)"},
      {{"a", "datetime", 23, 3, true}, "datetime"},
      {{"a", "int identity", 10, 0, true}, "int"},
      {{"a", "bigint", 19, 0, true}, "bigint"},
      {{"a", "varchar(20)", 20, 0, false}, "varchar(20)"},
  };
  // Sizes of 1073741823 or 0 give "max", while datetime, int and bigint drop their size, and
  // "identity" is removed.
  for (const auto& c : cases)
    EXPECT_EQ(DeclaredType(c.column), c.declared) << c.column.typeName;
}

// Only b has its last flag set, which the columnsNotNull check below reads as b accepting NULL.
TEST(AdoValues, IndexesAreGatheredFromTheSchemas) {
  const std::vector<ColumnSchemaRow> columns = {{"id", "int", 10, 0, true, false},
                                                {"a", "int", 10, 0, true, false},
                                                {"b", "int", 10, 0, true, true}};
  // SQL Server: the key's own index, named like the key, columns out of order.
  std::vector<IndexInfo> indexes = IndexesFromSchema({{"ix_ab", false, 2, "b"},
                                                      {"PK_t", true, 1, "id"},
                                                      {"ix_ab", false, 1, "a"},
                                                      {"ux_a", true, 1, "a"}},
                                                     {{"PK_t", 1, "id"}}, columns);
  // Indexes come out in the order their names first appear, and ix_ab's rows, given as ordinals 2
  // then 1, are sorted into a, b.
  ASSERT_EQ(indexes.size(), 3u);
  EXPECT_EQ(indexes[0].name, "ix_ab");
  EXPECT_EQ(indexes[0].columns, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(indexes[0].unique);
  EXPECT_FALSE(indexes[0].columnsNotNull) << "b takes NULL";
  // PK_t is the primary index because the key row carries the same name.
  EXPECT_TRUE(indexes[1].primary);
  // ux_a is unique, and its only column, a, does not take NULL.
  EXPECT_TRUE(indexes[2].unique && indexes[2].columnsNotNull && !indexes[2].primary);

  // A key without an index of its own comes first, named after the key.
  indexes = IndexesFromSchema({{"ux_a", true, 1, "a"}}, {{"", 2, "a"}, {"", 1, "id"}}, columns);
  // An unnamed key with no matching index becomes "PRIMARY", placed first, with its columns
  // ordered by ordinal: id, then a.
  ASSERT_EQ(indexes.size(), 2u);
  EXPECT_EQ(indexes[0].name, "PRIMARY");
  EXPECT_EQ(indexes[0].columns, (std::vector<std::string>{"id", "a"}));
  EXPECT_TRUE(indexes[0].primary && indexes[0].unique && indexes[0].columnsNotNull);
  EXPECT_FALSE(indexes[1].primary);

  // With no index or key rows, the result is empty even though columns are given.
  EXPECT_TRUE(IndexesFromSchema({}, {}, columns).empty());
}

}  // namespace
}  // namespace uniaccess::ado
