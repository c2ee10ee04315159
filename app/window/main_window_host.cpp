/*
 * Adapts the main window TFormBrindle to the CommandHost interface, so commands reach its widgets
 * only through these methods. Most methods forward to the window, to its query tabs (QueryTabs),
 * or to a named widget. Editor calls act on the current query tab's SqlEditor, except EditorText
 * and SetEditorText, which use MemoSQL. PCBottom switches between the result page and the messages
 * log. Several editor and result methods dereference Queries().Current() without a check, so they
 * need a current tab; only CurrentResult handles its absence.
 */
#include "app/window/main_window_host.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTreeWidget>
#include <algorithm>

#include "app/commands/name_catalog.h"
#include "app/window/data_editor.h"
#include "app/window/main_window.h"
#include "app/window/query_tab.h"
#include "app/window/query_tabs.h"
#include "app/window/result_page.h"
#include "app/window/sql_editor.h"
#include "app/window/transfer_progress.h"
#include "app/window/tree_nodes.h"
#include "dataset/qt/dataset_table_model.h"
#include "platform/qt/qt_text.h"

namespace app {
namespace {

using platform::qt::QText;
using platform::qt::StdText;

// The cap on log blocks: each line appended to a full log removes the oldest one first.
constexpr int kMaxLogLines = 200;
// Page indices in PCBottom: the result grids and the message log.
constexpr int kResultPage = 0;
constexpr int kMessagesPage = 1;

}  // namespace

ClientComponents& MainWindowHost::Components() {
  return window_.Components();
}

MainSettings& MainWindowHost::Settings() {
  return window_.Settings();
}

std::string MainWindowHost::SettingsPath() const {
  return window_.SettingsPath();
}

void MainWindowHost::AddLogLine(std::string_view text) {
  QPlainTextEdit* memo = window_.MemoMessages;
  QTextDocument* log = memo->document();
  // At 200 lines the first block goes before the append, so the count returns to 200. The second
  // test only matters if the cap is 1 or less: it keeps the single empty block of an empty log.
  if (log->blockCount() >= kMaxLogLines && !(log->blockCount() == 1 && log->isEmpty())) {
    QTextCursor first(log->firstBlock());
    first.select(QTextCursor::BlockUnderCursor);
    // Extending the selection into the next block takes the paragraph separator too, so no empty
    // line is left at the top.
    first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    first.removeSelectedText();
  }
  memo->appendPlainText(QText(text));
  // The caret 5 characters before the end scrolls the log to its end.
  QTextCursor caret = memo->textCursor();
  // characterCount counts the final paragraph separator, so subtracting 1 gives the text length.
  // The max keeps a short log at position 0; a length of 3 gives 0.
  const int length = log->characterCount() - 1;
  caret.setPosition(std::max(0, length - 5));
  memo->setTextCursor(caret);
  memo->ensureCursorVisible();
  // A line longer than the log is wide (a statement and its error) would
  // leave every line shown from its middle: lines are read from their start.
  memo->horizontalScrollBar()->setValue(0);
}

void MainWindowHost::AddLogLines(const std::vector<std::string>& lines) {
  QPlainTextEdit* memo = window_.MemoMessages;
  // With updates off, the widget repaints once for the whole batch instead of once per line.
  memo->setUpdatesEnabled(false);
  for (const std::string& line : lines) {
    AddLogLine(line);
  }
  memo->setUpdatesEnabled(true);
}

std::size_t MainWindowHost::LogLength() const {
  // Counts QString UTF-16 units, the same units SelectLogText uses for cursor positions.
  return static_cast<std::size_t>(window_.MemoMessages->toPlainText().size());
}

void MainWindowHost::SelectLogText(std::size_t start, std::size_t length) {
  // Switches to the messages page first, so the selection can be seen.
  window_.PCBottom->setCurrentIndex(kMessagesPage);
  QPlainTextEdit* memo = window_.MemoMessages;
  const int end = static_cast<int>(LogLength());
  QTextCursor caret = memo->textCursor();
  // Both ends are clamped to the log's end. With a 510-unit log, start 500 and length 20 select
  // 500 to 510.
  const int from = std::min(static_cast<int>(start), end);
  caret.setPosition(from);
  caret.setPosition(std::min(from + static_cast<int>(length), end), QTextCursor::KeepAnchor);
  memo->setTextCursor(caret);
}

void MainWindowHost::SetStatusText(std::string_view text) {
  window_.LabelStatus->setText(QText(text));
}

std::string MainWindowHost::EditorText() const {
  return StdText(window_.MemoSQL->toPlainText());
}

CommandHost::TextRange MainWindowHost::EditorSelection() const {
  const SqlEditor& editor = *window_.Queries().Current()->Editor;
  const QTextCursor cursor = editor.textCursor();
  // Character positions become byte offsets through the editor; SelectEditorText and
  // FlashEditorText convert back with Position.
  return {editor.ByteOffset(cursor.selectionStart()), editor.ByteOffset(cursor.selectionEnd())};
}

void MainWindowHost::SelectEditorText(TextRange range) {
  SqlEditor& editor = *window_.Queries().Current()->Editor;
  QTextCursor cursor = editor.textCursor();
  cursor.setPosition(editor.Position(range.start));
  cursor.setPosition(editor.Position(range.end), QTextCursor::KeepAnchor);
  editor.setTextCursor(cursor);
  editor.ensureCursorVisible();
  editor.setFocus();
}

void MainWindowHost::FlashEditorText(TextRange range) {
  SqlEditor& editor = *window_.Queries().Current()->Editor;
  editor.Flash(editor.Position(range.start), editor.Position(range.end));
}

std::string MainWindowHost::EditorFileName() const {
  return window_.Queries().Current()->FileName();
}

std::string MainWindowHost::EditorTitle() const {
  return StdText(window_.Queries().Current()->Title());
}

void MainWindowHost::SetEditorFileName(std::string_view fileName) {
  QueryTabs& queries = window_.Queries();
  QueryTab& tab = *queries.Current();
  tab.SetFileName(std::string(fileName));
  // The tab now names the file it was saved or loaded as, so it counts as unmodified, and the
  // caption is refreshed for both changes.
  tab.SetModified(false);
  queries.RefreshCaption(tab);
  queries.SaveSoon();
}

bool MainWindowHost::EditorModified() const {
  return window_.Queries().Current()->Modified();
}

void MainWindowHost::UseFreshEditor() {
  QueryTabs& queries = window_.Queries();
  const QueryTab& tab = *queries.Current();
  // An empty, unnamed current tab is reused; any text or a file name adds a new tab.
  if (!tab.Editor->document()->isEmpty() || !tab.FileName().empty())
    queries.Add();
}

void MainWindowHost::SetEditorText(std::string_view text) {
  // One undoable edit, so a replaced text can be had back.
  QTextCursor cursor(window_.MemoSQL->document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(QText(text));
  cursor.endEditBlock();
  // After insertText the cursor sits at the end of the inserted text, so the caret ends after the
  // new text.
  window_.MemoSQL->setTextCursor(cursor);
}

std::string MainWindowHost::CurrentDatabase() const {
  return StdText(window_.CBDatabase->currentText());
}

void MainWindowHost::SetCurrentDatabase(std::string_view name) {
  window_.CBDatabase->setCurrentText(QText(name));
}

// Copies the item's level, text, kind and parent text into a value, so commands never hold the
// tree item. A top-level node leaves parentText at its default.
std::optional<TreeNode> MainWindowHost::RememberedNode() const {
  const QTreeWidgetItem* node = window_.RememberedNode();
  if (node == nullptr) {
    return std::nullopt;
  }
  TreeNode names;
  names.level = TreeLevelOf(node);
  names.text = StdText(node->text(0));
  names.objectKind = ObjectKindOf(node);
  if (node->parent() != nullptr) {
    names.parentText = StdText(node->parent()->text(0));
  }
  return names;
}

void MainWindowHost::ShowDatabases(const platform::StringList& names) {
  // The names completion offers are read again with the tree.
  window_.CompletionNames().Invalidate();
  QComboBox* databases = window_.CBDatabase;
  // Refilling the list is no choice of the user's: no tab's database
  // changes with it, and the list then shows the current tab's.
  QSignalBlocker quiet(databases);
  databases->clear();
  // An empty tree gets a root item labelled "root" to hold the databases.
  QTreeWidgetItem* root = window_.TreeView->topLevelItem(0);
  if (root == nullptr) {
    root = new QTreeWidgetItem(window_.TreeView, QStringList{"root"});
  }
  // The old database nodes go, so the tree lists exactly the given names.
  window_.DeleteChildren(root);
  for (const std::string& name : names) {
    databases->addItem(QText(name));
    AddTreeNode(root, QText(name), TreeImage::kDatabase, "Table");
  }
  root->setExpanded(true);
  // The remembered node may have been among the deleted children, so it is cleared.
  window_.SetRememberedNode(nullptr);
  // Signals come back on before ShowTabDatabase, so only the refill itself is silent.
  quiet.unblock();
  window_.ShowTabDatabase();
}

void MainWindowHost::ClearResults() {
  // Stopping first means no background task is running while the results are removed.
  window_.StopBackgroundWork();
  QueryTabs& queries = window_.Queries();
  queries.ClearResults(*queries.Current());
}

void MainWindowHost::CloseAllResults() {
  window_.StopBackgroundWork();
  QueryTabs& queries = window_.Queries();
  for (int index = 0; index < queries.Count(); ++index)
    queries.ClearResults(*queries.At(index));
}

ResultSlot& MainWindowHost::AddResult() {
  QueryTabs& queries = window_.Queries();
  // The new slot works on the components' DB1. The page takes ownership of it, and the returned
  // reference is the page's.
  ResultPage& page =
      queries.AddResult(*queries.Current(), std::make_unique<ResultSlot>(window_.Components().DB1));
  return page.Result();
}

void MainWindowHost::ShowResult(ResultSlot& result) {
  QueryTabs& queries = window_.Queries();
  ResultPage* page = queries.PageOf(result);
  // A slot with no page is ignored.
  if (page == nullptr)
    return;
  queries.ShowResult(*page);
  window_.PCBottom->setCurrentIndex(kResultPage);
  page->Grid->setFocus();
}

void MainWindowHost::RemoveResult(ResultSlot& result) {
  QueryTabs& queries = window_.Queries();
  if (ResultPage* page = queries.PageOf(result))
    queries.RemoveResult(*page);
}

ResultSlot* MainWindowHost::CurrentResult() {
  const QueryTab* tab = window_.Queries().Current();
  const ResultPage* page = tab != nullptr ? tab->CurrentResult() : nullptr;
  // Null when there is no tab or the tab has no result page.
  return page != nullptr ? &page->Result() : nullptr;
}

void MainWindowHost::ShowResultGrid() {
  QueryTabs& queries = window_.Queries();
  ResultPage& page = window_.Q1Page();
  QueryTab& tab = *queries.Current();
  // Q1Page is one page lent between tabs, so its ordered-column mark may belong to another tab's
  // view.
  if (queries.TabOf(page) != &tab)
    page.MarkOrderedColumn(-1);  // a mark of another tab's view is not this one's
  queries.PlaceBorrowedResult(tab, page);
  window_.PCBottom->setCurrentIndex(kResultPage);
  page.Grid->setFocus();
}

void MainWindowHost::HideResultGrid() {
  window_.Queries().TakeAway(window_.Q1Page());
}

void MainWindowHost::SetRowCountText(std::string_view text) {
  window_.EditRowNo->setText(QText(text));
}

int MainWindowHost::OrderedColumn() const {
  return window_.CurrentResultPage().OrderedColumn();
}

void MainWindowHost::MarkOrderedColumn(int column) {
  window_.CurrentResultPage().MarkOrderedColumn(column);
}

QueryHistory* MainWindowHost::History() {
  return window_.History();
}

uniaccess::TUniSQLTable& MainWindowHost::DataEditorTable() {
  return window_.FormdataEditor->Table1;
}

std::string MainWindowHost::EditTableCaption() const {
  const QAction* item = window_.findChild<QAction*>("EditTable1");
  // Falls back to "Edit Table" when no action named EditTable1 exists.
  return item != nullptr ? StdText(item->text()) : std::string("Edit Table");
}

void MainWindowHost::ShowDataEditor(std::string_view caption) {
  window_.FormdataEditor->setWindowTitle(QText(caption));
  // exec is modal: this returns only after the data editor closes.
  window_.FormdataEditor->exec();
}

std::unique_ptr<ProgressView> MainWindowHost::StartProgress(std::string_view title) {
  // The caller owns the progress view; its cancel request calls the window's CancelRunning.
  return std::make_unique<TransferProgress>(&window_, QText(title),
                                            [this] { window_.CancelRunning(); });
}

void MainWindowHost::BeginStatementRun() {
  // Sets the window's run flag; EndStatementRun clears it, and StatementRunCancelAsked reads the
  // window's cancel state.
  window_.SetStatementRunGoing(true);
}

bool MainWindowHost::StatementRunCancelAsked() const {
  return window_.StatementRunCancelAsked();
}

void MainWindowHost::EndStatementRun() {
  window_.SetStatementRunGoing(false);
}

void MainWindowHost::RunInBackground(std::function<void()> work, std::function<void()> cancel,
                                     std::function<int64_t()> progress,
                                     std::function<void()> finished) {
  // All four callbacks are moved into the window, which runs and stops the work.
  window_.StartBackgroundWork(std::move(work), std::move(cancel), std::move(progress),
                              std::move(finished));
}

void MainWindowHost::StopBackgroundWork() {
  window_.StopBackgroundWork();
}

}  // namespace app
