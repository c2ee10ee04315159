#pragma once
// Find and replace in a query tab's editor: a bar under the editor with the
// text to find, the replacement (shown for Ctrl+H), match case, whole word
// and regular expression. Enter in the find box goes to the next match and
// Shift+Enter to the one before (F3 runs SQL); the search wraps around the
// text's ends. Enter in the replacement box replaces the match found and
// goes to the next; "Replace all" is one edit, undone at once. Esc closes
// the bar and gives the editor the focus back.

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRegularExpression;
class QTextCursor;

namespace app {

class FindBar : public QWidget {
 public:
  explicit FindBar(QPlainTextEdit& editor, QWidget* parent = nullptr);

  // Shows the bar, with the replacement row or without, the editor's
  // selected text (one line of it) as the text to find, and focuses it.
  void Open(bool withReplace);
  void Close();

  // Selects the next (or previous) match from the caret; false (said on
  // the bar) when there is none.
  bool FindNext(bool backward = false);
  // Replaces the selected match and finds the next one.
  void ReplaceCurrent();
  // Replaces every match; answers how many.
  int ReplaceAll();

  QLineEdit* EditFind = nullptr;
  QLineEdit* EditReplace = nullptr;
  QCheckBox* CBMatchCase = nullptr;
  QCheckBox* CBWholeWord = nullptr;
  QCheckBox* CBRegex = nullptr;
  QLabel* LabelFindStatus = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The search as a regular expression whatever the options; invalid when
  // the pattern typed is not one (said on the bar).
  QRegularExpression Pattern() const;
  QTextCursor Find(const QTextCursor& from, bool backward) const;
  // Whether the editor's selection is a match as a whole.
  bool SelectionMatches() const;

  QPlainTextEdit& editor_;
  QWidget* replaceRow_ = nullptr;
};

}  // namespace app
