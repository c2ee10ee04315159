/*
 * Tests the CSV component end to end through files in a temporary directory: round trips in both
 * dialects, the exact bytes each dialect writes, how a standard header maps columns, translated
 * messages, bad-row reports and the user's choices about them, quote faults, cancelling, what a
 * failure leaves behind, links and endless lines. CsvTest builds each component bound to a dataset
 * and a file. ScriptedUserDialogs answers a shown message with the button queued by AnswerMessage
 * and records the message, so a test queues an answer before each call that shows one and then
 * checks Shown(). CsvCellBuffer is also tested on its own.
 */
#include "interchange/csv_exp_imp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "interchange/csv_cell_buffer.h"
#include "interchange/tests/interchange_fixture.h"
#include "platform/errors.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "platform/testing/temp_directory.h"

namespace interchange {
namespace {

using dataset::TFieldType;
using dataset::TMemoryDataSet;
using dataset::Variant;
using platform::DialogButton;
using platform::testing::ReadFileBytes;
using platform::testing::ScriptedUserDialogs;
using platform::testing::TempDirectory;
using platform::testing::WriteFileBytes;
using namespace interchange::testing;

class CsvTest : public ::testing::Test {
 protected:
  // A component bound to `dataSet`, writing `name` in the test's directory,
  // without completion messages.
  TCSVEXPIMP& Component(dataset::TDataSet& dataSet, std::string_view name = "data.csv") {
    // The objects sit behind unique_ptr, so growing the vectors moves no component, and every
    // reference this returns stays valid until the fixture is destroyed.
    sources_.push_back(std::make_unique<dataset::TDataSource>(&dataSet));
    components_.push_back(std::make_unique<TCSVEXPIMP>());
    TCSVEXPIMP& csv = *components_.back();
    csv.SetDatasource(sources_.back().get());
    csv.SetCSVnev(dir_.File(name));
    csv.SetOKMsg(false);
    return csv;
  }

  FormatSettingsGuard formats_;
  ScriptedUserDialogs dialogs_;
  TempDirectory dir_;
  // Declared before components_, so the components are destroyed first, while the data sources
  // they point to still exist.
  std::vector<std::unique_ptr<dataset::TDataSource>> sources_;
  std::vector<std::unique_ptr<TCSVEXPIMP>> components_;
};

// One round-trip setup: the separator, whether the file has a header line, and whether the Central
// European formats are in use.
struct RoundTripCase {
  const char* separator;
  bool header;
  bool localFormats;
};

class CsvRoundTripTest : public CsvTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(CsvRoundTripTest, GivesBackEveryValue) {
  const RoundTripCase& param = GetParam();
  if (param.localFormats) {
    UseCentralEuropeanFormats();
  }
  // Every field type plus the awkward rows: four records that the export must write and the import
  // must give back the same.
  auto source = EveryTypeDataSet();
  AddAwkwardRows(*source);
  auto target = EmptyCopy(*source);

  TCSVEXPIMP& out = Component(*source);
  out.SetElvalaszt(param.separator);
  out.SetElsonemkell(param.header);
  EXPECT_EQ(out.Export().records, 4);

  TCSVEXPIMP& in = Component(*target);
  in.SetElvalaszt(param.separator);
  in.SetElsonemkell(param.header);
  const TTransferResult result = in.Import();
  EXPECT_TRUE(result.Completed());
  EXPECT_EQ(result.records, 4);
  ExpectSameRecords(*source, *target);
  // Whatever happened inside, the locale's separator is back.
  EXPECT_EQ(platform::GlobalFormatSettings().decimalSeparator, param.localFormats ? ',' : '.');
}

// Semicolon, comma and tab separators, with and without a header line, with '.' and with the local
// decimal comma.
INSTANTIATE_TEST_SUITE_P(Separators, CsvRoundTripTest,
                         ::testing::Values(RoundTripCase{";", false, false},
                                           RoundTripCase{",", true, false},
                                           RoundTripCase{"\t", true, true},
                                           RoundTripCase{";", true, true}));

TEST_F(CsvTest, FileLayout) {
  TMemoryDataSet dataSet;
  auto& defs = dataSet.FieldDefs();
  defs.Add("text", TFieldType::ftString, 40);
  defs.Add("ratio", TFieldType::ftFloat);
  defs.Add("count", TFieldType::ftInteger);
  defs.Add("small", TFieldType::ftSmallint);
  defs.Add("flag", TFieldType::ftBoolean);
  defs.Add("price", TFieldType::ftCurrency);
  defs.Add("whole", TFieldType::ftBCD, 0);
  defs.Add("day", TFieldType::ftDate);
  defs.Add("clock", TFieldType::ftTime);
  defs.Add("stamp", TFieldType::ftDateTime);
  dataSet.CreateDataSet();
  dataSet.AppendRecord({Variant::FromString("He said \"hi\"; ok"), Variant::FromDouble(3.5),
                        Variant::FromInteger(42), Variant::FromSmallint(7),
                        Variant::FromBoolean(true), Variant::FromDouble(12.5),
                        Variant::FromDouble(1234),
                        Variant::FromDateTime(platform::EncodeDate(2024, 1, 31)),
                        Variant::FromDateTime(platform::EncodeTime(8, 5, 9, 0)),
                        Variant::FromDateTime(Stamp(2024, 1, 31, 8, 5, 9, 30))});
  std::vector<Variant> nulls(10, Variant::Null());
  dataSet.AppendRecord(nulls);
  // Numbers too long for their width, and more decimals than the fixed form keeps.
  dataSet.AppendRecord(
      {Variant::FromString(""), Variant::FromDouble(1234567.125), Variant::FromInteger(-2147483647),
       Variant::FromSmallint(-32768), Variant::FromBoolean(false), Variant::FromDouble(0.125),
       Variant::FromDouble(-5), Variant::FromDateTime(platform::EncodeDate(1999, 12, 1)),
       Variant::FromDateTime(platform::EncodeTime(23, 0, 0, 5)),
       Variant::FromDateTime(platform::EncodeDate(2000, 2, 3))});

  TCSVEXPIMP& csv = Component(dataSet, "layout.csv");
  csv.SetElsonemkell(true);
  csv.SetOKMsg(true);
  dialogs_.AnswerMessage(DialogButton::kOk);
  EXPECT_EQ(csv.Export().records, 3);

  // Traced through BrindleValue: 3.5 takes 4 decimals, 3.5000, padded to 12; currency 12.5 takes
  // 2, 12.50, padded to 14; the unsized BCD 1234 takes none. In the third row 1234567.1250 fills
  // its 12 exactly, 0.125 would round at 2 decimals and is written whole, and a date-time with no
  // time part is the date alone. Every value, the header's too, ends with the separator, so the
  // NULL row is ten semicolons.
  EXPECT_EQ(ReadFileBytes(csv.CSVnev()),
            "text;ratio;count;small;flag;price;whole;day;clock;stamp;\r\n"
            "\"He said \"\"hi\"\"; ok\";      3.5000;          42;      7;True;         12.50;"
            "          1234;2024-01-31;08:05:09;2024-01-31 08:05:09.030;\r\n"
            ";;;;;;;;;;\r\n"
            "\"\";1234567.1250; -2147483647; -32768;False;         0.125;            -5;"
            "1999-12-01;23:00:00.005;2000-02-03;\r\n");
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].message.caption, "CSV file written");
  EXPECT_EQ(dialogs_.Shown()[0].message.text, "Exported 3 records to " + csv.CSVnev());
}

