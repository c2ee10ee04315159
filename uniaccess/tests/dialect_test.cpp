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
      {"select a from t", {"SELECT", "a", "FROM", "t"}},
      // Keywords are whole words: x, e and ate (the ends of INDEX, DELETE
      // and CREATE) are names and keep their case, as a qualified name does.
      {"select x, e, ate, t.Col, b from t",
       {"SELECT", "x", ",", "e", ",", "ate", ",", "t.Col", ",", "b", "FROM", "t"}},
      {"Insert Into k Values (1) Commit",
       {"INSERT", "INTO", "k", "Values", "(", "1", ")", "COMMIT"}},
      {"a<>b a<=b a>=b a!=b a||b a<b",
       {"a", "<>", "b", "a", "<=", "b", "a", ">=", "b", "a", "!=", "b", "a", "||", "b", "a", "<",
        "b"}},
      // A doubled quote stays inside its string, in either kind of quotes.
      {"where n = 'O''Brien' or m = \"say \"\"hi\"\"\"",
       {"WHERE", "n", "=", "'O''Brien'", "OR", "m", "=", "\"say \"\"hi\"\"\""}},
      {"x = 'it''s' + ''''", {"x", "=", "'it''s'", "+", "''''"}},
      {"x = 'open", {"x", "=", "'open"}},
      // A bracketed name is one token and keeps its case and blanks.
      {"select [two  words], [a]]b] from [t]",
       {"SELECT", "[two  words]", ",", "[a]]b]", "FROM", "[t]"}},
      {"a /* a comment, (with) 'quotes */ b /* open", {"a", "b"}},
      {"select\ta\r\nfrom\n t;", {"SELECT", "a", "FROM", "t", ";"}},
      // Non-ASCII letters are word characters, whatever the language.
      {"select névsor, ár from vevő", {"SELECT", "névsor", ",", "ár", "FROM", "vevő"}},
      {"f(1.5,2)", {"f", "(", "1.5", ",", "2", ")"}},
      {"", {}},
      {"  /* only a comment */ ", {}},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(SqlTokenizer(c.text), c.tokens) << c.text;
  }
}

// A number's exponent keeps its sign: "1E - 4" is no number to either
// engine, and a float at or below 0.0001 is written so by the client.
TEST(SqlTokenizerTest, NumbersKeepTheirSignedExponents) {
  const TokenCase cases[] = {
      {"x = 1E-4", {"x", "=", "1E-4"}},
      {"f(1.5e+300,-2.5E-7,.5e-3)", {"f", "(", "1.5e+300", ",", "-", "2.5E-7", ",", ".5e-3", ")"}},
      {"1e5-2", {"1e5", "-", "2"}},
      // Not a mantissa: a name ending in e, a hexadecimal number, a sign
      // without digits after it.
      {"size-1 0x1E-4 1e-x", {"size", "-", "1", "0x1E", "-", "4", "1e", "-", "x"}},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(SqlTokenizer(c.text), c.tokens) << c.text;
  }
}

