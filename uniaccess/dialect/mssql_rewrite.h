#pragma once
// The MySQL constructs the client writes, rewritten for SQL Server: SUBSTRING
// … FROM … FOR, ROUND, SUBSTR, INTEGER, DATE, NOW, TO_DAYS, CONCAT,
// multi-table UPDATE, LIMIT, names for computed columns, CREATE DATABASE's
// collation, IF [NOT] EXISTS and CREATE TABLE … SELECT. The backend runs
// the result (and, for CREATE TABLE … SELECT, first creates the table from
// the probe query's columns).

#include <string>
#include <string_view>

#include "uniaccess/dialect/sql_tokens.h"

namespace uniaccess::dialect {

struct MssqlStatement {
  TokenList tokens;  // after rewriting; empty for a blank statement
  std::string text;  // the tokens joined, as the server receives them
  // LOCK TABLES / UNLOCK TABLES: nothing to do on SQL Server; the statement
  // succeeds without running.
  bool noOp = false;
  // IF EXISTS or IF NOT EXISTS was taken out: a failure of the statement
  // (one without rows) is not reported.
  bool ignoreErrors = false;
  // Whether the text is opened as a query (its rows become the pending
  // result) rather than run as a statement without rows.
  bool returnsRows = false;
  // CREATE TABLE … SELECT: the new table's name as written and the query
  // whose columns give it its columns (the SELECT, two rows at most). Empty
  // otherwise.
  std::string createTable;
  std::string probeQuery;
};

// Throws platform::Exception when a ROUND or TO_DAYS call is not closed.
MssqlStatement RewriteForMssql(std::string_view statement);

// Joins tokens for SQL Server: each followed by a blank, except one
// followed by "(" (joined to it) and the last.
std::string JoinForMssql(const TokenList& tokens);

}  // namespace uniaccess::dialect