// The standard dialect: a header, commas, quotes only where needed (and
// for an empty text, which stays apart from NULL), ISO dates whatever the
// locale, "." decimals, no padding, bytes in hexadecimal.
TEST_F(CsvTest, StandardFileLayout) {
  UseCentralEuropeanFormats();
  TMemoryDataSet dataSet;
  auto& defs = dataSet.FieldDefs();
  defs.Add("text", TFieldType::ftString, 40);
  defs.Add("ratio", TFieldType::ftFloat);
  defs.Add("count", TFieldType::ftLargeint);
  defs.Add("flag", TFieldType::ftBoolean);
  defs.Add("day", TFieldType::ftDate);
  defs.Add("clock", TFieldType::ftTime);
  defs.Add("stamp", TFieldType::ftDateTime);
  defs.Add("raw", TFieldType::ftVarBytes, 8);
  defs.Add("a,b", TFieldType::ftString, 8);
  dataSet.CreateDataSet();
  dataSet.AppendRecord({Variant::FromString("He said \"hi\", ok"), Variant::FromDouble(3.5),
                        Variant::FromInt64(-9223372036854775807LL - 1), Variant::FromBoolean(true),
                        Variant::FromDateTime(platform::EncodeDate(1, 1, 1)),
                        Variant::FromDateTime(platform::EncodeTime(23, 59, 59, 500)),
                        Variant::FromDateTime(Stamp(9999, 12, 31, 8, 5, 9, 30)),
                        Variant::FromBytes({0x00, 0xff, 0x41}), Variant::FromString("x")});
  dataSet.AppendRecord(std::vector<Variant>(9, Variant::Null()));
  dataSet.AppendRecord(
      {Variant::FromString(""), Variant::FromDouble(-0.0), Variant::FromInt64(0),
       Variant::FromBoolean(false), Variant::FromDateTime(platform::EncodeDate(2024, 2, 29)),
       Variant::FromDateTime(0), Variant::FromDateTime(platform::EncodeDate(2000, 1, 1)),
       Variant::FromBytes({}), Variant::FromString("two\r\nl")});
  dataSet.AppendRecord({Variant::FromString(" padded "), Variant::FromDouble(1e-300),
                        Variant::FromInt64(42), Variant::FromBoolean(true), Variant::Null(),
                        Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
  TCSVEXPIMP& csv = Component(dataSet, "standard.csv");
  csv.SetDialect(TCsvDialect::kStandard);
  csv.SetElvalaszt(";");  // the standard dialect has its own
  EXPECT_EQ(csv.Export().records, 4);
  // The file has commas despite the ';' set above. The NULL row has eight commas for nine fields,
  // since separators stand only between values. -0.0 gives -0, 1e-300 gives 1E-300, empty bytes
  // give \x, " padded " stays unquoted, and the line break in two\r\nl stays inside the quotes.
  EXPECT_EQ(ReadFileBytes(csv.CSVnev()),
            "text,ratio,count,flag,day,clock,stamp,raw,\"a,b\"\r\n"
            "\"He said \"\"hi\"\", ok\",3.5,-9223372036854775808,true,0001-01-01,23:59:59.500,"
            "9999-12-31 08:05:09.030,\\x00ff41,x\r\n"
            ",,,,,,,,\r\n"
            "\"\",-0,0,false,2024-02-29,00:00:00,2000-01-01 00:00:00,\\x,\"two\r\nl\"\r\n"
            " padded ,1E-300,42,true,,,,,\r\n");

  auto copy = EmptyCopy(dataSet);
  TCSVEXPIMP& in = Component(*copy, "standard.csv");
  in.SetDialect(TCsvDialect::kStandard);
  EXPECT_EQ(in.Import().records, 4);
  ExpectSameRecords(dataSet, *copy);
  copy->First();
  copy->Next();
  copy->Next();
  // In the third record -0 keeps its sign, and \x reads back as empty bytes, not NULL.
  EXPECT_TRUE(std::signbit(copy->FieldByName("ratio").AsFloat())) << "-0 stays negative";
  EXPECT_FALSE(copy->FieldByName("raw").IsNull());
}

class CsvStandardRoundTripTest : public CsvTest, public ::testing::WithParamInterface<bool> {};

// The parameter chooses the Central European formats or leaves the defaults; the standard dialect
// must round-trip either way.
TEST_P(CsvStandardRoundTripTest, GivesBackEveryValue) {
  if (GetParam()) {
    UseCentralEuropeanFormats();
  }
  auto source = EveryTypeDataSet();
  AddAwkwardRows(*source);
  auto target = EmptyCopy(*source);
  TCSVEXPIMP& out = Component(*source);
  out.SetDialect(TCsvDialect::kStandard);
  EXPECT_EQ(out.Export().records, 4);
  TCSVEXPIMP& in = Component(*target);
  in.SetDialect(TCsvDialect::kStandard);
  const TTransferResult result = in.Import();
  EXPECT_TRUE(result.Completed());
  EXPECT_EQ(result.records, 4);
  ExpectSameRecords(*source, *target);
}

INSTANTIATE_TEST_SUITE_P(Locales, CsvStandardRoundTripTest, ::testing::Bool());

// A standard file's header names its columns: in any order, some fields
// left out (they stay NULL); a name no field has, or one named twice,
// refuses the file.
TEST_F(CsvTest, TheStandardHeaderNamesTheColumns) {
  TMemoryDataSet dataSet;
  dataSet.FieldDefs().Add("id", TFieldType::ftInteger);
  dataSet.FieldDefs().Add("name", TFieldType::ftString, 10);
  dataSet.FieldDefs().Add("note", TFieldType::ftString, 10);
  dataSet.CreateDataSet();
  // The header names name and id in other letter cases and in reverse order, and leaves note out.
  // The last line has no line break; its empty name is NULL, while the quoted "" of the second
  // record is an empty text.
  WriteFileBytes(dir_.File("columns.csv"), "Name,ID\r\nann,1\r\n\"\",2\r\n,3");
  TCSVEXPIMP& csv = Component(dataSet, "columns.csv");
  csv.SetDialect(TCsvDialect::kStandard);
  EXPECT_EQ(csv.Import().records, 3);
  dataSet.First();
  EXPECT_EQ(dataSet.FieldByName("id").AsInteger(), 1);
  EXPECT_EQ(dataSet.FieldByName("name").AsString(), "ann");
  EXPECT_TRUE(dataSet.FieldByName("note").IsNull());
  dataSet.Next();
  EXPECT_FALSE(dataSet.FieldByName("name").IsNull());
  dataSet.Next();
  EXPECT_TRUE(dataSet.FieldByName("name").IsNull());

  for (const auto& [header, reason] :
       {std::pair<std::string, std::string>{"id,nmae", "no field is named 'nmae'"},
        std::pair<std::string, std::string>{"id,name,ID", "a field is named twice: 'ID'"}}) {
    WriteFileBytes(dir_.File("header.csv"), header + "\r\n1,a\r\n");
    TCSVEXPIMP& refused = Component(dataSet, "header.csv");
    refused.SetDialect(TCsvDialect::kStandard);
    dialogs_.AnswerMessage(DialogButton::kOk);
    const TTransferResult result = refused.Import();
    EXPECT_TRUE(result.Refused()) << header;
    EXPECT_EQ(result.badRows, (std::vector<TBadRow>{{1, reason}}));
  }
  EXPECT_EQ(dataSet.RecordCount(), 3);

  // One column: an empty line is its NULL.
  TMemoryDataSet single;
  single.FieldDefs().Add("v", TFieldType::ftString, 5);
  single.CreateDataSet();
  // With one column, the empty third line is one NULL value and the "" line is an empty text.
  WriteFileBytes(dir_.File("single.csv"), "v\r\na\r\n\r\n\"\"\r\n");
  TCSVEXPIMP& one = Component(single, "single.csv");
  one.SetDialect(TCsvDialect::kStandard);
  EXPECT_EQ(one.Import().records, 3);
  single.First();
  single.Next();
  EXPECT_TRUE(single.FieldByName("v").IsNull());
  single.Next();
  EXPECT_FALSE(single.FieldByName("v").IsNull());
}

// The messages' fixed texts go through the translator the caller gives;
// names, numbers and values do not.
TEST_F(CsvTest, MessagesGoThroughTheTranslator) {
  const std::map<std::string, std::string> hungarian = {
      {"Exported ", "Exportálva "},
      {" records to ", " db rekord ide: "},
      {"CSV file written", "CSV file elkészült"},
      {"Rows of ", "A "},
      {" that cannot be stored as they are:", " hibás sorai:"},
      {"line ", "sor "},
      {"not a whole number:", "nem egész szám:"},
      {"Nothing was imported.", "Semmi sem töltődött be."},
      {"CSV import", "CSV betöltés"},
  };
  // Any text the table lacks comes back with a "?" in front, so a fixed text that bypassed the
  // translator, or a name or value that went through it, would break the expected messages.
  const TMessageTranslator translator = [&hungarian](std::string_view text) {
    const auto found = hungarian.find(std::string(text));
    return found == hungarian.end() ? "?" + std::string(text) : found->second;
  };
  TMemoryDataSet dataSet;
  dataSet.FieldDefs().Add("id", TFieldType::ftInteger);
  dataSet.CreateDataSet();
  dataSet.AppendRecord({Variant::FromInteger(1)});
  TCSVEXPIMP& out = Component(dataSet, "one.csv");
  out.SetOKMsg(true);
  out.SetMessageTranslator(translator);
  dialogs_.AnswerMessage(DialogButton::kOk);
  out.Export();
  EXPECT_EQ(dialogs_.Shown()[0].message.caption, "CSV file elkészült");
  EXPECT_EQ(dialogs_.Shown()[0].message.text, "Exportálva 1 db rekord ide: " + out.CSVnev());

  // The only line has x for the integer id, so the heading, the line label, the problem and the
  // closing sentence all go through the translator.
  WriteFileBytes(dir_.File("bad.csv"), "x;\r\n");
  TCSVEXPIMP& in = Component(dataSet, "bad.csv");
  in.SetMessageTranslator(translator);
  dialogs_.AnswerMessage(DialogButton::kOk);
  in.Import();
  EXPECT_EQ(dialogs_.Shown()[1].message.caption, "CSV betöltés");
  EXPECT_EQ(dialogs_.Shown()[1].message.text,
            "A " + in.CSVnev() + " hibás sorai:\r\nsor 1: id: nem egész szám: 'x'\r\n" +
                "Semmi sem töltődött be.");
}

TEST_F(CsvTest, OldFilesImportAsTheyDid) {
  TMemoryDataSet dataSet;
  auto& defs = dataSet.FieldDefs();
  defs.Add("text", TFieldType::ftString, 40);
  defs.Add("ratio", TFieldType::ftFloat);
  defs.Add("count", TFieldType::ftInteger);
  defs.Add("flag", TFieldType::ftBoolean);
  defs.Add("day", TFieldType::ftDate);
  defs.Add("clock", TFieldType::ftTime);
  defs.Add("stamp", TFieldType::ftDateTime);
  defs.Add("last", TFieldType::ftString, 40);
  dataSet.CreateDataSet();
  // The older export turned quotes into "'" and ";" into ",", wrote time
  // fields as their date part and date-times as nothing; a hand-made last
  // value lacks its separator.
  WriteFileBytes(
      dir_.File("old.csv"),
      "text;ratio;count;flag;day;clock;stamp;last;\r\n"
      "\"He said 'hi', ok\";      3.5000;          42;True;2024-01-31;1899-12-30;;tail\r\n"
      "\"R&D\";     -0.2500;          -7;yes;1999-12-01;1899-12-30;;\"a,b\"\r\n"
      "\"\";      0.0000;           0;False;2000-02-29;1899-12-30;;x y \r\n");
  TCSVEXPIMP& csv = Component(dataSet, "old.csv");
  csv.SetElsonemkell(true);
  csv.SetOKMsg(true);
  dialogs_.AnswerMessage(DialogButton::kOk);
  const TTransferResult result = csv.Import();
  EXPECT_EQ(result.records, 3);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].message.caption, "CSV file loaded");
  EXPECT_EQ(dialogs_.Shown()[0].message.text, "Imported 3 records from " + csv.CSVnev());

  dataSet.First();
  EXPECT_EQ(dataSet.FieldByName("text").AsString(), "He said 'hi', ok");
  EXPECT_EQ(dataSet.FieldByName("ratio").AsFloat(), 3.5);
  EXPECT_EQ(dataSet.FieldByName("count").AsInteger(), 42);
  EXPECT_TRUE(dataSet.FieldByName("flag").AsBoolean());
  EXPECT_EQ(dataSet.FieldByName("day").AsDateTime(), platform::EncodeDate(2024, 1, 31));
  // The time field's 1899-12-30 is read by TryStrToDateTime as the date-time 0, and the empty
  // stamp is NULL.
  EXPECT_EQ(dataSet.FieldByName("clock").AsDateTime(), 0);
  EXPECT_TRUE(dataSet.FieldByName("stamp").IsNull());
  // tail lacks its closing separator, yet it is still the last value, because the reader ends a
  // value at the line's end.
  EXPECT_EQ(dataSet.FieldByName("last").AsString(), "tail");
  dataSet.Next();
  EXPECT_EQ(dataSet.FieldByName("text").AsString(), "R&D");
  EXPECT_EQ(dataSet.FieldByName("ratio").AsFloat(), -0.25);
  EXPECT_TRUE(dataSet.FieldByName("flag").AsBoolean());
  EXPECT_EQ(dataSet.FieldByName("last").AsString(), "a,b");
  dataSet.Next();
  EXPECT_FALSE(dataSet.FieldByName("text").IsNull());
  EXPECT_EQ(dataSet.FieldByName("text").AsString(), "");
  EXPECT_FALSE(dataSet.FieldByName("flag").AsBoolean());
  // An unquoted value keeps its trailing blank.
  EXPECT_EQ(dataSet.FieldByName("last").AsString(), "x y ");
}