// Comments to the end of the line only separate tokens, by the statement
// splitter's rule: joined on one line they would swallow what follows.
TEST(SqlTokenizerTest, LineCommentsSeparateTokens) {
  const TokenCase cases[] = {
      {"select a -- the key\r\n, b from t", {"SELECT", "a", ",", "b", "FROM", "t"}},
      {"select a # why\n from t", {"SELECT", "a", "FROM", "t"}},
      {"select a --\tx\nfrom t", {"SELECT", "a", "FROM", "t"}},
      {"select 1 --", {"SELECT", "1"}},
      // "--" without a blank after it is two minus signs, as MySQL reads it.
      {"select 1--1", {"SELECT", "1", "-", "-", "1"}},
      {"select 1 --- x\n, 2", {"SELECT", "1", "-", ",", "2"}},
      // Inside literals and quoted names the characters stay.
      {"select '-- no', `# no` from t", {"SELECT", "'-- no'", ",", "`# no`", "FROM", "t"}},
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
  EXPECT_EQ(FindToken("T", tokens, 0, 99), -1);  // a name keeps its case
  EXPECT_EQ(FindToken("t", tokens, -5, 99), 14);
}

TEST(SharedRulesTest, RewritesConcatSubstringAndLimit) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"SELECT CONCAT(a,b,c) FROM t", "SELECT   RTRIM(a) + RTRIM(b) +  RTRIM(c) FROM t "},
      {"SELECT CONCAT(a, ' ', upper(b)) FROM t",
       "SELECT   RTRIM(a) + RTRIM(' ') + RTRIM(upper ( b ) ) FROM t "},
      {"SELECT SUBSTRING(name FROM 2 FOR 3) FROM t", "SELECT SUBSTRING ( name , 2 , 3 ) FROM t "},
      // Without FOR it stays: the engine reads SUBSTRING(s FROM a) itself.
      {"SELECT SUBSTRING(name FROM 2), b FROM t", "SELECT SUBSTRING ( name FROM 2 ) , b FROM t "},
      {"SELECT * FROM t LIMIT 5", "SELECT TOP 5 * FROM t "},
      {"SELECT * FROM t LIMIT 5,10", "SELECT * FROM t LIMIT 5 , 10 "},
      {"SELECT a FROM t LIMIT 2 UNION SELECT a FROM u LIMIT 3",
       "SELECT TOP 2 a FROM t UNION SELECT TOP 3 a FROM u "},
      {"SELECT 1 LIMIT 5", "SELECT 1 LIMIT 5 "},  // no FROM
      {"SELECT DISTINCT a FROM t LIMIT 5", "SELECT DISTINCT TOP 5 a FROM t "},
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
      {"CREATE TABLE t (p DECIMAL(10,2))", "CREATE TABLE t ( p FLOAT      ) "},
      // Only the precision that belongs to the type goes: the next column stays.
      {"CREATE TABLE t (a NUMERIC, b INTEGER NOT NULL, c CHAR(10))",
       "CREATE TABLE t ( a FLOAT , b INTEGER NOT NULL , c CHAR ( 10 ) ) "},
      {"ALTER TABLE t ADD n NUMERIC(8)", "ALTER TABLE t ADD n FLOAT    "},
      {"SELECT DECIMAL FROM t", "SELECT DECIMAL FROM t "},
      {"SELECT ROUND(x) FROM t",
       "SELECT ( CAST ( ( x ) * 2 , INTEGER ) - CAST ( ( x ) , INTEGER ) ) FROM t "},
      {"SELECT ROUND(a + b) * 2 FROM t",
       "SELECT ( CAST ( ( a + b ) * 2 , INTEGER ) - CAST ( ( a + b ) , INTEGER ) ) * 2 FROM t "},
      {"SELECT ROUND(x, 2) FROM t", "SELECT ROUND ( x , 2 ) FROM t "},
      {"SELECT TO_DAYS(d) FROM t", "SELECT CAST ( d,INTEGER ) FROM t "},
      {"SELECT SUBSTR(n, 2) FROM t", "SELECT SUBSTRING ( n , 2 ) FROM t "},
      {"DELETE FROM t WHERE name = 'O''Brien'", "DELETE FROM t WHERE name = 'O''Brien' "},
      {"select a from t limit 10", "SELECT TOP 10 a FROM t "},
      // MySQL's transaction words: BEGIN [WORK] is the engine's START
      // TRANSACTION; the others are the engine's own.
      {"BEGIN", "START TRANSACTION "},
      {"begin work;", "START TRANSACTION "},
      {"START TRANSACTION", "START TRANSACTION "},
      {"COMMIT", "COMMIT "},
      {"rollback", "ROLLBACK "},
      {"SELECT begin FROM t", "SELECT BEGIN FROM t "},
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
      {"CREATE TABLE t (text text)", "CREATE TABLE t ( text MEMO ) "},
      {"INSERT INTO `t` VALUES (1,'a,b'),(2,'(c)')",
       "INSERT INTO [t] VALUES ( 1 , 'a,b' ) ; INSERT INTO [t] VALUES ( 2 , '(c)' ) "},
      {"INSERT INTO t (a) VALUES (1)", "INSERT INTO t ( a ) VALUES ( 1 ) "},
      {"INSERT INTO t (a) VALUES (1),(2);",
       "INSERT INTO t ( a ) VALUES ( 1 ) ; INSERT INTO t ( a ) "
       "VALUES ( 2 ) "},
      {"ALTER TABLE people ADD PRIMARY KEY (id, n);",
       "ALTER TABLE people ADD ( PRIMARY KEY ( id , n ) ) "},
      {"INSERT INTO t VALUES (1) (2)", "INSERT INTO t VALUES ( 1 ) ( 2 ) "},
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
