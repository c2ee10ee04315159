#pragma once
// Which client's rules cut a script into statements (statement_cutter.h).
// The server a script goes to decides: only MySQL and MariaDB have compound
// statements whose BEGIN ... END blocks hold ";", the mysql client's
// DELIMITER lines and the "/*!NNNNN ... */" comments they run. In SQL Server
// and Kestrel an IF or WHILE has no END IF: reading their scripts so would
// run the rest of a file as one statement.

namespace uniaccess {

enum class ScriptDialect {
  kMySql,       // the mysql client's rules
  kSemicolons,  // every ";" outside literals, quoted names and comments
};

}  // namespace uniaccess
