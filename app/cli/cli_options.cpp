/*
 * Turns brindle-sql's argument vector into CliOptions in one pass. ParseCliOptions sorts each
 * argument three ways: "/..." arguments go to the main program's parser through
 * TakeMainProgramOptions, "-" and "--" options fill the connection and output fields, and
 * everything else is kept as a positional. Once the scan is done, TakePositionals reads the
 * subcommand, database and file from the positionals and checks how they combine, unless help or
 * version was asked for. PasswordArgumentIndexes scans the same arguments on its own to find those
 * that carry a password. Every error is raised as UsageError.
 */
#include "app/cli/cli_options.h"

#include <array>
#include <utility>

#include "app/commands/file_transfer.h"
#include "app/core/command_line.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "uniaccess/sql_mode.h"

namespace app::cli {
namespace {

// Takes the main program's options from one argument ("/HOST:h /DB:d");
// false when it holds none of them (a file name that starts with "/").
bool TakeMainProgramOptions(const std::string& argument, CliOptions& options) {
  // Any platform::Exception from the main program's parser becomes a UsageError, which Run reports
  // with exit code 2.
  CommandLineOptions parsed;
  try {
    parsed = ParseCommandLine(argument);
  } catch (const platform::Exception& error) {
    throw UsageError("bad SQL mode in " + argument + ": " + error.Message());
  }
  ConnectionOptions& connection = options.connection;
  bool any = false;
  // A value moves over the target only when the parsed argument holds it, so "--host a /DB:d"
  // keeps host "a". Later arguments win: "--host a /HOST:b" ends with host "b".
  auto take = [&any](std::optional<std::string>& target, std::optional<std::string>& value) {
    if (value) {
      target = std::move(value);
      any = true;
    }
  };
  take(connection.host, parsed.host);
  take(connection.port, parsed.port);
  take(connection.user, parsed.user);
  take(connection.password, parsed.password);
  take(connection.database, parsed.database);
  if (parsed.sqlMode) {
    connection.sqlMode = parsed.sqlMode;
    any = true;
  }
  // The main program's run file becomes a file source, in the same list as the -e texts pushed
  // during the scan.
  if (parsed.runFile) {
    options.sources.push_back({false, *parsed.runFile});
    any = true;
  }
  // When this is false, the caller keeps the argument as a positional.
  return any;
}

// Names are matched without regard to case, so "CSV" gives kCsv; any other name raises UsageError.
OutputFormat ParseFormat(const std::string& name) {
  static constexpr std::array<std::pair<const char*, OutputFormat>, 5> kFormats = {{
      {"table", OutputFormat::kTable},
      {"tsv", OutputFormat::kTsv},
      {"csv", OutputFormat::kCsv},
      {"xml", OutputFormat::kXml},
      {"json", OutputFormat::kJson},
  }};
  for (const auto& [formatName, format] : kFormats) {
    if (platform::SameText(name, formatName)) {
      return format;
    }
  }
  throw UsageError("unknown format '" + name + "' (table, tsv, csv, xml or json)");
}

// Unlike formats and modes, subcommand names match case-sensitively: "Dump" is not a subcommand
// and stays a positional, which the run subcommand treats as a file.
std::optional<Subcommand> SubcommandNamed(const std::string& name) {
  if (name == "dump")
    return Subcommand::kDump;
  if (name == "load")
    return Subcommand::kLoad;
  if (name == "export")
    return Subcommand::kExport;
  if (name == "import")
    return Subcommand::kImport;
  return std::nullopt;
}

// What the positional arguments mean after the subcommand.
void TakePositionals(std::vector<std::string> positional, CliOptions& options) {
  // Only the first positional can name a subcommand. In "a.sql dump", both are files to run.
  if (!positional.empty()) {
    if (const auto subcommand = SubcommandNamed(positional.front())) {
      options.subcommand = *subcommand;
      positional.erase(positional.begin());
    }
  }
  // Positional files are appended here, after every source the options pushed during the scan.
  if (options.subcommand == Subcommand::kRun) {
    for (std::string& file : positional) {
      options.sources.push_back({false, std::move(file)});
    }
    return;
  }
  // Any source at this point came from -e or from a main-program run file, and neither goes with
  // dump, load, export or import.
  if (!options.sources.empty()) {
    throw UsageError("-e and SQL files go without a subcommand");
  }
  // Dump takes only the database, and the others take a database and a file. In "export DB out.csv
  // extra", most is 2 and "extra" is reported.
  const bool takesFile = options.subcommand != Subcommand::kDump;
  const std::size_t most = takesFile ? 2 : 1;
  if (positional.size() > most) {
    throw UsageError("too many arguments: " + positional[most]);
  }
  // A positional database replaces -D or --database wherever it stood, because positionals are
  // applied after the scan.
  if (!positional.empty()) {
    options.connection.database = positional[0];
  }
  if (positional.size() > 1) {
    options.file = positional[1];
  }
  // Every subcommand needs a database, named either by -D or as the first positional.
  if (!options.connection.database) {
    throw UsageError("name the database");
  }
  // --table is optional for dump and required for export and import. Only import requires the
  // file.
  const bool needsTable =
      options.subcommand == Subcommand::kExport || options.subcommand == Subcommand::kImport;
  if (needsTable && !options.table) {
    throw UsageError("name the table with --table");
  }
  if (options.subcommand == Subcommand::kImport && !options.file) {
    throw UsageError("name the file to import");
  }
}

}  // namespace

// Names are compared without regard to case. A single digit returns its value unchecked, so "7"
// gives 7 and "12" is refused. Whether the mode has a backend is checked later, in
// CliConnection::Open.
int ParseModeName(const std::string& name) {
  if (platform::SameText(name, "mysql"))
    return uniaccess::kSqlModeMySql;
  if (platform::SameText(name, "mssql"))
    return uniaccess::kSqlModeMsSql;
  if (platform::SameText(name, "kestrel"))
    return uniaccess::kSqlModeKestrel;
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
    return name[0] - '0';
  throw UsageError("unknown mode '" + name + "' (mysql, mssql or kestrel)");
}

CliOptions ParseCliOptions(const std::vector<std::string>& arguments) {
  CliOptions options;
  ConnectionOptions& connection = options.connection;
  std::vector<std::string> positional;
  // Holds the last dump option seen.
  std::string dumpOption;  // a dump option given, for the message when no dump follows
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An argument goes to the positionals when it comes after "--", is shorter than two characters
    // ("-" for standard input, or a one-letter name), or starts with neither "-" nor "/".
    if (optionsEnded || argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) {
      positional.push_back(argument);
      continue;
    }
    // "/" arguments are handled before "--" is looked for. After "--" they are positionals,
    // because optionsEnded is tested first.
    if (argument[0] == '/') {
      if (!TakeMainProgramOptions(argument, options))
        positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // "-p" with text attached is a password and is taken before the name is worked out.
    const bool isLong = argument.compare(0, 2, "--") == 0;
    if (!isLong && argument.compare(0, 2, "-p") == 0 && argument.size() > 2) {
      // "-pSECRET", as other command-line SQL clients take it; never said
      // back in a message.
      connection.password = argument.substr(2);
      continue;
    }
    // Long options split at the first "=": "--host=db1" gives name "--host" and value "db1", and
    // "--host=" gives an empty value. A short option's name is the whole argument, so "-uBob" or
    // "-u=bob" is an unknown option.
    const std::size_t equals = argument.find('=');
    const std::string name = isLong ? argument.substr(0, equals) : argument;
    const std::optional<std::string> inlineValue = isLong && equals != std::string::npos
                                                       ? std::optional(argument.substr(equals + 1))
                                                       : std::nullopt;
    // value() prefers the inline value. Otherwise it takes the next argument and advances i past
    // it, even when that argument starts with "-": "--host --port" sets host "--port".
    auto value = [&]() -> std::string {
      if (inlineValue)
        return *inlineValue;
      if (i + 1 >= arguments.size())
        throw UsageError(name + " needs a value");
      return arguments[++i];
    };
    // Rejects "--continue=1" and the like. Short flags never have an inline value, so this never
    // fires for them.
    auto noValue = [&] {
      if (inlineValue)
        throw UsageError(name + " takes no value");
    };
    if (name == "--host") {
      connection.host = value();
    } else if (name == "--port") {
      connection.port = value();
    } else if (name == "--user" || name == "-u") {
      connection.user = value();
    } else if (name == "--database" || name == "-D") {
      connection.database = value();
    } else if (name == "--password" || name == "-p") {
      // Only "--password=x" carries a value: "--password" alone asks.
      if (inlineValue) {
        // Stored as given: "--password=" is an empty password. "-" and the environment are
        // interpreted by ResolvePassword, which CliConnection::Open calls.
        connection.password = *inlineValue;
      } else {
        connection.askPassword = true;
      }
    } else if (name == "--mode") {
      // The mode is parsed right away, so a bad mode fails before the positionals are looked at.
      connection.sqlMode = ParseModeName(value());
    } else if (name == "--dir") {
      connection.directory = value();
    } else if (name == "--create-database") {
      noValue();
      connection.createDatabase = true;
    } else if (name == "--profile") {
      connection.profile = value();
    } else if (name == "--ini") {
      connection.iniFile = value();
    } else if (name == "-e" || name == "--execute") {
      // Each -e adds another text source, kept in the order given.
      options.sources.push_back({true, value()});
    } else if (name == "--format") {
      options.format = ParseFormat(value());
    } else if (name == "--continue") {
      noValue();
      options.continueOnError = true;
    } else if (name == "--vertical" || name == "-x") {
      noValue();
      options.vertical = true;
    } else if (name == "--skip-column-names" || name == "-N") {
      noValue();
      options.skipHeader = true;
    } else if (name == "--csv-header") {
      noValue();
      options.csvHeader = true;
    } else if (name == "--csv-dialect") {
      const std::string dialect = value();
      const std::optional<interchange::TCsvDialect> named = CsvDialectNamed(dialect);
      if (!named) {
        throw UsageError("unknown CSV dialect '" + dialect + "' (standard or brindle)");
      }
      options.csvDialect = *named;
    } else if (name == "--bad-rows") {
      const std::string choice = value();
      // Exact, lowercase match only: "Skip" is refused.
      if (choice == "refuse") {
        options.badRows = interchange::TBadRowsChoice::kRefuseImport;
      } else if (choice == "skip") {
        options.badRows = interchange::TBadRowsChoice::kSkipRows;
      } else {
        throw UsageError("unknown --bad-rows '" + choice + "' (refuse or skip)");
      }
    } else if (name == "--table" || name == "-t") {
      options.table = value();
    } else if (name == "--no-triggers") {
      noValue();
      // Each dump option notes its name in dumpOption so the check after the positionals can say
      // which one was misplaced.
      options.dump.triggers = false;
      dumpOption = name;
    } else if (name == "--no-routines") {
      noValue();
      options.dump.routines = false;
      dumpOption = name;
    } else if (name == "--no-events") {
      noValue();
      options.dump.events = false;
      dumpOption = name;
    } else if (name == "--no-definers") {
      noValue();
      options.dump.definers = false;
      dumpOption = name;
    } else if (name == "--help" || name == "-?") {
      // Help and version don't stop the scan, so a later unknown option still raises UsageError.
      options.help = true;
    } else if (name == "--version" || name == "-V") {
      options.version = true;
    } else {
      throw UsageError("unknown option " + name);
    }
  }
  // Returning here lets "--help" go without naming a database or subcommand.
  if (options.help || options.version) {
    return options;
  }
  TakePositionals(std::move(positional), options);
  // The subcommand is known only after TakePositionals, so this check comes last: "--no-events DB"
  // reports "--no-events goes with dump".
  if (!dumpOption.empty() && options.subcommand != Subcommand::kDump) {
    throw UsageError(dumpOption + " goes with dump");
  }
  return options;
}

// Stops at "--", as the parser does. It does not follow options that take a value, so an argument
// that looks like "-pX" is listed even when it was consumed as another option's value. A bare "-p"
// or "--password" holds nothing and is not listed.
std::vector<std::size_t> PasswordArgumentIndexes(const std::vector<std::string>& arguments) {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      break;
    }
    // compare with a count longer than the argument only compares what is there, so short
    // arguments are safe to test.
    const bool longForm = argument.compare(0, 11, "--password=") == 0 ||
                          (argument.compare(0, 2, "-p") == 0 && argument.size() > 2);
    bool mainForm = false;
    // A "/" argument is parsed again in full and listed whole when a password appears anywhere in
    // it. One the parser rejects counts as holding none.
    if (!argument.empty() && argument[0] == '/') {
      try {
        mainForm = ParseCommandLine(argument).password.has_value();
      } catch (const platform::Exception&) {
        mainForm = false;
      }
    }
    if (longForm || mainForm) {
      indexes.push_back(i);
    }
  }
  return indexes;
}