// The program's own files have a header line only when Elsonemkell says
// so, on export and import alike: it is never guessed from the data, so a
// record that reads like the field names is a record.
TEST_F(CsvTest, AHeaderLineIsSkippedOnlyWhenTheFileHasOne) {
  TMemoryDataSet source;
  source.FieldDefs().Add("name", TFieldType::ftString, 20);
  source.FieldDefs().Add("city", TFieldType::ftString, 20);
  source.CreateDataSet();
  source.AppendRecord({Variant::FromString("name"), Variant::FromString("city")});
  source.AppendRecord({Variant::FromString("NAME"), Variant::FromString("City")});
  source.AppendRecord({Variant::FromString("Béla"), Variant::FromString("Győr")});
  // Either way, rows that spell the field names, in any letter case, must come back as records.
  for (const bool header : {false, true}) {
    SCOPED_TRACE(header ? "with a header" : "without a header");
    TCSVEXPIMP& out = Component(source);
    out.SetElsonemkell(header);
    EXPECT_EQ(out.Export().records, 3);
    auto copy = EmptyCopy(source);
    TCSVEXPIMP& in = Component(*copy);
    in.SetElsonemkell(header);
    EXPECT_EQ(in.Import().records, 3);
    ExpectSameRecords(source, *copy);
  }

  // A header line the import is not told of is a record like any other.
  WriteFileBytes(dir_.File("named.csv"), "\"name\";\"city\";\r\n\"Cecil\";\"Eger\";\r\n");
  auto named = EmptyCopy(source);
  // Without SetElsonemkell(true) the quoted names are the first of two records.
  EXPECT_EQ(Component(*named, "named.csv").Import().records, 2);
  named->First();
  EXPECT_EQ(named->FieldByName("name").AsString(), "name");
}

