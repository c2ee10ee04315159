#include "interchange/csv_exp_imp.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <vector>

#include "dataset/dataset_errors.h"
#include "interchange/csv_cell_buffer.h"
#include "interchange/csv_reader.h"
#include "platform/errors.h"
#include "platform/format_settings.h"
#include "platform/shared_text_file.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"

namespace interchange {
namespace {

using dataset::TDataSet;
using dataset::TField;

// Bad rows kept for the report and the result; the count goes on.
constexpr std::size_t kBadRowsKept = 1000;
// Bad rows a message lists; "and N more" says the rest.
constexpr std::size_t kBadRowsShown = 20;

// One reading of the file: its header, then its records, each converted to
// the fields of its columns or refused with the reason. An import reads the
// file once to find the bad rows and once to store the others.
class CsvImportReader {
 public:
  CsvImportReader(TDataSet& dataSet, platform::SharedTextFile& file, TCsvDialect dialect,
                  char separator, bool skipFirstLine, const TMessageTranslator& translator)
      : dataSet_(dataSet),
        dialect_(dialect),
        skipFirstLine_(skipFirstLine),
        translator_(translator),
        reader_(file, separator, dialect == TCsvDialect::kBrindle) {}

  // Reads the header, when there is one. False when it refuses the import
  // (a column no field has, one named twice): `refusal` says why.
  bool Start(TBadRow& refusal);
  // The next record: true while there is one. `reason` is empty when the
  // record can be stored (Store), and says why otherwise.
  bool Next(std::string& reason);
  // The file line the record starts on.
  int Line() const { return reader_.Line(); }
  // The values of the record last read, when it can be stored.
  const std::vector<CsvCell>& Cells() const { return cells_; }
  // Puts a record's values (Cells(), now or kept from an earlier reading)
  // into the fields of the appended record.
  void Store(const std::vector<CsvCell>& cells);

 private:
  std::string Translated(std::string_view text) const {
    return interchange::Translated(translator_, text);
  }
  void UseColumns(const std::vector<int>& fields);
  // Why the record last read cannot be split into values; empty when it can.
  std::string Malformed() const;

