#include "uniaccess/dialect/mssql_rewrite.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/text.h"
#include "uniaccess/dialect/shared_rules.h"
#include "uniaccess/statement_rows.h"

namespace uniaccess::dialect {

namespace {

int LastIndex(const TokenList& tokens) {
  return static_cast<int>(tokens.size()) - 1;
}

std::string& At(TokenList& tokens, int index) {
  return tokens[static_cast<size_t>(index)];
}

const std::string& At(const TokenList& tokens, int index) {
  return tokens[static_cast<size_t>(index)];
}

int RequireClosingParenthesis(const TokenList& tokens, int name) {
  const int close = ClosingParenthesis(tokens, name);
  if (close == -1) {
    throw platform::Exception("Closing parenthesis expected after " + At(tokens, name));
  }
  return close;
}

// Where tokens go that belong at the end of the statement: before its
// closing ";" when it has one.
int StatementEnd(const TokenList& tokens) {
  return !tokens.empty() && tokens.back() == ";" ? LastIndex(tokens) : LastIndex(tokens) + 1;
}

// ROUND ( x ) → ROUND ( x , 0 ): SQL Server's ROUND needs its number of
// decimals, and MySQL's one-argument ROUND rounds to a whole number (half
// away from zero, as SQL Server's does). A call with decimals stays.
void RewriteRound(TokenList& tokens) {
  int call = FindToken("ROUND", tokens, 1, LastIndex(tokens));
  while (call != -1) {
    int close = RequireClosingParenthesis(tokens, call);
    if (close > call + 2 && FindToken(",", tokens, call + 2, close - 1) == -1) {
      tokens.insert(tokens.begin() + close, {",", "0"});
      close += 2;
    }
    call = FindToken("ROUND", tokens, close + 1, LastIndex(tokens));
  }
}

// TO_DAYS ( d ) → ( DATEDIFF ( DAY , CAST ( '00010101' AS DATE ) , CAST (
// d AS DATE ) ) + 366 ): MySQL's day number counts from year 0, in which
// 1 January of year 1 is day 366 (TO_DAYS('1970-01-01') is 719528). DATE
// reaches back to year 1, where DATETIME stops at 1753.
void RewriteToDays(TokenList& tokens) {
  int call = FindToken("TO_DAYS", tokens, 1, LastIndex(tokens));
  while (call != -1) {
    const int close = RequireClosingParenthesis(tokens, call);
    const TokenList argument(tokens.begin() + call + 2, tokens.begin() + close);
    TokenList days = {"(",          "DATEDIFF", "(",    "DAY", ",", "CAST", "(",
                      "'00010101'", "AS",       "DATE", ")",   ",", "CAST", "("};
    days.insert(days.end(), argument.begin(), argument.end());
    days.insert(days.end(), {"AS", "DATE", ")", ")", "+", "366", ")"});
    tokens.erase(tokens.begin() + call, tokens.begin() + close + 1);
    tokens.insert(tokens.begin() + call, days.begin(), days.end());
    call = FindToken("TO_DAYS", tokens, call + static_cast<int>(days.size()), LastIndex(tokens));
  }
}

// UPDATE a , b SET x = 1 WHERE k = 1 → UPDATE a SET x = 1 FROM a , b WHERE
// k = 1: the table list moves into a FROM clause (before WHERE, or at the
// end when there is none) and the first table stays the target.
void RewriteMultiTableUpdate(TokenList& tokens) {
  const int update = FindToken("UPDATE", tokens, 0, LastIndex(tokens));
  if (update == -1)
    return;
  const int set = FindToken("SET", tokens, update + 1, LastIndex(tokens));
  if (set == -1 || set <= update + 2)
    return;
  const int where = FindToken("WHERE", tokens, set + 1, LastIndex(tokens));
  const int at = where != -1 ? where : StatementEnd(tokens);
  TokenList from = {"FROM"};
  from.insert(from.end(), tokens.begin() + update + 1, tokens.begin() + set);
  tokens.insert(tokens.begin() + at, from.begin(), from.end());
  for (int index = update + 2; index < set; ++index)
    At(tokens, index).clear();
}

bool IsArithmetic(const std::string& token) {
  return token == "+" || token == "-" || token == "*" || token == "/";
}

bool HasClosingParenthesis(const std::string& token) {
  return token.find(')') != std::string::npos;
}

// Names the computed columns of one select list (first..last): an item of
// four tokens or more whose value is an expression or a call gets the
// alias C_ and the index of its last token, so that every column of the
// result has a name.
void NameItem(TokenList& tokens, int first, int last) {
  if (last - first + 1 < 4)
    return;
  const std::string& previous = At(tokens, last - 1);
  const std::string& end = At(tokens, last);
  if (previous == "AS")
    return;
  const bool call = HasClosingParenthesis(end);
  if (HasClosingParenthesis(previous) && !call)
    return;  // "COUNT ( * ) total": an alias already
  if (IsArithmetic(previous) || call)
    At(tokens, last) += " C_" + std::to_string(last);
}

void NameComputedColumns(TokenList& tokens) {
  int select = FindToken("SELECT", tokens, 0, LastIndex(tokens));
  while (select != -1) {
    const int from = FindToken("FROM", tokens, select + 1, LastIndex(tokens));
    if (from != -1) {
      int first = select + 1;
      if (first < from && (At(tokens, first) == "DISTINCT" || At(tokens, first) == "ALL"))
        ++first;
      if (first + 1 < from && At(tokens, first) == "TOP")
        first += 2;
      int comma = FindToken(",", tokens, first, from - 1);
      while (comma != -1) {
        NameItem(tokens, first, comma - 1);
        first = comma + 1;
        comma = FindToken(",", tokens, first, from - 1);
      }
      NameItem(tokens, first, from - 1);
    }
    select = FindToken("SELECT", tokens, select + 1, LastIndex(tokens));
  }
}

// New databases get the program's collation, case- and accent-sensitive.
void AddDatabaseCollation(TokenList& tokens) {
  int create = FindToken("CREATE", tokens, 0, LastIndex(tokens));
  while (create != -1) {
    if (create + 1 <= LastIndex(tokens) && At(tokens, create + 1) == "DATABASE") {
      const int end = StatementEnd(tokens);
      tokens.insert(tokens.begin() + end, {"COLLATE", "Hungarian_CS_AS"});
    }
    create = FindToken("CREATE", tokens, create + 1, LastIndex(tokens));
  }
}

// IF EXISTS and IF NOT EXISTS (DROP TABLE IF EXISTS t, CREATE TABLE IF NOT
// EXISTS t …) are taken out and the statement's failure is not reported.
// The predicate NOT EXISTS (…) of a WHERE is left alone.
bool RemoveExistenceGuards(TokenList& tokens) {
  bool removed = false;
  for (int index = 1; index <= LastIndex(tokens); ++index) {
    if (At(tokens, index) != "EXISTS")
      continue;
    if (At(tokens, index - 1) == "IF") {
      At(tokens, index - 1).clear();
      At(tokens, index).clear();
      removed = true;
    } else if (index >= 2 && At(tokens, index - 1) == "NOT" && At(tokens, index - 2) == "IF") {
      At(tokens, index - 2).clear();
      At(tokens, index - 1).clear();
      At(tokens, index).clear();
      removed = true;
    }
  }
  return removed;
}

// CREATE TABLE t [AS] SELECT … → INSERT INTO t SELECT …, the table made
// beforehand from the columns of the probe query.
void RewriteCreateTableSelect(MssqlStatement& statement) {
  TokenList& tokens = statement.tokens;
  const int create = FindToken("CREATE", tokens, 0, LastIndex(tokens));
  if (create == -1)
    return;
  const int table = FindToken("TABLE", tokens, create + 1, LastIndex(tokens));
  if (table == -1)
    return;
  const int select = FindToken("SELECT", tokens, table + 1, LastIndex(tokens));
  if (select == -1)
    return;
  int name = table + 1;
  while (name < select && At(tokens, name).empty())
    ++name;  // emptied IF NOT EXISTS
  if (name >= select)
    return;
  statement.createTable = At(tokens, name);
  int first = select + 1;
  // A row limit already moved to the front: the probe has its own.
  if (first + 1 <= LastIndex(tokens) && At(tokens, first) == "TOP")
    first += 2;
  statement.probeQuery = "SELECT TOP 2 ";
  for (int index = first; index <= LastIndex(tokens); ++index)
    statement.probeQuery += At(tokens, index) + " \r\n";
  At(tokens, create) = "INSERT";
  At(tokens, table) = "INTO";
  if (At(tokens, select - 1) == "AS")
    At(tokens, select - 1).clear();
}

}  // namespace

std::string JoinForMssql(const TokenList& tokens) {
  std::string text;
  for (size_t index = 0; index < tokens.size(); ++index) {
    text += tokens[index];
    if (index + 1 < tokens.size() && tokens[index + 1] != "(")
      text += ' ';
  }
  return text;
}

MssqlStatement RewriteForMssql(std::string_view statement) {
  MssqlStatement result;
  result.tokens = SqlTokenizer(statement);
  TokenList& tokens = result.tokens;
  if (tokens.empty())
    return result;
  if (IsTableLockStatement(tokens)) {
    result.noOp = true;
    return result;
  }
  RewriteSubstringFromFor(tokens);
  RewriteRound(tokens);
  RenameAtDepthZero(tokens, "SUBSTR", "SUBSTRING");
  RenameAtDepthZero(tokens, "INTEGER", "INT");
  RenameAtDepthZero(tokens, "DATE", "DATETIME");
  RenameAtDepthZero(tokens, "NOW", "GETDATE");
  RewriteToDays(tokens);
  RewriteConcat(tokens);
  RewriteMultiTableUpdate(tokens);
  RewriteRowLimit(tokens);
  NameComputedColumns(tokens);
  AddDatabaseCollation(tokens);
  result.ignoreErrors = RemoveExistenceGuards(tokens);
  RewriteCreateTableSelect(result);
  result.text = JoinForMssql(tokens);
  result.returnsRows = StatementReturnsRows(result.text);
  return result;
}

}  // namespace uniaccess::dialect
