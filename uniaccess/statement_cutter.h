#pragma once
// Cutting a script into the statements a server runs, line by line, as the
// mysql client reads a script: the one rule for where a statement ends,
// shared by the window's "Run All SQL" and batch run, brindle-sql and the
// query component.
//
// - A statement ends at the delimiter, ";" unless a DELIMITER line changed
//   it ("DELIMITER ;;", "DELIMITER $$", any text without blanks and
//   backslashes), outside literals, quoted names and comments
//   (statement_splitter.h has the quoting rules).
// - "DELIMITER x" is the client's: it is taken where a statement may begin
//   (nothing but blanks and comments since the last one) as the first word
//   of a line, and is never part of a statement.
// - While ";" is the delimiter, a ";" inside a compound statement's block
//   (a CREATE PROCEDURE body's BEGIN ... END, compound_blocks.h) ends an
//   inner statement, not the statement.
// - "/*!NNNNN ... */" and "/*M!NNNNNN ... */" are code: the server runs
//   them, so a delimiter or a literal in them counts.
//
// Those three rules are the mysql client's and the MySQL server's
// (ScriptDialect::kMySql, script_dialect.h); for other servers a statement
// ends at each ";" outside literals, quoted names and comments, and
// "DELIMITER" is a word like any other.
//
// Each statement comes with the line its code begins on, so that errors
// name the right line; a statement of nothing but blanks and comments has
// no code and the runners skip it. A script that ends inside a "/*"
// comment would lose everything after it without a word: that, and a
// DELIMITER line without a delimiter, is a problem (Problem()) naming the
// line.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "uniaccess/compound_blocks.h"
#include "uniaccess/script_dialect.h"
#include "uniaccess/statement_splitter.h"

namespace uniaccess {

struct CutStatement {
  // Without its delimiter, blanks and line breaks trimmed off both ends;
  // the lines as they were, each with its own line ending.
  std::string text;
  // 1-based: the line of its first character that is neither blank nor
  // comment; of its first character when it has none.
  int line = 0;
  // The line its delimiter stands on (the script's last line for the
  // last statement without one).
  int endLine = 0;
  // Where the code begins in the text, after the comments before it.
  std::size_t codeStart = 0;
  // Whether it holds anything but blanks and comments.
  bool hasCode = false;

  std::string_view Code() const { return std::string_view(text).substr(codeStart); }
};

// What keeps a script from being cut as written.
struct ScriptProblem {
  int line = 0;
  std::string message;  // says the line
};

// A script runner's error for a ScriptProblem.
class ScriptError : public platform::Exception {
 public:
  explicit ScriptError(const ScriptProblem& problem)
      : platform::Exception(problem.message), line_(problem.line) {}
  int Line() const { return line_; }

 private:
  int line_;
};

class StatementCutter {
 public:
  // The dialect of the server the statements go to.
  explicit StatementCutter(ScriptDialect dialect)
      : dialect_(dialect), scanner_(dialect == ScriptDialect::kMySql) {}

  // Takes the script's next line and the characters that ended it ("\n",
  // "\r\n", or empty for a last line without one).
  void FeedLine(std::string_view line, std::string_view ending);
  // The script has ended: what follows the last delimiter becomes the last
  // statement when it is not blank. A script ending inside a block comment
  // is a problem instead.
  void Finish();

  // Statements cut so far and not yet taken, in script order.
  bool HasStatement() const { return !ready_.empty(); }
  CutStatement TakeStatement();

  // The first problem met; nothing after it is cut.
  const std::optional<ScriptProblem>& Problem() const { return problem_; }
  // After a problem: the text from the end of the last statement cut to
  // the end of what was fed, trimmed.
  std::string Unfinished() const;
  // Drops the statement begun and the problem met, keeping the delimiter:
  // the interactive client's user gave up on what was typed.
  void Discard();
  // The delimiter in force.
  const std::string& Delimiter() const { return delimiter_; }
  // Lines taken so far.
  int LinesRead() const { return line_; }
  // Whether a statement has begun that no delimiter has ended yet (code,
  // or a literal or comment still open).
  bool InsideStatement() const {
    return firstCodeLine_ != 0 || scanner_.InsideQuotes() || scanner_.InsideComment();
  }

 private:
  // Takes a DELIMITER line where a statement may begin; false when the
  // line is no such command.
  bool DelimiterCommand(std::string_view line);
  void Scan(std::string_view part);
  // Whether the code character just scanned ends the statement.
  bool EndsStatement(char c);
  void Emit(std::size_t delimiterLength);
  void MarkCode(std::size_t offset, int line);
  void FlushWord();
  void Fail(int line, std::string message);

  ScriptDialect dialect_;
  ScriptScanner scanner_;
  CompoundBlocks blocks_;
  std::string delimiter_ = ";";
  std::string pending_;         // the statement's text so far
  int line_ = 0;                // lines taken
  int firstLine_ = 0;           // the line of the statement's first character
  int firstCodeLine_ = 0;       // the line of its first code; 0: none yet
  std::size_t codeOffset_ = 0;  // where in pending_ the code begins
  // A "-" or "/" just seen as code may open a comment: it is code only
  // when the characters after it open none.
  std::size_t tentativeOffset_ = 0;
  int tentativeLine_ = 0;  // 0: none pending
  int dashes_ = 0;         // "-" just seen as code, in a row
  std::string recent_;     // the code characters just seen, for a delimiter of several
  std::string word_;       // the word being read, upper-cased
  int commentLine_ = 0;    // where the open block comment began
  std::size_t commentOffset_ = 0;
  std::deque<CutStatement> ready_;
  std::optional<ScriptProblem> problem_;
};

// Cuts a whole text (lines end at "\n", a "\r" before it belonging to the
// ending) and finishes it.
void CutScript(std::string_view script, StatementCutter& cutter);

}  // namespace uniaccess
