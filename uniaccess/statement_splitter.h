#pragma once
// Cutting a script into statements at its semicolons. A ";" ends a
// statement only outside quoted literals ('...' and "...", with backslash
// escapes and doubled quotes), backquoted and bracketed names ([...], "]]"
// inside) and comments ("-- " and "#"
// to the end of the line, "/* ... */").
//
// The client has two more rules, in app/core/sql_text.h: the editor's last
// statement (after its last ";", wherever it stands: what the user typed
// last) and the batch reader's (a line ending in ";", so files stream line
// by line). This one sees a whole text, so it can respect literals; the
// query component runs each piece it returns on its own. The batch reader
// follows the same quoting through ScriptScanner, so that a literal or a
// name spanning lines is never cut.
//
// SplitStatements and the script runners (the window's batch run,
// brindle-sql) cut through StatementCutter (statement_cutter.h), which adds
// the mysql client's DELIMITER lines, compound statements (BEGIN ... END
// bodies whose ";" end inner statements) and the conditional comments
// "/*!NNNNN ... */" that the server runs.

#include <string>
#include <string_view>
#include <vector>

#include "uniaccess/script_dialect.h"

namespace uniaccess {

// Where a comment to the end of the line opens at `at` outside quotes: "#",
// or "--" followed by a blank, a control character or the end of the text
// ("--x" and "1--1" are no comments). ScriptScanner follows the same rule
// character by character; the dialect tokenizer asks here.
bool OpensLineComment(std::string_view text, std::size_t at);

// Every piece before a delimiter (";" unless a DELIMITER line changed it)
// is returned, blanks and line breaks trimmed off, even when it is empty;
// the remainder after the last one is returned when it is not blank. A
// ";" inside a compound statement's block does not cut, and DELIMITER lines
// are the client's, never part of a piece.
// With ScriptDialect::kSemicolons (script_dialect.h) there are no DELIMITER
// lines or blocks: every ";" outside literals and comments cuts.
std::vector<std::string> SplitStatements(std::string_view script, ScriptDialect dialect);

// Follows a script character by character with the rules above: which ";"
// ends a statement, and whether the text so far stops inside a literal, a
// backquoted name or a block comment (where a line break is part of it).
class ScriptScanner {
 public:
  ScriptScanner() = default;
  // With conditionalCommentsRun, "/*!" and "/*M!" open a conditional
  // comment whose text is code (literals, comments and ";" count in it as
  // outside), up to its "*/": what MySQL and MariaDB run.
  explicit ScriptScanner(bool conditionalCommentsRun) : conditionalsRun_(conditionalCommentsRun) {}

  // Takes the next character; true when it is a ";" that ends a statement.
  bool Step(char c);
  // Takes a piece of text; true when a ";" in it ends a statement.
  bool Feed(std::string_view text);
  // Whether the text so far ends inside a literal, a backquoted name or a
  // block comment.
  bool InsideQuotes() const;
  // Whether the text so far ends inside a comment.
  bool InsideComment() const {
    return state_ == State::kLineComment || state_ == State::kBlockComment;
  }
  bool InsideBlockComment() const { return state_ == State::kBlockComment; }
  // Whether the text so far ends inside a conditional comment (with
  // conditionalCommentsRun only).
  bool InsideConditionalComment() const { return conditional_; }

 private:
  enum class State { kPlain, kQuoted, kLineComment, kBlockComment };
  bool StepPlain(char c);
  void StepBlockComment(char c);

  State state_ = State::kPlain;
  char quote_ = 0;             // the quote of the open literal or name
  bool escaped_ = false;       // in a literal, after a backslash
  bool quoteClosing_ = false;  // the quote just seen closes unless doubled
  bool starSeen_ = false;      // in a block comment, after a "*"
  bool slashSeen_ = false;     // outside, after a "/"
  int dashes_ = 0;             // outside, "-" characters just seen (at most 2)
  bool conditionalsRun_ = false;
  bool conditional_ = false;  // inside "/*! ... */", its text code
  bool starPlain_ = false;    // in a conditional comment, after a "*" as code
  int commentLength_ = 0;     // characters of the block comment so far
  bool mariadbMark_ = false;  // the block comment began with "M"
};

}  // namespace uniaccess