// Each kind of bad row, with the line it starts on and the reason; the
// rows around it are good.
TEST_F(CsvTest, BadRowsAreNamedWithTheirLineAndReason) {
  TMemoryDataSet dataSet;
  auto& defs = dataSet.FieldDefs();
  defs.Add("id", TFieldType::ftInteger);
  defs.Add("amount", TFieldType::ftFloat);
  defs.Add("day", TFieldType::ftDate);
  defs.Add("note", TFieldType::ftString, 5);
  defs.Add("flag", TFieldType::ftBoolean);
  defs.Add("small", TFieldType::ftSmallint);
  dataSet.CreateDataSet();
  const struct {
    const char* line;
    const char* reason;  // empty for a good row
  } cases[] = {
      {"1;1.5;2024-01-01;\"ok\";True;7;", ""},
      {"2;1,5x;2024-01-02;\"n\";True;7;", "amount: not a number: '1,5x'"},
      {"3;2.5;31st of May;\"d\";True;7;", "day: not a date: '31st of May'"},
      {"x;3.5;2024-01-04;\"i\";True;7;", "id: not a whole number: 'x'"},
      {"5;3.5;2024-01-05;\"sixsix\";True;7;", "note: longer than the field's bytes: 'sixsix'"},
      {"6;3.5;2024-01-06;\"ő\";maybe;7;", "flag: not true or false: 'maybe'"},
      {"7;3.5;2024-01-07;\"s\";no;40000;", "small: out of range: '40000'"},
      {"8;3.5;2024-01-08;\"m\";yes;", "5 values for 6 fields"},
      {"9;3.5;2024-01-09;\"e\";yes;7;extra;", "7 values for 6 fields"},
      {"99999999999;3.5;2024-01-10;\"b\";yes;7;", "id: out of range: '99999999999'"},
      {"\"11\";;;\"multi\r\nline\";;;", "note: longer than the field's bytes: 'multi  line'"},
      {"12;;;;;;", ""},
  };
  std::string content;
  std::vector<TBadRow> expected;
  int line = 1;
  for (const auto& c : cases) {
    content += std::string(c.line) + "\r\n";
    if (*c.reason != '\0') {
      expected.push_back({line, c.reason});
    }
    line += 1 + static_cast<int>(std::string(c.line).find('\n') != std::string::npos);
    // An empty line between records holds none.
    content += "\r\n";
    ++line;
  }
  WriteFileBytes(dir_.File("bad.csv"), content);
  TCSVEXPIMP& csv = Component(dataSet, "bad.csv");
  dialogs_.AnswerMessage(DialogButton::kOk);
  const TTransferResult result = csv.Import();
  // Under the default choice any bad row refuses the import: nothing is stored, and one error
  // message lists the rows.
  EXPECT_TRUE(result.Refused());
  EXPECT_EQ(result.records, 0);
  EXPECT_EQ(result.badRows, expected);
  EXPECT_EQ(result.badRowCount, static_cast<int>(expected.size()));
  EXPECT_EQ(dataSet.RecordCount(), 0) << "a refused import stores nothing";
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].message.kind, platform::MessageKind::kError);
  EXPECT_EQ(dialogs_.Shown()[0].message.caption, "CSV import");
  EXPECT_NE(dialogs_.Shown()[0].message.text.find("line 3: amount: not a number: '1,5x'\r\n"),
            std::string::npos)
      << dialogs_.Shown()[0].message.text;
  EXPECT_NE(dialogs_.Shown()[0].message.text.find("Nothing was imported."), std::string::npos);
}

