#pragma once
// The SQL editor of a query tab: a plain-text editor colored as SQL
// (highlight/qt), with completion while typing or on Ctrl+Space, Tab and
// Shift+Tab indenting and outdenting the lines of a selection, "-- "
// comments toggled on the selected lines, and a short mark on the
// statement a run is running.
//
// Completion asks `completionSource` for the candidates at the caret (the
// window answers from app/core/sql_completion.h with the names read in the
// background), so a keystroke never waits for the server. The list shows
// once two letters of a word are typed, right after a ".", or on
// Ctrl+Space; Enter or Tab takes the chosen word in place of the one typed,
// Esc closes the list.

#include <QPlainTextEdit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/sql_completion.h"

class QCompleter;
class QStringListModel;
class QTimer;

namespace highlight {
class SqlEditorColoring;
}

namespace app {

class SqlEditor : public QPlainTextEdit {
 public:
  explicit SqlEditor(QWidget* parent = nullptr);
  ~SqlEditor() override;

  // The text as UTF-8, lines apart with "\n".
  std::string Text() const;
  // Byte offsets into Text() from and to positions of the document.
  std::size_t ByteOffset(int position) const;
  int Position(std::size_t byteOffset) const;

  // Marks the characters [start, end) (document positions) for a moment.
  void Flash(int start, int end);
  // The range the mark covers now; empty once it went.
  QTextCursor FlashedRange() const;

  // Ctrl+/ on the lines the selection touches (or the caret's line).
  void ToggleComments();
  // Tab and Shift+Tab on several lines.
  void IndentSelectedLines();
  void OutdentSelectedLines();

  // Shows the candidates for the word at the caret; with `forced` even
  // before any letter is typed. Hides the list when there are none.
  void Complete(bool forced);
  QCompleter* Completer() const { return completer_; }
  bool CompletionVisible() const;

  std::function<CompletionOffer(const std::string& text, std::size_t caret)> completionSource;
  // The copy-as-RTF action of the editor's coloring, for the pop-up menu.
  QAction& CopyAsRtfAction();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Replaces the lines the selection touches with what `edit` makes of them.
  void EditSelectedLines(
      const std::function<std::vector<std::string>(std::vector<std::string>)>& edit);
  void InsertCompletion(const QString& word);
  // Whether the selection runs over more than one line.
  bool SelectionSpansLines() const;

  std::unique_ptr<highlight::SqlEditorColoring> coloring_;
  QCompleter* completer_ = nullptr;
  QStringListModel* completions_ = nullptr;
  // Where the word being completed starts (a document position).
  int completionStart_ = 0;
  QTimer* flashTimer_ = nullptr;
};

}  // namespace app
