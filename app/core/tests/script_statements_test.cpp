#include "app/core/script_statements.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Described = std::vector<std::string>;
constexpr uniaccess::ScriptDialect kMySql = uniaccess::ScriptDialect::kMySql;

// The statements' texts and where they stand, as "start-end:text".
Described Describe(const std::vector<StatementSpan>& spans) {
  Described described;
  for (const StatementSpan& span : spans) {
    described.push_back(std::to_string(span.start) + "-" + std::to_string(span.end) + ":" +
                        span.text + (span.located ? "" : " (not located)"));
  }
  return described;
}

TEST(ScriptStatements, EachStatementKeepsItsPlaceInTheText) {
  const struct {
    const char* script;
    Described statements;
  } cases[] = {
      {"select 1;\nselect 2", {"0-8:select 1", "10-18:select 2"}},
      // A ";" inside a literal or a comment ends nothing; the comment before
      // a statement belongs to it.
      {"select ';';\n-- a;b\nselect 2;", {"0-10:select ';'", "12-27:-- a;b\nselect 2"}},
      // Empty pieces and pieces of comments alone are not statements.
      {" ;; /* only a comment */ ;\n\nselect 3 ; ", {"28-36:select 3"}},
      // The same text twice: each found where it stands.
      {"select 1; select 1;", {"0-8:select 1", "10-18:select 1"}},
      {"  \n ", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Describe(ScriptStatements(c.script, kMySql)), c.statements) << c.script;
}

TEST(ScriptStatements, TheStatementAtTheCaretIsTheLastOneStartingAtOrBeforeIt) {
  // "select 1" 0-8, ";" 8, blank line 10, "select 2" 11-19, ";" 19.
  const std::string script = "select 1;\n\nselect 2;\n";
  const struct {
    std::size_t caret;
    const char* statement;
  } cases[] = {
      {0, "select 1"},   {5, "select 1"},  {9, "select 1"},   // after the ";"
      {10, "select 1"},                                       // the blank line below it
      {11, "select 2"},  {19, "select 2"}, {21, "select 2"},  // the end of the text
      {500, "select 2"},
  };
  for (const auto& c : cases) {
    const std::optional<StatementSpan> found = StatementAtCaret(script, c.caret, kMySql);
    ASSERT_TRUE(found.has_value()) << c.caret;
    EXPECT_EQ(found->text, c.statement) << c.caret;
  }
  // Before the first statement: the first one; in a text of none: nothing.
  EXPECT_EQ(StatementAtCaret("\n\n  select 1", 0, kMySql)->text, "select 1");
  EXPECT_FALSE(StatementAtCaret("-- nothing to run\n", 3, kMySql).has_value());
}

TEST(ScriptStatements, ASelectionRunsItsOwnStatementsPlacedInTheWholeText) {
  const std::string script = "select 1;\nselect 2;\nselect 3;";
  EXPECT_EQ(Describe(StatementsToRun(script, 10, 28, kMySql)),
            (Described{"10-18:select 2", "20-28:select 3"}));
  // A selection inside a statement runs what is selected.
  EXPECT_EQ(Describe(StatementsToRun(script, 10, 16, kMySql)), (Described{"10-16:select"}));
  // No selection: the statement under the caret, whichever end the caret is.
  EXPECT_EQ(Describe(StatementsToRun(script, 22, 22, kMySql)), (Described{"20-28:select 3"}));
  EXPECT_EQ(Describe(StatementsToRun(script, 28, 22, kMySql)), (Described{"20-28:select 3"}));
  EXPECT_TRUE(StatementsToRun("", 0, 0, kMySql).empty());
}

}  // namespace
}  // namespace app
