#pragma once
// The subcommands of brindle-sql, over the window's own transfer code:
// dump (a database or one table as an SQL script on standard output, the
// window's dump streamed from the server), load (a script from standard
// input or a file, run as the window's batch runner runs it, stopping at
// the first failing statement), export and import of a table as CSV or XML
// through the window's interchange components. A progress line goes to
// standard error while it is a terminal. Each returns the exit code.

#include <memory>
#include <string>

#include "app/cli/cli_options.h"
#include "app/cli/console_dialogs.h"
#include "platform/shared_text_file.h"
#include "uniaccess/unisql_database.h"

namespace app::cli {

// A file named on the command line, opened for reading; "-" is standard
// input. One that cannot be opened is a usage error, like a bad option.
std::unique_ptr<platform::SharedTextFile> OpenInputFile(const std::string& name);

int RunDump(uniaccess::TUniSQLDatabase& database, const CliOptions& options,
            ConsoleDialogs& dialogs);
int RunLoad(uniaccess::TUniSQLDatabase& database, const CliOptions& options,
            ConsoleDialogs& dialogs);
int RunExport(uniaccess::TUniSQLDatabase& database, const CliOptions& options,
              ConsoleDialogs& dialogs);
int RunImport(uniaccess::TUniSQLDatabase& database, const CliOptions& options,
              ConsoleDialogs& dialogs);

}  // namespace app::cli
