#include "app/commands/file_transfer.h"

#include <cerrno>
#include <filesystem>
#include <utility>

#include "interchange/csv_exp_imp.h"
#include "interchange/xml_exp_imp.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "translation/translation.h"
#include "uniaccess/backend.h"
#include "uniaccess/unisql_database.h"

namespace app {
namespace {

// The transaction of an import into one table, where the table takes one
// and the session holds none (a transaction the user opened is the user's
// to end). Ends with Commit, or with Failed when the import raised.
class ImportTransaction {
 public:
  explicit ImportTransaction(uniaccess::TUniSQLTable& table) {
    uniaccess::TUniSQLDatabase* database = table.Database();
    backend_ = database != nullptr ? database->ActiveBackend() : nullptr;
    handle_ = database != nullptr ? database->Handle() : nullptr;
    if (backend_ == nullptr || handle_ == nullptr || backend_->TransactionOpen(handle_)) {
      return;
    }
    const std::optional<bool> transactional =
        backend_->TableIsTransactional(handle_, table.Tablename());
    keepsEachRow_ = transactional == false;
    if (transactional == true) {
      Run("START TRANSACTION");
      open_ = true;
    }
  }
  ImportTransaction(const ImportTransaction&) = delete;
  ImportTransaction& operator=(const ImportTransaction&) = delete;
  ~ImportTransaction() {
    if (open_) {
      backend_->Execute(handle_, "ROLLBACK");
    }
  }

  void Commit() {
    if (open_) {
      open_ = false;
      Run("COMMIT");
    }
  }
  // Rolls the rows back and raises the failure being handled, its text
  // telling what became of the rows. REQUIRES: called in a catch block.
  [[noreturn]] void Failed() {
    std::string outcome;
    if (open_) {
      open_ = false;
      if (backend_->Execute(handle_, "ROLLBACK")) {
        outcome = translation::TranslateText("Nothing was imported.");
      }
    } else if (keepsEachRow_) {
      outcome = translation::TranslateText(
          "The rows before the failure were stored: the table is not transactional.");
    }
    if (outcome.empty()) {
      throw;
    }
    try {
      throw;
    } catch (const platform::EInOutError& error) {
      throw platform::EInOutError(error.ErrorCode(), error.Message() + "\r\n" + outcome);
    } catch (const platform::Exception& error) {
      throw platform::EDatabaseError(error.Message() + "\r\n" + outcome);
    }
  }

 private:
  void Run(const char* statement) {
    if (!backend_->Execute(handle_, statement)) {
      throw platform::EDatabaseError(backend_->LastError(handle_));
    }
  }

  uniaccess::Backend* backend_ = nullptr;
  uniaccess::BackendConnection* handle_ = nullptr;
  bool keepsEachRow_ = false;  // the table is known not to be transactional
  bool open_ = false;
};

}  // namespace

TransferFileType TransferFileTypeOf(const std::string& fileName) {
  const std::string name = platform::UpperCase(fileName);
  for (const auto& [extension, type] :
       {std::pair{".CSV", TransferFileType::kCsv}, std::pair{".XML", TransferFileType::kXml},
        std::pair{".SQL", TransferFileType::kSql}}) {
    if (name.find(extension) != std::string::npos) {
      return type;
    }
  }
  return TransferFileType::kNone;
}

const char* CsvDialectName(interchange::TCsvDialect dialect) {
  return dialect == interchange::TCsvDialect::kStandard ? "standard" : "brindle";
}

std::optional<interchange::TCsvDialect> CsvDialectNamed(std::string_view name) {
  for (const interchange::TCsvDialect dialect :
       {interchange::TCsvDialect::kBrindle, interchange::TCsvDialect::kStandard}) {
    if (platform::SameText(name, CsvDialectName(dialect))) {
      return dialect;
    }
  }
  return std::nullopt;
}

interchange::TCsvDialect ChosenCsvDialect(std::optional<std::string>& remembered, int filterIndex,
                                          int brindleFilter, int standardFilter) {
  if (filterIndex == brindleFilter || filterIndex == standardFilter) {
    const interchange::TCsvDialect chosen = filterIndex == standardFilter
                                                ? interchange::TCsvDialect::kStandard
                                                : interchange::TCsvDialect::kBrindle;
    remembered = CsvDialectName(chosen);
    return chosen;
  }
  return CsvDialectNamed(remembered.value_or("")).value_or(interchange::TCsvDialect::kBrindle);
}

interchange::TTransferResult TransferFile(dataset::TDataSource& source, const std::string& fileName,
                                          TransferDirection direction,
                                          const interchange::TProgressEvent& progress,
                                          const CsvChoices& choices,
                                          const interchange::TPostedEvent& posted) {
  const bool exporting = direction == TransferDirection::kExport;
  if (TransferFileTypeOf(fileName) == TransferFileType::kCsv) {
    interchange::TCSVEXPIMP csv;
    csv.SetDatasource(&source);
    csv.SetCSVnev(fileName);
    csv.SetDialect(choices.dialect);
    csv.SetElsonemkell(choices.header);
    csv.SetBadRows(choices.badRows);
    csv.SetMessageTranslator(translation::TranslateText);
    csv.OnProgress = progress;
    csv.OnPosted = posted;
    return exporting ? csv.Export() : csv.Import();
  }
  interchange::TXMLEXPIMP xml;
  xml.SetDatasource(&source);
  xml.SetXMLnev(fileName);
  xml.SetMessageTranslator(translation::TranslateText);
  xml.OnProgress = progress;
  xml.OnPosted = posted;
  return exporting ? xml.Export() : xml.Import();
}

interchange::TTransferResult ImportIntoTable(uniaccess::TUniSQLTable& table,
                                             dataset::TDataSource& source,
                                             const std::string& fileName,
                                             const interchange::TProgressEvent& progress,
                                             const CsvChoices& choices) {
  ImportTransaction transaction(table);
  table.BeginBulkInsert();
  interchange::TTransferResult result;
  try {
    // The last rows reach the server before the component says what went in.
    result = TransferFile(source, fileName, TransferDirection::kImport, progress, choices,
                          [&table] { table.EndBulkInsert(); });
    table.EndBulkInsert();
  } catch (...) {
    try {
      table.EndBulkInsert();
    } catch (const std::exception&) {
      // The first failure is the one the user is told about.
    }
    transaction.Failed();
  }
  transaction.Commit();
  return result;
}

std::unique_ptr<platform::SharedTextFile> OpenExistingForReading(const std::string& fileName) {
  std::error_code error;
  if (!std::filesystem::exists(fileName, error)) {
    throw platform::EInOutError(ENOENT, "File not found: " + fileName);
  }
  return std::make_unique<platform::SharedTextFile>(fileName, platform::TextFileMode::kReset);
}

std::string DirectoryOf(const std::string& fileName) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(fileName, error);
  if (error) {
    path = fileName;
  }
  std::string directory = path.parent_path().string();
  if (directory.empty() || directory.back() != '/') {
    directory += '/';
  }
  return directory;
}

}  // namespace app
