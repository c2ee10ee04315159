#include "app/commands/run_log.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(RunLog, TheStatementShowsOnOneLineCutAfterEightyCharacters) {
  EXPECT_EQ(StatementSummary("  select *\n\tfrom   t\r\n where a = 1  "),
            "select * from t where a = 1");
  EXPECT_EQ(StatementSummary("-- why\n# and how\n/* more */ update t set a = 1"),
            "update t set a = 1");
  EXPECT_EQ(StatementSummary("/*!40101 SET NAMES utf8 */"), "/*!40101 SET NAMES utf8 */");
  const std::string eighty(80, 'x');
  EXPECT_EQ(StatementSummary(eighty), eighty);
  EXPECT_EQ(StatementSummary(eighty + "y"), eighty + "\u2026");
  // Characters, not bytes: a letter of two bytes is one of the eighty.
  std::string accented;
  for (int index = 0; index < 81; ++index)
    accented += "\u00e9";
  EXPECT_EQ(StatementSummary(accented), accented.substr(0, 160) + "\u2026");
}

TEST(RunLog, TheLineSaysStatementOutcomeAndTime) {
  EXPECT_EQ(RunLogLine("select * from orders", RowsText(27), 12),
            "select * from orders \u2014 27 rows \u2014 12 ms");
  EXPECT_EQ(RunLogLine("update t set a = 1", RowsAffectedText(1), 1250),
            "update t set a = 1 \u2014 1 row affected \u2014 1.25 s");
  EXPECT_EQ(RowsText(1), "1 row");
  EXPECT_EQ(RowsAffectedText(3), "3 rows affected");
  EXPECT_EQ(ElapsedText(0), "0 ms");
  EXPECT_EQ(ElapsedText(999), "999 ms");
  EXPECT_EQ(ElapsedText(59999), "60.00 s");
  EXPECT_EQ(ElapsedText(125000), "2 min 5 s");
}

TEST(RunLog, AnErrorIsPlacedWhereTheServerSaysItFailed) {
  const std::string statement = "select *\nfrom orders\nwhere x = = 1";
  const struct {
    const char* error;
    std::optional<ErrorPlace> place;
  } cases[] = {
      // MariaDB names the line and the rest of the statement from there.
      {"MySQL Error /You have an error in your SQL syntax; check the manual that corresponds to "
       "your MariaDB server version for the right syntax to use near '= 1' at line 3/",
       ErrorPlace{3, 11, 31}},
      // The text comes back with CR LF where the editor has LF.
      {"MySQL Error /... near 'from orders\r\nwhere x = = 1' at line 2/", ErrorPlace{2, 1, 9}},
      // Near the end of the statement.
      {"MySQL Error /... near '' at line 3/", ErrorPlace{3, 14, 34}},
      // The embedded engine says line and column.
      {"Unexpected token '=' found at line 3, column 11 - Native error: 11946",
       ErrorPlace{3, 11, 31}},
      // A column past the line's end stands at its end.
      {"Unexpected end of SQL command found at line 1, column 99", ErrorPlace{1, 9, 8}},
      // SQL Server names the line only.
      {"[FreeTDS][SQL Server]Msg 102, Level 15, State 1, Line 2", ErrorPlace{2, 1, 9}},
      {"near 'orders' without a line", ErrorPlace{2, 6, 14}},
      // No place, or a line the statement does not have.
      {"MySQL Error /Table 'shop.orders' doesn't exist/", std::nullopt},
      {"Unexpected token found at line 7, column 1", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindErrorPlace(c.error, statement), c.place) << c.error;
  // Columns count characters.
  EXPECT_EQ(FindErrorPlace("at line 1, column 3", "\u00e9\u00e9x"), (ErrorPlace{1, 3, 4}));

  EXPECT_EQ(ErrorOutcome("no\nsuch   table", std::nullopt), "error: no such table");
  EXPECT_EQ(ErrorOutcome("bad", ErrorPlace{2, 5, 0}), "error at line 2, column 5: bad");
}

}  // namespace
}  // namespace app
