#pragma once
// What the main window's commands need of the window, and nothing more: the
// message log, the status text, the current query tab's SQL editor (its
// text, selection and file), the toolbar's current database, the
// remembered tree node, the result tabs and how the tree is shown, the data
// editor and a progress display, plus the components, the statement history
// and the remembered dialog directories. The window implements it over its widgets;
// tests implement it over plain values, so every command runs without a
// widget. Message boxes and file dialogs go through the installed
// platform::UserDialogs, as everywhere else.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/client_components.h"
#include "app/commands/result_slot.h"
#include "app/core/main_settings.h"
#include "app/core/query_history.h"
#include "interchange/transfer.h"
#include "platform/string_list.h"

namespace app {

// Levels of the database tree. Beside its tables, a database node holds a
// group node for each kind of its other objects that it has (views,
// procedures, functions, triggers, events), and the group their nodes.
enum class TreeLevel { kRoot = 0, kDatabase = 1, kTable = 2, kIndex = 3, kObjectGroup, kObject };

// The node of the last mouse press on the tree, by its names.
struct TreeNode {
  TreeLevel level = TreeLevel::kRoot;
  std::string text;        // the database, the table, the index entry or the object
  std::string parentText;  // an index entry's table; empty above that level
  // The kind of an object or object group node.
  std::optional<uniaccess::Backend::ObjectKind> objectKind = std::nullopt;
};

// The display of one long export, import or batch run.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  // Told the count done so far; answers false once the user cancelled.
  virtual interchange::TProgressEvent Callback() = 0;
  // A line shown above the count ("Table 2 / 5: orders").
  virtual void SetStage(std::string_view stage) = 0;
};

class CommandHost {
 public:
  virtual ~CommandHost() = default;

  virtual ClientComponents& Components() = 0;
  // The remembered dialog directories (sqlDir, outDir) live here.
  virtual MainSettings& Settings() = 0;
  // "Brindle.ini" in the user's configuration folder, where the profiles
  // are kept.
  virtual std::string SettingsPath() const = 0;

  // ---- Message log and status text
  // Appends one line; the log keeps at most 200.
  virtual void AddLogLine(std::string_view text) = 0;
  // Appends the lines as one block, the log not repainted in between.
  virtual void AddLogLines(const std::vector<std::string>& lines) = 0;
  // Characters in the log's text.
  virtual std::size_t LogLength() const = 0;
  // Shows the page "Messages" and selects part of the log, scrolled into view.
  virtual void SelectLogText(std::size_t start, std::size_t length) = 0;
  virtual void SetStatusText(std::string_view text) = 0;

  // ---- The SQL editor of the current query tab; lines are separated by "\n".
  virtual std::string EditorText() const = 0;
  virtual void SetEditorText(std::string_view text) = 0;
  // A part of the editor's text, in bytes of EditorText(); start == end is
  // a place between two characters (the caret).
  struct TextRange {
    std::size_t start = 0;
    std::size_t end = 0;
  };
  // The selection, start <= end; without one, both at the caret.
  virtual TextRange EditorSelection() const = 0;
  // Selects the range (the caret at its end) and gives the editor the focus.
  virtual void SelectEditorText(TextRange range) = 0;
  // Marks the range for a moment: the statement a run is running.
  virtual void FlashEditorText(TextRange range) { (void)range; }
  // The SQL file of the current query tab (empty when it has none) and its
  // title as its tab shows it.
  virtual std::string EditorFileName() const = 0;
  virtual std::string EditorTitle() const = 0;
  // The tab takes the file's name and its text counts as unchanged.
  virtual void SetEditorFileName(std::string_view fileName) = 0;
  // Whether the text changed since it was read, saved or the tab made.
  virtual bool EditorModified() const = 0;
  // A file about to be read: it goes to a query tab of its own (made
  // current) unless the current one is empty and unchanged.
  virtual void UseFreshEditor() {}

  // ---- The toolbar's database combo box: its text is the current database.
  virtual std::string CurrentDatabase() const = 0;
  virtual void SetCurrentDatabase(std::string_view name) = 0;

  // ---- The tree
  virtual std::optional<TreeNode> RememberedNode() const = 0;
  // The databases under the root and in the toolbar's list, replacing what
  // was there (the first one selected); the remembered node is forgotten.
  virtual void ShowDatabases(const platform::StringList& names) = 0;

  // ---- Results: the result tabs of the current query tab
  // Closes every result tab of the current query tab; the rest of a result
  // still arriving is stopped first.
  virtual void ClearResults() = 0;
  // Closes the result tabs of every query tab (the connections are about
  // to go, and a result is read through the backend that made it).
  virtual void CloseAllResults() = 0;
  // A new result tab of the current query tab, numbered after those there,
  // with a query of its own on DB1; shown by ShowResult once it holds rows.
  virtual ResultSlot& AddResult() = 0;
  // Shows a result's tab: the page "Result", the tab current, its grid focused.
  virtual void ShowResult(ResultSlot& result) = 0;
  // Closes a result's tab and the result.
  virtual void RemoveResult(ResultSlot& result) = 0;
  // The result of the current result tab, which the grid's commands act
  // on; null when none is shown.
  virtual ResultSlot* CurrentResult() = 0;
  // Q1 ("View data"): shows its result in a tab of the current query tab
  // (in place of that tab's results), switches to the page "Result" and
  // focuses its grid; Hide takes that tab away.
  virtual void ShowResultGrid() = 0;
  virtual void HideResultGrid() = 0;
  // The row-number display: a count, or empty.
  virtual void SetRowCountText(std::string_view text) = 0;
  // The column (0-based) whose title is red in the current result, its
  // ORDER BY, or -1.
  virtual int OrderedColumn() const = 0;
  virtual void MarkOrderedColumn(int column) = 0;

  // ---- The statement history; null when none is kept.
  virtual QueryHistory* History() { return nullptr; }

  // ---- The data editor window
  virtual uniaccess::TUniSQLTable& DataEditorTable() = 0;
  // The caption of the tree's "Edit Table" item as the window shows it.
  virtual std::string EditTableCaption() const = 0;
  // Shows the data editor modally over its table; returns when it closes.
  virtual void ShowDataEditor(std::string_view caption) = 0;

  // ---- Long runs
  virtual std::unique_ptr<ProgressView> StartProgress(std::string_view title) = 0;

  // Work that goes on after the command returned (the rest of a result's
  // rows): the window runs it off its event thread and calls `progress` on
  // its own thread every so often meanwhile (it answers the rows arrived),
  // then `finished` once the work ended; `cancel` stops the work early and
  // returns at once. The connection the work uses stays busy until then.
  // Without a window all three run here, in order.
  virtual void RunInBackground(std::function<void()> work, std::function<void()> cancel,
                               std::function<int64_t()> progress, std::function<void()> finished) {
    (void)cancel;
    work();
    (void)progress;
    finished();
  }
  // Stops background work still running (as Cancel does) and waits for it
  // to end: what closes or reuses its connection or dataset comes after.
  virtual void StopBackgroundWork() {}
  // A run of statements one after another: a cancel asked while it goes is
  // kept for it, also one asked between two statements, when none is on
  // the server to be stopped. Asked again at each Begin.
  virtual void BeginStatementRun() {}
  virtual bool StatementRunCancelAsked() const { return false; }
  virtual void EndStatementRun() {}
};

}  // namespace app
