/*
 * Tests three line-based helpers. PickLastStatement takes the statement to run from editor text
 * and returns the editor text ended with ";\r\n". OrderedByColumn replaces any ORDER BY, and what
 * follows it, with one new ORDER BY line. BatchStatementReader::Next pulls the lines of one
 * statement at a time through a line-reading callback, and its out flag tells whether more may
 * follow.
 */
#include "app/core/sql_text.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(SqlText, RunLastPicksTheStatementAfterTheLastSemicolon) {
  const struct {
    const char* editor;
    const char* statement;
    const char* editorAfter;
  } cases[] = {
      {"select * from t;", "select * from t", "select * from t;\r\n"},
      {"  select 1;\r\nselect 2  ", "\r\nselect 2", "select 1;\r\nselect 2;\r\n"},
      {"a;b;c;", "c", "a;b;c;\r\n"},
      {";select 1", ";select 1", ";select 1;\r\n"},  // a first ";" does not split
      {"select 1", "select 1", "select 1;\r\n"},
      {"   ", "", ""},
  };
  // In the second case trailing spaces are trimmed from both outputs, while the line break after
  // the last kept ";" stays at the start of the statement. A blank editor gives empty text for
  // both.
  for (const auto& c : cases) {
    const LastStatement last = PickLastStatement(c.editor);
    EXPECT_EQ(last.statement, c.statement) << c.editor;
    EXPECT_EQ(last.editorText, c.editorAfter) << c.editor;
  }
}

TEST(SqlText, OrderingKeepsASingleOrderByClause) {
  using Lines = std::vector<std::string>;
  // The clause goes on its own line; calling again replaces it rather than adding a second.
  EXPECT_EQ(OrderedByColumn({"select * from t"}, 2), (Lines{"select * from t", "ORDER BY 2"}));
  EXPECT_EQ(OrderedByColumn(OrderedByColumn({"select * from t"}, 2), 3),
            (Lines{"select * from t", "ORDER BY 3"}));
  // Everything from "order by" on, LIMIT included, is cut, leaving the space before it on the
  // line.
  EXPECT_EQ(OrderedByColumn({"select * from t order by a desc limit 5"}, 1),
            (Lines{"select * from t ", "ORDER BY 1"}));
  // Across lines, the ORDER BY line and every line after it are dropped.
  EXPECT_EQ(OrderedByColumn({"select *", "from t", "Order By b", "limit 3"}, 4),
            (Lines{"select *", "from t", "ORDER BY 4"}));
}

TEST(SqlText, BatchStatementsEndAtALineEndingWithSemicolon) {
  const std::vector<std::string> file = {"create table a (x int);",
                                         "insert into a",
                                         "",
                                         "values (1);",
                                         "select 1; ",
                                         "select 2",
                                         "from t; ",
                                         "select 3;",
                                         "  ",
                                         "tail"};
  std::size_t next = 0;
  // Each call hands out one line with a CRLF ending, and returns false once the file is used up.
  auto readLine = [&](std::string& line, std::string& ending) {
    if (next >= file.size()) {
      return false;
    }
    line = file[next++];
    ending = "\r\n";
    return true;
  };
  std::vector<std::vector<std::string>> statements;
  bool more = true;
  // Next sets more to false at the end of the file; only non-empty results are kept.
  while (more) {
    auto lines = BatchStatementReader::Next(readLine, more);
    if (!lines.empty()) {
      statements.push_back(lines);
    }
  }
  const std::vector<std::vector<std::string>> expected = {
      {"create table a (x int);"},
      {"insert into a", " ", "values (1);"},
      // a first line is judged trimmed; a later "; " keeps the statement open
      {"select 1; "},
      {"select 2", "from t; ", "select 3;"},
      {"  ", "tail"},  // a blank line does not end anything
  };
  EXPECT_EQ(statements, expected);
}

TEST(SqlText, BatchStatementsKeepLiteralsNamesAndCommentsThatSpanLines) {
  // Each line with the ending the file has after it.
  using Lines = std::vector<std::pair<std::string, std::string>>;
  // In the second case the joined text is the statement's first entry, so its ";" followed by a
  // space still ends it. "select 'it\\';" keeps the literal open because a backslash escapes the
  // quote.
  const struct {
    Lines file;
    std::vector<std::vector<std::string>> statements;
  } cases[] = {
      // A name holding a line break and ";": the statement goes on, and the
      // name keeps the file's own line ending.
      {{{"CREATE TABLE `a;", "\n"}, {"b` (x int);", "\r\n"}, {"select 1;", "\r\n"}},
       {{"CREATE TABLE `a;\nb` (x int);"}, {"select 1;"}}},
      {{{"insert into t values ('x;", "\r\n"}, {"", "\r\n"}, {"y'); ", "\r\n"}, {"z;", ""}},
       {{"insert into t values ('x;\r\n\r\ny'); ", "z;"}}},
      {{{"select 1 /* a;", "\n"}, {"b */;", "\n"}, {"select `x``;", "\n"}, {"`;", "\n"}},
       {{"select 1 /* a;\nb */;"}, {"select `x``;\n`;"}}},
      // Quotes closed on their line, or inside line comments, change nothing.
      {{{"select 'a', \"b\", `c`", "\n"}, {"-- it's;", "\n"}, {"# it's", "\n"}, {"from t;", "\n"}},
       {{"select 'a', \"b\", `c`", "-- it's;"}, {"# it's", "from t;"}}},
      {{{"select 'it\\';", "\n"}, {"';", "\n"}}, {{"select 'it\\';\n';"}}},
  };
  for (const auto& c : cases) {
    std::size_t next = 0;
    // Here each line brings its own ending, which is what a line joined inside an open quote or
    // comment keeps.
    auto readLine = [&](std::string& line, std::string& ending) {
      if (next >= c.file.size())
        return false;
      line = c.file[next].first;
      ending = c.file[next++].second;
      return true;
    };
    std::vector<std::vector<std::string>> statements;
    for (bool more = true; more;) {
      auto lines = BatchStatementReader::Next(readLine, more);
      if (!lines.empty())
        statements.push_back(lines);
    }
    EXPECT_EQ(statements, c.statements) << c.file.front().first;
  }
}

}  // namespace
}  // namespace app
