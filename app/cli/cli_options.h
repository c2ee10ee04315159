#pragma once
// The command line of brindle-sql: connection options in the main program's
// forms ("/HOST:db1", "/SQLMOD:9"; several in one argument separated by
// blanks) and in GNU long forms ("--host db1", "--host=db1"), what to run
// (-e texts, files, "-" or nothing for standard input), the output format
// and the subcommands dump, load, export and import.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/object_dump.h"
#include "interchange/csv_exp_imp.h"

namespace app::cli {

// A bad command line: said on standard error, exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class OutputFormat { kTable, kTsv, kCsv, kXml, kJson };
enum class Subcommand { kRun, kDump, kLoad, kExport, kImport };

struct ConnectionOptions {
  std::optional<std::string> host;
  std::optional<std::string> port;
  std::optional<std::string> user;
  std::optional<std::string> database;
  std::optional<std::string> password;  // given on the command line
  bool askPassword = false;             // "--password" or "-p" without a value
  std::optional<int> sqlMode;
  std::optional<std::string> directory;  // a Kestrel database directory
  // Make the named Kestrel database when it does not exist; otherwise an
  // unknown name is refused, as a server refuses it.
  bool createDatabase = false;
  std::optional<std::string> profile;
  std::optional<std::string> iniFile;  // the settings file holding the profiles
};

// One thing to run, in command-line order: an -e text or a file ("-" is
// standard input).
struct SqlSource {
  bool isText = false;
  std::string value;
};

struct CliOptions {
  ConnectionOptions connection;
  Subcommand subcommand = Subcommand::kRun;
  std::vector<SqlSource> sources;
  std::optional<OutputFormat> format;  // none: a table on a terminal, else TSV
  bool continueOnError = false;
  bool vertical = false;    // one field per line
  bool skipHeader = false;  // TSV and table without the column names
  bool csvHeader = false;   // the program's own CSV with a line of field names first
  // CSV written and read: the standard dialect unless asked otherwise.
  interchange::TCsvDialect csvDialect = interchange::TCsvDialect::kStandard;
  // What an import does with rows that cannot be stored as they are.
  interchange::TBadRowsChoice badRows = interchange::TBadRowsChoice::kRefuseImport;
  std::optional<std::string> table;  // dump, export, import
  DumpOptions dump;                  // --no-triggers, --no-routines, --no-events, --no-definers
  std::optional<std::string> file;   // export, import, load
  bool help = false;
  bool version = false;
};

// REQUIRES: arguments without the program name. Raises UsageError.
CliOptions ParseCliOptions(const std::vector<std::string>& arguments);

// The SQL mode named by "mysql", "mssql", "kestrel" or a digit.
int ParseModeName(const std::string& name);

// Where a password sits among the arguments ("--password=x", "-px", "/PSW:x",
// inside a blank-separated "/HOST:h /PSW:x"): the argument indexes, so that
// the program can blank them out of its own process listing.
std::vector<std::size_t> PasswordArgumentIndexes(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace app::cli
