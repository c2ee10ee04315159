// The token form of statements and the rewriting into the Kestrel dialect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "uniaccess/dialect/kestrel_rewrite.h"
#include "uniaccess/dialect/shared_rules.h"
#include "uniaccess/dialect/sql_tokens.h"

namespace uniaccess::dialect {
namespace {

struct TokenCase {
  const char* text;
  std::vector<std::string> tokens;
};

TEST(SqlTokenizerTest, CutsStatementsIntoTokens) {
  const TokenCase cases[] = {
      {"select a from t", {"SELECT", "a", "FROM", "T"}},
      // Words ending a listed keyword are upper-cased too (x ends INDEX,
      // e ends DELETE); a qualified name is one word and keeps its case.
      {"select x, e, t.Col, b from t",
       {"SELECT", "X", ",", "E", ",", "t.Col", ",", "b", "FROM", "T"}},
      // BEETWEN runs into COMMIT in the list, so it is not found; COMMIT is.
      {"beetwen commit", {"beetwen", "COMMIT"}},
      {"a<>b a<=b a>=b a!=b a||b a<b",
       {"a", "<>", "b", "a", "<=", "b", "a", ">=", "b", "a", "!=", "b", "a", "||", "b", "a", "<",
        "b"}},
      // A doubled quote stays inside its string, in either kind of quotes.
      {"where n = 'O''Brien' or m = \"say \"\"hi\"\"\"",
       {"WHERE", "N", "=", "'O''Brien'", "OR", "M", "=", "\"say \"\"hi\"\"\""}},
      {"x = 'it''s' + ''''", {"X", "=", "'it''s'", "+", "''''"}},
      {"x = 'open", {"X", "=", "'open"}},
      // A bracketed name is one token and keeps its case and blanks.
      {"select [two  words], [a]]b] from [t]",
       {"SELECT", "[two  words]", ",", "[a]]b]", "FROM", "[t]"}},
      {"a /* a comment, (with) 'quotes */ b /* open", {"a", "b"}},
      {"select\ta\r\nfrom\n t;", {"SELECT", "a", "FROM", "T", ";"}},
      // Non-ASCII letters are word characters, whatever the language.
      {"select névsor, ár from vevő", {"SELECT", "névsor", ",", "ár", "FROM", "vevő"}},
      {"f(1.5,2)", {"F", "(", "1.5", ",", "2", ")"}},
      {"", {}},
      {"  /* only a comment */ ", {}},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(SqlTokenizer(c.text), c.tokens) << c.text;
  }
}

TEST(FindTokenTest, FindsWordsAtDepthZeroOnly) {
  const TokenList tokens = SqlTokenizer("SELECT f ( a , ( b ) , c ) , d FROM t");
  //                                     0      1 2 3 4 5 6 7 8 9 10 11 12 13 14
  EXPECT_EQ(FindToken(")", tokens, 3, 14), 10);  // the ")" closing the "(" at 2
  EXPECT_EQ(FindToken(",", tokens, 0, 14), 11);  // commas inside f( ) are deeper
  EXPECT_EQ(FindToken(",", tokens, 3, 9), 4);
  EXPECT_EQ(FindToken("FROM", tokens, 0, 14), 13);
  EXPECT_EQ(FindToken("FROM", tokens, 0, 12), -1);
  EXPECT_EQ(FindToken("b", tokens, 0, 14), -1);
  EXPECT_EQ(FindToken("b", tokens, 6, 14), 6);
  EXPECT_EQ(FindToken("t", tokens, 0, 99), -1);  // upper-cased: "T"
  EXPECT_EQ(FindToken("T", tokens, -5, 99), 14);
}

TEST(SharedRulesTest, RewritesConcatSubstringAndLimit) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"SELECT CONCAT(a,b,c) FROM t", "SELECT   RTRIM(a) + RTRIM(b) +  RTRIM(C) FROM T "},
      {"SELECT CONCAT(a, ' ', upper(b)) FROM t",
       "SELECT   RTRIM(a) + RTRIM(' ') + RTRIM(upper ( b ) ) FROM T "},
      {"SELECT SUBSTRING(name FROM 2 FOR 3) FROM t", "SELECT SUBSTRING ( name , 2 , 3 ) FROM T "},
      // Without FOR it stays: the engine reads SUBSTRING(s FROM a) itself.
      {"SELECT SUBSTRING(name FROM 2), b FROM t", "SELECT SUBSTRING ( name FROM 2 ) , b FROM T "},
      {"SELECT * FROM t LIMIT 5", "SELECT TOP 5 * FROM T "},
      {"SELECT * FROM t LIMIT 5,10", "SELECT * FROM T LIMIT 5 , 10 "},
      {"SELECT a FROM t LIMIT 2 UNION SELECT a FROM u LIMIT 3",
       "SELECT TOP 2 a FROM T UNION SELECT TOP 3 a FROM u "},
      {"SELECT 1 LIMIT 5", "SELECT 1 LIMIT 5 "},  // no FROM
      {"SELECT DISTINCT a FROM t LIMIT 5", "SELECT DISTINCT TOP 5 a FROM T "},
  };
  for (const Case& c : cases) {
    TokenList tokens = SqlTokenizer(c.in);
    RewriteSubstringFromFor(tokens);
    RewriteConcat(tokens);
    RewriteRowLimit(tokens);
    EXPECT_EQ(JoinWithBlanks(tokens), c.out) << c.in;
  }
}

