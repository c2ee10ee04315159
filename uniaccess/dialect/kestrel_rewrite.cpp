#include "uniaccess/dialect/kestrel_rewrite.h"

#include <string_view>

#include "platform/errors.h"
#include "uniaccess/dialect/shared_rules.h"

namespace uniaccess::dialect {

namespace {

int LastIndex(const TokenList& tokens) {
  return static_cast<int>(tokens.size()) - 1;
}

int RequireClosingParenthesis(const TokenList& tokens, int name) {
  const int close = ClosingParenthesis(tokens, name);
  if (close == -1) {
    throw platform::Exception("Closing parenthesis expected after " +
                              tokens[static_cast<size_t>(name)]);
  }
  return close;
}

// ROUND ( x ) → ( CAST ( ( x ) * 2 , INTEGER ) - CAST ( ( x ) , INTEGER ) ).
// A cast to INTEGER truncates toward zero, so trunc(2x) - trunc(x) rounds
// half away from zero for either sign (2.5 → 3, -2.5 → -3, -2.4 → -2), where
// the cast of x + 0.5 would give -1 for -2.4. ROUND with a number of decimals
// is left as written: the engine reports it.
void RewriteRound(TokenList& tokens) {
  int call = FindToken("ROUND", tokens, 1, LastIndex(tokens));
  while (call != -1) {
    const int close = RequireClosingParenthesis(tokens, call);
    const bool oneArgument = close > call + 2 && FindToken(",", tokens, call + 2, close - 1) == -1;
    if (oneArgument) {
      const TokenList argument(tokens.begin() + call + 2, tokens.begin() + close);
      TokenList rounded = {"(", "CAST", "(", "("};
      rounded.insert(rounded.end(), argument.begin(), argument.end());
      rounded.insert(rounded.end(), {")", "*", "2", ",", "INTEGER", ")", "-", "CAST", "(", "("});
      rounded.insert(rounded.end(), argument.begin(), argument.end());
      rounded.insert(rounded.end(), {")", ",", "INTEGER", ")", ")"});
      tokens.erase(tokens.begin() + call, tokens.begin() + close + 1);
      tokens.insert(tokens.begin() + call, rounded.begin(), rounded.end());
      call += static_cast<int>(rounded.size()) - 1;
    } else {
      call = close;
    }
    call = FindToken("ROUND", tokens, call + 1, LastIndex(tokens));
  }
}

// TO_DAYS ( d ) → CAST ( d,INTEGER ): the date's day number.
void RewriteToDays(TokenList& tokens) {
  int call = FindToken("TO_DAYS", tokens, 1, LastIndex(tokens));
  while (call != -1) {
    const int close = RequireClosingParenthesis(tokens, call);
    tokens[static_cast<size_t>(call)] = "CAST";
    tokens[static_cast<size_t>(close) - 1] += ",INTEGER";
    call = FindToken("TO_DAYS", tokens, close + 1, LastIndex(tokens));
  }
}

bool IsUnsignedNumber(const std::string& token) {
  if (token.empty())
    return false;
  for (char c : token) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

// The tokens of "( n )" or "( n , m )" right after `type`, or 0.
int PrecisionLength(const TokenList& tokens, int type) {
  const auto at = [&](int offset) -> const std::string& {
    static const std::string kNone;
    const int index = type + offset;
    return index <= LastIndex(tokens) ? tokens[static_cast<size_t>(index)] : kNone;
  };
  if (at(1) != "(" || !IsUnsignedNumber(at(2)))
    return 0;
  if (at(3) == ")")
    return 3;
  if (at(3) == "," && IsUnsignedNumber(at(4)) && at(5) == ")")
    return 5;
  return 0;
}

// Kestrel has no exact decimal type: DECIMAL and NUMERIC columns become
// FLOAT, their precision and scale dropped.
void RewriteDecimalTypes(TokenList& tokens) {
  if (tokens.empty() || (tokens[0] != "CREATE" && tokens[0] != "ALTER"))
    return;
  for (int index = 0; index <= LastIndex(tokens); ++index) {
    std::string& token = tokens[static_cast<size_t>(index)];
    if (token != "DECIMAL" && token != "NUMERIC")
      continue;
    token = "FLOAT";
    const int precision = PrecisionLength(tokens, index);
    for (int offset = 1; offset <= precision; ++offset) {
      tokens[static_cast<size_t>(index + offset)].clear();
    }
  }
}

std::string AsciiUpperWord(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// `name` → [name]: the engine quotes names in brackets only.
void RewriteBackquotedNames(TokenList& tokens) {
  for (std::string& token : tokens) {
    if (token.size() < 2 || token.front() != '`')
      continue;
    std::string name;
    const std::size_t end = token.back() == '`' ? token.size() - 1 : token.size();
    for (std::size_t i = 1; i < end; ++i) {
      name += token[i];
      if (token[i] == '`' && i + 1 < end && token[i + 1] == '`')
        ++i;  // "``" stands for one "`"
      else if (token[i] == ']')
        name += ']';
    }
    token = "[" + name + "]";
  }
}

// The session settings a MySQL dump opens and closes with (SET NAMES …,
// SET @saved = @@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS = 0, …): the engine
// has no such settings, so they succeed without running. Any other SET is
// left to the engine, which reports it.
bool IsSessionSetting(const TokenList& tokens) {
  if (tokens.size() < 2 || AsciiUpperWord(tokens[0]) != "SET")
    return false;
  const std::string first = AsciiUpperWord(tokens[1]);
  for (const char* setting : {"NAMES", "FOREIGN_KEY_CHECKS", "UNIQUE_CHECKS", "SQL_MODE",
                              "TIME_ZONE", "SQL_NOTES", "AUTOCOMMIT", "CHARACTER_SET_CLIENT"}) {
    if (first == setting)
      return true;
  }
  return first.front() == '@';
}

// MySQL's BEGIN [WORK] opens a transaction; the engine spells it START
// TRANSACTION. Only the whole statement is the word: BEGIN is no engine
// statement otherwise.
void RewriteBegin(TokenList& tokens) {
  std::size_t words = tokens.size();
  if (words > 0 && tokens.back() == ";")
    --words;
  const bool begin = words > 0 && AsciiUpperWord(tokens[0]) == "BEGIN" &&
                     (words == 1 || (words == 2 && AsciiUpperWord(tokens[1]) == "WORK"));
  if (begin)
    tokens = {"START", "TRANSACTION"};
}

// The column types of MySQL's own table definitions (the server's CREATE
// TABLE in a dump) that the engine names otherwise; integer display widths
// and UNSIGNED go with them.
struct TypeName {
  const char* mysql;
  const char* kestrel;
};
constexpr TypeName kMysqlTypes[] = {
    {"INT", "INTEGER"},       {"INTEGER", "INTEGER"},  {"MEDIUMINT", "INTEGER"},
    {"SMALLINT", "SMALLINT"}, {"TINYINT", "SHORTINT"}, {"BIGINT", "LARGEINT"},
    {"TINYTEXT", "MEMO"},     {"TEXT", "MEMO"},        {"MEDIUMTEXT", "MEMO"},
    {"LONGTEXT", "MEMO"},     {"TINYBLOB", "BLOB"},    {"MEDIUMBLOB", "BLOB"},
    {"LONGBLOB", "BLOB"},
};

bool IsIntegerType(std::string_view kestrel) {
  return kestrel == "INTEGER" || kestrel == "SMALLINT" || kestrel == "SHORTINT" ||
         kestrel == "LARGEINT";
}

// In CREATE TABLE: MySQL type names and widths, column character sets and
// collations, AUTO_INCREMENT, and the table options after the column list
// (ENGINE=…, DEFAULT CHARSET=…) give way to what the engine reads.
void RewriteMysqlTableDefinition(TokenList& tokens) {
  if (tokens.size() < 4 || tokens[0] != "CREATE" || tokens[1] != "TABLE")
    return;
  const int open = FindToken("(", tokens, 2, LastIndex(tokens));
  if (open == -1)
    return;
  const int close = FindToken(")", tokens, open + 1, LastIndex(tokens));
  if (close == -1)
    return;
  for (int index = close + 1; index <= LastIndex(tokens); ++index)
    tokens[static_cast<size_t>(index)].clear();
  for (int index = open + 1; index < close; ++index) {
    std::string& token = tokens[static_cast<size_t>(index)];
    const std::string upper = AsciiUpperWord(token);
    const std::string& previous = tokens[static_cast<size_t>(index) - 1];
    if (upper == "UNSIGNED" || upper == "ZEROFILL" || upper == "AUTO_INCREMENT") {
      token.clear();
      continue;
    }
    if ((upper == "CHARACTER" && AsciiUpperWord(tokens[static_cast<size_t>(index) + 1]) == "SET") ||
        upper == "CHARSET" || upper == "COLLATE") {
      // The word(s) and the name after them.
      const int words = upper == "CHARACTER" ? 2 : 1;
      for (int offset = 0; offset <= words && index + offset < close; ++offset)
        tokens[static_cast<size_t>(index + offset)].clear();
      index += words;
      continue;
    }
    // A type follows a column's name, never "(" or ",".
    if (previous == "(" || previous == ",")
      continue;
    for (const TypeName& type : kMysqlTypes) {
      if (upper != type.mysql)
        continue;
      token = type.kestrel;
      if (IsIntegerType(type.kestrel)) {
        const int width = PrecisionLength(tokens, index);
        for (int offset = 1; offset <= width; ++offset)
          tokens[static_cast<size_t>(index + offset)].clear();
      }
      break;
    }
  }
}

// INSERT … VALUES (…), (…): the engine takes one row per INSERT, and one
// query text may hold several statements, so each row becomes an INSERT of
// its own with the same head.
void SplitMultiRowInsert(TokenList& tokens) {
  if (tokens.empty() || tokens[0] != "INSERT")
    return;
  const int values = FindToken("VALUES", tokens, 1, LastIndex(tokens));
  if (values == -1)
    return;
  // The ";" the client's bulk INSERT ends with.
  while (!tokens.empty() && tokens.back() == ";")
    tokens.pop_back();
  const TokenList head(tokens.begin(), tokens.begin() + values + 1);
  TokenList split(head);
  int row = values + 1;
  while (row <= LastIndex(tokens) && tokens[static_cast<size_t>(row)] == "(") {
    const int close = FindToken(")", tokens, row + 1, LastIndex(tokens));
    if (close == -1)
      return;  // left as written: the engine reports it
    split.insert(split.end(), tokens.begin() + row, tokens.begin() + close + 1);
    row = close + 1;
    if (row > LastIndex(tokens))
      break;
    if (tokens[static_cast<size_t>(row)] != ",")
      return;
    split.push_back(";");
    split.insert(split.end(), head.begin(), head.end());
    ++row;
  }
  if (row <= LastIndex(tokens))
    return;
  tokens = std::move(split);
}

// ALTER TABLE t ADD PRIMARY KEY (…), as a dump writes a table's key: the
// engine takes what ADD adds in parentheses.
void RewriteAddPrimaryKey(TokenList& tokens) {
  if (tokens.size() < 6 || tokens[0] != "ALTER" || tokens[1] != "TABLE" || tokens[3] != "ADD" ||
      AsciiUpperWord(tokens[4]) != "PRIMARY") {
    return;
  }
  while (!tokens.empty() && tokens.back() == ";")
    tokens.pop_back();
  tokens.insert(tokens.begin() + 4, "(");
  tokens.push_back(")");
}

}  // namespace

bool IsPlainRollback(const TokenList& tokens) {
  std::size_t words = tokens.size();
  if (words > 0 && tokens.back() == ";")
    --words;
  return words > 0 && tokens[0] == "ROLLBACK" &&
         (words == 1 || (words == 2 && AsciiUpperWord(tokens[1]) == "WORK"));
}

KestrelStatement RewriteForKestrel(std::string_view statement) {
  KestrelStatement result;
  result.tokens = SqlTokenizer(statement);
  TokenList& tokens = result.tokens;
  if (IsTableLockStatement(tokens) || IsSessionSetting(tokens)) {
    result.noOp = true;
    return result;
  }
  RewriteBegin(tokens);
  RewriteBackquotedNames(tokens);
  RewriteMysqlTableDefinition(tokens);
  SplitMultiRowInsert(tokens);
  RewriteAddPrimaryKey(tokens);
  RewriteSubstringFromFor(tokens);
  RewriteRound(tokens);
  RewriteToDays(tokens);
  RenameAtDepthZero(tokens, "SUBSTR", "SUBSTRING");
  RewriteConcat(tokens);
  RewriteRowLimit(tokens);
  RewriteDecimalTypes(tokens);
  result.text = JoinWithBlanks(tokens);
  return result;
}

}  // namespace uniaccess::dialect
