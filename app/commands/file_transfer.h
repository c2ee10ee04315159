#pragma once
// Files the commands read and write: a dataset to or from a CSV or XML file
// (chosen by the name), a text file opened for reading only when it exists,
// and the directory the dialogs remember for a chosen file.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dataset/data_source.h"
#include "interchange/csv_exp_imp.h"
#include "interchange/transfer.h"
#include "platform/shared_text_file.h"
#include "uniaccess/unisql_table.h"

namespace app {

enum class TransferDirection { kExport, kImport };

// What a file name asks for: the first of ".CSV", ".XML" and ".SQL" that it
// holds anywhere (any letter case), in that order, or none of them.
enum class TransferFileType { kCsv, kXml, kSql, kNone };
TransferFileType TransferFileTypeOf(const std::string& fileName);

// How a CSV file is written and read: its dialect, whether a file of the
// program's own dialect has a header line (the standard one always has),
// and what an import does with rows that cannot be stored as they are.
struct CsvChoices {
  interchange::TCsvDialect dialect = interchange::TCsvDialect::kBrindle;
  bool header = false;
  interchange::TBadRowsChoice badRows = interchange::TBadRowsChoice::kRefuseImport;
};

// The names of the dialects as the settings and brindle-sql's command line
// write them ("brindle", "standard"); nothing for another name.
const char* CsvDialectName(interchange::TCsvDialect dialect);
std::optional<interchange::TCsvDialect> CsvDialectNamed(std::string_view name);

// The dialect a file dialog chose: the filter's, when the user picked one of
// the two CSV filters at brindleFilter and standardFilter (1-based), and
// then remembered in settings; the one remembered otherwise (the program's
// own at first).
interchange::TCsvDialect ChosenCsvDialect(std::optional<std::string>& remembered, int filterIndex,
                                          int brindleFilter, int standardFilter);

// Exports or imports a dataset through the CSV component when the file name
// asks for CSV, through the XML component otherwise. The components' messages
// are translated; an import calls `posted` before it shows them.
interchange::TTransferResult TransferFile(dataset::TDataSource& source, const std::string& fileName,
                                          TransferDirection direction,
                                          const interchange::TProgressEvent& progress,
                                          const CsvChoices& csv = {},
                                          const interchange::TPostedEvent& posted = {});

// Imports a CSV or XML file (by its name) into the open table through its
// data source. Rows go to the server a megabyte of INSERT at a time, all
// in one transaction where the table is transactional and none is open:
// a failure (a row the server refuses, a file error) rolls them all back,
// and its error then says "Nothing was imported."; on a table that is not
// (MyISAM) the rows sent before the failure stay, and the error says so.
// A cancelled import keeps the rows read before it.
interchange::TTransferResult ImportIntoTable(uniaccess::TUniSQLTable& table,
                                             dataset::TDataSource& source,
                                             const std::string& fileName,
                                             const interchange::TProgressEvent& progress,
                                             const CsvChoices& csv = {});

// Opens a text file for reading. Opening for reading would create a missing
// file, and an empty file would pass for an empty script: a missing one
// raises platform::EInOutError 2 "File not found: <name>" instead.
std::unique_ptr<platform::SharedTextFile> OpenExistingForReading(const std::string& fileName);

// The absolute directory of a file, with its trailing "/".
std::string DirectoryOf(const std::string& fileName);

}  // namespace app
