// The one rule for whether a statement returns rows, as every caller (the
// window, brindle-sql, the SQL Server and Kestrel dialects) applies it.

#include "uniaccess/statement_rows.h"

#include <gtest/gtest.h>

namespace uniaccess {
namespace {

TEST(StatementRows, TheFirstWordDecidesAndNamesOrLiteralsNever) {
  const struct {
    const char* sql;
    bool rows;
  } cases[] = {
      {"select * from t", true},
      {"  SELECT 1", true},
      {"(select a from t) union (select b from u)", true},
      {"with x as (select 1) select * from x", true},
      {"show tables", true},
      {"describe t", true},
      {"desc t", true},
      {"explain select * from t", true},
      {"values (1), (2)", true},
      {"check table t", true},
      {"analyze table t", true},
      {"-- update the list\r\nselect * from t", true},
      {"// delete later\r\nselect * from t", true},
      {"# note\nselect 1", true},
      {"/* drop this */ select * from t", true},
      {"select 1 /* unterminated comment update x", true},
      {"select 1 -- no line break delete ", true},
      // Names and literals that hold command words.
      {"select * from transactions", true},
      {"SELECT * FROM `transactions` WHERE kind = 'update'", true},
      {"select * from t where a='drop table'", true},
      {"select exitcode from t", true},
      {"select \"insert \" from dual", true},
      // A SELECT whose rows go somewhere else.
      {"select * into copy from t", false},
      {"SELECT a INTO @x FROM t", false},
      {"select a into outfile '/tmp/a' from t", false},
      {"select * from t where a in (select b into c from d)", true},
      {"select 'into' from t", true},
      // Statements without rows.
      {"update t set a=1", false},
      {"Insert into t values (1)", false},
      {"insert into t select * from u", false},
      {"delete from t", false},
      {"create table t (a int)", false},
      {"drop table t", false},
      {"alter table t add c int", false},
      {"set names utf8", false},
      {"use shop", false},
      {"truncate table t", false},
      {"start transaction", false},
      {"begin transaction", false},
      {"begin", false},
      {"commit", false},
      {"rollback", false},
      {"select 1\n-- lf only update\nupdate t set a=1", true},
      {"/*!40101 SET NAMES utf8 */", false},
      {"/*!40000 ALTER TABLE `t` DISABLE KEYS */", false},
      {"/*M!100100 SELECT 1 */", true},
      // Other first words: rows unless a command word says otherwise.
      {"call list_orders()", true},
      {"exec sp_who", true},
      {"grant select on t to u", false},
      {"", false},
      {"  -- only a comment", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatementReturnsRows(c.sql), c.rows) << c.sql;
  }
}

TEST(StatementRows, TheFirstWordIsFoundPastCommentsAndParentheses) {
  EXPECT_EQ(StatementFirstWord("  /* a */ -- b\n ((select 1))"), "SELECT");
  EXPECT_EQ(StatementFirstWord("/*!40101 set names utf8 */"), "SET");
  EXPECT_EQ(StatementFirstWord("'text'"), "");
  EXPECT_EQ(StatementFirstWord(""), "");
}

}  // namespace
}  // namespace uniaccess
