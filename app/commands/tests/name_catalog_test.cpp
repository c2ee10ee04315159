// The names completion offers, read on a thread of their own: from the test
// server's information schema, from the embedded engine table by table, and
// read again when the database changes or the tree is refreshed.

#include "app/commands/name_catalog.h"

#include <gtest/gtest.h>

#include "app/commands/connection_commands.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/testing/mysql_test_server.h"
#include "uniaccess/unisql_query.h"

namespace app {
namespace {

using Texts = std::vector<std::string>;
constexpr std::chrono::seconds kLoadTime(20);

class NameCatalogTest : public uniaccess::testing::MysqlTest {
 protected:
  void SetUp() override {
    MysqlTest::SetUp();
    Configure(connection_);
    // The backend of the mode is installed by a connection, as the tree's does.
    connection_.Connect();
    ASSERT_TRUE(connection_.Connected());
  }
  void TearDown() override {
    connection_.Disconnect();
    ApplySqlMode(uniaccess::kSqlModeMySql);
    MysqlTest::TearDown();
  }
  // The names once every one of them has arrived.
  std::shared_ptr<const CompletionNames> Loaded(NameCatalog& catalog, const std::string& database) {
    catalog.Names(connection_, database);
    EXPECT_TRUE(catalog.WaitUntilLoaded(kLoadTime));
    return catalog.Names(connection_, database);
  }

  uniaccess::TUniSQLDatabase connection_;
};

TEST_F(NameCatalogTest, TablesAndTheirColumnsComeFromTheServerInTheBackground) {
  Run("create table orders (id int, customer_id int, ordered_at date)");
  Run("create table customers (id int, name varchar(20))");
  Run("create view big_orders as select id from orders where id > 100");
  NameCatalog catalog;
  const std::shared_ptr<const CompletionNames> names = Loaded(catalog, database_);
  EXPECT_NE(std::find(names->databases.begin(), names->databases.end(), database_),
            names->databases.end());
  Texts tables = names->tables;
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (Texts{"big_orders", "customers", "orders"}));
  ASSERT_NE(names->ColumnsOf("ORDERS"), nullptr);
  EXPECT_EQ(*names->ColumnsOf("Orders"), (Texts{"id", "customer_id", "ordered_at"}));
  EXPECT_EQ(*names->ColumnsOf("big_orders"), (Texts{"id"}));
  EXPECT_FALSE(catalog.Loading());

  // Read once: a table made now is not there until the tree is refreshed.
  Run("create table products (sku int)");
  EXPECT_EQ(catalog.Names(connection_, database_), names);
  catalog.Invalidate();
  const std::shared_ptr<const CompletionNames> again = Loaded(catalog, database_);
  ASSERT_NE(again->ColumnsOf("products"), nullptr);
  EXPECT_EQ(*again->ColumnsOf("products"), (Texts{"sku"}));

  // Another database is read on its own.
  const std::shared_ptr<const CompletionNames> system = Loaded(catalog, "mysql");
  EXPECT_EQ(system->ColumnsOf("orders"), nullptr);
  EXPECT_NE(system->ColumnsOf("user"), nullptr);
}

TEST_F(NameCatalogTest, NothingIsReadWithoutADatabaseAndAReadingStopsWhenTheCatalogueGoes) {
  NameCatalog catalog;
  EXPECT_TRUE(catalog.Names(connection_, "")->tables.empty());
  EXPECT_FALSE(catalog.Loading());
  for (int index = 0; index < 20; ++index)
    Run("create table t" + std::to_string(index) + " (a int, b int)");
  const auto started = std::chrono::steady_clock::now();
  {
    NameCatalog leaving;
    leaving.Names(connection_, database_);
    leaving.Names(connection_, "mysql");  // the first reading is stopped
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLoadTime);
}

TEST_F(NameCatalogTest, TheEmbeddedEngineGivesItsColumnsTableByTable) {
  platform::testing::TempDirectory data;
  ApplySqlMode(uniaccess::kSqlModeKestrel);
  uniaccess::SetDataDirectory(data.Path().string());
  uniaccess::TUniSQLDatabase engine;
  engine.SetDatabasename(uniaccess::SystemDatabaseNameFor(uniaccess::kSqlModeKestrel));
  engine.Connect();
  uniaccess::TUniSQLQuery query;
  query.SetDatabase(&engine);
  query.SetSQL("create database shop");
  query.ExecSQL();
  ASSERT_FALSE(query.LastRunFailed()) << query.LastRunError();
  engine.Disconnect();
  engine.SetDatabasename("shop");
  engine.Connect();
  query.SetSQL("create table orders (id integer, total float)");
  query.ExecSQL();
  ASSERT_FALSE(query.LastRunFailed()) << query.LastRunError();

  NameCatalog catalog;
  catalog.Names(engine, "shop");
  ASSERT_TRUE(catalog.WaitUntilLoaded(kLoadTime));
  const std::shared_ptr<const CompletionNames> names = catalog.Names(engine, "shop");
  EXPECT_EQ(names->tables, (Texts{"orders"}));
  ASSERT_NE(names->ColumnsOf("orders"), nullptr);
  EXPECT_EQ(*names->ColumnsOf("orders"), (Texts{"id", "total"}));
  query.Close();
  engine.Disconnect();
}

}  // namespace
}  // namespace app
