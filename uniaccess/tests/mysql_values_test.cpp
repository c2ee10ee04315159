// Column facts to fields and column texts to values, without a server.

#include "uniaccess/mysql/mysql_values.h"

#include <gtest/gtest.h>
#include <mysql.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/format_settings.h"
#include "uniaccess/unisql_query.h"

namespace uniaccess::mysql {
namespace {

using dataset::TFieldType;

// DescribeMysqlColumn gets one MysqlColumnFacts per row of the table and must give that row's
// field type and numberAsText flag. Neighbouring rows differ in one fact to show what decides. BIT
// of length 64 becomes ftString with numberAsText, but length 9 stays ftLargeint. LONG moves from
// ftInteger to ftLargeint once unsigned. VAR_STRING and STRING turn to ftBlob when binary, and
// BLOB gives ftMemo unless binary.
TEST(MysqlColumns, EveryTypeCodeMapsToAField) {
  struct Case {
    int type;
    bool isUnsigned;
    bool isBinary;
    uint64_t length;
    unsigned decimals;
    TFieldType expected;
    // Set only in the DECIMAL, NEWDECIMAL, unsigned LONGLONG and 64-bit BIT rows, which are the
    // numeric types that come out as ftString.
    bool numberAsText;
  };
  const Case cases[] = {
      // Exact numbers beyond a double or a signed 64-bit integer keep their text.
      {MYSQL_TYPE_DECIMAL, false, false, 10, 2, TFieldType::ftString, true},
      {MYSQL_TYPE_NEWDECIMAL, false, false, 22, 2, TFieldType::ftString, true},
      {MYSQL_TYPE_LONGLONG, true, false, 20, 0, TFieldType::ftString, true},
      {MYSQL_TYPE_BIT, true, false, 64, 0, TFieldType::ftString, true},
      {MYSQL_TYPE_BIT, true, false, 9, 0, TFieldType::ftLargeint, false},
      {MYSQL_TYPE_FLOAT, false, false, 12, 31, TFieldType::ftFloat, false},
      {MYSQL_TYPE_DOUBLE, false, false, 22, 31, TFieldType::ftFloat, false},
      {MYSQL_TYPE_TINY, false, false, 4, 0, TFieldType::ftInteger, false},
      {MYSQL_TYPE_SHORT, false, false, 6, 0, TFieldType::ftInteger, false},
      {MYSQL_TYPE_INT24, false, false, 9, 0, TFieldType::ftInteger, false},
      {MYSQL_TYPE_LONG, false, false, 11, 0, TFieldType::ftInteger, false},
      {MYSQL_TYPE_LONG, true, false, 10, 0, TFieldType::ftLargeint, false},
      {MYSQL_TYPE_LONGLONG, false, false, 20, 0, TFieldType::ftLargeint, false},
      {MYSQL_TYPE_YEAR, true, false, 4, 0, TFieldType::ftInteger, false},
      // Dates and times are the server's text: fractions of a second and
      // zero dates stay as stored.
      {MYSQL_TYPE_TIMESTAMP, false, false, 19, 0, TFieldType::ftString, false},
      {MYSQL_TYPE_DATETIME, false, false, 19, 0, TFieldType::ftString, false},
      {MYSQL_TYPE_DATETIME, false, false, 26, 6, TFieldType::ftString, false},
      {MYSQL_TYPE_TIME, false, false, 14, 3, TFieldType::ftString, false},
      {MYSQL_TYPE_DATE, false, false, 10, 0, TFieldType::ftString, false},
      {MYSQL_TYPE_NEWDATE, false, false, 10, 0, TFieldType::ftString, false},
      // TIME is a duration beyond a day or below zero: the server's text.
      {MYSQL_TYPE_TIME, false, false, 10, 0, TFieldType::ftString, false},
      {MYSQL_TYPE_ENUM, false, false, 4, 0, TFieldType::ftString, false},
      {MYSQL_TYPE_SET, false, false, 4, 0, TFieldType::ftString, false},
      {MYSQL_TYPE_VAR_STRING, false, false, 10, 0, TFieldType::ftString, false},
      {MYSQL_TYPE_STRING, false, false, 10, 0, TFieldType::ftString, false},
      {MYSQL_TYPE_VAR_STRING, false, true, 10, 0, TFieldType::ftBlob, false},
      {MYSQL_TYPE_STRING, false, true, 4, 0, TFieldType::ftBlob, false},
      {MYSQL_TYPE_BLOB, false, false, 65535, 0, TFieldType::ftMemo, false},
      {MYSQL_TYPE_BLOB, false, true, 65535, 0, TFieldType::ftBlob, false},
      {MYSQL_TYPE_LONG_BLOB, false, false, 4294967295, 0, TFieldType::ftMemo, false},
      {MYSQL_TYPE_JSON, false, false, 4294967295, 0, TFieldType::ftMemo, false},
      {MYSQL_TYPE_GEOMETRY, false, true, 4294967295, 0, TFieldType::ftBlob, false},
      {MYSQL_TYPE_NULL, false, false, 0, 0, TFieldType::ftString, false},
  };
  for (const Case& c : cases) {
    MysqlColumnFacts facts;
    facts.name = "c";
    facts.type = c.type;
    facts.isUnsigned = c.isUnsigned;
    facts.isBinary = c.isBinary;
    facts.length = c.length;
    facts.decimals = c.decimals;
    const UniFieldDesc desc = DescribeMysqlColumn(facts);
    EXPECT_EQ(desc.type, c.expected) << "type " << c.type << " length " << c.length;
    EXPECT_EQ(desc.numberAsText, c.numberAsText) << "type " << c.type << " length " << c.length;
    // A text field must be at least as wide as the declared length; BIT is left out because its
    // declared length counts bits, not characters.
    if (desc.type == TFieldType::ftString && c.type != MYSQL_TYPE_BIT) {
      EXPECT_GE(desc.size, static_cast<int>(c.length)) << "type " << c.type;
    }
  }
}

TEST(MysqlColumns, LiteralKindsAndBits) {
  // The second argument is a character set number. With kBinaryCharset, BIT, BLOB and VAR_STRING
  // become hex literals, while a BLOB with another number, 45 here, is quoted text; exact numbers
  // and YEAR are written bare.
  EXPECT_EQ(LiteralKindOf(MYSQL_TYPE_NEWDECIMAL, kBinaryCharset), MysqlLiteralKind::kNumber);
  EXPECT_EQ(LiteralKindOf(MYSQL_TYPE_YEAR, kBinaryCharset), MysqlLiteralKind::kNumber);
  EXPECT_EQ(LiteralKindOf(MYSQL_TYPE_BIT, kBinaryCharset), MysqlLiteralKind::kHex);
  EXPECT_EQ(LiteralKindOf(MYSQL_TYPE_BLOB, kBinaryCharset), MysqlLiteralKind::kHex);
  EXPECT_EQ(LiteralKindOf(MYSQL_TYPE_VAR_STRING, kBinaryCharset), MysqlLiteralKind::kHex);
  EXPECT_EQ(LiteralKindOf(MYSQL_TYPE_BLOB, 45), MysqlLiteralKind::kText);
  // Dates and times are numbers' neighbours in the protocol but need quotes.
  EXPECT_EQ(LiteralKindOf(MYSQL_TYPE_DATETIME, kBinaryCharset), MysqlLiteralKind::kText);
  EXPECT_EQ(LiteralKindOf(MYSQL_TYPE_TIME, kBinaryCharset), MysqlLiteralKind::kText);
  // MysqlBits reads the bytes as one big-endian unsigned number: 0x01 then 0x00 is 1 * 256 + 0 =
  // 256, eight 0xFF bytes fill all 64 bits, and no bytes give 0.
  EXPECT_EQ(MysqlBits(std::string("\x01\x00", 2)), 256u);
  EXPECT_EQ(MysqlBits(std::string(8, '\xFF')), UINT64_MAX);
  EXPECT_EQ(MysqlBits(""), 0u);
}

TEST(MysqlColumns, StringWidthIsTheDeclaredWidthOrOne) {
  MysqlColumnFacts facts;
  facts.type = MYSQL_TYPE_VAR_STRING;
  // size keeps the declared length of 40, while displayWidth divides it by charMaxLen: 40 / 4 =
  // 10.
  facts.length = 40;
  facts.charMaxLen = 4;
  UniFieldDesc desc = DescribeMysqlColumn(facts);
  EXPECT_EQ(desc.size, 40);
  EXPECT_EQ(desc.displayWidth, 10);
  facts.length = 0;
  // A declared length of zero still gives a field one wide.
  EXPECT_EQ(DescribeMysqlColumn(facts).size, 1);
  // A function result declared enormous takes the longest value it holds.
  facts.length = 4294967295u;
  facts.maxLength = 120000;
  EXPECT_EQ(DescribeMysqlColumn(facts).size, 120000);
}

// MysqlFloat takes '.' as the decimal point whichever separator ScopedDecimalSeparator makes
// current, so the same texts read the same under '.' and ','.
TEST(MysqlTexts, FloatsReadWhateverTheDecimalSeparator) {
  for (char separator : {'.', ','}) {
    platform::ScopedDecimalSeparator scoped(separator);
    std::string cleaned;
    EXPECT_EQ(MysqlFloat("12.5", cleaned), 12.5) << separator;
    EXPECT_EQ(MysqlFloat("1.5e3", cleaned), 1500.0) << separator;
    EXPECT_EQ(MysqlFloat("-0.25", cleaned), -0.25) << separator;
    // On a text it cannot read, MysqlFloat returns no value and leaves in cleaned the text with
    // each '.' turned into the current separator: under ',' "1.2.3" becomes "1,2,3".
    EXPECT_FALSE(MysqlFloat("1.2.3", cleaned).has_value());
    EXPECT_EQ(cleaned, std::string("1") + separator + "2" + separator + "3");
  }
}

// The server's plain texts are read by a quicker path than the cleaning
// one: both must give the same double, to the last bit.
TEST(MysqlTexts, PlainFloatTextsReadAsTheCleaningPathReadsThem) {
  // The texts reach the edges of double: both zeros, the smallest normal and smallest subnormal
  // values, the largest finite value, 2^53 + 1 which must round to 2^53, a 30-digit integer beyond
  // 64 bits, and a capital E exponent.
  const char* const texts[] = {"0",
                               "-0",
                               "1",
                               "12.5",
                               "-0.25",
                               "0.1",
                               "3.141592653589793",
                               "2.2250738585072014e-308",
                               "4.9406564584124654e-324",
                               "1.7976931348623157e308",
                               "9007199254740993",
                               "123456789012345678901234567890",
                               "1.5E3",
                               "1e-07",
                               "-6.02214076e23",
                               "0.30000000000000004"};
  for (char separator : {'.', ','}) {
    platform::ScopedDecimalSeparator scoped(separator);
    for (const char* text : texts) {
      std::string cleaned;
      const std::optional<double> quick = MysqlFloat(text, cleaned);
      std::string viaLocale(text);
      // The reference value comes from platform::TryStrToFloat after each '.' is swapped for the
      // current separator, as the cleaned text above is prepared.
      std::replace(viaLocale.begin(), viaLocale.end(), '.', separator);
      double slow = 0;
      ASSERT_TRUE(platform::TryStrToFloat(viaLocale, slow)) << text;
      ASSERT_TRUE(quick.has_value()) << text;
      // memcmp compares bit patterns, so "-0" must give negative zero; == would take -0.0 and 0.0
      // as equal.
      EXPECT_EQ(std::memcmp(&*quick, &slow, sizeof slow), 0)
          << text << " " << *quick << " " << slow;
    }
    std::string cleaned;
    // Texts the quick path does not take still read (or fail) as before.
    EXPECT_EQ(MysqlFloat("+5", cleaned), 5.0);
    EXPECT_FALSE(MysqlFloat("1e", cleaned).has_value());
    EXPECT_FALSE(MysqlFloat("--1", cleaned).has_value());
  }
}

// SubstituteParams matches a marker's name without regard to case and without checking where the
// word ends, so with ID, ":idx" becomes "7x". Names are applied one after another: a value is not
// searched again for its own name, so "(:SELF)" stays, but a later name is replaced inside an
// earlier value, so A's ":B" then becomes B's "2".
TEST(QueryParameters, MarkersAreReplacedIgnoringCaseAndWordEnds) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::string expected;
  };
  const Case cases[] = {
      {"select * from t where a=:name and b=:NAME",
       {"NAME"},
       {"'x'"},
       "select * from t where a='x' and b='x'"},
      {"select :idx, :id", {"ID"}, {"7"}, "select 7x, 7"},
      {"select :a, :b", {"A", "B"}, {":B", "2"}, "select 2, 2"},
      {"select :self", {"SELF"}, {"(:SELF)"}, "select (:SELF)"},
      {"select 1", {"X"}, {"9"}, "select 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SubstituteParams(c.text, c.names, c.values), c.expected) << c.text;
  }
  // On a TUniSQLQuery a second SetParam under the same name in another case replaces the first
  // value, so ":Name" becomes 2, and the CR LF line break is kept.
  TUniSQLQuery query;
  query.SetSQL("select :Name\r\nfrom t");
  query.SetParam("name", "1");
  query.SetParam("NAME", "2");
  EXPECT_EQ(query.SubstitutedText(), "select 2\r\nfrom t");
}

}  // namespace
}  // namespace uniaccess::mysql

