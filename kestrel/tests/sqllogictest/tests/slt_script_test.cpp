// Scripts read into records: every kind of record with its conditions and
// line, CRLF and comments, and the faults that make a script unreadable.

#include "kestrel/tests/sqllogictest/slt_script.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_directory.h"

namespace kestrel::slt {
namespace {

// The script uses CRLF line ends throughout, so every check on SQL and expected rows below also
// shows the CR is dropped. Comment and blank lines make no record of their own, yet they still
// count toward the line numbers.
TEST(SltScript, EveryKindOfRecordWithItsParts) {
  const std::string script =
      "# a comment\r\n"
      "hash-threshold 8\r\n"
      "\r\n"
      "statement ok\r\n"
      "CREATE TABLE t1(a INTEGER,\r\n"
      "  b INTEGER)\r\n"
      "\r\n"
      "\r\n"
      "skipif mysql # not compatible\r\n"
      "onlyif kestrel\r\n"
      "statement error\r\n"
      "DROP TABLE nothing\r\n"
      "\r\n"
      "query IT rowsort label-7\r\n"
      "SELECT a, b\r\n"
      "FROM t1\r\n"
      "----\r\n"
      "1\r\n"
      "(empty)\r\n"
      "\r\n"
      "query R valuesort\r\n"
      "SELECT 1.5\r\n"
      "----\r\n"
      "30 values hashing to 0123456789abcdef0123456789abcdef\r\n"
      "\r\n"
      "query I\r\n"
      "SELECT a FROM t1 WHERE a > 5\r\n"
      "\r\n"
      "halt\r\n";
  const std::vector<SltRecord> records = ParseSltScript(script);
  // Seven records: hash-threshold, two statements, three queries and halt.
  ASSERT_EQ(records.size(), 7u);

  EXPECT_EQ(records[0].command, SltCommand::kHashThreshold);
  EXPECT_EQ(records[0].hashThreshold, 8);
  EXPECT_EQ(records[0].line, 2);

  EXPECT_EQ(records[1].command, SltCommand::kStatementOk);
  // A statement's SQL runs to the next blank line, and its lines are joined with "\n". The second
  // blank line after it only separates records.
  EXPECT_EQ(records[1].sql, "CREATE TABLE t1(a INTEGER,\n  b INTEGER)");
  EXPECT_EQ(records[1].line, 4);
  EXPECT_TRUE(records[1].conditions.empty());

  EXPECT_EQ(records[2].command, SltCommand::kStatementError);
  EXPECT_EQ(records[2].line, 11) << "the line of the command, after its conditions";
  ASSERT_EQ(records[2].conditions.size(), 2u);
  EXPECT_FALSE(records[2].conditions[0].only);
  // The "# not compatible" after the engine on the skipif line is not part of the engine name.
  EXPECT_EQ(records[2].conditions[0].engine, "mysql");
  EXPECT_TRUE(records[2].conditions[1].only);
  EXPECT_EQ(records[2].conditions[1].engine, "kestrel");

  EXPECT_EQ(records[3].command, SltCommand::kQuery);
  EXPECT_EQ(records[3].types, "IT");
  EXPECT_EQ(records[3].sort, SltSort::kRowSort);
  EXPECT_EQ(records[3].label, "label-7");
  EXPECT_EQ(records[3].sql, "SELECT a, b\nFROM t1");
  // "(empty)" is kept as the literal text of an expected row.
  EXPECT_EQ(records[3].expected, (std::vector<std::string>{"1", "(empty)"}));

  EXPECT_EQ(records[4].sort, SltSort::kValueSort);
  // A hash summary line is kept word for word as a single expected entry; nothing here reads its
  // count or hash.
  EXPECT_EQ(records[4].expected,
            (std::vector<std::string>{"30 values hashing to 0123456789abcdef0123456789abcdef"}));

  // Without a sort mode nothing is sorted; without "----" no row is expected.
  EXPECT_EQ(records[5].sort, SltSort::kNoSort);
  // Without "----" the SQL ends at the blank line that closes the record.
  EXPECT_EQ(records[5].sql, "SELECT a FROM t1 WHERE a > 5");
  EXPECT_TRUE(records[5].expected.empty());
  EXPECT_EQ(records[6].command, SltCommand::kHalt);
}

TEST(SltScript, FaultsNameTheirLine) {
  const struct {
    const char* script;
    const char* message;
  } kCases[] = {
      {"statement ok\nSELECT 1\n\nselect 2\n", "line 4: unknown record select"},
      {"statement maybe\nSELECT 1\n", "line 1: statement must be followed by ok or error"},
      {"\n\nstatement ok\n", "line 3: statement without SQL"},
      {"query IX\nSELECT 1\n", "line 1: a query needs its column types (letters I, R, T)"},
      {"query\nSELECT 1\n", "line 1: a query needs its column types (letters I, R, T)"},
      {"query I sorted\nSELECT 1\n", "line 1: unknown sort mode sorted"},
      {"query I\n----\n1\n", "line 1: query without SQL"},
      {"hash-threshold many\n", "line 1: hash-threshold needs a count"},
      {"hash-threshold -1\n", "line 1: hash-threshold needs a count"},
      {"skipif\nstatement ok\nSELECT 1\n", "line 1: skipif without an engine"},
      {"onlyif sqlite\n", "line 1: a condition without a record"},
  };
  for (const auto& c : kCases) {
    try {
      ParseSltScript(c.script);
      ADD_FAILURE() << "read: " << c.script;
    } catch (const SltScriptError& error) {
      EXPECT_STREQ(error.what(), c.message) << c.script;
    }
  }
}

// The cases show conditions judged against the engine name kestrel. A skipif of another engine
// changes nothing, an onlyif of another engine excludes the record, and one skipif kestrel
// excludes it even beside other conditions.
TEST(SltScript, ConditionsNameTheEnginesARecordRunsOn) {
  const struct {
    const char* conditions;
    bool applies;
  } kCases[] = {
      {"", true},
      {"skipif mysql\n", true},
      {"skipif kestrel\n", false},
      {"onlyif kestrel\n", true},
      {"onlyif sqlite\n", false},
      {"skipif mssql\nonlyif kestrel\n", true},
      {"skipif mysql\nskipif kestrel\n", false},
  };
  for (const auto& c : kCases) {
    // The conditions are put before a fixed statement, so the parsed record's conditions come only
    // from the case.
    const std::vector<SltRecord> records =
        ParseSltScript(std::string(c.conditions) + "statement ok\nSELECT 1\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(SltRecordApplies(records[0]), c.applies) << c.conditions;
  }
}

// Only names ending in ".test" are listed, sorted by name whatever the order they were written in,
// so "notes.txt" and "c.test.orig" drop out. A path naming one file comes back as that file even
// without the suffix. Reading a file that does not exist throws SltScriptError.
TEST(SltScript, AFolderNamesItsScriptsInOrder) {
  platform::testing::TempDirectory folder;
  for (const char* name : {"b.test", "a.test", "notes.txt", "c.test.orig"}) {
    // Every file holds the same "halt\n", so only the names decide the listing.
    platform::testing::WriteFileBytes(folder.File(name), "halt\n");
  }
  EXPECT_EQ(ListSltScripts(folder.Path().string()),
            (std::vector<std::string>{folder.File("a.test"), folder.File("b.test")}));
  EXPECT_EQ(ListSltScripts(folder.File("notes.txt")),
            (std::vector<std::string>{folder.File("notes.txt")}));
  EXPECT_THROW(ReadSltScript(folder.File("missing.test")), SltScriptError);
}

}  // namespace
}  // namespace kestrel::slt
