/*
 * Cuts a script into statements incrementally. FeedLine takes one line at a time, and Scan passes
 * each character to the ScriptScanner to tell literals and comments from code. EndsStatement then
 * decides whether a code character completes the delimiter, consulting CompoundBlocks while ";" is
 * the MySQL delimiter. Text builds up in pending_ until Emit trims it into a CutStatement queued
 * in ready_, recording where its first code lies. A "-" or "/" stays tentative until the next
 * character shows whether it opened a comment.
 */
#include "uniaccess/statement_cutter.h"

#include "platform/text.h"

namespace uniaccess {
namespace {

bool IsBlank(char c) {
  // Every control character counts as blank, "\r" and "\n" included.
  return static_cast<unsigned char>(c) <= ' ';
}

bool IsWordCharacter(char c) {
  // Bytes of 0x80 and above count, so UTF-8 letters stay inside a word.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

char AsciiUpper(char c) {
  // ASCII only: other bytes are left unchanged, whatever the locale.
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string LineText(int line) {
  return "line " + std::to_string(line);
}

}  // namespace

CutStatement StatementCutter::TakeStatement() {
  // Precondition: HasStatement() is true, since front() of an empty deque is undefined.
  CutStatement statement = std::move(ready_.front());
  ready_.pop_front();
  return statement;
}

std::string StatementCutter::Unfinished() const {
  return std::string(platform::Trim(pending_));
}

void StatementCutter::Fail(int line, std::string message) {
  // Only the first problem is kept.
  if (!problem_)
    problem_ = ScriptProblem{line, std::move(message)};
}

void StatementCutter::FeedLine(std::string_view line, std::string_view ending) {
  ++line_;
  // After a problem, lines are kept unscanned so that Unfinished can return them.
  if (problem_) {
    pending_.append(line);
    pending_.append(ending);
    return;
  }
  if (dialect_ == ScriptDialect::kMySql && !InsideStatement() && tentativeLine_ == 0 &&
      !scanner_.InsideConditionalComment() && DelimiterCommand(line)) {
    return;
  }
  Scan(line);
  Scan(ending);
}

bool StatementCutter::DelimiterCommand(std::string_view line) {
  constexpr std::string_view kCommand = "DELIMITER";
  const std::string_view text = platform::TrimLeft(line);
  if (text.size() < kCommand.size() ||
      !platform::SameText(text.substr(0, kCommand.size()), kCommand))
    return false;
  std::string_view rest = text.substr(kCommand.size());
  if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t')
    return false;  // a word that begins with "delimiter"
  rest = platform::Trim(rest);
  std::string_view delimiter;
  // A quoted delimiter runs to its closing quote, or to the end when unclosed: "DELIMITER '$$'"
  // gives $$, and "DELIMITER // x" gives //.
  if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"' || rest.front() == '`')) {
    const std::size_t close = rest.find(rest.front(), 1);
    delimiter =
        rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  } else {
    delimiter = rest.substr(0, rest.find_first_of(" \t"));
  }
  // Even a failed command returns true, so its line is never taken as SQL.
  if (delimiter.empty()) {
    Fail(line_, "DELIMITER without a delimiter on " + LineText(line_));
  } else if (delimiter.find('\\') != std::string_view::npos) {
    Fail(line_, "A delimiter cannot hold a backslash: " + std::string(delimiter) + " on " +
                    LineText(line_));
  } else {
    delimiter_ = std::string(delimiter);
  }
  return true;
}

void StatementCutter::MarkCode(std::size_t offset, int line) {
  // Only the first code position counts until Emit resets it.
  if (firstCodeLine_ != 0)
    return;
  firstCodeLine_ = line;
  codeOffset_ = offset;
}

void StatementCutter::FlushWord() {
  if (word_.empty())
    return;
  blocks_.Word(word_);
  word_.clear();
}

bool StatementCutter::EndsStatement(char c) {
  // Other dialects ignore delimiter_ and blocks: only ";" ends a statement.
  if (dialect_ != ScriptDialect::kMySql)
    return c == ';';
  if (delimiter_.size() == 1 && delimiter_[0] == ';') {
    // A non-word character flushes the word before it is judged, so in "END;" blocks_ sees END
    // before the ";".
    if (blocks_.Relevant()) {
      if (IsWordCharacter(c)) {
        word_ += AsciiUpper(c);
        return false;
      }
      FlushWord();
    }
    if (c == ';' && !blocks_.InsideBlock())
      return true;
    // "-", "/" and "*" say nothing about blocks, and may open a comment.
    if (blocks_.Relevant() && !IsBlank(c) && c != '-' && c != '/' && c != '*')
      blocks_.Symbol(c);
    return false;
  }
  // Any other delimiter ends a statement wherever it stands as code, as
  // in the mysql client.
  if (recent_.size() == delimiter_.size())
    recent_.erase(0, 1);
  recent_ += c;
  return c == delimiter_.back() && recent_ == delimiter_;
}

void StatementCutter::Scan(std::string_view part) {
  std::size_t segment = 0;  // where the part not yet in pending_ begins
  for (std::size_t at = 0; at < part.size(); ++at) {
    const char c = part[at];
    // The scanner's state is compared before and after Step to see where comments and quotes open
    // and close.
    const bool wasComment = scanner_.InsideComment();
    const bool plainBefore = !wasComment && !scanner_.InsideQuotes();
    const bool wasConditional = scanner_.InsideConditionalComment();
    scanner_.Step(c);
    const bool inComment = scanner_.InsideComment();
    const bool plainAfter = !inComment && !scanner_.InsideQuotes();
    // This is c's position in pending_ as it will be, though only the text before segment has been
    // appended so far.
    const std::size_t offset = pending_.size() + (at - segment);
    if (firstLine_ == 0 && !IsBlank(c))
      firstLine_ = line_;
    if (!wasComment && inComment) {
      // "-- ", "#" or "/*" opened a comment: a "-" or "/" before was its opener.
      tentativeLine_ = 0;
      dashes_ = 0;
      recent_.clear();
      FlushWord();
      if (scanner_.InsideBlockComment()) {
        commentLine_ = line_;
        // The "/" before "*" was scanned as code one step earlier, hence offset - 1.
        commentOffset_ = offset - 1;
      }
      continue;
    }
    if (wasComment && !inComment && scanner_.InsideConditionalComment() && !wasConditional) {
      // "/*!": code from its "/" on.
      MarkCode(commentOffset_, commentLine_);
      continue;
    }
    // Characters inside quotes or comments, or opening or closing them, never end a statement.
    if (!plainBefore || !plainAfter) {
      dashes_ = 0;
      if (plainBefore) {
        // A literal or quoted name opens: code, a word of its own.
        if (tentativeLine_ != 0)
          MarkCode(tentativeOffset_, tentativeLine_);
        tentativeLine_ = 0;
        MarkCode(offset, line_);
        recent_.clear();
        FlushWord();
        blocks_.Literal();
      }
      continue;
    }
    const int previousDashes = dashes_;
    if (EndsStatement(c)) {
      // The delimiter is appended with the text, and Emit cuts off its delimiter_.size()
      // characters.
      pending_.append(part.substr(segment, at + 1 - segment));
      segment = at + 1;
      Emit(delimiter_.size());
      continue;
    }
    dashes_ = c == '-' ? dashes_ + 1 : 0;
    if (c == '-' || c == '/') {
      // A "-" or "/" is held as tentative only before any code; after that it is ordinary code.
      if (tentativeLine_ == 0 && firstCodeLine_ == 0) {
        tentativeOffset_ = offset;
        tentativeLine_ = line_;
      }
    } else if (c == '\n' && previousDashes >= 2 && tentativeLine_ != 0 &&
               tentativeOffset_ + previousDashes == offset) {
      // "--" and the line's end: an empty comment, which the scanner
      // passes over without a state of its own.
      tentativeLine_ = 0;
    } else if (!IsBlank(c)) {
      if (tentativeLine_ != 0)
        MarkCode(tentativeOffset_, tentativeLine_);
      tentativeLine_ = 0;
      MarkCode(offset, line_);
    }
  }
  // The rest of the part after the last delimiter stays pending.
  pending_.append(part.substr(segment));
}

void StatementCutter::Emit(std::size_t delimiterLength) {
  // Finish passes 0, since a last statement has no delimiter.
  pending_.resize(pending_.size() - delimiterLength);
  word_.clear();
  const std::string_view whole = pending_;
  std::size_t first = 0;
  while (first < whole.size() && IsBlank(whole[first]))
    ++first;
  std::size_t last = whole.size();
  while (last > first && IsBlank(whole[last - 1]))
    --last;
  CutStatement statement;
  statement.text = std::string(whole.substr(first, last - first));
  // The first character of a delimiter of several was taken as code
  // before the rest of it came.
  statement.hasCode = firstCodeLine_ != 0 && codeOffset_ < last;
  // The line chosen is the code's line, else the first non-blank line, else the current line.
  statement.line = statement.hasCode ? firstCodeLine_ : firstLine_ != 0 ? firstLine_ : line_;
  // codeStart is counted from the trimmed start, not from pending_.
  statement.codeStart = statement.hasCode ? codeOffset_ - first : 0;
  statement.endLine = line_;
  ready_.push_back(std::move(statement));
  pending_.clear();
  firstLine_ = 0;
  firstCodeLine_ = 0;
  codeOffset_ = 0;
  tentativeLine_ = 0;
  recent_.clear();
  // Per-statement state is cleared, while delimiter_, line_ and the scanner carry on.
  blocks_.Reset();
}

void StatementCutter::Discard() {
  // Everything but the dialect, the delimiter and the line count goes, including statements still
  // in ready_.
  StatementCutter fresh(dialect_);
  fresh.delimiter_ = delimiter_;
  fresh.line_ = line_;
  *this = std::move(fresh);
}

void StatementCutter::Finish() {
  if (problem_)
    return;
  FlushWord();
  if (scanner_.InsideBlockComment() && !scanner_.InsideConditionalComment()) {
    Fail(commentLine_, "The comment that begins on " + LineText(commentLine_) +
                           " with \"/*\" has no end (\"*/\"): the rest of the script would "
                           "be skipped");
    return;
  }
  // Leftover text that is only blank is dropped without a statement.
  if (!platform::Trim(pending_).empty()) {
    Emit(0);
  } else {
    pending_.clear();
  }
}

void CutScript(std::string_view script, StatementCutter& cutter) {
  std::size_t start = 0;
  while (start < script.size()) {
    const std::size_t newline = script.find('\n', start);
    if (newline == std::string_view::npos) {
      cutter.FeedLine(script.substr(start), {});
      break;
    }
    // A "\r" just before "\n" goes into the ending; a lone "\r" stays in the line. A script ending
    // in "\n" feeds no empty last line.
    const bool crLf = newline > start && script[newline - 1] == '\r';
    const std::size_t lineEnd = crLf ? newline - 1 : newline;
    cutter.FeedLine(script.substr(start, lineEnd - start),
                    script.substr(lineEnd, newline + 1 - lineEnd));
    start = newline + 1;
  }
  cutter.Finish();
}

}  // namespace uniaccess
