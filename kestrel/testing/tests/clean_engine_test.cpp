// The clean engine every engine test starts from: what one test leaves
// (tables in the memory and temporary databases, an open transaction) is
// gone for the next; a table a cursor still holds is left to its holder.

#include "kestrel/testing/clean_engine.h"

#include <gtest/gtest.h>

#include "kestrel/components/kestrel_query.h"
#include "kestrel/components/kestrel_table.h"
#include "kestrel/engine/engine.h"
#include "kestrel/sql/statements/statement_context.h"
#include "kestrel/sql/statements/transaction.h"

namespace kestrel::testing {
namespace {

void RunSql(const std::string& sql) {
  TKestrelQuery query;
  query.SetSQL({sql});
  query.ExecSQL();
}

TEST(CleanEngine, TablesAndAnOpenTransactionGoAndAHeldTableStays) {
  TKestrelEngine& engine = TKestrelEngine::Instance();
  RunSql("CREATE TABLE CE_LEFT (ID INTEGER)");
  RunSql("CREATE TABLE CE_HELD (ID INTEGER)");
  RunSql("CREATE TABLE MEMORY CE_TEMP_SIDE (ID INTEGER)");
  RunSql("START TRANSACTION");
  RunSql("INSERT INTO CE_LEFT VALUES (1)");
  ASSERT_TRUE(engine.MemoryDatabase().TableExists("CE_LEFT"));
  TKestrelTable held;
  held.SetTableName("CE_HELD");
  held.Open();

  CleanEngine();

  EXPECT_FALSE(engine.MemoryDatabase().TableExists("CE_LEFT"));
  EXPECT_FALSE(engine.MemoryDatabase().TableExists("CE_TEMP_SIDE"));
  EXPECT_FALSE(engine.TempDatabase().TableExists("CE_TEMP_SIDE"));
  EXPECT_TRUE(engine.MemoryDatabase().TableExists("CE_HELD"));
  EXPECT_FALSE(RollbackOpenTransaction("")) << "no transaction was left open";
  held.Close();
  CleanEngine();
  EXPECT_FALSE(engine.MemoryDatabase().TableExists("CE_HELD"));
}

}  // namespace
}  // namespace kestrel::testing
