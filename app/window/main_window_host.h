#pragma once
// The main window as the commands see it: CommandHost over TFormBrindle's
// widgets. The editor is the current query tab's, and the results are its
// result tabs. The message log keeps at most 200 lines; a result grid's red
// title marks the column the result is ordered by; the remembered tree
// node is the one of the last mouse press.

#include "app/commands/command_host.h"

namespace app {

class TFormBrindle;

class MainWindowHost : public CommandHost {
 public:
  explicit MainWindowHost(TFormBrindle& window) : window_(window) {}

  ClientComponents& Components() override;
  MainSettings& Settings() override;
  std::string SettingsPath() const override;

  void AddLogLine(std::string_view text) override;
  void AddLogLines(const std::vector<std::string>& lines) override;
  std::size_t LogLength() const override;
  void SelectLogText(std::size_t start, std::size_t length) override;
  void SetStatusText(std::string_view text) override;

  std::string EditorText() const override;
  void SetEditorText(std::string_view text) override;
  TextRange EditorSelection() const override;
  void SelectEditorText(TextRange range) override;
  void FlashEditorText(TextRange range) override;
  std::string EditorFileName() const override;
  std::string EditorTitle() const override;
  void SetEditorFileName(std::string_view fileName) override;
  bool EditorModified() const override;
  void UseFreshEditor() override;

  std::string CurrentDatabase() const override;
  void SetCurrentDatabase(std::string_view name) override;

  std::optional<TreeNode> RememberedNode() const override;
  void ShowDatabases(const platform::StringList& names) override;

  void ClearResults() override;
  void CloseAllResults() override;
  ResultSlot& AddResult() override;
  void ShowResult(ResultSlot& result) override;
  void RemoveResult(ResultSlot& result) override;
  ResultSlot* CurrentResult() override;
  void ShowResultGrid() override;
  void HideResultGrid() override;
  void SetRowCountText(std::string_view text) override;
  int OrderedColumn() const override;
  void MarkOrderedColumn(int column) override;
  QueryHistory* History() override;

  uniaccess::TUniSQLTable& DataEditorTable() override;
  std::string EditTableCaption() const override;
  void ShowDataEditor(std::string_view caption) override;

  std::unique_ptr<ProgressView> StartProgress(std::string_view title) override;
  void RunInBackground(std::function<void()> work, std::function<void()> cancel,
                       std::function<int64_t()> progress, std::function<void()> finished) override;
  void StopBackgroundWork() override;
  void BeginStatementRun() override;
  bool StatementRunCancelAsked() const override;
  void EndStatementRun() override;

 private:
  TFormBrindle& window_;
};

}  // namespace app
