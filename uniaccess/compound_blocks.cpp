#include "uniaccess/compound_blocks.h"

#include <algorithm>
#include <array>

namespace uniaccess {
namespace {

template <std::size_t N>
bool OneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The objects whose CREATE (or ALTER) carries a body.
constexpr std::array<std::string_view, 5> kProgramObjects = {"PROCEDURE", "FUNCTION", "TRIGGER",
                                                             "EVENT", "PACKAGE"};
// The objects whose CREATE or ALTER has none: the head is decided.
constexpr std::array<std::string_view, 16> kOtherObjects = {
    "TABLE",  "VIEW",   "INDEX",    "DATABASE", "SCHEMA",     "USER",      "ROLE",    "SEQUENCE",
    "SERVER", "UNIQUE", "FULLTEXT", "SPATIAL",  "TABLESPACE", "TEMPORARY", "LOGFILE", "ONLINE"};
// Compound statements MariaDB runs outside a program.
constexpr std::array<std::string_view, 6> kCompoundStarts = {"IF",     "CASE",  "LOOP",
                                                             "REPEAT", "WHILE", "FOR"};
// The words END takes after it: END IF, END CASE, END LOOP, ...
constexpr std::array<std::string_view, 6> kEndedWords = kCompoundStarts;
// The last word of a routine's characteristics, after which its body
// may start (NOT DETERMINISTIC, CONTAINS SQL, READS SQL DATA, SQL SECURITY
// INVOKER).
constexpr std::array<std::string_view, 5> kCharacteristicEnds = {"DETERMINISTIC", "SQL", "DATA",
                                                                 "DEFINER", "INVOKER"};
// The words of a program's head after its name and parameters: RETURNS,
// the characteristics and a trigger's FOLLOWS or PRECEDES. Any other word
// where a statement may start begins the body.
constexpr std::array<std::string_view, 16> kHeadTailWords = {
    "RETURNS", "LANGUAGE", "NOT",  "DETERMINISTIC", "CONTAINS", "NO",      "READS",   "MODIFIES",
    "SQL",     "SECURITY", "DATA", "DEFINER",       "INVOKER",  "COMMENT", "FOLLOWS", "PRECEDES"};
// The functions that may name the account of DEFINER=..., with brackets.
constexpr std::array<std::string_view, 2> kDefinerFunctions = {"CURRENT_USER", "CURRENT_ROLE"};
// A CREATE or ALTER whose object is not among its first words is no program.
constexpr int kHeadWordLimit = 12;

bool IsNumber(std::string_view word) {
  return !word.empty() && word.front() >= '0' && word.front() <= '9';
}

}  // namespace

void CompoundBlocks::Word(std::string_view word) {
  if (head_ == Head::kCompound) {
    CompoundWord(word);
  } else if (head_ != Head::kPlain) {
    HeadWord(word);
  }
}

void CompoundBlocks::HeadWord(std::string_view word) {
  // The version of a "/*!50003 CREATE*/" says nothing.
  if (IsNumber(word) && head_ != Head::kMaybeLabel)
    return;
  switch (head_) {
    case Head::kStart:
      if (word == "CREATE" || word == "ALTER") {
        head_ = Head::kCreate;
      } else if (word == "BEGIN") {
        head_ = Head::kBegin;  // a transaction, unless NOT ATOMIC follows
      } else if (OneOf(word, kCompoundStarts)) {
        head_ = Head::kCompound;
        atStart_ = true;
        CompoundWord(word);
      } else {
        head_ = Head::kMaybeLabel;  // "label: BEGIN NOT ATOMIC" or a plain statement
        startWord_ = true;
      }
      return;
    case Head::kCreate:
      afterDefinerFunction_ = OneOf(word, kDefinerFunctions);
      if (OneOf(word, kProgramObjects)) {
        head_ = Head::kCompound;
      } else if (OneOf(word, kOtherObjects) || ++headWords_ > kHeadWordLimit) {
        head_ = Head::kPlain;
      }
      return;
    case Head::kBegin:
      head_ = word == "NOT" ? Head::kBeginNot : Head::kPlain;
      return;
    case Head::kBeginNot:
      if (word == "ATOMIC") {
        head_ = Head::kCompound;
        Open(Block::kBegin);
        atStart_ = true;
      } else {
        head_ = Head::kPlain;
      }
      return;
    case Head::kMaybeLabel:
    case Head::kCompound:
    case Head::kPlain:
      head_ = Head::kPlain;
      return;
  }
}

bool CompoundBlocks::HandlerWord(std::string_view word) {
  switch (handler_) {
    case Handler::kCondition:
    case Handler::kSqlstate:
      if (word == "SQLSTATE") {
        handler_ = Handler::kSqlstate;
      } else if (word != "NOT" && !(word == "VALUE" && handler_ == Handler::kSqlstate)) {
        handler_ = Handler::kAfterCondition;
      }
      return true;
    case Handler::kAfterCondition:
      // The handler's statement begins.
      handler_ = Handler::kNone;
      atStart_ = true;
      return false;
    case Handler::kAwaitFor:
      if (word == "FOR") {
        handler_ = Handler::kCondition;
        return true;
      }
      return false;
    case Handler::kNone:
      return false;
  }
  return false;
}

void CompoundBlocks::CompoundWord(std::string_view word) {
  if (labelColon_) {
    labelColon_ = false;
    atStart_ = true;
  }
  if (afterDot_) {
    afterDot_ = false;  // a name: NEW.begin, t.end
    atStart_ = false;
    startWord_ = false;
    afterEnd_ = false;
    return;
  }
  if (HandlerWord(word)) {
    startWord_ = false;
    return;
  }
  if (triggerOrder_) {
    // FOLLOWS or PRECEDES the trigger named here: the body comes next.
    triggerOrder_ = false;
    atStart_ = true;
    return;
  }
  const bool start = atStart_;
  const bool afterEach = afterEach_;
  const bool afterEnd = afterEnd_;
  const int beginWords = beginWords_;
  atStart_ = false;
  afterEach_ = false;
  afterEnd_ = false;
  beginWords_ = 0;
  startWord_ = start;
  commentText_ = false;
  if (afterEnd && OneOf(word, kEndedWords))
    return;
  if (!bodyStarted_ && blocks_.empty()) {
    if (start && OneOf(word, kHeadTailWords)) {
      commentText_ = word == "COMMENT";
      triggerOrder_ = word == "FOLLOWS" || word == "PRECEDES";
      returnsType_ = returnsType_ || word == "RETURNS";
    } else if ((start && word != "BEGIN") || word == "RETURN") {
      bodyStarted_ = true;  // a body that is one statement, "begin" a name in it
    } else if (word == "RETURNS") {
      returnsType_ = true;
    }
  }
  if (word == "END") {
    if (!blocks_.empty() &&
        (start || InnermostIs(Block::kCaseExpression) || InnermostIs(Block::kUntil))) {
      blocks_.pop_back();
      afterEnd_ = true;
    }
    return;
  }
  if (word == "BEGIN") {
    // Before the body, BEGIN can only be the body (a parameter called
    // begin stands inside the brackets); in it, only at a statement's start.
    if (start || (!bodyStarted_ && blocks_.empty() && parentheses_ == 0)) {
      Open(Block::kBegin);
      atStart_ = true;
      beginWords_ = 1;
    }
    return;
  }
  // BEGIN NOT ATOMIC: its statements follow.
  if ((word == "NOT" && beginWords == 1) || (word == "ATOMIC" && beginWords == 2)) {
    atStart_ = true;
    beginWords_ = beginWords + 1;
    return;
  }
  if (word == "CASE") {
    Open(start ? Block::kCaseStatement : Block::kCaseExpression);
    return;
  }
  if (start && OneOf(word, kCompoundStarts)) {
    Open(word == "REPEAT" ? Block::kRepeat : Block::kOther);
    // A loop's body follows at once; IF, WHILE and FOR have their
    // condition first (up to THEN or DO).
    atStart_ = word == "LOOP" || word == "REPEAT";
    return;
  }
  if (word == "THEN" || word == "ELSE") {
    atStart_ = !InnermostIs(Block::kCaseExpression);
  } else if (word == "DO") {
    atStart_ = true;
  } else if (word == "UNTIL" && start && InnermostIs(Block::kRepeat)) {
    blocks_.back() = Block::kUntil;
  } else if (word == "EACH") {
    afterEach_ = true;
  } else if (word == "ROW") {
    atStart_ = afterEach;
  } else if (word == "HANDLER") {
    handler_ = Handler::kAwaitFor;
  } else if (!bodyStarted_ && blocks_.empty() && OneOf(word, kCharacteristicEnds)) {
    atStart_ = true;
  }
}

void CompoundBlocks::HeadSymbol(char c) {
  switch (head_) {
    case Head::kMaybeLabel:
      if (c == ':' && startWord_) {
        head_ = Head::kCompound;
        labelColon_ = true;
        startWord_ = false;
        return;
      }
      head_ = Head::kPlain;
      return;
    case Head::kCreate:
      // DEFINER=`user`@`host` and DEFINER=CURRENT_USER() go on; any other
      // "(" comes after the object.
      if (c == '(' && !afterDefinerFunction_)
        head_ = Head::kPlain;
      afterDefinerFunction_ = false;
      return;
    case Head::kStart:
    case Head::kBegin:
    case Head::kBeginNot:
      head_ = Head::kPlain;
      return;
    case Head::kCompound:
    case Head::kPlain:
      return;
  }
}

void CompoundBlocks::Literal() {
  if (head_ != Head::kCompound) {
    if (head_ != Head::kCreate)
      head_ = Head::kPlain;
    return;
  }
  if (handler_ == Handler::kSqlstate)
    handler_ = Handler::kAfterCondition;
  // COMMENT 'text' or FOLLOWS `name` in the head: the body may come next.
  const bool bodyNext = commentText_ || triggerOrder_;
  commentText_ = false;
  triggerOrder_ = false;
  atStart_ = bodyNext;
  startWord_ = false;
  labelColon_ = false;
  afterDot_ = false;
  afterEnd_ = false;
  afterEach_ = false;
}

void CompoundBlocks::Symbol(char c) {
  if (head_ != Head::kCompound) {
    HeadSymbol(c);
    return;
  }
  const bool labelColon = labelColon_;
  const bool startWord = startWord_;
  labelColon_ = false;
  startWord_ = false;
  afterEnd_ = false;
  afterEach_ = false;
  beginWords_ = 0;
  afterDot_ = c == '.';
  if (labelColon && c == '=') {
    atStart_ = false;  // "x := 1", not a label
    return;
  }
  switch (c) {
    case ';':
      atStart_ = true;
      handler_ = Handler::kNone;
      return;
    case ':':
      labelColon_ = startWord;
      atStart_ = false;
      return;
    case '(':
      ++parentheses_;
      atStart_ = false;
      return;
    case ')':
      if (parentheses_ > 0)
        --parentheses_;
      // A routine's body may follow its parameters (not a RETURNS type's
      // length: VARCHAR(10) CHARSET ... BEGIN).
      atStart_ = parentheses_ == 0 && blocks_.empty() && !bodyStarted_ && !returnsType_;
      return;
    case ',':
      // A handler's conditions go on after a comma.
      if (handler_ == Handler::kAfterCondition)
        handler_ = Handler::kCondition;
      atStart_ = false;
      return;
    default:
      atStart_ = false;
      return;
  }
}

}  // namespace uniaccess
