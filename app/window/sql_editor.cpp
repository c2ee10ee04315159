#include "app/window/sql_editor.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QTimer>

#include "app/core/editor_lines.h"
#include "highlight/qt/sql_editor_coloring.h"
#include "platform/qt/qt_text.h"

namespace app {
namespace {

using platform::qt::QText;
using platform::qt::StdText;

// How long the statement a run is running stays marked.
constexpr int kFlashMs = 800;
// Letters of a word typed before the list shows by itself.
constexpr int kLettersBeforeOffers = 2;
const QColor kFlashColor(255, 236, 150);

bool IsWordCharacter(QChar character) {
  return character.isLetterOrNumber() || character == '_' || character == '$';
}

}  // namespace

SqlEditor::SqlEditor(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  coloring_ = highlight::AttachSqlEditorColoring(*this);
  completions_ = new QStringListModel(this);
  completer_ = new QCompleter(completions_, this);
  completer_->setWidget(this);
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  completer_->setMaxVisibleItems(12);
  completer_->popup()->setObjectName("PopupCompletion");
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
          [this](const QString& word) { InsertCompletion(word); });
  flashTimer_ = new QTimer(this);
  flashTimer_->setSingleShot(true);
  flashTimer_->setInterval(kFlashMs);
  connect(flashTimer_, &QTimer::timeout, this, [this] { setExtraSelections({}); });
}

SqlEditor::~SqlEditor() = default;

QAction& SqlEditor::CopyAsRtfAction() {
  return coloring_->CopyAsRtfAction();
}

std::string SqlEditor::Text() const {
  return StdText(toPlainText());
}

std::size_t SqlEditor::ByteOffset(int position) const {
  return static_cast<std::size_t>(toPlainText().left(position).toUtf8().size());
}

int SqlEditor::Position(std::size_t byteOffset) const {
  const QByteArray bytes = toPlainText().toUtf8();
  const auto end = static_cast<qsizetype>(std::min<std::size_t>(byteOffset, bytes.size()));
  return static_cast<int>(QString::fromUtf8(bytes.constData(), end).size());
}

void SqlEditor::Flash(int start, int end) {
  QTextEdit::ExtraSelection mark;
  mark.format.setBackground(kFlashColor);
  mark.cursor = QTextCursor(document());
  mark.cursor.setPosition(start);
  mark.cursor.setPosition(end, QTextCursor::KeepAnchor);
  setExtraSelections({mark});
  flashTimer_->start();
}

QTextCursor SqlEditor::FlashedRange() const {
  const QList<QTextEdit::ExtraSelection> marks = extraSelections();
  return marks.isEmpty() ? QTextCursor() : marks.front().cursor;
}

bool SqlEditor::SelectionSpansLines() const {
  const QTextCursor cursor = textCursor();
  if (!cursor.hasSelection())
    return false;
  return document()->findBlock(cursor.selectionStart()) !=
         document()->findBlock(cursor.selectionEnd());
}

void SqlEditor::EditSelectedLines(
    const std::function<std::vector<std::string>(std::vector<std::string>)>& edit) {
  QTextCursor cursor = textCursor();
  QTextBlock first = document()->findBlock(cursor.selectionStart());
  QTextBlock last = document()->findBlock(cursor.selectionEnd());
  // A selection ending at the start of a line leaves that line alone.
  if (last != first && cursor.selectionEnd() == last.position())
    last = last.previous();
  std::vector<std::string> lines;
  for (QTextBlock block = first;; block = block.next()) {
    lines.push_back(StdText(block.text()));
    if (block == last)
      break;
  }
  const std::vector<std::string> edited = edit(lines);
  QString replacement;
  for (std::size_t index = 0; index < edited.size(); ++index) {
    if (index > 0)
      replacement += '\n';
    replacement += QText(edited[index]);
  }
  // Positions, not blocks: the edit may replace the blocks it spans.
  const int start = first.position();
  QTextCursor range(document());
  range.setPosition(start);
  range.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
  range.beginEditBlock();
  range.insertText(replacement);
  range.endEditBlock();
  // The edited lines stay selected, so the key can be pressed again.
  QTextCursor selected(document());
  selected.setPosition(start);
  selected.setPosition(start + static_cast<int>(replacement.size()), QTextCursor::KeepAnchor);
  setTextCursor(selected);
}

void SqlEditor::ToggleComments() {
  EditSelectedLines(ToggleLineComments);
}

void SqlEditor::IndentSelectedLines() {
  EditSelectedLines(IndentLines);
}

void SqlEditor::OutdentSelectedLines() {
  EditSelectedLines(OutdentLines);
}

bool SqlEditor::CompletionVisible() const {
  return completer_->popup()->isVisible();
}

void SqlEditor::Complete(bool forced) {
  if (!completionSource) {
    completer_->popup()->hide();
    return;
  }
  const std::string text = Text();
  const std::size_t caret = ByteOffset(textCursor().position());
  const CompletionOffer offer = completionSource(text, caret);
  const std::size_t typed = caret - std::min(offer.wordStart, caret);
  const bool afterDot = offer.wordStart > 0 && text[offer.wordStart - 1] == '.';
  if (offer.items.empty() ||
      (!forced && !afterDot && !CompletionVisible() && typed < kLettersBeforeOffers)) {
    completer_->popup()->hide();
    return;
  }
  QStringList words;
  words.reserve(static_cast<qsizetype>(offer.items.size()));
  QString widest;
  for (const CompletionItem& item : offer.items) {
    words << QText(item.text);
    if (words.back().size() > widest.size())
      widest = words.back();
  }
  if (words != completions_->stringList())
    completions_->setStringList(words);
  completionStart_ = Position(offer.wordStart);
  // The width of the longest word, not of every row: a keystroke may offer
  // hundreds of names.
  QRect place = cursorRect();
  place.setWidth(completer_->popup()->fontMetrics().horizontalAdvance(widest) + 24 +
                 completer_->popup()->verticalScrollBar()->sizeHint().width());
  completer_->complete(place);
  completer_->popup()->setCurrentIndex(completions_->index(0, 0));
}

void SqlEditor::InsertCompletion(const QString& word) {
  QTextCursor cursor = textCursor();
  cursor.setPosition(std::min(completionStart_, cursor.position()), QTextCursor::KeepAnchor);
  cursor.insertText(word);
  setTextCursor(cursor);
  completer_->popup()->hide();
}

void SqlEditor::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (CompletionVisible()) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
      const QModelIndex chosen = completer_->popup()->currentIndex();
      if (chosen.isValid()) {
        InsertCompletion(chosen.data().toString());
        return;
      }
    }
    if (key == Qt::Key_Escape) {
      completer_->popup()->hide();
      return;
    }
  }
  if (key == Qt::Key_Space && modifiers == Qt::ControlModifier) {
    Complete(true);
    return;
  }
  if (key == Qt::Key_Tab && modifiers == Qt::NoModifier && SelectionSpansLines()) {
    IndentSelectedLines();
    return;
  }
  if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
    insertPlainText(QString::fromLatin1(kIndentUnit));
    return;
  }
  if (key == Qt::Key_Backtab) {
    OutdentSelectedLines();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
  const QString typed = event->text();
  const bool wordKey = !typed.isEmpty() && (IsWordCharacter(typed.back()) || typed.back() == '.');
  const bool erasing = key == Qt::Key_Backspace || key == Qt::Key_Delete;
  if ((wordKey && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier) ||
      (erasing && CompletionVisible())) {
    Complete(false);
  } else if (CompletionVisible() && !typed.isEmpty()) {
    completer_->popup()->hide();
  }
}

}  // namespace app
