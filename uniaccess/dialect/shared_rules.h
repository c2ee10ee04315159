#pragma once
// Rewriting rules that the SQL Server and the Kestrel dialects share. Each
// works on the token list in place. Rules act at parenthesis depth 0 of the
// statement and skip its first token, so a statement that itself begins
// with, say, ROUND is not taken for a call.

#include <string_view>

#include "uniaccess/dialect/sql_tokens.h"

namespace uniaccess::dialect {

// Every `from` token at depth 0 after the first becomes `to` (SUBSTR →
// SUBSTRING, INTEGER → INT, NOW → GETDATE, …).
void RenameAtDepthZero(TokenList& tokens, std::string_view from, std::string_view to);

// The ")" that closes the call whose name stands at `name` (its "(" right
// after it), or -1 when the statement does not close it.
int ClosingParenthesis(const TokenList& tokens, int name);

// SUBSTRING ( s FROM a FOR b ) → SUBSTRING ( s , a , b ), for every call
// at depth 0 that has both words inside its own parentheses.
void RewriteSubstringFromFor(TokenList& tokens);

// CONCAT ( a , b , c ) → RTRIM(a) + RTRIM(b) + RTRIM(c), the name and its
// "(" emptied. An argument of several tokens is wrapped whole (its first
// token opens the RTRIM and its last closes it). An unclosed call ends the
// rule.
void RewriteConcat(TokenList& tokens);

// SELECT … LIMIT n at the end of a query (or right before a UNION) →
// SELECT TOP n …, for every SELECT at depth 0 that has a FROM; TOP follows
// a DISTINCT or ALL. LIMIT n, m stays as written.
void RewriteRowLimit(TokenList& tokens);

// Whether the statement is LOCK TABLES … or UNLOCK TABLES: neither engine
// has them, and with one client per database directory or connection there
// is nothing for them to do, so the backends run them as no-ops.
bool IsTableLockStatement(const TokenList& tokens);

}  // namespace uniaccess::dialect