// The records a check keeps for storing come back as they went in; a
// record beyond the budget is refused, and so is every one after it.
TEST(CsvCellBufferTest, GivesBackTheCellsItKeptUpToItsBudget) {
  // Builds a cell of one kind with its other members at their defaults.
  const auto cell = [](CsvCell::Kind kind) {
    CsvCell made;
    made.kind = kind;
    return made;
  };
  std::vector<CsvCell> first = {cell(CsvCell::Kind::kText), cell(CsvCell::Kind::kInteger),
                                cell(CsvCell::Kind::kFloat), cell(CsvCell::Kind::kNull)};
  // The first text holds a NUL and a 0xff byte, which the read-back compares byte for byte.
  first[0].text = std::string("a\0b\xff", 4);
  first[1].integer = -9223372036854775807LL - 1;
  first[2].number = -0.0;
  std::vector<CsvCell> second = {cell(CsvCell::Kind::kBoolean), cell(CsvCell::Kind::kDateTime),
                                 cell(CsvCell::Kind::kText), cell(CsvCell::Kind::kNone)};
  second[0].flag = true;
  second[1].number = 2958465.99999;
  // The expectations below show that this budget holds both records but not a third made of one
  // NULL cell.
  CsvCellBuffer buffer(1 + 4 + 4 + 9 + 9 + 1 + 2 + 9 + 1 + 4 + 1);
  EXPECT_TRUE(buffer.Append(first));
  EXPECT_TRUE(buffer.Append(second));
  EXPECT_FALSE(buffer.Full());
  EXPECT_FALSE(buffer.Append({cell(CsvCell::Kind::kNull)}));
  EXPECT_TRUE(buffer.Full());
  // Once a record has been refused the buffer stays full, so even an empty record is turned away.
  EXPECT_FALSE(buffer.Append({})) << "nothing after a refused record";
  EXPECT_EQ(buffer.Records(), 2);
  std::vector<CsvCell> back(4);
  for (const std::vector<CsvCell>* kept : {&first, &second}) {
    ASSERT_TRUE(buffer.Next(back));
    for (std::size_t at = 0; at < back.size(); ++at) {
      const CsvCell& want = (*kept)[at];
      EXPECT_EQ(back[at].kind, want.kind) << at;
      if (want.kind == CsvCell::Kind::kText) {
        EXPECT_EQ(back[at].text, want.text);
      }
    }
  }
  EXPECT_EQ(back[0].flag, true);
  EXPECT_EQ(back[1].number, 2958465.99999);
  // The second record's text cell is empty, so back[2].text, which held the first record's bytes,
  // must have been replaced, not appended to.
  EXPECT_EQ(back[2].text, "");
  EXPECT_FALSE(buffer.Next(back));
}