// The text of --help, written by Run. It must list what ParseCliOptions accepts.
std::string UsageText() {
  return R"(Usage: brindle-sql [OPTIONS] [FILE...]         run SQL from -e, files or standard input
       brindle-sql [OPTIONS] dump [--table T] DB   write an SQL dump to standard output
       brindle-sql [OPTIONS] load DB [FILE]        run a dump (standard input when no FILE)
       brindle-sql [OPTIONS] export --table T DB [FILE.csv|FILE.xml]
       brindle-sql [OPTIONS] import --table T DB FILE.csv|FILE.xml
                         [--bad-rows refuse|skip]: a row that cannot be stored as it is
                         (a bad number or date, a value too long, values missing or too
                         many) refuses the whole import (the default) or is left out;
                         either way it is listed with its line and the exit code is 1

Connection (the main program's forms /HOST:h /PORT:n /USER:u /PSW:p /DB:d /SQLMOD:n work too):
  --host HOST            server host
  --port PORT            server port
  -u, --user USER        user name
  -D, --database DB      database
  -p, --password         ask for the password on the terminal (echo off)
  --password=PASSWORD, -pPASSWORD
                         the password itself (visible to other users: prefer the prompt
                         or BRINDLE_PASSWORD); --password=- reads it from the first line
                         of standard input
  --mode MODE            mysql, mssql or kestrel (or the SQL mode number 0, 3, 9)
  --dir DIRECTORY        the data directory of a Kestrel database
  --create-database      make the Kestrel database named by -D when it does not exist
                         (an unknown name is refused otherwise)
  --profile NAME         a connection profile saved by the window; its password comes from
                         BRINDLE_PASSWORD or the terminal, options given here override it
  --ini FILE             the settings file with the profiles (default: the window's,
                         ~/.config/brindle/Brindle.ini; also BRINDLE_INI)

Running SQL:
  -e, --execute SQL      run this text (may be given several times, with files)
  FILE                   run a script; "-" is standard input
  --format FORMAT        table, tsv, csv, xml or json (default: table on a terminal, else tsv)
  -x, --vertical         one field per line
  -N, --skip-column-names  no header line in table and tsv output
  --csv-dialect DIALECT  CSV written and read (--format csv, export, import): standard
                         (RFC 4180: comma, a header line, quotes only where needed, ISO
                         dates, "." decimals; the default) or brindle (the window's own:
                         ";" after every value, padded numbers, the locale's dates)
  --csv-header           a line of field names before brindle CSV rows: written by --format
                         csv and export, skipped by import (never guessed from the rows)
  --continue             go on after a failing statement
Statements are cut as the mysql client cuts them: at each ";" outside literals, comments
and the BEGIN ... END blocks of procedures, functions, triggers and events, or at the
delimiter a "DELIMITER $$" line sets; each runs on its own and is numbered in error
messages with its line. A file that began as a dump and lacks its last line
"-- Dump completed" is said to be incomplete, and the exit code is 1.

Dumps (a MySQL database's triggers come after their table's rows, its procedures and
functions before its views, its events last; each in a DELIMITER block):
  --no-triggers          leave the triggers out
  --no-routines          leave the procedures and functions out
  --no-events            leave the events out
  --no-definers          leave out DEFINER=user@host (kept by default, as the server holds
                         them), so that the objects belong to whoever loads the dump

Interactive (standard input a terminal, nothing else to run): statements may span lines;
  \q quit   \d databases   \dt tables   \di TABLE indexes   \x one field per line on/off

Exit codes: 0 all ran, 1 a statement failed, 2 bad usage or no connection.
  --help, --version
)";
}

}  // namespace app::cli
