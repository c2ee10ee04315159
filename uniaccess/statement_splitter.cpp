#include "uniaccess/statement_splitter.h"

#include "platform/text.h"

namespace uniaccess {
namespace {

bool IsBlankOrControl(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

bool OpensLineComment(std::string_view text, std::size_t at) {
  if (at >= text.size())
    return false;
  if (text[at] == '#')
    return true;
  return text[at] == '-' && at + 1 < text.size() && text[at + 1] == '-' &&
         (at + 2 == text.size() || IsBlankOrControl(text[at + 2]));
}

bool ScriptScanner::StepPlain(char c) {
  if (slashSeen_) {
    slashSeen_ = false;
    if (c == '*') {
      state_ = State::kBlockComment;
      starSeen_ = false;
      return false;
    }
  }
  if (dashes_ == 2 && IsBlankOrControl(c)) {
    // "-- " opens a comment to the end of the line; "--x" does not (the
    // rule of OpensLineComment).
    dashes_ = 0;
    if (c != '\n')
      state_ = State::kLineComment;
    return false;
  }
  if (c == '-') {
    dashes_ = dashes_ < 2 ? dashes_ + 1 : 2;
    return false;
  }
  dashes_ = 0;
  switch (c) {
    case '\'':
    case '"':
    case '`':
      state_ = State::kQuoted;
      quote_ = c;
      escaped_ = false;
      quoteClosing_ = false;
      return false;
    case '[':
      // A bracketed name (SQL Server's quoting): "]]" inside stands for "]".
      state_ = State::kQuoted;
      quote_ = ']';
      escaped_ = false;
      quoteClosing_ = false;
      return false;
    case '#':
      state_ = State::kLineComment;
      return false;
    case '/':
      slashSeen_ = true;
      return false;
    case ';':
      return true;
    default:
      return false;
  }
}

bool ScriptScanner::Step(char c) {
  switch (state_) {
    case State::kPlain:
      return StepPlain(c);
    case State::kQuoted:
      if (quoteClosing_) {
        quoteClosing_ = false;
        if (c == quote_)
          return false;  // a doubled quote stands for itself
        state_ = State::kPlain;
        return StepPlain(c);
      }
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\' && quote_ != '`' && quote_ != ']') {
        escaped_ = true;
      } else if (c == quote_) {
        quoteClosing_ = true;
      }
      return false;
    case State::kLineComment:
      if (c == '\n')
        state_ = State::kPlain;
      return false;
    case State::kBlockComment:
      if (starSeen_ && c == '/') {
        state_ = State::kPlain;
        return false;
      }
      starSeen_ = c == '*';
      return false;
  }
  return false;
}

bool ScriptScanner::Feed(std::string_view text) {
  bool ends = false;
  for (char c : text)
    ends = Step(c) || ends;
  return ends;
}

bool ScriptScanner::InsideQuotes() const {
  return (state_ == State::kQuoted && !quoteClosing_) || state_ == State::kBlockComment;
}

std::vector<std::string> SplitStatements(std::string_view script) {
  std::vector<std::string> statements;
  ScriptScanner scanner;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < script.size(); ++pos) {
    if (scanner.Step(script[pos])) {
      statements.emplace_back(platform::Trim(script.substr(start, pos - start)));
      start = pos + 1;
    }
  }
  const std::string_view rest = platform::Trim(script.substr(start));
  if (!rest.empty()) {
    statements.emplace_back(rest);
  }
  return statements;
}

}  // namespace uniaccess