// However few of the checked records the budget keeps, the rest of the
// file is read again and the same records are stored, bad rows left out.
TEST_F(CsvTest, AnImportStoresTheSameRecordsWhateverItsCheckedBudget) {
  TMemoryDataSet source;
  source.FieldDefs().Add("id", TFieldType::ftInteger);
  source.FieldDefs().Add("name", TFieldType::ftString, 10);
  source.CreateDataSet();
  std::string content;
  std::vector<int> good;
  // Every seventh row has x for its id, so rows 7, 14 and so on up to 49 are the seven bad ones,
  // and the other 43 are good.
  for (int row = 1; row <= 50; ++row) {
    content +=
        (row % 7 == 0 ? "x" : std::to_string(row)) + ";\"n" + std::to_string(row) + "\";\r\n";
    if (row % 7 != 0) {
      good.push_back(row);
    }
  }
  WriteFileBytes(dir_.File("budget.csv"), content);
  for (const std::size_t budget :
       {std::size_t{0}, std::size_t{30}, std::size_t{400}, std::size_t{1} << 20}) {
    SCOPED_TRACE(budget);
    auto target = EmptyCopy(source);
    TCSVEXPIMP& csv = Component(*target, "budget.csv");
    csv.SetBadRows(TBadRowsChoice::kAsk);
    csv.SetCheckedBudget(budget);
    // Answering Yes to kAsk stores the good rows; the answer is queued anew for each import.
    dialogs_.AnswerMessage(DialogButton::kYes);
    const TTransferResult result = csv.Import();
    EXPECT_TRUE(result.Completed());
    EXPECT_EQ(result.badRowCount, 7);
    std::vector<int> stored;
    for (target->First(); !target->Eof(); target->Next()) {
      stored.push_back(target->FieldByName("id").AsInteger());
      EXPECT_EQ(target->FieldByName("name").AsString(), "n" + std::to_string(stored.back()));
    }
    EXPECT_EQ(stored, good);
  }
}

// The user's choice: the bad rows refuse the import, are left out, or the
// user is asked. Whatever the choice, they are listed.
TEST_F(CsvTest, BadRowsAreSkippedOrRefuseTheImportByTheUsersChoice) {
  TMemoryDataSet source;
  source.FieldDefs().Add("id", TFieldType::ftInteger);
  source.FieldDefs().Add("name", TFieldType::ftString, 10);
  source.CreateDataSet();
  WriteFileBytes(dir_.File("mixed.csv"),
                 "1;\"one\";\r\n2;\"two\";\r\nthree;\"three\";\r\n4;\"four\";\r\n");
  const std::vector<TBadRow> bad = {{3, "id: not a whole number: 'three'"}};
  const auto ids = [](TMemoryDataSet& dataSet) {
    std::vector<int> found;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
      found.push_back(dataSet.FieldByName("id").AsInteger());
    }
    return found;
  };

  // Skipping stores rows 1, 2 and 4 and still lists the bad row, in a warning.
  auto skipped = EmptyCopy(source);
  TCSVEXPIMP& skipping = Component(*skipped, "mixed.csv");
  skipping.SetBadRows(TBadRowsChoice::kSkipRows);
  dialogs_.AnswerMessage(DialogButton::kOk);
  TTransferResult result = skipping.Import();
  EXPECT_TRUE(result.Completed());
  EXPECT_EQ(result.records, 3);
  EXPECT_EQ(result.badRows, bad);
  EXPECT_EQ(ids(*skipped), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(dialogs_.Shown().back().message.kind, platform::MessageKind::kWarning);

  auto asked = EmptyCopy(source);
  TCSVEXPIMP& asking = Component(*asked, "mixed.csv");
  asking.SetBadRows(TBadRowsChoice::kAsk);
  // Answering No to the confirmation refuses the import, so nothing is stored.
  dialogs_.AnswerMessage(DialogButton::kNo);
  result = asking.Import();
  EXPECT_TRUE(result.Refused());
  EXPECT_EQ(asked->RecordCount(), 0);
  EXPECT_EQ(dialogs_.Shown().back().message.kind, platform::MessageKind::kConfirmation);
  EXPECT_NE(dialogs_.Shown().back().message.text.find("line 3: id: not a whole number: 'three'"),
            std::string::npos);
  // The same component, run again and answered Yes, stores the good rows.
  dialogs_.AnswerMessage(DialogButton::kYes);
  result = asking.Import();
  EXPECT_TRUE(result.Completed());
  EXPECT_EQ(result.badRows, bad);
  EXPECT_EQ(ids(*asked), (std::vector<int>{1, 2, 4}));

  // A long list shows the first rows and says how many more there are.
  std::string many;
  for (int row = 0; row < 30; ++row) {
    many += "x;\"bad\";\r\n";
  }
  WriteFileBytes(dir_.File("many.csv"), many);
  dialogs_.AnswerMessage(DialogButton::kOk);
  result = Component(source, "many.csv").Import();
  EXPECT_EQ(result.badRowCount, 30);
  EXPECT_NE(dialogs_.Shown().back().message.text.find("line 20: "), std::string::npos);
  EXPECT_EQ(dialogs_.Shown().back().message.text.find("line 21: "), std::string::npos);
  EXPECT_NE(dialogs_.Shown().back().message.text.find("and 10 more"), std::string::npos);
}

