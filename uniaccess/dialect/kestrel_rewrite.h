#pragma once
// The MySQL constructs the client writes, rewritten for the Kestrel engine:
// SUBSTRING … FROM … FOR, ROUND, TO_DAYS, SUBSTR, CONCAT, LIMIT, and
// DECIMAL/NUMERIC column types in CREATE and ALTER statements; and what a
// MySQL dump holds: backquoted names, the server's CREATE TABLE (type names,
// widths, character sets, table options), multi-row INSERTs and the
// session settings around the tables.

#include <string>
#include <string_view>

#include "uniaccess/dialect/sql_tokens.h"

namespace uniaccess::dialect {

struct KestrelStatement {
  TokenList tokens;  // after rewriting; empty for a blank statement
  std::string text;  // the tokens joined, as the engine receives them
  // LOCK TABLES / UNLOCK TABLES and a dump's session settings (SET NAMES,
  // SET @…, SET FOREIGN_KEY_CHECKS …): nothing for the engine to do; the
  // statement succeeds without running.
  bool noOp = false;
};

// Whether the statement is ROLLBACK [WORK] alone.
bool IsPlainRollback(const TokenList& tokens);

// Throws platform::Exception when a ROUND or TO_DAYS call is not closed.
KestrelStatement RewriteForKestrel(std::string_view statement);

}  // namespace uniaccess::dialect