  TDataSet& dataSet_;
  TCsvDialect dialect_;
  bool skipFirstLine_;
  const TMessageTranslator& translator_;
  CsvRecordReader reader_;
  std::vector<CsvValue> values_;
  std::vector<int> fields_;  // the field of each column of the file
  std::vector<CsvFieldReader> readers_;
  std::vector<CsvCell> cells_;
  bool held_ = false;  // the first record, read before the header was known, is due
  bool ended_ = false;
};

void CsvImportReader::UseColumns(const std::vector<int>& fields) {
  fields_ = fields;
  readers_.clear();
  for (const int field : fields_) {
    readers_.emplace_back(dataSet_.Fields(field), dialect_, translator_);
  }
  cells_.assign(fields_.size(), CsvCell{});
}

std::string CsvImportReader::Malformed() const {
  switch (reader_.RecordFault()) {
    case CsvRecordReader::Fault::kTextAfterQuote:
      return Translated("text after a closing quote");
    case CsvRecordReader::Fault::kQuoteNotClosed:
      return Translated("quote not closed");
    case CsvRecordReader::Fault::kNone:
      break;
  }
  return {};
}

bool CsvImportReader::Start(TBadRow& refusal) {
  if (dialect_ == TCsvDialect::kBrindle) {
    std::vector<int> fields;
    for (int index = 0; index < dataSet_.FieldCount(); ++index) {
      fields.push_back(index);
    }
    UseColumns(fields);
    if (!reader_.Next(values_)) {
      ended_ = true;
      return true;
    }
    // The first line is a header only when the caller says the file has
    // one: guessed from the data, a record that reads like the field names
    // would be lost.
    held_ = !skipFirstLine_;
    return true;
  }
  if (!reader_.Next(values_)) {
    ended_ = true;
    return true;
  }
  if (std::string reason = Malformed(); !reason.empty()) {
    refusal = {reader_.Line(), std::move(reason)};
    return false;
  }
  std::vector<int> fields;
  for (const CsvValue& name : values_) {
    const TField* field = dataSet_.FindField(name.text);
    const int index = field == nullptr ? -1 : field->Index();
    if (index < 0) {
      refusal = {reader_.Line(), Translated("no field is named ") + "'" + name.text + "'"};
      return false;
    }
    for (const int taken : fields) {
      if (taken == index) {
        refusal = {reader_.Line(), Translated("a field is named twice: ") + "'" + name.text + "'"};
        return false;
      }
    }
    fields.push_back(index);
  }
  UseColumns(fields);
  return true;
}

bool CsvImportReader::Next(std::string& reason) {
  reason.clear();
  for (;;) {
    if (ended_) {
      return false;
    }
    if (held_) {
      held_ = false;
    } else if (!reader_.Next(values_)) {
      ended_ = true;
      return false;
    }
    // An empty line holds no record, except the NULL of a standard file's
    // only column.
    if (reader_.EmptyLine() && (dialect_ == TCsvDialect::kBrindle || fields_.size() > 1)) {
      continue;
    }
    break;
  }
  reason = Malformed();
  if (!reason.empty()) {
    return true;
  }
  if (values_.size() != fields_.size()) {
    reason = std::to_string(values_.size()) + Translated(" values for ") +
             std::to_string(fields_.size()) +
             (dialect_ == TCsvDialect::kBrindle ? Translated(" fields") : Translated(" columns"));
    return true;
  }
  for (std::size_t column = 0; column < fields_.size(); ++column) {
    if (!readers_[column].Read(values_[column], cells_[column], reason)) {
      return true;
    }
  }
  return true;
}

void CsvImportReader::Store(const std::vector<CsvCell>& cells) {
  for (std::size_t column = 0; column < fields_.size(); ++column) {
    CsvFieldReader::Store(dataSet_.Fields(fields_[column]), cells[column]);
  }
}

void KeepBadRow(TTransferResult& result, int line, std::string reason) {
  ++result.badRowCount;
  if (result.badRows.size() < kBadRowsKept) {
    result.badRows.push_back({line, std::move(reason)});
  }
}

}  // namespace

dataset::TDataSet& TCSVEXPIMP::DataSet() const {
  if (datasource_ == nullptr || datasource_->DataSet() == nullptr) {
    dataset::DatabaseError(dataset::kDataSetClosed);
  }
  return *datasource_->DataSet();
}

char TCSVEXPIMP::SeparatorChar() const {
  if (dialect_ == TCsvDialect::kStandard) {
    return ',';
  }
  return elvalaszt_.empty() ? ';' : elvalaszt_.front();
}

std::string TCSVEXPIMP::Translated(std::string_view text) const {
  return interchange::Translated(translator_, text);
}

TTransferResult TCSVEXPIMP::Export() {
  TTransferResult result;
  {
    platform::SharedTextFile file(csvNev_, platform::TextFileMode::kReplace, kFileBufferSize);
    result = ExportTo(file);
    if (result.Cancelled()) {
      file.Discard();
    } else {
      file.Close();
    }
  }
  return FinishExport(result, csvNev_, okMsg_, Translated("CSV file written"), translator_);
}

TTransferResult TCSVEXPIMP::ExportTo(platform::SharedTextFile& file) {
  TDataSet& dataSet = DataSet();
  const platform::ScopedDecimalSeparator decimalPoint('.');
  const bool standard = dialect_ == TCsvDialect::kStandard;
  const char separatorChar = SeparatorChar();
  // The program's own files end every value with the whole Elvalaszt.
  const std::string separator = standard             ? std::string(1, ',')
                                : elvalaszt_.empty() ? std::string(";")
                                                     : elvalaszt_;
  const auto endValue = [&](std::string& line, int index) {
    if (!standard) {
      line += separator;
    } else if (index + 1 < dataSet.FieldCount()) {
      line += separatorChar;
    }
  };
  const dataset::ControlsDisabled quiet(dataSet);
  dataSet.First();

  TTransferResult result;
  std::string line;
  if (elsonemkell_ || standard) {
    for (int index = 0; index < dataSet.FieldCount(); ++index) {
      line += CsvHeaderName(dataSet.Fields(index).FieldName(), separatorChar);
      endValue(line, index);
    }
    file.WriteLine(line);
  }
  const ProgressReporter progress(OnProgress, progressInterval_);
  while (!dataSet.Eof()) {
    line.clear();
    for (int index = 0; index < dataSet.FieldCount(); ++index) {
      line += CsvExportValue(dataSet.Fields(index), dialect_, separatorChar);
      endValue(line, index);
    }
    file.WriteLine(line);
    ++result.records;
    dataSet.Next();
    if (!progress.Step(result.records)) {
      result.outcome = TTransferOutcome::kCancelled;
      break;
    }
  }
  return result;
}

bool TCSVEXPIMP::ReportBadRows(const TTransferResult& result, TBadRowsChoice choice) const {
  const std::vector<TBadRow>& badRows = result.badRows;
  std::string text =
      Translated("Rows of ") + csvNev_ + Translated(" that cannot be stored as they are:") + "\r\n";
  for (std::size_t index = 0; index < badRows.size() && index < kBadRowsShown; ++index) {
    text += Translated("line ") + std::to_string(badRows[index].line) + ": " +
            badRows[index].reason + "\r\n";
  }
  const auto shown = static_cast<int>(std::min(badRows.size(), kBadRowsShown));
  if (result.badRowCount > shown) {
    text += Translated("and ") + std::to_string(result.badRowCount - shown) + Translated(" more") +
            "\r\n";
  }
  platform::MessageRequest request;
  request.caption = Translated("CSV import");
  switch (choice) {
    case TBadRowsChoice::kRefuseImport:
      request.text = text + Translated("Nothing was imported.");
      request.kind = platform::MessageKind::kError;
      platform::Dialogs().ShowMessageBox(request);
      return false;
    case TBadRowsChoice::kSkipRows:
      request.text = text + Translated("These rows were left out; the others were imported.");
      request.kind = platform::MessageKind::kWarning;
      platform::Dialogs().ShowMessageBox(request);
      return true;
    case TBadRowsChoice::kAsk:
      request.text = text + Translated("Import the other rows without these?");
      request.kind = platform::MessageKind::kConfirmation;
      request.buttons = platform::DialogButton::kYes | platform::DialogButton::kNo;
      request.defaultButton = platform::DialogButton::kNo;
      return platform::Dialogs().ShowMessageBox(request) == platform::DialogButton::kYes;
  }
  return false;
}

TTransferResult TCSVEXPIMP::Import() {
  TTransferResult result;
  std::error_code ignored;
  if (!std::filesystem::exists(csvNev_, ignored)) {
    platform::Dialogs().ShowError(Translated("The CSV file does not exist: ") + csvNev_,
                                  Translated("Error"));
    result.outcome = TTransferOutcome::kFileMissing;
    return result;
  }
  TDataSet& dataSet = DataSet();
  const platform::ScopedDecimalSeparator decimalPoint('.');
  const dataset::ControlsDisabled quiet(dataSet);
  const auto read = [&](const std::function<void(CsvImportReader&)>& records) {
    platform::SharedTextFile file(csvNev_, platform::TextFileMode::kReset, kFileBufferSize);
    CsvImportReader reader(dataSet, file, dialect_, SeparatorChar(), elsonemkell_, translator_);
    TBadRow refusal;
    if (!reader.Start(refusal)) {
      KeepBadRow(result, refusal.line, refusal.reason);
      return false;
    }
    records(reader);
    file.Close();
    return true;
  };

  // Unless bad rows are simply left out, they are all found before the
  // first record is stored: a refused import stores nothing. The records
  // found good are kept converted, so that storing them reads nothing
  // again.
  const bool checkFirst = badRows_ != TBadRowsChoice::kSkipRows;
  CsvCellBuffer checked(checkedBudget_);
  std::string reason;
  if (checkFirst) {
    const bool started = read([&](CsvImportReader& reader) {
      while (reader.Next(reason)) {
        if (!reason.empty()) {
          KeepBadRow(result, reader.Line(), std::move(reason));
        } else {
          checked.Append(reader.Cells());
        }
      }
    });
    if (!started) {
      ReportBadRows(result, TBadRowsChoice::kRefuseImport);
      result.outcome = TTransferOutcome::kRefused;
      return result;
    }
    if (result.badRowCount > 0 && !ReportBadRows(result, badRows_)) {
      result.outcome = TTransferOutcome::kRefused;
      return result;
    }
  }

  const ProgressReporter progress(OnProgress, progressInterval_);
  const int checkedBadRows = result.badRowCount;
  int badRowsAgain = 0;
  // Stores a record; false when the user cancels.
  const auto store = [&](CsvImportReader& reader, const std::vector<CsvCell>& cells) {
    const int record = result.records + 1;
    dataSet.Append();
    reader.Store(cells);
    dataSet.Post();
    result.records = record;
    // Reopening now and then lets a table dataset show what the import
    // has written so far.
    if (record % 2000 == 1) {
      dataSet.Close();
      dataSet.Open();
    }
    if (!progress.Step(record)) {
      result.outcome = TTransferOutcome::kCancelled;
      return false;
    }
    return true;
  };
  const bool started = read([&](CsvImportReader& reader) {
    try {
      std::vector<CsvCell> cells = reader.Cells();
      bool going = true;
      while (going && checked.Next(cells)) {
        going = store(reader, cells);
      }
      if (!going || (checkFirst && !checked.Full())) {
        return;
      }
      // The rest of the file: the records kept are passed over.
      int keptToPass = checked.Records();
      while (going && reader.Next(reason)) {
        if (!reason.empty()) {
          // Found again when the file was checked first: counted there.
          if (!checkFirst) {
            KeepBadRow(result, reader.Line(), std::move(reason));
          } else if (++badRowsAgain > checkedBadRows) {
            throw platform::EInOutError(EIO, "I/O error: " + csvNev_ +
                                                 " changed while it was imported (line " +
                                                 std::to_string(reader.Line()) + ")");
          }
          continue;
        }
        if (keptToPass > 0) {
          --keptToPass;
          continue;
        }
        going = store(reader, reader.Cells());
      }
    } catch (...) {
      CancelPendingRecord(dataSet);
      throw;
    }
  });
  if (!started) {
    ReportBadRows(result, TBadRowsChoice::kRefuseImport);
    result.outcome = TTransferOutcome::kRefused;
    return result;
  }
  if (OnPosted) {
    OnPosted();
  }
  if (!checkFirst && result.badRowCount > 0) {
    ReportBadRows(result, TBadRowsChoice::kSkipRows);
  }
  if (result.Completed() && okMsg_) {
    platform::Dialogs().ShowMessage(Translated("Imported ") + std::to_string(result.records) +
                                        Translated(" records from ") + csvNev_,
                                    Translated("CSV file loaded"));
  }
  return result;
}

}  // namespace interchange
