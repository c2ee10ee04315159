/*
 * Tests the completion pipeline. AnalyzeCompletion finds, at a caret offset, the word being typed,
 * its qualifier and whether completion is active. CompletionCandidates turns that context, the
 * known names and a mode's VocabularyFor word list into ordered items. StatementTables is checked
 * on its own, since qualifiers are resolved against the tables and aliases of the statement under
 * the caret.
 */
#include "app/core/sql_completion.h"

#include <gtest/gtest.h>

#include "uniaccess/sql_mode.h"

namespace app {
namespace {

using Texts = std::vector<std::string>;

// Column lists are keyed by upper-case table names while the tables keep their own case, so the
// expectations below rely on names being matched regardless of letter case.
CompletionNames ShopNames() {
  CompletionNames names;
  names.databases = {"shop", "crm"};
  names.tables = {"orders", "order_lines", "customers", "Products"};
  names.columns["ORDERS"] = {"id", "customer_id", "ordered_at", "total"};
  names.columns["CUSTOMERS"] = {"id", "name", "city"};
  names.columns["ORDER_LINES"] = {"order_id", "product_id", "quantity"};
  names.columns["PRODUCTS"] = {"id", "title", "price"};
  return names;
}

// What is offered with the caret at the "|" of the text.
std::vector<CompletionItem> Offered(std::string text, const CompletionNames& names = ShopNames(),
                                    int sqlMode = uniaccess::kSqlModeMySql) {
  // Every text given must contain a '|'; removing it leaves caret as the byte offset where it
  // stood, for example 9 for "select o.|".
  const std::size_t caret = text.find('|');
  text.erase(caret, 1);
  return CompletionCandidates(AnalyzeCompletion(text, caret, uniaccess::ScriptDialect::kMySql),
                              names, VocabularyFor(sqlMode));
}

Texts TextsOf(const std::vector<CompletionItem>& items) {
  Texts texts;
  for (const CompletionItem& item : items)
    texts.push_back(item.text);
  return texts;
}

// Each expected TableReference is database, table, alias. Backquotes are stripped, a derived table
// in parentheses yields nothing, and words inside literals and comments are not taken for names.
TEST(SqlCompletion, TablesAndAliasesAreReadFromTheStatement) {
  using Tables = std::vector<TableReference>;
  const struct {
    const char* statement;
    Tables tables;
  } cases[] = {
      {"select * from orders o join customers as c on c.id = o.customer_id",
       {{"", "orders", "o"}, {"", "customers", "c"}}},
      {"SELECT * FROM shop.orders, `order lines` ol, products WHERE 1",
       {{"shop", "orders", ""}, {"", "order lines", "ol"}, {"", "products", ""}}},
      {"update orders set total = 0", {{"", "orders", ""}}},
      {"insert into order_lines (order_id) values (1)", {{"", "order_lines", ""}}},
      {"select 'from x' /* from y */ from t -- from z", {{"", "t", ""}}},
      {"select * from (select 1) d left join orders o using (id)", {{"", "orders", "o"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatementTables(c.statement), c.tables) << c.statement;
}

TEST(SqlCompletion, AfterAnAliasOnlyThatTablesColumnsAreOffered) {
  // Candidates are sorted by letters, and the prefix after the dot filters them.
  EXPECT_EQ(TextsOf(Offered("select o.| from orders o")),
            (Texts{"customer_id", "id", "ordered_at", "total"}));
  EXPECT_EQ(TextsOf(Offered("select o.ord| from orders o join customers c on 1")),
            (Texts{"ordered_at"}));
  // The alias is found in the statement under the caret, not in another.
  EXPECT_EQ(TextsOf(Offered("select * from customers o;\nselect o.| from orders o")),
            (Texts{"customer_id", "id", "ordered_at", "total"}));
  EXPECT_EQ(TextsOf(Offered("select c.n| from orders o, customers c")), (Texts{"name"}));
  // A table's own name qualifies its columns; quoted, too.
  EXPECT_EQ(TextsOf(Offered("select `Products`.t| from Products")), (Texts{"title"}));
  // The current database's name offers its tables.
  EXPECT_EQ(TextsOf(Offered("select * from shop.ord|")), (Texts{"order_lines", "orders"}));
  // Unknown qualifier: nothing rather than everything.
  EXPECT_TRUE(Offered("select x.| from orders o").empty());
}

TEST(SqlCompletion, WithoutAQualifierColumnsComeFirstThenNamesThenWords) {
  // With the prefix "c", the order is the column city, then the table customers, then the database
  // crm, before any word.
  const std::vector<CompletionItem> items = Offered("select c| from customers");
  ASSERT_GE(items.size(), 5u);
  EXPECT_EQ(items[0], (CompletionItem{"city", CompletionKind::kColumn}));
  EXPECT_EQ(items[1], (CompletionItem{"customers", CompletionKind::kTable}));
  EXPECT_EQ(items[2], (CompletionItem{"crm", CompletionKind::kDatabase}));
  // Functions and keywords follow in the letter case typed.
  const Texts texts = TextsOf(items);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "concat"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "create"), texts.end());
  // A keyword is offered in the case of the prefix: upper for "SEL", lower for "sel".
  EXPECT_EQ(TextsOf(Offered("SEL|")), (Texts{"SELECT"}));
  EXPECT_EQ(TextsOf(Offered("sel|")), (Texts{"select"}));
}

TEST(SqlCompletion, EachModeOffersItsOwnWordsAndFunctions) {
  // Empty names leave only the mode's words and functions, so each check sees the vocabulary
  // alone.
  const CompletionNames none;
  auto offers = [&](const char* text, int mode, const char* word) {
    const Texts texts = TextsOf(Offered(text, none, mode));
    return std::find(texts.begin(), texts.end(), word) != texts.end();
  };
  EXPECT_TRUE(offers("GROUP_CON|", uniaccess::kSqlModeMySql, "GROUP_CONCAT"));
  EXPECT_FALSE(offers("GROUP_CON|", uniaccess::kSqlModeMsSql, "GROUP_CONCAT"));
  EXPECT_TRUE(offers("GETD|", uniaccess::kSqlModeMsSql, "GETDATE"));
  EXPECT_TRUE(offers("TOSTR|", uniaccess::kSqlModeKestrel, "TOSTRING"));
  EXPECT_TRUE(offers("BLOBCOMP|", uniaccess::kSqlModeKestrel, "BLOBCOMPRESSIONMODE"));
  EXPECT_FALSE(offers("TOSTR|", uniaccess::kSqlModeMySql, "TOSTRING"));
}

TEST(SqlCompletion, NothingIsOfferedInsideALiteralOrAComment) {
  // Each text leaves a literal, a quoted name or a comment open at the caret.
  for (const char* text :
       {"select 'or|", "select * from t -- or|", "select /* or|", "select \"or|", "select `or|"}) {
    EXPECT_TRUE(Offered(text).empty()) << text;
  }
  // Once the literal is closed, offers come again.
  EXPECT_FALSE(Offered("select 'x', or|").empty());
}

TEST(SqlCompletion, TheWordTypedIsFoundBeforeTheCaret) {
  // Caret 14 sits right after "custo". The word starts at 9, just past the dot at 8, and the "o"
  // before that dot is the qualifier.
  const CompletionContext context =
      AnalyzeCompletion("select o.custo from orders o", 14, uniaccess::ScriptDialect::kMySql);
  EXPECT_EQ(context.wordStart, 9u);
  EXPECT_EQ(context.prefix, "custo");
  EXPECT_EQ(context.qualifier, "o");
  EXPECT_TRUE(context.active);
}

}  // namespace
}  // namespace app
