/*
 * Rewrites a statement's token list in place for both dialects. It renames words, finds the ")"
 * that closes a call, and turns SUBSTRING … FROM … FOR into commas, CONCAT into RTRIM(…) joined by
 * "+", and a trailing LIMIT n into TOP n. It also recognizes LOCK/UNLOCK TABLES. Each rule relies
 * on FindToken, which counts parenthesis depth from its start index.
 */
#include "uniaccess/dialect/shared_rules.h"

namespace uniaccess::dialect {

namespace {

int LastIndex(const TokenList& tokens) {
  return static_cast<int>(tokens.size()) - 1;
}

std::string& At(TokenList& tokens, int index) {
  return tokens[static_cast<size_t>(index)];
}

// Wraps the argument tokens first..last in RTRIM( … ). One token becomes
// "RTRIM(x)" in place; a longer argument opens at its first token and
// closes at its last.
void WrapInRtrim(TokenList& tokens, int first, int last) {
  At(tokens, first) = "RTRIM(" + At(tokens, first);
  At(tokens, last) += ")";
}

}  // namespace

void RenameAtDepthZero(TokenList& tokens, std::string_view from, std::string_view to) {
  // Starting at 1 leaves the statement's first token alone. Counting depth from there leaves words
  // inside parentheses unchanged.
  int index = FindToken(from, tokens, 1, LastIndex(tokens));
  while (index != -1) {
    At(tokens, index) = std::string(to);
    index = FindToken(from, tokens, index + 1, LastIndex(tokens));
  }
}

int ClosingParenthesis(const TokenList& tokens, int name) {
  if (name + 1 > LastIndex(tokens) || tokens[static_cast<size_t>(name) + 1] != "(")
    return -1;
  // The search starts inside the "(", so depth 0 there is the matching ")". For example, in ROUND
  // ( ( a ) ), the inner pair raises the depth to 1 and lowers it again, so index 5 is returned.
  return FindToken(")", tokens, name + 2, LastIndex(tokens));
}

void RewriteSubstringFromFor(TokenList& tokens) {
  int call = FindToken("SUBSTRING", tokens, 1, LastIndex(tokens));
  while (call != -1) {
    const int close = ClosingParenthesis(tokens, call);
    if (close == -1)
      return;
    // Bounding the search by close keeps a FROM of an outer SELECT from being taken.
    const int fromWord = FindToken("FROM", tokens, call + 2, close);
    const int forWord = fromWord == -1 ? -1 : FindToken("FOR", tokens, fromWord + 1, close);
    if (forWord != -1) {
      At(tokens, fromWord) = ",";
      At(tokens, forWord) = ",";
    }
    call = FindToken("SUBSTRING", tokens, close + 1, LastIndex(tokens));
  }
}

void RewriteConcat(TokenList& tokens) {
  int call = FindToken("CONCAT", tokens, 1, LastIndex(tokens));
  while (call != -1) {
    const int close = ClosingParenthesis(tokens, call);
    if (close == -1)
      return;
    // Tokens are emptied, not erased, so close and the comma indices stay valid.
    At(tokens, call).clear();
    At(tokens, call + 1).clear();
    int argument = call + 2;
    int comma = FindToken(",", tokens, argument, close - 1);
    while (comma != -1) {
      if (comma > argument)
        WrapInRtrim(tokens, argument, comma - 1);
      At(tokens, comma) = "+";
      argument = comma + 1;
      comma = FindToken(",", tokens, argument, close - 1);
    }
    // For example, in CONCAT ( a , b ) the tokens become "", "", "RTRIM(a)", "+", "", "RTRIM(b)".
    if (argument + 1 == close) {
      // One token: it moves into the closing parenthesis' place, as
      // RTRIM(x), and its own place is emptied.
      At(tokens, close) = "RTRIM(" + At(tokens, argument) + ")";
      At(tokens, argument).clear();
    } else if (argument < close) {
      // The call's own ")" stays and closes the RTRIM.
      At(tokens, argument) = "RTRIM(" + At(tokens, argument);
    } else {
      At(tokens, close).clear();  // CONCAT() or a trailing comma: nothing to close
    }
    call = FindToken("CONCAT", tokens, close + 1, LastIndex(tokens));
  }
}

void RewriteRowLimit(TokenList& tokens) {
  int select = FindToken("SELECT", tokens, 0, LastIndex(tokens));
  while (select != -1) {
    if (FindToken("FROM", tokens, select + 1, LastIndex(tokens)) != -1) {
      const int unionWord = FindToken("UNION", tokens, select + 1, LastIndex(tokens));
      const int end = unionWord == -1 ? LastIndex(tokens) : unionWord;
      const int limit = FindToken("LIMIT", tokens, select + 1, end);
      // LIMIT and its count must be the last two tokens before UNION or the end, with a ";"
      // allowed at the end. LIMIT n , m fails this test.
      if (limit != -1 && limit >= end - 2 && limit + 1 <= LastIndex(tokens)) {
        // The count is copied because the erase below invalidates references into the list.
        const std::string count = At(tokens, limit + 1);
        tokens.erase(tokens.begin() + limit, tokens.begin() + limit + 2);
        // After DISTINCT or ALL: both engines read the quantifier first.
        const bool quantifier =
            select + 1 <= LastIndex(tokens) &&
            (At(tokens, select + 1) == "DISTINCT" || At(tokens, select + 1) == "ALL");
        tokens.insert(tokens.begin() + select + (quantifier ? 2 : 1), {"TOP", count});
      }
    }
    select = FindToken("SELECT", tokens, select + 1, LastIndex(tokens));
  }
}

bool IsTableLockStatement(const TokenList& tokens) {
  return tokens.size() >= 2 && (tokens[0] == "LOCK" || tokens[0] == "UNLOCK") &&
         tokens[1] == "TABLES";
}

}  // namespace uniaccess::dialect
