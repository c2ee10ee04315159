#include "app/window/find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {
namespace {

QPushButton* BarButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

FindBar::FindBar(QPlainTextEdit& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  setObjectName("FindBar");
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(2, 2, 2, 2);
  rows->setSpacing(2);

  auto* findRow = new QWidget(this);
  auto* find = new QHBoxLayout(findRow);
  find->setContentsMargins(0, 0, 0, 0);
  EditFind = new QLineEdit(findRow);
  EditFind->setObjectName("EditFind");
  EditFind->setPlaceholderText("Find");
  CBMatchCase = new QCheckBox("Match case", findRow);
  CBMatchCase->setObjectName("CBMatchCase");
  CBWholeWord = new QCheckBox("Whole word", findRow);
  CBWholeWord->setObjectName("CBWholeWord");
  CBRegex = new QCheckBox("Regular expression", findRow);
  CBRegex->setObjectName("CBRegex");
  QPushButton* previous = BarButton(findRow, "BtnFindPrevious", "Previous");
  QPushButton* next = BarButton(findRow, "BtnFindNext", "Next");
  LabelFindStatus = new QLabel(findRow);
  LabelFindStatus->setObjectName("LabelFindStatus");
  auto* close = new QToolButton(findRow);
  close->setObjectName("BtnFindClose");
  close->setText("\u00d7");
  close->setAutoRaise(true);
  find->addWidget(EditFind, 1);
  find->addWidget(CBMatchCase);
  find->addWidget(CBWholeWord);
  find->addWidget(CBRegex);
  find->addWidget(previous);
  find->addWidget(next);
  find->addWidget(LabelFindStatus);
  find->addWidget(close);

  replaceRow_ = new QWidget(this);
  auto* replace = new QHBoxLayout(replaceRow_);
  replace->setContentsMargins(0, 0, 0, 0);
  EditReplace = new QLineEdit(replaceRow_);
  EditReplace->setObjectName("EditReplace");
  EditReplace->setPlaceholderText("Replace with");
  QPushButton* replaceOne = BarButton(replaceRow_, "BtnReplace", "Replace");
  QPushButton* replaceAll = BarButton(replaceRow_, "BtnReplaceAll", "Replace all");
  replace->addWidget(EditReplace, 1);
  replace->addWidget(replaceOne);
  replace->addWidget(replaceAll);
  replace->addStretch();

  rows->addWidget(findRow);
  rows->addWidget(replaceRow_);
  // What to find, then what to put in its place: the options come after.
  setTabOrder(EditFind, EditReplace);

  EditFind->installEventFilter(this);
  EditReplace->installEventFilter(this);
  connect(next, &QPushButton::clicked, this, [this] { FindNext(false); });
  connect(previous, &QPushButton::clicked, this, [this] { FindNext(true); });
  connect(replaceOne, &QPushButton::clicked, this, [this] { ReplaceCurrent(); });
  connect(replaceAll, &QPushButton::clicked, this, [this] { ReplaceAll(); });
  connect(close, &QToolButton::clicked, this, [this] { Close(); });
  connect(EditFind, &QLineEdit::textChanged, this, [this] { LabelFindStatus->clear(); });
  hide();
}

void FindBar::Open(bool withReplace) {
  const QString selected = editor_.textCursor().selectedText();
  // A selection of one line is what to find; a block of lines is not.
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
    EditFind->setText(selected);
  replaceRow_->setVisible(withReplace);
  show();
  EditFind->setFocus();
  EditFind->selectAll();
}

void FindBar::Close() {
  hide();
  editor_.setFocus();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress)
    return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Escape) {
    Close();
    return true;
  }
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
    return QWidget::eventFilter(watched, event);
  if (watched == EditReplace) {
    ReplaceCurrent();
  } else {
    FindNext((key->modifiers() & Qt::ShiftModifier) != 0);
  }
  return true;
}

QRegularExpression FindBar::Pattern() const {
  QString pattern =
      CBRegex->isChecked() ? EditFind->text() : QRegularExpression::escape(EditFind->text());
  if (CBWholeWord->isChecked())
    pattern = "\\b(?:" + pattern + ")\\b";
  QRegularExpression expression(pattern, CBMatchCase->isChecked()
                                             ? QRegularExpression::NoPatternOption
                                             : QRegularExpression::CaseInsensitiveOption);
  return expression;
}

QTextCursor FindBar::Find(const QTextCursor& from, bool backward) const {
  const QRegularExpression pattern = Pattern();
  QTextDocument::FindFlags flags;
  if (backward)
    flags |= QTextDocument::FindBackward;
  // The case is the expression's own option.
  if (CBMatchCase->isChecked())
    flags |= QTextDocument::FindCaseSensitively;
  QTextCursor found = editor_.document()->find(pattern, from, flags);
  // An empty match would find itself forever.
  if (!found.isNull() && !found.hasSelection())
    return {};
  return found;
}

bool FindBar::FindNext(bool backward) {
  if (EditFind->text().isEmpty())
    return false;
  if (!Pattern().isValid()) {
    LabelFindStatus->setText("Invalid regular expression");
    return false;
  }
  QTextCursor from = editor_.textCursor();
  // Backward from the start of the match selected, forward from its end.
  from.setPosition(backward ? from.selectionStart() : from.selectionEnd());
  QTextCursor found = Find(from, backward);
  QString status;
  if (found.isNull()) {
    QTextCursor edge(editor_.document());
    edge.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    found = Find(edge, backward);
    status = "Wrapped around";
  }
  if (found.isNull()) {
    LabelFindStatus->setText("No match");
    return false;
  }
  LabelFindStatus->setText(status);
  editor_.setTextCursor(found);
  return true;
}

bool FindBar::SelectionMatches() const {
  const QTextCursor selection = editor_.textCursor();
  if (!selection.hasSelection())
    return false;
  QTextCursor from(editor_.document());
  from.setPosition(selection.selectionStart());
  const QTextCursor found = Find(from, false);
  return !found.isNull() && found.selectionStart() == selection.selectionStart() &&
         found.selectionEnd() == selection.selectionEnd();
}

void FindBar::ReplaceCurrent() {
  if (!Pattern().isValid()) {
    LabelFindStatus->setText("Invalid regular expression");
    return;
  }
  if (SelectionMatches()) {
    QTextCursor selection = editor_.textCursor();
    QString replaced = selection.selectedText();
    // A regular expression's groups (\1) are filled in from the match.
    replaced = CBRegex->isChecked() ? replaced.replace(Pattern(), EditReplace->text())
                                    : EditReplace->text();
    selection.insertText(replaced);
    editor_.setTextCursor(selection);
  }
  FindNext(false);
}

int FindBar::ReplaceAll() {
  if (EditFind->text().isEmpty())
    return 0;
  if (!Pattern().isValid()) {
    LabelFindStatus->setText("Invalid regular expression");
    return 0;
  }
  int count = 0;
  QTextCursor edit(editor_.document());
  edit.beginEditBlock();
  QTextCursor from(editor_.document());
  for (QTextCursor found = Find(from, false); !found.isNull(); found = Find(from, false)) {
    QString replaced = found.selectedText();
    replaced = CBRegex->isChecked() ? replaced.replace(Pattern(), EditReplace->text())
                                    : EditReplace->text();
    found.insertText(replaced);
    from = found;
    ++count;
  }
  edit.endEditBlock();
  LabelFindStatus->setText(QString::number(count) + " replaced");
  return count;
}

}  // namespace app
