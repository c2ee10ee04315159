#pragma once
// Whether a ";" ends a statement or only a statement inside a compound
// statement: the body of CREATE PROCEDURE, FUNCTION, TRIGGER or EVENT (or
// ALTER EVENT), and MariaDB's BEGIN NOT ATOMIC, IF, CASE, LOOP, REPEAT,
// WHILE and FOR run outside a program, with their BEGIN ... END blocks,
// nested IF ... END IF, CASE ... END CASE (and CASE expressions, which end
// with END too), loops, handlers and labels.
//
// The statement's first words decide whether it can hold blocks at all;
// every other statement is left alone (an INSERT holding the word BEGIN is
// still cut at its ";"). Inside one, a block opens at CASE, at BEGIN where
// the program's body starts (never inside its parameters, nor in a body
// that began without BEGIN: SELECT begin FROM t), and at BEGIN, IF, LOOP,
// REPEAT, WHILE and FOR where a statement starts (so that the
// function IF(a, b, c) and REPEAT('x', 3) open nothing); END closes one
// where a statement could start (after the ";" of the block's last
// statement) or when it ends a CASE expression or REPEAT's UNTIL
// condition, taking the IF, CASE, LOOP,
// REPEAT, WHILE or FOR after it. Statements start after BEGIN, THEN, ELSE,
// DO, LOOP, REPEAT, a label's ":", FOR EACH ROW, a routine's parameters
// and characteristics, and a handler's conditions. BEGIN and END are not
// reserved words: a column "end" in a body's SELECT list closes nothing,
// and a word after a "." is a name (NEW.begin).
//
// Used by StatementCutter (statement_cutter.h) while ";" is the delimiter;
// with another delimiter only the delimiter ends a statement, as in the
// mysql client.

#include <string_view>
#include <vector>

namespace uniaccess {

class CompoundBlocks {
 public:
  // The next word of the statement outside literals and comments.
  // REQUIRES: upper-cased.
  void Word(std::string_view word);
  // A quoted literal or name.
  void Literal();
  // A character that is neither a word's, a blank nor part of a literal
  // or comment ("(", ")", ";", ":", "=", ".", ",", ...).
  void Symbol(char c);

  // Whether the words so far may still open a block; once false, the rest
  // of the statement need not be given.
  bool Relevant() const { return head_ != Head::kPlain; }
  // Whether the statement so far stands inside a block: a ";" here ends
  // an inner statement, not this one.
  bool InsideBlock() const { return !blocks_.empty(); }

  // A new statement begins.
  void Reset() { *this = CompoundBlocks(); }

 private:
  enum class Head { kStart, kMaybeLabel, kCreate, kBegin, kBeginNot, kCompound, kPlain };
  // kUntil: a REPEAT past its UNTIL, whose condition END follows.
  enum class Block { kBegin, kCaseStatement, kCaseExpression, kRepeat, kUntil, kOther };
  // DECLARE ... HANDLER FOR conditions statement: the handler's statement
  // follows its conditions (SQLEXCEPTION, NOT FOUND, SQLSTATE [VALUE] '...',
  // an error number or a condition's name, separated by commas).
  enum class Handler { kNone, kAwaitFor, kCondition, kSqlstate, kAfterCondition };

  void HeadWord(std::string_view word);
  void HeadSymbol(char c);
  void CompoundWord(std::string_view word);
  // Takes a word of a handler's conditions; false when the word is none.
  bool HandlerWord(std::string_view word);
  void Open(Block block) {
    blocks_.push_back(block);
    bodyStarted_ = true;
    handler_ = Handler::kNone;
  }
  bool InnermostIs(Block block) const { return !blocks_.empty() && blocks_.back() == block; }

  Head head_ = Head::kStart;
  int headWords_ = 0;  // words of a CREATE or ALTER read so far
  std::vector<Block> blocks_;
  bool atStart_ = false;     // a statement may start at the next word
  bool startWord_ = false;   // the last word stood where a statement starts
  bool labelColon_ = false;  // "word:" just seen, unless "=" follows
  bool afterEnd_ = false;    // the last word was END
  bool afterDot_ = false;    // the last character was "."
  bool afterEach_ = false;   // the last word was EACH (FOR EACH ROW)
  int beginWords_ = 0;       // BEGIN (1) or BEGIN NOT (2) just read
  Handler handler_ = Handler::kNone;
  int parentheses_ = 0;
  // The program's body has begun (a block opened, or a statement's first
  // word stood where the body starts): BEGIN outside a block is a name now.
  bool bodyStarted_ = false;
  bool returnsType_ = false;           // a function's RETURNS read: its type follows
  bool commentText_ = false;           // COMMENT just read in the head
  bool triggerOrder_ = false;          // FOLLOWS or PRECEDES just read
  bool afterDefinerFunction_ = false;  // CURRENT_USER just read in the CREATE head
};

}  // namespace uniaccess
