#pragma once
// The one rule for whether a statement returns rows, so that it is opened
// for them rather than executed: the window's editor, brindle-sql and the
// dialect layers of SQL Server and Kestrel all ask here.
//
// The first word decides (past blanks, comments and opening parentheses,
// and inside a "/*!NNNNN ... */" that the server runs): SELECT, WITH, SHOW,
// DESCRIBE, EXPLAIN, VALUES, TABLE, CHECK, ANALYZE, ... return rows, except
// a SELECT with an INTO of its own (a table, a variable or a file gets the
// rows); SET, USE, TRUNCATE, START, ... do not. For any other first word a
// command keyword anywhere outside literals and comments ("INSERT ",
// "CREATE ", "DROP ", ...) means no rows, and none means rows (a CALL or an
// EXEC that returns them). A name such as a table "transactions", or a
// literal holding "drop table", never changes the answer.

#include <string>
#include <string_view>

namespace uniaccess {

bool StatementReturnsRows(std::string_view sql);

// The statement's first word, upper-cased, as the rule above finds it;
// empty when there is none.
std::string StatementFirstWord(std::string_view sql);

}  // namespace uniaccess