namespace uniaccess::mysql {
namespace {

// Each view must come after every view of the same database that it reads: c_low before b_mid
// before a_top, and a_plain before odd`name. Otherwise the given order holds: a_plain, c_low,
// d_near, odd`name and z_first keep it, and b_mid and a_top follow once their views are placed.
// References to `other` or to c_low2, which is no view, add no dependency.
TEST(MysqlViews, AViewComesAfterTheViewsItReads) {
  const std::vector<MysqlView> views = {
      {"a_top", "select `shop`.`b_mid`.`id` AS `id` from `shop`.`b_mid`"},
      {"a_plain", "select `shop`.`t`.`id` AS `id` from `shop`.`t`"},
      {"b_mid", "select `shop`.`c_low`.`id` AS `id` from `shop`.`c_low`"},
      {"c_low", "select `shop`.`t`.`id` AS `id` from `shop`.`t`"},
      // A name that only begins like another view's is not a reference.
      {"d_near", "select `shop`.`c_low2`.`id` AS `id` from `shop`.`c_low2`"},
      {"odd`name", "select 1 from `shop`.`a_plain`"},
      {"z_first", "select 1 from `other`.`a_top`"},  // another database's view
  };
  EXPECT_EQ(ViewsInDependencyOrder(views, "shop"),
            (std::vector<std::string>{"a_plain", "c_low", "d_near", "odd`name", "z_first", "b_mid",
                                      "a_top"}));
  // A cycle keeps the given order for what is left.
  const std::vector<MysqlView> cycle = {
      {"p", "select * from `shop`.`q`"}, {"q", "select * from `shop`.`p`"}, {"r", "select 1"}};
  // p and q read each other, so neither can be placed first. r reads no view and leads, and then p
  // and q follow in the given order.
  EXPECT_EQ(ViewsInDependencyOrder(cycle, "shop"), (std::vector<std::string>{"r", "p", "q"}));
}

}  // namespace
}  // namespace uniaccess::mysql
