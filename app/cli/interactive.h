#pragma once
// The interactive mode of brindle-sql (standard input a terminal and
// nothing else to run): line editing and history through readline, a
// statement runs when a line ends it (";" at its end, as in scripts), and
// backslash commands at the start of a statement: \q quits, \d lists the
// databases, \dt the tables, \di TABLE the indexes of a table, \x turns
// one-field-per-line output on and off. History lasts for the session:
// statements may hold passwords and nothing is written to a file.

#include "app/cli/result_writer.h"
#include "app/cli/sql_runner.h"
#include "uniaccess/unisql_database.h"

namespace app::cli {

// Returns the exit code: 0, whatever failed on the way.
int RunInteractive(uniaccess::TUniSQLDatabase& database, SqlRunner& runner, ResultWriter& writer,
                   platform::SharedTextFile& out);

// A list of names as a one-column table under the title, or one name per
// line when the output is not a table.
void WriteNameList(platform::SharedTextFile& out, const ResultStyle& style,
                   const std::string& title, const platform::StringList& names);

}  // namespace app::cli
