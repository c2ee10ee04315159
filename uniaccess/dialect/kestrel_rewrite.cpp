#include "uniaccess/dialect/kestrel_rewrite.h"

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

}  // namespace

KestrelStatement RewriteForKestrel(std::string_view statement) {
  KestrelStatement result;
  result.tokens = SqlTokenizer(statement);
  TokenList& tokens = result.tokens;
  if (IsTableLockStatement(tokens)) {
    result.noOp = true;
    return result;
  }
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