// A quoted value ends at its closing quote: anything but the separator or
// the line's end after it, or a quote the file never closes, makes the row
// a bad one (in either dialect) instead of a guess at what was meant; the
// rows after it are read as they stand.
TEST_F(CsvTest, ARowWithTextAfterAClosingQuoteOrAnUnclosedQuoteIsBad) {
  TMemoryDataSet source;
  source.FieldDefs().Add("id", TFieldType::ftInteger);
  source.FieldDefs().Add("name", TFieldType::ftString, 40);
  source.CreateDataSet();
  const struct {
    TCsvDialect dialect;
    const char* content;
    std::vector<TBadRow> bad;
    std::vector<int> stored;
  } cases[] = {
      {TCsvDialect::kStandard,
       "id,name\r\n1,a\r\n\"1\"2x\r\n3,\"c\"d\r\n4,\"m\r\nl\"\r\n\"5\" ,e\r\n6,\"f\"\r\n"
       "7,\"open\r\n8,g\r\n",
       {{3, "text after a closing quote"},
        {4, "text after a closing quote"},
        {7, "text after a closing quote"},
        {9, "quote not closed"}},
       {1, 4, 6}},
      {TCsvDialect::kBrindle,
       "1;\"a\";\r\n2;\"b\"x;\r\n3;\"c\"\"\";\r\n4;\"open;\r\n5;e;\r\n",
       {{2, "text after a closing quote"}, {4, "quote not closed"}},
       {1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    WriteFileBytes(dir_.File("quotes.csv"), c.content);
    auto target = EmptyCopy(source);
    TCSVEXPIMP& csv = Component(*target, "quotes.csv");
    csv.SetDialect(c.dialect);
    // Skipping lets the good rows be stored, so that c.stored can be compared.
    csv.SetBadRows(TBadRowsChoice::kSkipRows);
    dialogs_.AnswerMessage(DialogButton::kOk);
    const TTransferResult result = csv.Import();
    EXPECT_EQ(result.badRows, c.bad);
    std::vector<int> stored;
    for (target->First(); !target->Eof(); target->Next()) {
      stored.push_back(target->FieldByName("id").AsInteger());
    }
    EXPECT_EQ(stored, c.stored);
  }
}

TEST_F(CsvTest, MissingFileIsReported) {
  auto dataSet = EveryTypeDataSet();
  TCSVEXPIMP& csv = Component(*dataSet, "absent.csv");
  dialogs_.AnswerMessage(DialogButton::kOk);
  EXPECT_EQ(csv.Import().outcome, TTransferOutcome::kFileMissing);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].message.caption, "Error");
  EXPECT_EQ(dialogs_.Shown()[0].message.kind, platform::MessageKind::kError);
  EXPECT_EQ(dialogs_.Shown()[0].message.text, "The CSV file does not exist: " + csv.CSVnev());
  EXPECT_EQ(dataSet->RecordCount(), 0);
  // The failed import must not create the file it looked for.
  EXPECT_FALSE(std::filesystem::exists(csv.CSVnev()));
}

TEST_F(CsvTest, ImportReopensTheDatasetAfterThe1stAnd2001stRecord) {
  TMemoryDataSet dataSet;
  dataSet.FieldDefs().Add("id", TFieldType::ftInteger);
  dataSet.CreateDataSet();
  std::string content;
  for (int id = 1; id <= 4001; ++id) {
    content += std::to_string(id) + ";\r\n";
  }
  WriteFileBytes(dir_.File("many.csv"), content);
  std::vector<int> reopenedAfter;
  dataSet.AfterOpen = [&](dataset::TDataSet& opened) {
    reopenedAfter.push_back(opened.RecordCount());
  };
  // The record counts seen on each open show reopens after the first record, after the 2001st and
  // after all 4001.
  EXPECT_EQ(Component(dataSet, "many.csv").Import().records, 4001);
  EXPECT_EQ(reopenedAfter, (std::vector<int>{1, 2001, 4001}));
  dataSet.Last();
  EXPECT_EQ(dataSet.FieldByName("id").AsInteger(), 4001);
}

