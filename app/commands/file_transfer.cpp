#include "app/commands/file_transfer.h"

#include <cerrno>
#include <filesystem>
#include <utility>

#include "interchange/csv_exp_imp.h"
#include "interchange/xml_exp_imp.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "translation/translation.h"

namespace app {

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
                                          const CsvChoices& choices) {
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
    return exporting ? csv.Export() : csv.Import();
  }
  interchange::TXMLEXPIMP xml;
  xml.SetDatasource(&source);
  xml.SetXMLnev(fileName);
  xml.SetMessageTranslator(translation::TranslateText);
  xml.OnProgress = progress;
  return exporting ? xml.Export() : xml.Import();
}

interchange::TTransferResult ImportIntoTable(uniaccess::TUniSQLTable& table,
                                             dataset::TDataSource& source,
                                             const std::string& fileName,
                                             const interchange::TProgressEvent& progress,
                                             const CsvChoices& choices) {
  table.BeginBulkInsert();
  interchange::TTransferResult result;
  try {
    result = TransferFile(source, fileName, TransferDirection::kImport, progress, choices);
  } catch (...) {
    try {
      table.EndBulkInsert();
    } catch (const std::exception&) {
      // The first failure is the one the user is told about.
    }
    throw;
  }
  table.EndBulkInsert();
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
