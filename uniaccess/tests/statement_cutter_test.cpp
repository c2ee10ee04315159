/*
 * Checks StatementCutter. CutScript feeds it a whole script, and statements are then taken from it
 * until HasStatement is false. Each statement comes with its text, trimmed at both ends and
 * without its ending delimiter, the line where its code starts, and whether it holds code beyond
 * comments. Problem then reports an unclosed comment or a DELIMITER line without a usable
 * delimiter, with its line. In the MySQL dialect, DELIMITER lines, conditional comments and
 * compound-statement blocks decide where a statement ends, while kSemicolons cuts at every ';'
 * outside literals and comments.
 */
#include "uniaccess/statement_cutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uniaccess {
namespace {

using Pieces = std::vector<std::string>;
using Lines = std::vector<int>;

// Parallel lists with one entry per statement taken, plus the problem read after all of them.
struct Cut {
  Pieces pieces;
  Lines lines;
  std::vector<bool> code;
  std::optional<ScriptProblem> problem;
};

// Problem is read only after all statements are drained, so a case sees the statements given
// before a problem as well.
Cut CutAll(std::string_view script, ScriptDialect dialect = ScriptDialect::kMySql) {
  StatementCutter cutter(dialect);
  CutScript(script, cutter);
  Cut cut;
  while (cutter.HasStatement()) {
    const CutStatement statement = cutter.TakeStatement();
    cut.pieces.push_back(statement.text);
    cut.lines.push_back(statement.line);
    cut.code.push_back(statement.hasCode);
  }
  cut.problem = cutter.Problem();
  return cut;
}

TEST(StatementCutter, DelimiterLinesChangeWhatEndsAStatement) {
  const struct {
    const char* script;
    Pieces pieces;
    Lines lines;
  } cases[] = {
      {"DELIMITER ;;\n"
       "CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 'END;;';\nEND;;\n"
       "DELIMITER ;\n"
       "SELECT 2;\n",
       {"CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 'END;;';\nEND", "SELECT 2"},
       {2, 8}},
      // Any text: "$$", "//", a word; the command in any letter case, and
      // the delimiter may end a line's second statement.
      {"delimiter $$\r\nSELECT 'a$$b' $$ SELECT `x$$`$$\r\nDELIMITER ;\r\nSELECT 3",
       {"SELECT 'a$$b'", "SELECT `x$$`", "SELECT 3"},
       {2, 2, 4}},
      {"DELIMITER //\nCREATE FUNCTION f() RETURNS INT RETURN 1 // SELECT 4 //\n",
       {"CREATE FUNCTION f() RETURNS INT RETURN 1", "SELECT 4"},
       {2, 2}},
      {"  Delimiter   GO  \nSELECT 5 GO\nDELIMITER '$'\nSELECT 6$",
       {"SELECT 5", "SELECT 6"},
       {2, 4}},
      // A DELIMITER line after comments; the comments travel with the next
      // statement, whose line is that of its code.
      {"-- routines\nDELIMITER ;;\n/* p */\nCREATE PROCEDURE p() SELECT 1;;\nDELIMITER ;\n",
       {"-- routines\n/* p */\nCREATE PROCEDURE p() SELECT 1"},
       {4}},
      // Inside a statement it is no command: a column may be called so.
      {"CREATE TABLE t (\ndelimiter INT\n);\nSELECT 7;",
       {"CREATE TABLE t (\ndelimiter INT\n)", "SELECT 7"},
       {1, 4}},
      {"SELECT delimiters;", {"SELECT delimiters"}, {1}},
      // "--" alone on a line is a comment too.
      {"--\n-- procedures\n--\nDELIMITER ;;\nSELECT 8;;\n",
       {"--\n-- procedures\n--\nSELECT 8"},
       {5}},
  };
  // Each script must cut, with no problem, into exactly the listed pieces at the listed lines.
  for (const auto& c : cases) {
    const Cut cut = CutAll(c.script);
    EXPECT_EQ(cut.pieces, c.pieces) << c.script;
    EXPECT_EQ(cut.lines, c.lines) << c.script;
    EXPECT_FALSE(cut.problem) << c.script;
  }
}

// Without a DELIMITER line, the MySQL dialect tracks the blocks of a program body: BEGIN ... END
// and IF, CASE, LOOP, REPEAT and WHILE with their END forms keep their inner ';'. The statement
// ends at the first ';' outside them. The piece after each program, "x" or a SELECT, shows that
// the cut fell at the right END.
TEST(StatementCutter, CompoundStatementsStayWholeWithoutDelimiterLines) {
  const struct {
    const char* script;
    Pieces pieces;
  } cases[] = {
      {"CREATE PROCEDURE p(IN a INT)\nBEGIN\n  DECLARE x INT DEFAULT 0;\n"
       "  IF a > 0 THEN SET x = 1; ELSEIF a < 0 THEN SET x = -1; ELSE SET x = 0; END IF;\n"
       "  CASE x WHEN 1 THEN SELECT 'one'; ELSE SELECT 'other'; END CASE;\n"
       "  lbl: LOOP SET x = x + 1; IF x > 3 THEN LEAVE lbl; END IF; END LOOP lbl;\n"
       "  REPEAT SET x = x - 1; UNTIL x <= 0 END REPEAT;\n"
       "  WHILE x < 2 DO SET x = x + 1; END WHILE;\n"
       "END;\nSELECT 1;",
       {"CREATE PROCEDURE p(IN a INT)\nBEGIN\n  DECLARE x INT DEFAULT 0;\n"
        "  IF a > 0 THEN SET x = 1; ELSEIF a < 0 THEN SET x = -1; ELSE SET x = 0; END IF;\n"
        "  CASE x WHEN 1 THEN SELECT 'one'; ELSE SELECT 'other'; END CASE;\n"
        "  lbl: LOOP SET x = x + 1; IF x > 3 THEN LEAVE lbl; END IF; END LOOP lbl;\n"
        "  REPEAT SET x = x - 1; UNTIL x <= 0 END REPEAT;\n"
        "  WHILE x < 2 DO SET x = x + 1; END WHILE;\n"
        "END",
        "SELECT 1"}},
      // Functions IF() and REPEAT() open nothing; CASE expressions end with END.
      {"CREATE FUNCTION f(a INT) RETURNS INT DETERMINISTIC RETURN IF(a > 0, 1, 0);SELECT 2",
       {"CREATE FUNCTION f(a INT) RETURNS INT DETERMINISTIC RETURN IF(a > 0, 1, 0)", "SELECT 2"}},
      {"CREATE FUNCTION g(a INT) RETURNS TEXT BEGIN RETURN CASE WHEN a THEN IF(a, REPEAT('x', a), "
       "'') ELSE 'none' END; END;x",
       {"CREATE FUNCTION g(a INT) RETURNS TEXT BEGIN RETURN CASE WHEN a THEN IF(a, REPEAT('x', a), "
        "'') ELSE 'none' END; END",
        "x"}},
      // Triggers: a body without BEGIN, one with, and a CASE expression.
      {"CREATE TRIGGER t1 BEFORE INSERT ON t FOR EACH ROW IF NEW.a < 0 THEN SET NEW.a = 0; END "
       "IF;\nCREATE TRIGGER t2 AFTER UPDATE ON t FOR EACH ROW SET @n = CASE WHEN NEW.a THEN 1 "
       "END;\nCREATE DEFINER=`root`@`%` TRIGGER t3 BEFORE DELETE ON t FOR EACH ROW BEGIN SET "
       "@d = OLD.a; END;",
       {"CREATE TRIGGER t1 BEFORE INSERT ON t FOR EACH ROW IF NEW.a < 0 THEN SET NEW.a = 0; END IF",
        "CREATE TRIGGER t2 AFTER UPDATE ON t FOR EACH ROW SET @n = CASE WHEN NEW.a THEN 1 END",
        "CREATE DEFINER=`root`@`%` TRIGGER t3 BEFORE DELETE ON t FOR EACH ROW BEGIN SET @d = "
        "OLD.a; END"}},
      // Handlers, := and names called begin and end.
      {"CREATE PROCEDURE h() BEGIN\nDECLARE CONTINUE HANDLER FOR NOT FOUND SET @d = IF(1, 1, 0);\n"
       "DECLARE EXIT HANDLER FOR SQLSTATE VALUE '23000', 1062 BEGIN ROLLBACK; END;\n"
       "SET @a := 1; SELECT begin, end FROM periods; SET @e = NEW.end;\nEND;\nSELECT 3",
       {"CREATE PROCEDURE h() BEGIN\nDECLARE CONTINUE HANDLER FOR NOT FOUND SET @d = IF(1, 1, "
        "0);\nDECLARE EXIT HANDLER FOR SQLSTATE VALUE '23000', 1062 BEGIN ROLLBACK; END;\n"
        "SET @a := 1; SELECT begin, end FROM periods; SET @e = NEW.end;\nEND",
        "SELECT 3"}},
      {"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN INSERT INTO t VALUES (1); END;x",
       {"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN INSERT INTO t VALUES (1); END", "x"}},
      {"CREATE PROCEDURE l() lbl: BEGIN SELECT 1; END lbl;x",
       {"CREATE PROCEDURE l() lbl: BEGIN SELECT 1; END lbl", "x"}},
      {"CREATE PROCEDURE s() SELECT 1;x", {"CREATE PROCEDURE s() SELECT 1", "x"}},
      // BEGIN alone starts a transaction; BEGIN NOT ATOMIC and IF run as
      // compound statements outside a program.
      {"BEGIN;INSERT INTO t VALUES (1);COMMIT;", {"BEGIN", "INSERT INTO t VALUES (1)", "COMMIT"}},
      {"BEGIN NOT ATOMIC IF 1 THEN SELECT 1; END IF; END;IF @a THEN SELECT 2; END IF;x",
       {"BEGIN NOT ATOMIC IF 1 THEN SELECT 1; END IF; END", "IF @a THEN SELECT 2; END IF", "x"}},
      {"lbl: BEGIN NOT ATOMIC SELECT 1; END;x", {"lbl: BEGIN NOT ATOMIC SELECT 1; END", "x"}},
      // Other statements are cut at each ";", whatever words they hold.
      {"INSERT INTO t VALUES ('begin'), (1); UPDATE t SET a = 1 WHERE begin = 1; SELECT CASE WHEN "
       "1 "
       "THEN 2 END;x",
       {"INSERT INTO t VALUES ('begin'), (1)", "UPDATE t SET a = 1 WHERE begin = 1",
        "SELECT CASE WHEN 1 THEN 2 END", "x"}},
      {"CREATE TABLE procedure_log (a INT);CREATE VIEW v AS SELECT 1;x",
       {"CREATE TABLE procedure_log (a INT)", "CREATE VIEW v AS SELECT 1", "x"}},
  };
  // A last statement with no ending delimiter, like "x", is still given.
  for (const auto& c : cases) {
    const Cut cut = CutAll(c.script);
    EXPECT_EQ(cut.pieces, c.pieces) << c.script;
    EXPECT_FALSE(cut.problem) << c.script;
  }
}

// BEGIN is no reserved word: as a column or parameter name it opens no
// block, so a program whose body has no BEGIN ... END ends at its ";".
// As a body it opens one wherever a body may start.
TEST(StatementCutter, BeginOpensABlockOnlyWhereABodyMayStart) {
  // Each case ends with "x", so a block wrongly opened by begin would swallow it. The block cases
  // put BEGIN after heads with FOLLOWS, a CHARSET, a DECIMAL(10,2) whose comma sits in
  // parentheses, characteristics with a COMMENT literal, and inside IF ... THEN.
  const struct {
    const char* script;
    Pieces pieces;
  } cases[] = {
      {"CREATE TRIGGER span_ai AFTER INSERT ON span FOR EACH ROW INSERT INTO log (begin, end) "
       "VALUES (NEW.begin, NEW.end);x",
       {"CREATE TRIGGER span_ai AFTER INSERT ON span FOR EACH ROW INSERT INTO log (begin, end) "
        "VALUES (NEW.begin, NEW.end)",
        "x"}},
      {"CREATE PROCEDURE q1() SELECT begin FROM span;x",
       {"CREATE PROCEDURE q1() SELECT begin FROM span", "x"}},
      {"CREATE PROCEDURE q2(IN begin INT) SELECT begin;x",
       {"CREATE PROCEDURE q2(IN begin INT) SELECT begin", "x"}},
      {"CREATE PROCEDURE q3() SELECT * FROM span WHERE begin < end;x",
       {"CREATE PROCEDURE q3() SELECT * FROM span WHERE begin < end", "x"}},
      {"CREATE PROCEDURE q4() COMMENT 'c' SELECT COUNT(*) begin FROM span;x",
       {"CREATE PROCEDURE q4() COMMENT 'c' SELECT COUNT(*) begin FROM span", "x"}},
      {"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO DELETE FROM span WHERE begin < NOW();x",
       {"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO DELETE FROM span WHERE begin < NOW()", "x"}},
      {"CREATE FUNCTION f1(begin INT) RETURNS INT RETURN begin + 1;x",
       {"CREATE FUNCTION f1(begin INT) RETURNS INT RETURN begin + 1", "x"}},
      // Bodies that are blocks, after every kind of head.
      {"CREATE TRIGGER t2 BEFORE INSERT ON span FOR EACH ROW FOLLOWS span_ai BEGIN SET "
       "NEW.begin = 1; END;x",
       {"CREATE TRIGGER t2 BEFORE INSERT ON span FOR EACH ROW FOLLOWS span_ai BEGIN SET "
        "NEW.begin = 1; END",
        "x"}},
      {"CREATE FUNCTION f2() RETURNS VARCHAR(10) CHARSET utf8mb4 BEGIN RETURN 'a'; END;x",
       {"CREATE FUNCTION f2() RETURNS VARCHAR(10) CHARSET utf8mb4 BEGIN RETURN 'a'; END", "x"}},
      {"CREATE FUNCTION f3() RETURNS DECIMAL(10,2) BEGIN RETURN 1; END;x",
       {"CREATE FUNCTION f3() RETURNS DECIMAL(10,2) BEGIN RETURN 1; END", "x"}},
      {"CREATE PROCEDURE p1() LANGUAGE SQL NOT DETERMINISTIC READS SQL DATA SQL SECURITY "
       "INVOKER COMMENT 'x' BEGIN SELECT 1; SELECT 2; END;x",
       {"CREATE PROCEDURE p1() LANGUAGE SQL NOT DETERMINISTIC READS SQL DATA SQL SECURITY "
        "INVOKER COMMENT 'x' BEGIN SELECT 1; SELECT 2; END",
        "x"}},
      {"CREATE PROCEDURE p2() IF 1 THEN BEGIN SELECT begin; END; END IF;x",
       {"CREATE PROCEDURE p2() IF 1 THEN BEGIN SELECT begin; END; END IF", "x"}},
      // A DEFINER given by CURRENT_USER() is part of the head.
      {"CREATE DEFINER=CURRENT_USER() PROCEDURE cu1() BEGIN SELECT 1; SELECT 2; END;x",
       {"CREATE DEFINER=CURRENT_USER() PROCEDURE cu1() BEGIN SELECT 1; SELECT 2; END", "x"}},
      {"CREATE DEFINER = CURRENT_USER ( ) TRIGGER cu2 AFTER INSERT ON span FOR EACH ROW BEGIN "
       "SET @a = 1; SET @b = 2; END;x",
       {"CREATE DEFINER = CURRENT_USER ( ) TRIGGER cu2 AFTER INSERT ON span FOR EACH ROW BEGIN "
        "SET @a = 1; SET @b = 2; END",
        "x"}},
  };
  for (const auto& c : cases) {
    const Cut cut = CutAll(c.script);
    EXPECT_EQ(cut.pieces, c.pieces) << c.script;
    EXPECT_FALSE(cut.problem) << c.script;
  }
}

// SQL Server and Kestrel have no END IF, no DELIMITER command and no
// conditional comments: each ";" outside literals and comments cuts.
TEST(StatementCutter, OtherDialectsCutAtEverySemicolon) {
  // Under kSemicolons no BEGIN or IF block is tracked, so a procedure body splits at each ';'.
  // ';;' gives an empty piece: "DELIMITER ;;" then "SELECT 1;;" yields DELIMITER, an empty piece,
  // SELECT 1 and another empty piece.
  const struct {
    const char* script;
    Pieces pieces;
  } cases[] = {
      {"IF 1 = 1 SELECT 1; SELECT 'second'; SELECT 'third';",
       {"IF 1 = 1 SELECT 1", "SELECT 'second'", "SELECT 'third'"}},
      {"IF OBJECT_ID('t') IS NOT NULL DROP TABLE t;\nCREATE TABLE t (a INT);",
       {"IF OBJECT_ID('t') IS NOT NULL DROP TABLE t", "CREATE TABLE t (a INT)"}},
      {"CREATE PROCEDURE p AS BEGIN IF 1 = 1 RETURN; SELECT 1; END;",
       {"CREATE PROCEDURE p AS BEGIN IF 1 = 1 RETURN", "SELECT 1", "END"}},
      {"WHILE @i < 3 SET @i = @i + 1; BEGIN NOT ATOMIC SELECT 1; END;",
       {"WHILE @i < 3 SET @i = @i + 1", "BEGIN NOT ATOMIC SELECT 1", "END"}},
      // DELIMITER is a word like any other; "/*! ... */" a comment.
      {"DELIMITER ;;\nSELECT 1;;", {"DELIMITER", "", "SELECT 1", ""}},
      {"/*!40101 SET @a=1; */ SELECT 2; SELECT ';'",
       {"/*!40101 SET @a=1; */ SELECT 2", "SELECT ';'"}},
  };
  for (const auto& c : cases) {
    const Cut cut = CutAll(c.script, ScriptDialect::kSemicolons);
    EXPECT_EQ(cut.pieces, c.pieces) << c.script;
    EXPECT_FALSE(cut.problem) << c.script;
  }
  // A comment without end is still a problem there.
  EXPECT_TRUE(CutAll("SELECT 1; /* x\nSELECT 2;", ScriptDialect::kSemicolons).problem);
}

TEST(StatementCutter, ConditionalCommentsAreCode) {
  const Cut cut = CutAll(
      "/*!40101 SET @a=1 */;\n"
      "/*!50003 CREATE*/ /*!50020 DEFINER=`root`@`localhost`*/ /*!50003 PROCEDURE p()\n"
      "BEGIN SELECT ';'; SELECT 1; END */;\n"
      "/*M!100101 SET @b=2 */;\n"
      "/* plain; comment */ SELECT 3;");
  EXPECT_EQ(cut.pieces, (Pieces{"/*!40101 SET @a=1 */",
                                "/*!50003 CREATE*/ /*!50020 DEFINER=`root`@`localhost`*/ /*!50003 "
                                "PROCEDURE p()\nBEGIN SELECT ';'; SELECT 1; END */",
                                "/*M!100101 SET @b=2 */", "/* plain; comment */ SELECT 3"}));
  EXPECT_EQ(cut.lines, (Lines{1, 2, 4, 5}));
  EXPECT_EQ(cut.code, (std::vector<bool>{true, true, true, true}));
}

TEST(StatementCutter, StatementsOfOnlyCommentsHaveNoCode) {
  const Cut cut = CutAll("-- head\n\n# note\nSELECT\n 1; -- done\n;\n/* c */ ; -- tail");
  EXPECT_EQ(cut.pieces, (Pieces{"-- head\n\n# note\nSELECT\n 1", "-- done", "/* c */", "-- tail"}));
  EXPECT_EQ(cut.lines, (Lines{4, 5, 7, 7}));
  EXPECT_EQ(cut.code, (std::vector<bool>{true, false, false, false}));
  // A "-" or "/" that opens no comment is code.
  const Cut minus = CutAll("-1;/2;-- x\n");
  // The two ';' give "-1" and "/2", both code, and the rest gives "-- x", which holds only a
  // comment.
  EXPECT_EQ(minus.code, (std::vector<bool>{true, true, false}));
}

// Statements before the problem are still given, but not the one it falls in. The problem's line
// is where the unclosed comment opens or where the DELIMITER line stands, and its message names
// that line. A DELIMITER line whose delimiter is backslashes is refused too, so that script gives
// nothing.
TEST(StatementCutter, ACommentWithoutEndOrADelimiterLineWithoutDelimiterIsAProblem) {
  const struct {
    const char* script;
    Pieces pieces;
    int line;
  } cases[] = {
      {"SELECT 1;\n\n/* forgot to close\nSELECT 2;\nSELECT 3;\n", {"SELECT 1"}, 3},
      {"SELECT 1; SELECT 2 /* x\n;", {"SELECT 1"}, 1},
      {"SELECT 1;\nDELIMITER\nSELECT 2;", {"SELECT 1"}, 2},
      {"DELIMITER \\\\\nSELECT 2;", {}, 1},
  };
  for (const auto& c : cases) {
    const Cut cut = CutAll(c.script);
    EXPECT_EQ(cut.pieces, c.pieces) << c.script;
    ASSERT_TRUE(cut.problem) << c.script;
    EXPECT_EQ(cut.problem->line, c.line) << c.script;
    EXPECT_NE(cut.problem->message.find("line " + std::to_string(c.line)), std::string::npos)
        << cut.problem->message;
  }
  // "*/" inside a literal or after "--" closes nothing.
  EXPECT_TRUE(CutAll("SELECT '/*';\nSELECT 1; -- /*\nSELECT 2;").problem == std::nullopt);
}

}  // namespace
}  // namespace uniaccess
