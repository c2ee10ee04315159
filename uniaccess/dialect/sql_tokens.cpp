#include "uniaccess/dialect/sql_tokens.h"

#include <algorithm>

namespace uniaccess::dialect {

namespace {

// The pieces are joined without separators: the sixth has no final comma
// and runs into the seventh, which is why BEETWEN is not recognised while
// COMMIT (the end of "BEETWENCOMMIT,") is.
constexpr std::string_view kKeywordList =
    "SELECT,UPDATE,INSERT,DELETE,CREATE,DROP,ADD,ALTER,INDEX,"
    "SET,FROM,WHERE,HAVING,UNION,TABLE,DATABASE,INTO,HAVING,"
    "AS,ON,ALL,DISTINCT,GROUP,ORDER,BY,LIKE,LIMIT,"
    "LEFT,RIGHT,OUTER,INNER,FULL,JOIN,ON,AND,OR,"
    "CHAR,VARCHAR,DATE,LOGICAL,DECIMAL,NUMERIC,FLOAT,"
    "INTEGER,SMALLINT,IS,NULL,NOT,IN,BEETWEN"
    "COMMIT,ROLLBACK,GRANT,LOCK,UNLOCK,FLUSH,TABLES,"
    "ASC,DESC,BEGIN,END,TRANSACTION,FROM,"
    "SUBSTR,SUBSTRING,CONCAT,TO_DAYS,NOW,ROUND,IF,EXISTS,";

bool IsWordChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '.' || c >= 0x80;
}

// Blanks and control characters, which never make up a token.
bool IsSeparator(unsigned char c) {
  return c <= ' ' || c == 0x7f;
}

std::string AsciiUpper(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool IsListedKeyword(std::string_view word) {
  return kKeywordList.find(AsciiUpper(word) + ",") != std::string_view::npos;
}

// The end (one past) of a quoted string or bracketed name whose opening
// character stands at `start`: a doubled closing character stays inside;
// an unterminated one runs to the end.
size_t QuotedEnd(std::string_view text, size_t start, char quote) {
  size_t i = start + 1;
  while (i < text.size()) {
    if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return text.size();
}

// N'…' (national), X'…' (bytes) and B'…' (bits): the letter belongs to
// the string, which a blank between them would break.
bool IsStringPrefix(std::string_view text, size_t i) {
  if (i + 1 >= text.size() || text[i + 1] != '\'')
    return false;
  if (i > 0 && IsWordChar(static_cast<unsigned char>(text[i - 1])))
    return false;
  const char letter = static_cast<char>(text[i] & ~0x20);
  return letter == 'N' || letter == 'X' || letter == 'B';
}

size_t OperatorLength(std::string_view text, size_t i) {
  if (i + 1 >= text.size())
    return 1;
  const char c = text[i];
  const char next = text[i + 1];
  if ((c == '<' && (next == '>' || next == '=')) || (c == '>' && next == '=') ||
      (c == '!' && next == '=') || (c == '|' && next == '|')) {
    return 2;
  }
  return 1;
}

void AppendTrimmed(TokenList& tokens, std::string_view token) {
  size_t begin = 0;
  size_t end = token.size();
  while (begin < end && IsSeparator(static_cast<unsigned char>(token[begin])))
    ++begin;
  while (end > begin && IsSeparator(static_cast<unsigned char>(token[end - 1])))
    --end;
  if (begin < end)
    tokens.emplace_back(token.substr(begin, end - begin));
}

}  // namespace

std::string_view SqlKeywordList() {
  return kKeywordList;
}

TokenList SqlTokenizer(std::string_view text) {
  TokenList tokens;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      ++i;
    } else if (c == '\'' || c == '"' || c == '[' || c == '`') {
      const size_t end = QuotedEnd(text, i, c == '[' ? ']' : static_cast<char>(c));
      AppendTrimmed(tokens, text.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else if (IsStringPrefix(text, i)) {
      const size_t end = QuotedEnd(text, i + 1, '\'');
      AppendTrimmed(tokens, text.substr(i, end - i));
      i = end;
    } else if (IsWordChar(c)) {
      size_t end = i + 1;
      while (end < text.size() && IsWordChar(static_cast<unsigned char>(text[end])))
        ++end;
      const std::string_view word = text.substr(i, end - i);
      tokens.push_back(IsListedKeyword(word) ? AsciiUpper(word) : std::string(word));
      i = end;
    } else {
      const size_t length = OperatorLength(text, i);
      AppendTrimmed(tokens, text.substr(i, length));
      i += length;
    }
  }
  return tokens;
}

int FindToken(std::string_view word, const TokenList& tokens, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, static_cast<int>(tokens.size()) - 1);
  int depth = 0;
  for (int index = from; index <= to; ++index) {
    const std::string& token = tokens[static_cast<size_t>(index)];
    if (depth == 0 && token == word)
      return index;
    if (token == "(") {
      ++depth;
    } else if (token == ")") {
      --depth;
    }
  }
  return -1;
}

std::string JoinWithBlanks(const TokenList& tokens) {
  std::string text;
  for (const std::string& token : tokens) {
    text += token;
    text += ' ';
  }
  return text;
}

}  // namespace uniaccess::dialect
