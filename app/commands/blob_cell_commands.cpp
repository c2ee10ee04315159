#include "app/commands/blob_cell_commands.h"

#include <cerrno>
#include <filesystem>

#include "dataset/dataset_errors.h"
#include "platform/errors.h"
#include "platform/shared_text_file.h"
#include "platform/user_dialogs.h"
#include "translation/translation.h"

namespace app {
namespace {

constexpr const char* kAnyFile = "All files (*)|*";

platform::FileDialogRequest CellFileRequest(const char* title, const dataset::TField& field,
                                            const std::string& initialDirectory) {
  platform::FileDialogRequest request;
  request.title = translation::TranslateText(title);
  request.filter = kAnyFile;
  request.initialDirectory = initialDirectory;
  request.fileName = field.FieldName();
  return request;
}

// The file's bytes exactly: the reader hands each line with its own ending.
std::string ReadWholeFile(const std::string& fileName) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) {
    throw platform::EInOutError(ENOENT, "I/O error " + std::to_string(ENOENT) + ": cannot open " +
                                            fileName + ": No such file or directory");
  }
  return platform::ReadWholeTextFile(fileName);
}

}  // namespace

bool IsBlobCell(const dataset::TField* field) {
  return field != nullptr && field->IsBlob();
}

dataset::TField& BlobCell(dataset::TField* field) {
  if (!IsBlobCell(field))
    throw platform::Exception(translation::TranslateText(kNotABlobCell));
  return *field;
}

bool SaveBlobCellToFile(const dataset::TField& field, const std::string& initialDirectory) {
  const auto chosen =
      platform::Dialogs().SaveFileDialog(CellFileRequest("Save to file", field, initialDirectory));
  if (!chosen)
    return false;
  platform::SharedTextFile file(chosen->fileName, platform::TextFileMode::kReplace);
  if (!field.IsNull())
    file.Write(field.AsString());
  file.Close();
  return true;
}

bool LoadBlobCellFromFile(dataset::TDataSet& dataSet, dataset::TField& field,
                          const std::string& initialDirectory) {
  if (!dataSet.CanModify() || field.ReadOnly())
    throw platform::EDatabaseError(dataset::kDataSetReadOnly);
  const auto chosen = platform::Dialogs().OpenFileDialog(
      CellFileRequest("Load from file", field, initialDirectory));
  if (!chosen)
    return false;
  const std::string bytes = ReadWholeFile(chosen->fileName);
  const bool startedEdit = dataSet.State() == dataset::TDataSetState::dsBrowse;
  if (startedEdit)
    dataSet.Edit();
  try {
    field.SetAsString(bytes);
    if (dataSet.State() == dataset::TDataSetState::dsEdit)
      dataSet.Post();
  } catch (...) {
    if (startedEdit)
      dataSet.Cancel();
    throw;
  }
  return true;
}

}  // namespace app
