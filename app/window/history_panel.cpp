/*
 * Builds the History page: a search line with two buttons above a six-column list, and keeps its
 * own copy of the entries shown so that a selected line can be mapped back to its entry.
 * ShowEntries takes the vector, makes one item per entry and stores the entry's index on the item;
 * Selected reads that index back. Typing, the two buttons and a double click only call the
 * onSearch, onCopy and onRun callbacks, and when a callback is unset nothing happens.
 */
#include "app/window/history_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/commands/run_log.h"
#include "platform/qt/qt_text.h"

namespace app {
namespace {

using platform::qt::QText;

// The order here is the order of the header labels set below, and kColumnCount works as the number
// of columns because it comes last.
enum Column { kTime, kStatement, kOutcome, kDuration, kDatabase, kProfile, kColumnCount };

// How many letters of an outcome show at first: "3 rows affected" whole,
// an error's first words.
constexpr int kOutcomeLetters = 28;

}  // namespace

HistoryPanel::HistoryPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("TabHistory");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* top = new QHBoxLayout;
  EditHistorySearch = new QLineEdit(this);
  EditHistorySearch->setObjectName("EditHistorySearch");
  EditHistorySearch->setPlaceholderText("Search the history");
  EditHistorySearch->setClearButtonEnabled(true);
  BtnHistoryCopy = new QPushButton("Copy to editor", this);
  BtnHistoryCopy->setObjectName("BtnHistoryCopy");
  BtnHistoryRun = new QPushButton("Run again", this);
  BtnHistoryRun->setObjectName("BtnHistoryRun");
  top->addWidget(EditHistorySearch, 1);
  top->addWidget(BtnHistoryCopy);
  top->addWidget(BtnHistoryRun);
  ListHistory = new QTreeWidget(this);
  ListHistory->setObjectName("ListHistory");
  ListHistory->setRootIsDecorated(false);
  ListHistory->setUniformRowHeights(true);
  ListHistory->setColumnCount(kColumnCount);
  ListHistory->setHeaderLabels(
      {"Time", "Statement", "Outcome", "Time taken", "Database", "Profile"});
  ListHistory->header()->setStretchLastSection(false);
  ListHistory->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  ListHistory->header()->setSectionResizeMode(kStatement, QHeaderView::Stretch);
  // An error's text runs long: it would squeeze the statement, which is
  // what a user looks for. It gets a width of its own, its whole text on
  // its tip, and can be widened by hand.
  ListHistory->header()->setSectionResizeMode(kOutcome, QHeaderView::Interactive);
  // The width is that of 28 letters 'n' in the list's font, so it follows the font size; a longer
  // outcome is cut in the cell and can still be read in full on its tooltip.
  ListHistory->header()->resizeSection(
      kOutcome, ListHistory->fontMetrics().horizontalAdvance(QString(kOutcomeLetters, 'n')));
  layout->addLayout(top);
  layout->addWidget(ListHistory, 1);

  // The callback is checked on each change, so it may be set after the panel is built.
  connect(EditHistorySearch, &QLineEdit::textChanged, this, [this] {
    if (onSearch)
      onSearch();
  });
  connect(BtnHistoryCopy, &QPushButton::clicked, this, [this] {
    if (const HistoryEntry* entry = Selected(); entry != nullptr && onCopy)
      onCopy(*entry);
  });
  connect(BtnHistoryRun, &QPushButton::clicked, this, [this] {
    if (const HistoryEntry* entry = Selected(); entry != nullptr && onRun)
      onRun(*entry);
  });
  // This acts on the current item, as the Copy button does, and does not use the item the signal
  // passes.
  connect(ListHistory, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (const HistoryEntry* entry = Selected(); entry != nullptr && onCopy)
      onCopy(*entry);
  });
}

void HistoryPanel::ShowEntries(std::vector<HistoryEntry> entries) {
  // entries_ is replaced before the items are built because each item keeps an index into it;
  // clear() then deletes the old items, whose indexes pointed into the previous vector.
  entries_ = std::move(entries);
  ListHistory->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(entries_.size()));
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    const HistoryEntry& entry = entries_[index];
    auto* item = new QTreeWidgetItem;
    item->setText(kTime, QText(entry.time));
    item->setText(kStatement, QText(StatementSummary(entry.statement)));
    item->setToolTip(kStatement, QText(entry.statement));
    item->setText(kOutcome, QText(entry.outcome));
    item->setToolTip(kOutcome, QText(entry.outcome));
    item->setText(kDuration, QText(ElapsedText(entry.milliseconds)));
    item->setText(kDatabase, QText(entry.database));
    item->setText(kProfile, QText(entry.profile));
    // Selected reads the index from this same column and role, so the two must stay in step.
    item->setData(kTime, Qt::UserRole, static_cast<qulonglong>(index));
    items << item;
  }
  ListHistory->addTopLevelItems(items);
  // The first line, the newest entry, becomes current, so Copy and Run work without a click; on an
  // empty list there is no current item and Selected answers null.
  if (!items.isEmpty())
    ListHistory->setCurrentItem(items.front());
}

const HistoryEntry* HistoryPanel::Selected() const {
  const QTreeWidgetItem* item = ListHistory->currentItem();
  if (item == nullptr)
    return nullptr;
  const auto index = static_cast<std::size_t>(item->data(kTime, Qt::UserRole).toULongLong());
  // An index past the end of entries_ gives null rather than an entry.
  return index < entries_.size() ? &entries_[index] : nullptr;
}

}  // namespace app
