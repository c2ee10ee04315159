// The SQL Server dialect: statements as the client writes them and as the
// server receives them, with the flags that decide how they run.

#include "uniaccess/dialect/mssql_rewrite.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "uniaccess/ado/ado_values.h"

namespace uniaccess::dialect {
namespace {

struct RewriteCase {
  const char* in;
  const char* sent;
  bool returnsRows = false;
};

TEST(MssqlRewriteTest, SendsTheServersDialect) {
  // Words that end a listed keyword are upper-cased (k ends LOCK, c ends
  // DESC) and a name before "(" is joined to it, as the tokenizer and the
  // join do for every statement.
  const RewriteCase cases[] = {
      // SUBSTRING … FROM … FOR, and the computed column's name (its last token's index).
      {"SELECT SUBSTRING(name FROM 2 FOR 3) FROM t", "SELECT SUBSTRING( name , 2 , 3 ) C_8 FROM t",
       true},
      {"SELECT CONCAT(a,b,c) FROM t", "SELECT   RTRIM(a) + RTRIM(b) +  RTRIM(c) C_8 FROM t", true},
      {"SELECT SUM(x*2) FROM t", "SELECT SUM( x * 2 ) C_6 FROM t", true},
      // Arithmetic of four tokens or more; an alias (AS or after a call) stays.
      {"select a + b + c from t", "SELECT a + b + c C_5 FROM t", true},
      {"select a + b + c as s, count(*) n, max(k) from t",
       "SELECT a + b + c AS s , count( * ) n , max( k ) C_18 FROM t", true},
      {"select price * 2 from t", "SELECT price * 2 FROM t", true},
      // Row limits.
      {"SELECT * FROM t LIMIT 5", "SELECT TOP 5 * FROM t", true},
      {"SELECT * FROM t LIMIT 5,10", "SELECT * FROM t LIMIT 5 , 10", true},
      {"select distinct a from t limit 3;", "SELECT DISTINCT TOP 3 a FROM t ;", true},
      // ROUND gets its number of decimals; one that has them stays.
      {"select round(x) from t", "SELECT ROUND( x , 0 ) C_6 FROM t", true},
      {"select round(x, 2) from t", "SELECT ROUND( x , 2 ) C_6 FROM t", true},
      {"select 1 from t where round(a+b) > 2", "SELECT 1 FROM t WHERE ROUND( a + b , 0 ) > 2",
       true},
      // Renamed functions and types, at depth 0 and not as the first word.
      {"select substr(n, 1, 2) from t", "SELECT SUBSTRING( n , 1 , 2 ) C_8 FROM t", true},
      {"select now() from t where d < now()", "SELECT GETDATE( ) FROM t WHERE d < GETDATE( )",
       true},
      {"alter table t add c integer", "ALTER TABLE t ADD c INT"},
      {"alter table t add d date", "ALTER TABLE t ADD d DATETIME"},
      // TO_DAYS: MySQL's day number, in balanced parentheses.
      {"select k from t where to_days(d) > 730000",
       "SELECT k FROM t WHERE( DATEDIFF( DAY , CAST( '00010101' AS DATE ) , CAST( d AS DATE ) ) "
       "+ 366 ) > 730000",
       true},
      // Multi-table UPDATE: the tables move to a FROM clause.
      {"UPDATE a , b SET x = 1 WHERE k = 1", "UPDATE a   SET x = 1 FROM a , b WHERE k = 1"},
      {"update a join b on a.k = b.k set a.x = b.x;",
       "UPDATE a       SET a.x = b.x FROM a JOIN b ON a.k = b.k ;"},
      {"update t set x = 1 where k = 2", "UPDATE t SET x = 1 WHERE k = 2"},
      // CREATE DATABASE gets the program's collation.
      {"CREATE DATABASE shop", "CREATE DATABASE shop COLLATE Hungarian_CS_AS"},
      // IF [NOT] EXISTS goes; NOT EXISTS as a condition stays.
      {"DROP TABLE IF EXISTS t", "DROP TABLE   t"},
      {"create table if not exists t (a int)", "CREATE TABLE    t( a int )"},
      {"insert into t select * from s where not exists (select 1 from t where t.k = s.k)",
       "INSERT INTO t SELECT * FROM s WHERE NOT EXISTS( SELECT 1 FROM t WHERE t.k = s.k )"},
      // Names in brackets and national strings stay whole.
      {"select [a b], [x]]y] from [my table] where n = N'Ő''s'",
       "SELECT [a b] , [x]]y] FROM [my table] WHERE n = N'Ő''s'", true},
      {"UPDATE [t] SET [v]=N'x' WHERE [k]=1;\r\n", "UPDATE [t] SET [v] = N'x' WHERE [k] = 1 ;"},
      // What runs without rows.
      {"insert into t values ('select me')", "INSERT INTO t values( 'select me' )"},
      {"delete from t", "DELETE FROM t"},
  };
  for (const RewriteCase& c : cases) {
    const MssqlStatement statement = RewriteForMssql(c.in);
    EXPECT_EQ(statement.text, c.sent) << c.in;
    EXPECT_EQ(statement.returnsRows, c.returnsRows) << c.in;
    EXPECT_FALSE(statement.noOp) << c.in;
  }
}

TEST(MssqlRewriteTest, OnlyTheStatementsOwnGuardsIgnoreErrors) {
  EXPECT_TRUE(RewriteForMssql("DROP TABLE IF EXISTS t").ignoreErrors);
  EXPECT_TRUE(RewriteForMssql("CREATE TABLE IF NOT EXISTS t (a int)").ignoreErrors);
  EXPECT_FALSE(RewriteForMssql("DROP TABLE t").ignoreErrors);
  // A failing INSERT … WHERE NOT EXISTS is reported, not taken for success.
  EXPECT_FALSE(RewriteForMssql("INSERT INTO t SELECT a FROM s WHERE NOT EXISTS (SELECT 1 FROM t)")
                   .ignoreErrors);
  EXPECT_FALSE(RewriteForMssql("select 1 from t where exists (select 1 from s)").ignoreErrors);
}

TEST(MssqlRewriteTest, CreateTableSelectInsertsIntoATableMadeFromTheProbe) {
  const MssqlStatement statement = RewriteForMssql("create table copy select a, b from t limit 5");
  EXPECT_EQ(statement.createTable, "copy");
  EXPECT_EQ(statement.probeQuery, "SELECT TOP 2 a \r\n, \r\nb \r\nFROM \r\nt \r\n");
  EXPECT_EQ(statement.text, "INSERT INTO copy SELECT TOP 5 a , b FROM t");
  EXPECT_FALSE(statement.returnsRows);

  const MssqlStatement guarded =
      RewriteForMssql("CREATE TABLE IF NOT EXISTS [c] AS SELECT * FROM t");
  EXPECT_EQ(guarded.createTable, "[c]");
  EXPECT_EQ(guarded.text, "INSERT INTO    [c]  SELECT * FROM t");
  EXPECT_TRUE(guarded.ignoreErrors);
  EXPECT_TRUE(RewriteForMssql("create table t (a int)").createTable.empty());
}

TEST(MssqlRewriteTest, LockStatementsAndBlankTextRunNothing) {
  for (const char* text : {"LOCK TABLES t WRITE", "lock tables a read, b write", "UNLOCK TABLES"}) {
    EXPECT_TRUE(RewriteForMssql(text).noOp) << text;
  }
  for (const char* text : {"", "   ", "/* only a comment */"}) {
    const MssqlStatement statement = RewriteForMssql(text);
    EXPECT_TRUE(statement.tokens.empty()) << text;
    EXPECT_EQ(statement.text, "") << text;
  }
}

TEST(MssqlRewriteTest, UnclosedCallsFailWithAMessage) {
  for (const char* text : {"select round(x from t", "select to_days(d from t"}) {
    EXPECT_THROW(RewriteForMssql(text), platform::Exception) << text;
  }
}

TEST(MssqlRewriteTest, TokenizerKeepsBracketedNamesAndPrefixedStringsWhole) {
  const struct {
    const char* text;
    TokenList tokens;
  } cases[] = {
      {"[a b]", {"[a b]"}},
      {"[x]]y].[z]", {"[x]]y]", ".", "[z]"}},
      {"[open", {"[open"}},
      {"n'ő' X'0A' b'1' N 'a'", {"n'ő'", "X'0A'", "b'1'", "N", "'a'"}},
      // A word ending in such a letter is no prefix.
      {"an'x'", {"an", "'x'"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SqlTokenizer(c.text), c.tokens) << c.text;
}

TEST(MssqlCreateTable, ColumnsKeepTheirTypes) {
  using ado::AdoFieldKind;
  const std::vector<ado::TAdoField> fields = {
      {"name", AdoFieldKind::kString, 20, 0, 0},  {"n", AdoFieldKind::kInteger, 10, 0, 0},
      {"big", AdoFieldKind::kLargeInt, 19, 0, 0}, {"price", AdoFieldKind::kDecimal, 12, 2, 0},
      {"at", AdoFieldKind::kDateTime, 27, 7, 0},  {"f", AdoFieldKind::kFloat, 15, 0, 0},
      {"ok", AdoFieldKind::kBit, 1, 0, 0},        {"raw", AdoFieldKind::kBytes, 0, 0, 0},
      {"a]b", AdoFieldKind::kMemo, 0, 0, 0},
  };
  EXPECT_EQ(ado::CreateTableForColumns("copy", fields),
            "CREATE TABLE copy (\r\n"
            "[name]                           NVARCHAR(20)\r\n,\r\n"
            "[n]                              INT\r\n,\r\n"
            "[big]                            BIGINT\r\n,\r\n"
            "[price]                          DECIMAL(12,2)\r\n,\r\n"
            "[at]                             DATETIME2(7)\r\n,\r\n"
            "[f]                              FLOAT\r\n,\r\n"
            "[ok]                             BIT\r\n,\r\n"
            "[raw]                            VARBINARY(MAX)\r\n,\r\n"
            "[a]]b]                           NVARCHAR(MAX)\r\n\r\n)");
}

}  // namespace
}  // namespace uniaccess::dialect
