// The result formats over any dataset: what brindle-sql writes for a
// backend that does not stream its rows as texts (the dataset's forms).

#include "app/cli/result_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "dataset/memory_dataset.h"
#include "platform/date_time.h"
#include "platform/testing/temp_directory.h"

namespace app::cli {
namespace {

using dataset::TFieldType;
using dataset::TMemoryDataSet;
using dataset::Variant;

class ResultWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& defs = data_.FieldDefs();
    defs.Add("name", TFieldType::ftString, 40);
    defs.Add("count", TFieldType::ftInteger);
    defs.Add("ratio", TFieldType::ftFloat);
    defs.Add("flag", TFieldType::ftBoolean);
    defs.Add("stamp", TFieldType::ftDateTime);
    data_.CreateDataSet();
    data_.AppendRecord({Variant::FromString("tab\there\\back\nline \"q\""),
                        Variant::FromInteger(42), Variant::FromDouble(2.5),
                        Variant::FromBoolean(true),
                        Variant::FromDateTime(platform::EncodeDate(2024, 1, 31) +
                                              platform::EncodeTime(8, 5, 9, 0))});
    data_.AppendRecord(std::vector<Variant>(5, Variant::Null()));
  }

  std::string Written(const ResultStyle& style) {
    const std::string path = temp_.File("out.txt");
    {
      platform::SharedTextFile file(path, platform::TextFileMode::kRewrite);
      ResultWriter writer(file, style);
      EXPECT_EQ(writer.Write(data_), 2);
      file.Close();
    }
    return platform::testing::ReadFileBytes(path);
  }

  TMemoryDataSet data_;
  platform::testing::TempDirectory temp_;
};

TEST_F(ResultWriterTest, TsvEscapesItsSeparatorsAndWritesNullAsBackslashN) {
  ResultStyle style;
  style.format = OutputFormat::kTsv;
  EXPECT_EQ(Written(style),
            "name\tcount\tratio\tflag\tstamp\n"
            "tab\\there\\\\back\\nline \"q\"\t42\t2.5\tTrue\t2024-01-31 08:05:09\n"
            "\\N\t\\N\t\\N\t\\N\t\\N\n");
  style.skipHeader = true;
  EXPECT_EQ(Written(style).substr(0, 4), "tab\\");
}

TEST_F(ResultWriterTest, JsonWritesNumbersAndBooleansAsThemselves) {
  ResultStyle style;
  style.format = OutputFormat::kJson;
  EXPECT_EQ(Written(style),
            "[\n"
            "{\"name\":\"tab\\there\\\\back\\nline \\\"q\\\"\",\"count\":42,\"ratio\":2.5,"
            "\"flag\":true,\"stamp\":\"2024-01-31 08:05:09\"},\n"
            "{\"name\":null,\"count\":null,\"ratio\":null,\"flag\":null,\"stamp\":null}\n"
            "]\n");
}

TEST(ResultWriterJson, BytesThatAreNotUtf8AreWrittenAsSurrogateEscapes) {
  TMemoryDataSet data;
  data.FieldDefs().Add("text", TFieldType::ftString, 60);
  data.CreateDataSet();
  // A stray byte, a lead byte without its continuation, an encoded
  // surrogate and an overlong "/", around well-formed é and 😀.
  data.AppendRecord({Variant::FromString("é\xff\xc3(\xed\xa0\x80\xc0\xaf😀")});
  platform::testing::TempDirectory temp;
  const std::string path = temp.File("out.json");
  {
    platform::SharedTextFile file(path, platform::TextFileMode::kRewrite);
    ResultStyle style;
    style.format = OutputFormat::kJson;
    ResultWriter(file, style).Write(data);
    file.Close();
  }
  EXPECT_EQ(platform::testing::ReadFileBytes(path),
            "[\n{\"text\":\"é\\udcff\\udcc3(\\udced\\udca0\\udc80\\udcc0\\udcaf😀\"}\n]\n");
}

TEST_F(ResultWriterTest, VerticalWritesOneFieldPerLine) {
  ResultStyle style;
  style.vertical = true;
  const std::string rule1 = "*************************** 1. row ***************************\n";
  const std::string rule2 = "*************************** 2. row ***************************\n";
  EXPECT_EQ(Written(style),
            rule1 +
                " name: tab\there\\back\nline \"q\"\n"
                "count: 42\n"
                "ratio: 2.5\n"
                " flag: True\n"
                "stamp: 2024-01-31 08:05:09\n" +
                rule2 + " name: NULL\ncount: NULL\nratio: NULL\n flag: NULL\nstamp: NULL\n");
}

TEST_F(ResultWriterTest, StreamedTextsAreWrittenAsTsv) {
  const std::string path = temp_.File("streamed.txt");
  {
    platform::SharedTextFile file(path, platform::TextFileMode::kRewrite);
    ResultWriter writer(file, ResultStyle{});
    ASSERT_TRUE(writer.StreamsText());
    writer.WriteTextColumns({"a\tb", "c"});
    writer.WriteTextRow({std::string_view("x\r\n", 3), std::nullopt});
    writer.WriteTextRow({std::string_view("\0", 1), std::string_view()});
    writer.WriteTextRow({std::string_view("NULL"), std::string_view("\\N")});
    file.Close();
  }
  // A NULL and the text "NULL" (or "\N") stay apart.
  EXPECT_EQ(platform::testing::ReadFileBytes(path), "a\\tb\tc\nx\\r\\n\t\\N\n\\0\t\nNULL\t\\\\N\n");
}

}  // namespace
}  // namespace app::cli