TEST(KestrelRewriteTest, SendsTheEnginesDialect) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"CREATE TABLE t (p DECIMAL(10,2))", "CREATE TABLE T ( P FLOAT      ) "},
      // Only the precision that belongs to the type goes: the next column stays.
      {"CREATE TABLE t (a NUMERIC, b INTEGER NOT NULL, c CHAR(10))",
       "CREATE TABLE T ( a FLOAT , b INTEGER NOT NULL , C CHAR ( 10 ) ) "},
      {"ALTER TABLE t ADD n NUMERIC(8)", "ALTER TABLE T ADD N FLOAT    "},
      {"SELECT DECIMAL FROM t", "SELECT DECIMAL FROM T "},
      {"SELECT ROUND(x) FROM t",
       "SELECT ( CAST ( ( X ) * 2 , INTEGER ) - CAST ( ( X ) , INTEGER ) ) FROM T "},
      {"SELECT ROUND(a + b) * 2 FROM t",
       "SELECT ( CAST ( ( a + b ) * 2 , INTEGER ) - CAST ( ( a + b ) , INTEGER ) ) * 2 FROM T "},
      {"SELECT ROUND(x, 2) FROM t", "SELECT ROUND ( X , 2 ) FROM T "},
      {"SELECT TO_DAYS(d) FROM t", "SELECT CAST ( D,INTEGER ) FROM T "},
      {"SELECT SUBSTR(n, 2) FROM t", "SELECT SUBSTRING ( N , 2 ) FROM T "},
      {"DELETE FROM t WHERE name = 'O''Brien'", "DELETE FROM T WHERE name = 'O''Brien' "},
      {"select a from t limit 10", "SELECT TOP 10 a FROM T "},
      // MySQL's transaction words: BEGIN [WORK] is the engine's START
      // TRANSACTION; the others are the engine's own.
      {"BEGIN", "START TRANSACTION "},
      {"begin work;", "START TRANSACTION "},
      {"START TRANSACTION", "START TRANSACTION "},
      {"COMMIT", "COMMIT "},
      {"rollback", "ROLLBACK "},
      {"SELECT begin FROM t", "SELECT BEGIN FROM T "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RewriteForKestrel(c.in).text, c.out) << c.in;
  }
}

// What a MySQL server's dump holds, in the engine's form.
TEST(KestrelRewriteTest, MysqlDumpStatementsInTheEnginesForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"DROP TABLE IF EXISTS `two words`", "DROP TABLE IF EXISTS [two words] "},
      {"SELECT `a``b`, `c]` FROM `t`", "SELECT [a`b] , [c]]] FROM [t] "},
      {"CREATE TABLE `p` (\n  `id` int(11) NOT NULL AUTO_INCREMENT,\n"
       "  `n` varchar(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL,\n"
       "  `big` bigint(20) unsigned, `t` text, PRIMARY KEY (`id`)\n"
       ") ENGINE=InnoDB AUTO_INCREMENT=3 DEFAULT CHARSET=utf8mb4",
       // Emptied tokens leave their blank: the width, AUTO_INCREMENT, the
       // character set and collation, UNSIGNED, the ten tokens of the options.
       "CREATE TABLE [p] ( [id] INTEGER    NOT NULL  , [n] VARCHAR ( 20 )      DEFAULT NULL "
       ", [big] LARGEINT     , [t] MEMO , PRIMARY KEY ( [id] ) )           "},
      // A column named like a type keeps its name.
      {"CREATE TABLE t (text text)", "CREATE TABLE T ( text MEMO ) "},
      {"INSERT INTO `t` VALUES (1,'a,b'),(2,'(c)')",
       "INSERT INTO [t] VALUES ( 1 , 'a,b' ) ; INSERT INTO [t] VALUES ( 2 , '(c)' ) "},
      {"INSERT INTO t (a) VALUES (1)", "INSERT INTO T ( a ) VALUES ( 1 ) "},
      {"INSERT INTO t (a) VALUES (1),(2);",
       "INSERT INTO T ( a ) VALUES ( 1 ) ; INSERT INTO T ( a ) "
       "VALUES ( 2 ) "},
      {"ALTER TABLE people ADD PRIMARY KEY (id, n);",
       "ALTER TABLE people ADD ( PRIMARY KEY ( id , N ) ) "},
      {"INSERT INTO t VALUES (1) (2)", "INSERT INTO T VALUES ( 1 ) ( 2 ) "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RewriteForKestrel(c.in).text, c.out) << c.in;
  }
}

TEST(KestrelRewriteTest, BlankLockAndSessionStatementsRunNothing) {
  EXPECT_TRUE(RewriteForKestrel("  /* nothing */ ").tokens.empty());
  EXPECT_FALSE(RewriteForKestrel("  /* nothing */ ").noOp);
  EXPECT_TRUE(RewriteForKestrel("LOCK TABLES t WRITE").noOp);
  EXPECT_TRUE(RewriteForKestrel("unlock tables").noOp);
  EXPECT_FALSE(RewriteForKestrel("SELECT a FROM lock_log").noOp);
  for (const char* setting :
       {"SET NAMES utf8mb4", "SET @OLD=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0",
        "SET FOREIGN_KEY_CHECKS=@OLD, SQL_MODE=@MODE", "set sql_mode='NO_AUTO_VALUE_ON_ZERO'"}) {
    EXPECT_TRUE(RewriteForKestrel(setting).noOp) << setting;
  }
  EXPECT_FALSE(RewriteForKestrel("SET x = 1").noOp) << "left to the engine, which tells";
}

TEST(KestrelRewriteTest, UnclosedCallsFailWithAMessage) {
  for (const char* statement :
       {"SELECT ROUND(x FROM t", "SELECT TO_DAYS(d FROM t", "SELECT a, ROUND"}) {
    EXPECT_THROW(RewriteForKestrel(statement), platform::Exception) << statement;
  }
}

}  // namespace
}  // namespace uniaccess::dialect