TEST_F(CsvTest, ProgressCanCancelBothWays) {
  TMemoryDataSet source;
  source.FieldDefs().Add("id", TFieldType::ftInteger);
  source.CreateDataSet();
  for (int id = 1; id <= 20; ++id) {
    source.AppendRecord({Variant::FromInteger(id)});
  }
  std::vector<int> seen;
  TCSVEXPIMP& out = Component(source, "full.csv");
  out.SetOKMsg(true);
  // With a report every 5 records, 20 records give 5, 10, 15 and 20.
  out.SetProgressInterval(5);
  out.OnProgress = [&](int done) {
    seen.push_back(done);
    return true;
  };
  dialogs_.AnswerMessage(DialogButton::kOk);
  EXPECT_TRUE(out.Export().Completed());
  EXPECT_EQ(seen, (std::vector<int>{5, 10, 15, 20}));

  // A cancelled export leaves no partial file behind and shows no message.
  TCSVEXPIMP& cancelled = Component(source, "cancelled.csv");
  cancelled.SetOKMsg(true);
  cancelled.SetProgressInterval(5);
  // Returning false at 10 cancels once 10 records have been written.
  cancelled.OnProgress = [](int done) { return done < 10; };
  const TTransferResult exportResult = cancelled.Export();
  EXPECT_TRUE(exportResult.Cancelled());
  EXPECT_EQ(exportResult.records, 10);
  EXPECT_FALSE(std::filesystem::exists(cancelled.CSVnev()));
  // Over an earlier export it leaves that file as it was.
  const std::string whole = ReadFileBytes(out.CSVnev());
  // Cancelled over the first export's file, this export must leave that file's bytes unchanged.
  cancelled.SetCSVnev(out.CSVnev());
  EXPECT_TRUE(cancelled.Export().Cancelled());
  EXPECT_EQ(ReadFileBytes(out.CSVnev()), whole);

  // A cancelled import keeps the records posted so far.
  auto target = EmptyCopy(source);
  TCSVEXPIMP& in = Component(*target, "full.csv");
  in.SetOKMsg(true);
  in.SetProgressInterval(5);
  // Cancelling at 15 keeps those 15 records and leaves the dataset browsing.
  in.OnProgress = [](int done) { return done < 15; };
  const TTransferResult importResult = in.Import();
  EXPECT_TRUE(importResult.Cancelled());
  EXPECT_EQ(importResult.records, 15);
  EXPECT_EQ(target->RecordCount(), 15);
  EXPECT_EQ(target->State(), dataset::TDataSetState::dsBrowse);
}

TEST_F(CsvTest, FailuresReachTheCallerAndRestoreTheDecimalSeparator) {
  // The decimal comma set here must survive each failure below.
  platform::GlobalFormatSettings().decimalSeparator = ',';
  auto dataSet = EveryTypeDataSet();
  TCSVEXPIMP& csv = Component(*dataSet);
  // The export cannot open a file in a directory that does not exist.
  csv.SetCSVnev(dir_.File("no/such/dir/out.csv"));
  EXPECT_THROW(csv.Export(), platform::EInOutError);
  EXPECT_EQ(platform::GlobalFormatSettings().decimalSeparator, ',');

  // Exporting from a closed dataset throws the dataset's error.
  dataSet->Close();
  csv.SetCSVnev(dir_.File("closed.csv"));
  EXPECT_THROW(csv.Export(), platform::EDatabaseError);
  EXPECT_EQ(platform::GlobalFormatSettings().decimalSeparator, ',');

  // A post that fails leaves the dataset browsing, not half-way through an append.
  TMemoryDataSet required;
  required.FieldDefs().Add("id", TFieldType::ftInteger, 0, true);
  required.CreateDataSet();
  // The second line's empty value is NULL for the required id, so its post throws after the first
  // record is stored.
  WriteFileBytes(dir_.File("gap.csv"), "1;\r\n;\r\n");
  EXPECT_THROW(Component(required, "gap.csv").Import(), platform::EDatabaseError);
  EXPECT_EQ(required.State(), dataset::TDataSetState::dsBrowse);
  EXPECT_EQ(required.RecordCount(), 1);
}

}  // namespace
// In a world-writable sticky folder another user planted report.csv as a
// link to one of the exporting user's files: the export is refused and that
// file stays as it was.
TEST_F(CsvTest, AnExportIsNotWrittenThroughALinkAnotherUserPlanted) {
  const std::filesystem::path shared = dir_.Path() / "shared";
  std::filesystem::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  const std::string precious = dir_.File("precious.txt");
  WriteFileBytes(precious, "my own file\n");
  const std::string report = (shared / "report.csv").string();
  std::filesystem::create_symlink(precious, report);
  // Makes the link another user's; the test needs that to show anything.
  if (::lchown(report.c_str(), 65534, 65534) != 0) {
    GTEST_SKIP() << "giving a link to another user needs root here";
  }
  auto dataSet = EveryTypeDataSet();
  TCSVEXPIMP& csv = Component(*dataSet);
  csv.SetCSVnev(report);
  // The export must throw rather than write through the link, and must leave the link in place.
  EXPECT_THROW(csv.Export(), platform::EInOutError);
  EXPECT_EQ(ReadFileBytes(precious), "my own file\n");
  EXPECT_TRUE(std::filesystem::is_symlink(report));
}

// A file that is one endless line (here /dev/zero) is refused with the line
// it stopped at instead of growing without bound.
TEST_F(CsvTest, AnEndlessLineIsRefusedWithItsLineNumber) {
  auto dataSet = EveryTypeDataSet();
  dataSet->EmptyDataSet();
  TCSVEXPIMP& csv = Component(*dataSet);
  // /dev/zero yields zero bytes without end and never a line break, so its first line never ends.
  csv.SetCSVnev("/dev/zero");
  try {
    csv.Import();
    ADD_FAILURE() << "an endless line was imported";
  } catch (const platform::EInOutError& error) {
    EXPECT_NE(std::string(error.what()).find("line 1 of /dev/zero is longer than"),
              std::string::npos)
        << error.what();
  }
  // The refusal leaves the emptied dataset with no records.
  EXPECT_EQ(dataSet->RecordCount(), 0);
}

}  // namespace interchange
