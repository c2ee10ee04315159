#pragma once
// TCSVEXPIMP: writes the records of a dataset to a delimited text file and
// appends the records of such a file to a dataset, in one of two dialects
// (csv_values.h has the values of each):
//
// - the program's own (the default): one line per record ending in CR LF,
//   every value, the last one included, followed by Elvalaszt, a header
//   line of field names with Elsonemkell;
// - standard CSV (RFC 4180): a header line of field names, values
//   separated by commas, quoted only where needed, lines ending in CR LF.
//
// A quoted value may run over line breaks, which are kept as they are in
// the file. On import an unquoted empty value is NULL and "" an empty text.
// Files of the program's older form, whose texts had their double quotes
// turned into "'" and their ";" into ",", read as they did.
//
// An import stores a record only when every value of its line is one its
// field holds as it is: a line with too few or too many values, a value
// that is no number or date of its field's type, or one longer than its
// field, is a bad row, named with its line and the reason. Whether bad rows
// refuse the whole import (nothing is stored) or are skipped and listed is
// the caller's choice (BadRows). The standard dialect's header line names
// the columns (in any order, some fields left out); the program's own files
// have one only when Elsonemkell says so, and it is never guessed from the
// data: a record that reads like the field names is a record. Empty lines
// hold no record (except the one NULL of a one-field standard file).

#include <cstddef>
#include <string>
#include <string_view>

#include "dataset/data_source.h"
#include "interchange/csv_values.h"
#include "interchange/transfer.h"
#include "platform/shared_text_file.h"

namespace interchange {

// What an import does with bad rows.
enum class TBadRowsChoice {
  kRefuseImport,  // nothing is imported; the bad rows are listed
  kSkipRows,      // the other rows are imported; the bad ones are listed
  kAsk,           // the bad rows are listed and the user chooses
};

class TCSVEXPIMP {
 public:
  TCSVEXPIMP() = default;
  TCSVEXPIMP(const TCSVEXPIMP&) = delete;
  TCSVEXPIMP& operator=(const TCSVEXPIMP&) = delete;

  dataset::TDataSource* Datasource() const { return datasource_; }
  void SetDatasource(dataset::TDataSource* source) { datasource_ = source; }
  // Relative to the working directory unless absolute.
  const std::string& CSVnev() const { return csvNev_; }
  void SetCSVnev(std::string_view name) { csvNev_ = std::string(name); }
  // The program's own dialect: written after every value; on import only
  // its first character counts (";" when it is empty). The standard
  // dialect always separates with ",".
  const std::string& Elvalaszt() const { return elvalaszt_; }
  void SetElvalaszt(std::string_view separator) { elvalaszt_ = std::string(separator); }
  // The program's own dialect: export writes a header line of field names;
  // import skips the first line. The standard dialect always has one.
  bool Elsonemkell() const { return elsonemkell_; }
  void SetElsonemkell(bool value) { elsonemkell_ = value; }
  TCsvDialect Dialect() const { return dialect_; }
  void SetDialect(TCsvDialect dialect) { dialect_ = dialect; }
  TBadRowsChoice BadRows() const { return badRows_; }
  void SetBadRows(TBadRowsChoice choice) { badRows_ = choice; }
  // The bytes an import may hold of the records it has checked, to store
  // them without reading the file again; a million rows of a few fields
  // fit in the default, the rest of a bigger file is read again.
  std::size_t CheckedBudget() const { return checkedBudget_; }
  void SetCheckedBudget(std::size_t bytes) { checkedBudget_ = bytes; }
  // Show the completion message (and, on import, the bad rows).
  bool OKMsg() const { return okMsg_; }
  void SetOKMsg(bool value) { okMsg_ = value; }
  // The messages' fixed texts pass through it (English without one).
  void SetMessageTranslator(TMessageTranslator translator) { translator_ = std::move(translator); }

  // Called every ProgressInterval() records.
  TProgressEvent OnProgress;
  // Called on import once the records are posted (see TPostedEvent).
  TPostedEvent OnPosted;
  int ProgressInterval() const { return progressInterval_; }
  void SetProgressInterval(int records) { progressInterval_ = records; }

  // Writes the whole dataset to CSVnev, replacing the file only once it is
  // whole: a cancelled or failed export leaves a file of that name as it
  // was (or none). Throws EInOutError on file errors and the dataset's
  // errors (a closed dataset, a missing data source).
  TTransferResult Export();
  // Writes the same lines to a file the caller opened (standard output, for
  // instance) and leaves closing it, or dropping it when cancelled, to the
  // caller; no completion message.
  TTransferResult ExportTo(platform::SharedTextFile& file);
  // Appends the file's records to the dataset, as the class comment says.
  // The bad rows are shown to the user (with kAsk, with the question) and
  // returned in the result. Records posted before a cancellation or an
  // error of the dataset (a post the database refuses) stay.
  TTransferResult Import();

 private:
  dataset::TDataSet& DataSet() const;
  char SeparatorChar() const;
  std::string Translated(std::string_view text) const;
  // Shows the bad rows: refused, skipped, or (kAsk) asks whether to skip
  // them; true when the import goes on without them.
  bool ReportBadRows(const TTransferResult& result, TBadRowsChoice choice) const;

  dataset::TDataSource* datasource_ = nullptr;
  std::string csvNev_ = "Export.CSV";
  std::string elvalaszt_ = ";";
  bool elsonemkell_ = false;
  TCsvDialect dialect_ = TCsvDialect::kBrindle;
  TBadRowsChoice badRows_ = TBadRowsChoice::kRefuseImport;
  std::size_t checkedBudget_ = 64 * 1024 * 1024;
  bool okMsg_ = true;
  TMessageTranslator translator_;
  int progressInterval_ = 1000;
};

}  // namespace interchange
