// brindle-sql: the client's data access on the command line. Parses the
// options, connects as the window would, and runs SQL, a dump, a load, an
// export or an import; see UsageText for the whole command line.

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/cli_connection.h"
#include "app/cli/cli_options.h"
#include "app/cli/console_dialogs.h"
#include "app/cli/interactive.h"
#include "app/cli/password.h"
#include "app/cli/result_writer.h"
#include "app/cli/sql_runner.h"
#include "app/cli/transfer_subcommands.h"
#include "interchange/transfer.h"
#include "platform/process_start.h"
#include "platform/shared_text_file.h"
#include "platform/user_dialogs.h"
#include "uniaccess/ado/ado_backend.h"

namespace {

using app::cli::CliOptions;
using app::cli::ConsoleDialogs;

constexpr int kUsageOrConnection = 2;
constexpr int kFailedStatement = 1;

int RunSql(uniaccess::TUniSQLDatabase& database, const CliOptions& options,
           ConsoleDialogs& dialogs) {
  const std::unique_ptr<platform::SharedTextFile> out = platform::SharedTextFile::ForDescriptor(
      STDOUT_FILENO, "<standard output>", platform::TextFileMode::kRewrite,
      interchange::kFileBufferSize);
  app::cli::ResultStyle style;
  style.format = options.format.value_or(
      ::isatty(STDOUT_FILENO) != 0 ? app::cli::OutputFormat::kTable : app::cli::OutputFormat::kTsv);
  style.vertical = options.vertical;
  style.skipHeader = options.skipHeader;
  style.csvHeader = options.csvHeader;
  style.csvDialect = options.csvDialect;
  app::cli::ResultWriter writer(*out, style);
  app::cli::SqlRunner runner(database, dialogs, writer, *out);
  runner.SetContinueOnError(options.continueOnError);
  // Rows written before an error reach the terminal before it.
  dialogs.SetBeforeMessage([&out] { out->Flush(); });
  struct ForgetFlush {
    ConsoleDialogs& dialogs;
    ~ForgetFlush() { dialogs.SetBeforeMessage({}); }
  } forget{dialogs};

  std::vector<app::cli::SqlSource> sources = options.sources;
  if (sources.empty()) {
    if (::isatty(STDIN_FILENO) != 0) {
      app::cli::RunInteractive(database, runner, writer, *out);
      out->Close();
      return 0;
    }
    sources.push_back({false, "-"});
  }
  for (const app::cli::SqlSource& source : sources) {
    bool carryOn = true;
    if (source.isText) {
      carryOn = runner.RunInput(app::cli::TextLineReader(source.value), {});
    } else {
      const std::unique_ptr<platform::SharedTextFile> in = app::cli::OpenInputFile(source.value);
      carryOn = runner.RunInput(app::cli::FileLineReader(*in), source.value);
      in->Close();
    }
    if (!carryOn) {
      break;
    }
  }
  out->Close();
  return runner.Failures() > 0 ? kFailedStatement : 0;
}

bool TransactionLeftOpen(uniaccess::TUniSQLDatabase& database) {
  uniaccess::Backend* backend = database.ActiveBackend();
  return backend != nullptr && database.Handle() != nullptr &&
         backend->TransactionOpen(database.Handle());
}

int RunSubcommand(uniaccess::TUniSQLDatabase& database, const CliOptions& options,
                  ConsoleDialogs& dialogs) {
  switch (options.subcommand) {
    case app::cli::Subcommand::kRun:
      return RunSql(database, options, dialogs);
    case app::cli::Subcommand::kDump:
      return app::cli::RunDump(database, options, dialogs);
    case app::cli::Subcommand::kLoad:
      return app::cli::RunLoad(database, options, dialogs);
    case app::cli::Subcommand::kExport:
      return app::cli::RunExport(database, options, dialogs);
    case app::cli::Subcommand::kImport:
      return app::cli::RunImport(database, options, dialogs);
  }
  return 0;
}

int Run(const std::vector<std::string>& arguments, ConsoleDialogs& dialogs) {
  CliOptions options;
  try {
    options = app::cli::ParseCliOptions(arguments);
  } catch (const app::cli::UsageError& error) {
    dialogs.Say(std::string(error.what()) + "\nTry 'brindle-sql --help'.");
    return kUsageOrConnection;
  }
  if (options.help) {
    std::fputs(app::cli::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs("brindle-sql (Brindle) V 1.01\n", stdout);
    return 0;
  }
  try {
    app::cli::CliConnection connection(dialogs);
    if (!connection.Open(options.connection)) {
      return kUsageOrConnection;
    }
    int exitCode = RunSubcommand(connection.Database(), options, dialogs);
    dialogs.SetContext("disconnect");
    // Closing the connection rolls back a transaction the statements left
    // open: what they changed in it is lost, which the run must not hide.
    if (TransactionLeftOpen(connection.Database())) {
      dialogs.Say("a transaction was still open (no COMMIT): its changes are rolled back");
      exitCode = kFailedStatement;
    }
    // An engine that holds its tables in memory (Kestrel) writes them as
    // the connection closes: a failure there is a failure of the run.
    const int errorsBefore = dialogs.Errors();
    connection.Database().Disconnect();
    if (exitCode == 0 && dialogs.Errors() != errorsBefore) {
      return kFailedStatement;
    }
    return exitCode;
  } catch (const app::cli::UsageError& error) {
    dialogs.Say(std::string(error.what()) + "\nTry 'brindle-sql --help'.");
    return kUsageOrConnection;
  } catch (const std::exception& error) {
    dialogs.Say(error.what());
    return kFailedStatement;
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::ReportOversizeWritesAsErrors();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // What the process list shows of a password given on the command line.
  app::cli::HidePasswordArguments(argv, argc, app::cli::PasswordArgumentIndexes(arguments));
  ConsoleDialogs dialogs;
  platform::InstallUserDialogs(&dialogs);
  // SQL Server (mode 3) as in the window.
  uniaccess::ado::RegisterAdoBackend();
  const int exitCode = Run(arguments, dialogs);
  platform::InstallUserDialogs(nullptr);
  return exitCode;
}
