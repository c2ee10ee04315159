#include "app/core/query_history.h"

#include <gtest/gtest.h>

#include "app/core/escaped_fields.h"
#include "platform/testing/temp_directory.h"

namespace app {
namespace {

using platform::testing::ReadFileBytes;
using platform::testing::TempDirectory;
using platform::testing::WriteFileBytes;

HistoryEntry Entry(std::string statement, std::string database = "shop") {
  HistoryEntry entry;
  entry.time = "2024-05-01 13:45:10";
  entry.milliseconds = 12;
  entry.rows = 3;
  entry.outcome = "3 rows";
  entry.profile = "Shop server";
  entry.database = std::move(database);
  entry.statement = std::move(statement);
  return entry;
}

TEST(EscapedFields, AnyFieldComesBackWhole) {
  const std::vector<std::string> fields = {"a\tb", "line\nbreak\r\n",          "back\\slash\\", "",
                                           "\\t",  std::string("nul\0byte", 8)};
  const std::string line = JoinEscapedFields(fields);
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << line;
  EXPECT_EQ(line.find('\0'), std::string::npos) << line;
  EXPECT_EQ(SplitEscapedFields(line), fields);
}

TEST(QueryHistory, SecretsNeverReachTheHistory) {
  const struct {
    const char* statement;
    const char* kept;
  } cases[] = {
      {"SET PASSWORD FOR 'bob'@'%' = PASSWORD('s3cret')",
       "SET PASSWORD FOR '***'@'***' = PASSWORD('***')"},
      {"create user anna identified by 'Tr0ub4dor'", "create user anna identified by '***'"},
      {"ALTER USER x IDENTIFIED VIA ed25519 USING PASSWORD(\"pw\")",
       "ALTER USER x IDENTIFIED VIA ed25519 USING PASSWORD(\"***\")"},
      {"CREATE LOGIN l WITH PASSWORD = 0x0200ABCD HASHED",
       "CREATE LOGIN l WITH PASSWORD = '***' HASHED"},
      {"change master to master_password='it''s' -- note",
       "change master to master_password='***' -- note"},
      {"exec sp_addlogin 'u', 'pw'", "exec sp_addlogin '***', '***'"},
      // What a conditional comment holds is run, so it is read as code.
      {"CREATE USER u@localhost /*!IDENTIFIED BY 'S3cretD' */",
       "CREATE USER u@localhost /*!IDENTIFIED BY '***' */"},
      {"create user u /*!50706 identified by 'x'*/ /*M!100100 password('y') */",
       "create user u /*!50706 identified by '***'*/ /*M!100100 password('***') */"},
      // A literal that is never closed is masked to its end.
      {"grant all on *.* to u identified by 'open", "grant all on *.* to u identified by '***'"},
      // Statements that speak of no secret stay as they are, quoted names and
      // comments mentioning a password included.
      {"select 'password' from `password_hint` -- password",
       "select 'password' from `password_hint` -- password"},
      {"select * from users where name = 'x'", "select * from users where name = 'x'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaskSecrets(c.statement), c.kept) << c.statement;

  TempDirectory directory;
  QueryHistory history(directory.File("history.txt"));
  history.Add(Entry("create user anna identified by 'Tr0ub4dor'"));
  EXPECT_EQ(ReadFileBytes(directory.File("history.txt")).find("Tr0ub4dor"), std::string::npos);
  ASSERT_EQ(history.Entries().size(), 1u);
  EXPECT_EQ(history.Entries()[0].statement, "create user anna identified by '***'");
}

TEST(QueryHistory, AnOutcomeQuotingASecretIsMaskedToo) {
  const struct {
    const char* statement;
    const char* outcome;
    const char* kept;
  } cases[] = {
      // The server quotes the statement with quotes that do not pair up.
      {"CREATE USER IF NOT EXIST rv IDENTIFIED BY 'S3cretB'",
       "error at line 1, column 20: syntax error near 'EXIST rv IDENTIFIED BY 'S3cretB'' at line 1",
       "error at line 1, column 20: syntax error near '***' at line 1"},
      // A value named without quotes; a short one leaves the words alone.
      {"set password = password('e'), x = 0x0100AB", "error: bad hash 0x0100AB",
       "error: bad hash ***"},
      {"set password = 'Str4nge'", "error: Str4nge is too short", "error: *** is too short"},
      // Outcomes of statements that speak of no secret stay as they are.
      {"select 'S3cretB'", "error: near 'S3cretB'", "error: near 'S3cretB'"},
      {"create user anna identified by 'Tr0ub4dor'", "0 rows affected", "0 rows affected"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaskSecretsInOutcome(c.outcome, c.statement), c.kept) << c.statement;

  TempDirectory directory;
  QueryHistory history(directory.File("history.txt"));
  HistoryEntry failed = Entry(cases[0].statement);
  failed.failed = true;
  failed.outcome = cases[0].outcome;
  history.Add(failed);
  EXPECT_EQ(ReadFileBytes(directory.File("history.txt")).find("S3cretB"), std::string::npos);
  ASSERT_EQ(history.Entries().size(), 1u);
  EXPECT_EQ(history.Entries()[0].outcome, cases[0].kept);
}

TEST(QueryHistory, EntriesComeBackAsWrittenAndAreSearched) {
  TempDirectory directory;
  const std::string path = directory.File("sub/history.txt");
  QueryHistory history(path);
  EXPECT_TRUE(history.Entries().empty());
  HistoryEntry multiLine = Entry("select *\n\tfrom orders\r\nwhere note = 'a\\b'");
  multiLine.failed = true;
  multiLine.rows = -1;
  multiLine.outcome = "error at line 2, column 3: no such table";
  history.Add(multiLine);
  history.Add(Entry("select count(*) from customers", "crm"));
  history.Add(Entry("update orders set paid = 1"));

  const std::vector<HistoryEntry> entries = QueryHistory(path).Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], multiLine);
  EXPECT_EQ(entries[2].statement, "update orders set paid = 1");

  auto statements = [](const std::vector<HistoryEntry>& found) {
    std::vector<std::string> texts;
    for (const HistoryEntry& entry : found)
      texts.push_back(entry.statement);
    return texts;
  };
  using Texts = std::vector<std::string>;
  // Newest first; every word must be found, in any letter case, in the
  // statement, the database or the profile.
  EXPECT_EQ(statements(SearchHistory(entries, "ORDERS")),
            (Texts{"update orders set paid = 1", multiLine.statement}));
  EXPECT_EQ(statements(SearchHistory(entries, "orders  paid")),
            (Texts{"update orders set paid = 1"}));
  EXPECT_EQ(statements(SearchHistory(entries, "crm")), (Texts{"select count(*) from customers"}));
  EXPECT_EQ(SearchHistory(entries, "").size(), 3u);
  EXPECT_TRUE(SearchHistory(entries, "nothing-like-this").empty());
}

TEST(QueryHistory, TheOldestEntriesGoPastTheLimitAndDamagedLinesAreSkipped) {
  TempDirectory directory;
  const std::string path = directory.File("history.txt");
  // A line cut short by a crash, and one that is no entry at all.
  WriteFileBytes(path, JoinEscapedFields(
                           {"2024-01-01 00:00:00", "1", "1", "0", "1 row", "", "db", "select 0"}) +
                           "\nnot an entry\n2024-01-01\t5\n");
  QueryHistory history(path, 4);
  ASSERT_EQ(history.Entries().size(), 1u);
  for (int index = 1; index <= 5; ++index)
    history.Add(Entry("select " + std::to_string(index)));
  // Up to a quarter over the limit is let be, then the newest four stay.
  std::vector<HistoryEntry> entries = history.Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries.front().statement, "select 2");
  EXPECT_EQ(entries.back().statement, "select 5");
  history.Add(Entry("select 6"));
  entries = history.Entries();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries.back().statement, "select 6");
}

}  // namespace
}  // namespace app
