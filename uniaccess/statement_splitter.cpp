#include "uniaccess/statement_splitter.h"

#include "uniaccess/statement_cutter.h"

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
  if (conditional_) {
    const bool closes = starPlain_ && c == '/';
    starPlain_ = c == '*';
    if (closes) {
      conditional_ = false;
      dashes_ = 0;
      return false;
    }
  }
  if (slashSeen_) {
    slashSeen_ = false;
    if (c == '*') {
      state_ = State::kBlockComment;
      starSeen_ = false;
      starPlain_ = false;
      commentLength_ = 0;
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
      StepBlockComment(c);
      return false;
  }
  return false;
}

void ScriptScanner::StepBlockComment(char c) {
  if (starSeen_ && c == '/') {
    state_ = State::kPlain;
    return;
  }
  starSeen_ = c == '*';
  ++commentLength_;
  // "/*!" or "/*M!": the server runs what follows, so it is code here too.
  const bool opensConditional = conditionalsRun_ && !conditional_ && c == '!' &&
                                (commentLength_ == 1 || (commentLength_ == 2 && mariadbMark_));
  mariadbMark_ = commentLength_ == 1 && c == 'M';
  if (opensConditional) {
    state_ = State::kPlain;
    conditional_ = true;
    starPlain_ = false;
  }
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

std::vector<std::string> SplitStatements(std::string_view script, ScriptDialect dialect) {
  std::vector<std::string> statements;
  StatementCutter cutter(dialect);
  CutScript(script, cutter);
  while (cutter.HasStatement())
    statements.push_back(cutter.TakeStatement().text);
  // A script the cutter could not finish (a comment without end) keeps
  // its rest as the last piece: the caller decides what to do with it.
  if (cutter.Problem()) {
    std::string rest = cutter.Unfinished();
    if (!rest.empty())
      statements.push_back(std::move(rest));
  }
  return statements;
}

}  // namespace uniaccess
