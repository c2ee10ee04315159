#include "app/cli/transfer_subcommands.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/cli/result_writer.h"
#include "app/commands/file_transfer.h"
#include "app/core/dump_completion.h"
#include "app/core/table_dump.h"
#include "dataset/data_source.h"
#include "interchange/transfer.h"
#include "platform/errors.h"
#include "platform/shared_text_file.h"
#include "uniaccess/unisql_query.h"
#include "uniaccess/unisql_table.h"

namespace app::cli {
namespace {

constexpr int kFailed = 1;

// "dump: 12000 rows" on standard error, rewritten in place, while standard
// error is a terminal; the line is cleared at the end.
class ProgressLine {
 public:
  explicit ProgressLine(std::string what) : what_(std::move(what)), shown_(::isatty(2) != 0) {}
  ~ProgressLine() {
    if (shown_ && written_) {
      std::fputs("\r\033[K", stderr);
      std::fflush(stderr);
    }
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void SetStage(std::string stage) { stage_ = std::move(stage); }
  // Never cancels: the caller stops the program to stop the work.
  bool operator()(int done) {
    if (shown_) {
      std::fprintf(stderr, "\r\033[K%s%s%s: %d", what_.c_str(), stage_.empty() ? "" : " ",
                   stage_.c_str(), done);
      std::fflush(stderr);
      written_ = true;
    }
    return true;
  }
  // A callback for the transfer code; REQUIRES: outlives its use.
  std::function<bool(int)> Callback() {
    return [this](int done) { return (*this)(done); };
  }

 private:
  std::string what_;
  std::string stage_;
  bool shown_;
  bool written_ = false;
};

std::unique_ptr<platform::SharedTextFile> StandardOutput() {
  return platform::SharedTextFile::ForDescriptor(STDOUT_FILENO, "<standard output>",
                                                 platform::TextFileMode::kRewrite,
                                                 interchange::kFileBufferSize);
}

// Opens the table dataset; false (the reason said) when it cannot be read.
bool OpenTable(uniaccess::TUniSQLTable& table, uniaccess::TUniSQLDatabase& database,
               const std::string& name) {
  table.SetDatabase(&database);
  table.SetTablename(name);
  table.Open();
  return !table.LastRunFailed();
}

// export and import move CSV and XML files; SQL goes through dump and load.
TransferFileType CheckedFileType(const std::string& fileName) {
  const TransferFileType type = TransferFileTypeOf(fileName);
  if (type == TransferFileType::kSql) {
    throw UsageError("an SQL file is written by dump and read by load");
  }
  if (type == TransferFileType::kNone) {
    throw UsageError("the file name needs .csv or .xml in it: " + fileName);
  }
  return type;
}

CsvChoices Csv(const CliOptions& options) {
  CsvChoices choices;
  choices.dialect = options.csvDialect;
  choices.header = options.csvHeader;
  choices.badRows = options.badRows;
  return choices;
}

}  // namespace

std::unique_ptr<platform::SharedTextFile> OpenInputFile(const std::string& name) {
  if (name == "-") {
    return platform::SharedTextFile::ForDescriptor(STDIN_FILENO, "<standard input>",
                                                   platform::TextFileMode::kReset,
                                                   interchange::kFileBufferSize);
  }
  try {
    return OpenExistingForReading(name);
  } catch (const platform::EInOutError& error) {
    throw UsageError(error.Message());
  }
}

int RunDump(uniaccess::TUniSQLDatabase& database, const CliOptions& options,
            ConsoleDialogs& dialogs) {
  const std::string& databaseName = database.Databasename();
  const std::unique_ptr<platform::SharedTextFile> out = StandardOutput();
  uniaccess::TUniSQLTable table;
  const auto openTable = [&table, &database](const std::string& name) {
    if (!OpenTable(table, database, name)) {
      throw platform::Exception("the dump stopped: the table could not be read: " + name);
    }
  };
  ProgressLine progress("dump");
  const auto stage = [&progress, &dialogs](std::size_t index, std::size_t count,
                                           const std::string& name) {
    progress.SetStage(std::to_string(index + 1) + "/" + std::to_string(count) + " " + name);
    dialogs.SetContext("dump " + name);
  };
  if (options.table) {
    WriteTablesDump(*out, database, table, databaseName, {*options.table}, openTable, stage,
                    progress.Callback(), options.dump);
  } else {
    WriteDatabaseDump(*out, database, table, databaseName, openTable, stage, progress.Callback(),
                      options.dump);
  }
  out->Close();
  return dialogs.Errors() > 0 ? kFailed : 0;
}

int RunLoad(uniaccess::TUniSQLDatabase& database, const CliOptions& options,
            ConsoleDialogs& dialogs) {
  const std::unique_ptr<platform::SharedTextFile> in = OpenInputFile(options.file.value_or("-"));
  uniaccess::TUniSQLQuery query;
  query.SetDatabase(&database);
  // A statement of the script is one unit, as in the window's batch run.
  query.SetStopAtFirstFailure(true);
  ProgressLine progress("load: statements");
  dialogs.SetContext("load");
  const BatchResult result = RunBatch(*in, query, progress.Callback());
  in->Close();
  if (!result.Succeeded()) {
    dialogs.Say("stopped at statement " + std::to_string(result.failedStatement) + " (line " +
                std::to_string(result.failedLine) + ")");
    return kFailed;
  }
  if (result.incompleteDump) {
    dialogs.Say(kIncompleteDumpText);
    return kFailed;
  }
  return dialogs.Errors() > 0 ? kFailed : 0;
}

int RunExport(uniaccess::TUniSQLDatabase& database, const CliOptions& options,
              ConsoleDialogs& dialogs) {
  if (options.file) {
    CheckedFileType(*options.file);
  }
  uniaccess::TUniSQLTable table;
  dialogs.SetContext("export " + *options.table);
  if (!OpenTable(table, database, *options.table)) {
    return kFailed;
  }
  dataset::TDataSource source(&table);
  ProgressLine progress("export: rows");
  if (options.file) {
    const interchange::TTransferResult result = TransferFile(
        source, *options.file, TransferDirection::kExport, progress.Callback(), Csv(options));
    return result.Completed() && dialogs.Errors() == 0 ? 0 : kFailed;
  }
  const OutputFormat format = options.format.value_or(OutputFormat::kCsv);
  if (format != OutputFormat::kCsv && format != OutputFormat::kXml) {
    throw UsageError("export writes csv or xml");
  }
  const std::unique_ptr<platform::SharedTextFile> out = StandardOutput();
  ResultStyle style;
  style.format = format;
  style.csvHeader = options.csvHeader;
  style.csvDialect = options.csvDialect;
  ResultWriter(*out, style).Write(table);
  out->Close();
  return dialogs.Errors() > 0 ? kFailed : 0;
}

int RunImport(uniaccess::TUniSQLDatabase& database, const CliOptions& options,
              ConsoleDialogs& dialogs) {
  CheckedFileType(*options.file);
  uniaccess::TUniSQLTable table;
  dialogs.SetContext("import " + *options.table);
  std::error_code error;
  if (!std::filesystem::is_regular_file(*options.file, error)) {
    dialogs.Say("File not found: " + *options.file);
    return kFailed;
  }
  if (!OpenTable(table, database, *options.table)) {
    return kFailed;
  }
  dataset::TDataSource source(&table);
  ProgressLine progress("import: rows");
  const interchange::TTransferResult result =
      ImportIntoTable(table, source, *options.file, progress.Callback(), Csv(options));
  return result.Completed() && dialogs.Errors() == 0 ? 0 : kFailed;
}

}  // namespace app::cli
