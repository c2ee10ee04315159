#include "uniaccess/dialect/sql_tokens.h"

#include <algorithm>
#include <array>

#include "uniaccess/statement_splitter.h"

namespace uniaccess::dialect {

namespace {

// The words written in upper case so that the rules find them whatever case
// the user typed (BETWEEN, misspelt in the first list, never was). A word is
// compared whole: a name such as "ate" or "x" keeps its case, and the
// engine, which finds names in any case, keeps the case it was created with.
constexpr std::array<std::string_view, 67> kKeywords = {
    "SELECT",   "UPDATE",  "INSERT",      "DELETE",  "CREATE",    "DROP",    "ADD",     "ALTER",
    "INDEX",    "SET",     "FROM",        "WHERE",   "HAVING",    "UNION",   "TABLE",   "DATABASE",
    "INTO",     "AS",      "ON",          "ALL",     "DISTINCT",  "GROUP",   "ORDER",   "BY",
    "LIKE",     "LIMIT",   "LEFT",        "RIGHT",   "OUTER",     "INNER",   "FULL",    "JOIN",
    "AND",      "OR",      "CHAR",        "VARCHAR", "DATE",      "LOGICAL", "DECIMAL", "NUMERIC",
    "FLOAT",    "INTEGER", "SMALLINT",    "IS",      "NULL",      "NOT",     "IN",      "COMMIT",
    "ROLLBACK", "GRANT",   "LOCK",        "UNLOCK",  "FLUSH",     "TABLES",  "ASC",     "DESC",
    "BEGIN",    "END",     "TRANSACTION", "SUBSTR",  "SUBSTRING", "CONCAT",  "TO_DAYS", "NOW",
    "ROUND",    "IF",      "EXISTS",
};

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
  const std::string upper = AsciiUpper(word);
  return std::find(kKeywords.begin(), kKeywords.end(), upper) != kKeywords.end();
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether a word is a number that an exponent's sign continues: digits with
// at most one ".", then "e" ("1e", "1.5E", ".5e"), so that 1e-3 stays one
// token. A hexadecimal 0x1E followed by "-4" is a subtraction.
bool IsMantissaBeforeSign(std::string_view word) {
  if (word.size() < 2 || (word.back() != 'e' && word.back() != 'E'))
    return false;
  const std::string_view mantissa = word.substr(0, word.size() - 1);
  bool digit = false;
  bool point = false;
  for (const char c : mantissa) {
    if (IsDigit(c)) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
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

size_t WordEnd(std::string_view text, size_t start) {
  size_t end = start + 1;
  while (end < text.size() && IsWordChar(static_cast<unsigned char>(text[end])))
    ++end;
  return end;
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
    } else if (OpensLineComment(text, i)) {
      // "-- …" and "# …" to the end of the line, as the statement splitter
      // takes them: joined on one line, they would swallow the rest.
      const size_t lineEnd = text.find('\n', i);
      i = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    } else if (IsStringPrefix(text, i)) {
      const size_t end = QuotedEnd(text, i + 1, '\'');
      AppendTrimmed(tokens, text.substr(i, end - i));
      i = end;
    } else if (IsWordChar(c)) {
      size_t end = WordEnd(text, i);
      if (end + 1 < text.size() && (text[end] == '-' || text[end] == '+') &&
          IsDigit(text[end + 1]) && IsMantissaBeforeSign(text.substr(i, end - i))) {
        end = WordEnd(text, end + 1);
      }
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
