#pragma once
// The page "History": the statements run, newest first, searched as the
// words are typed (every word, any letter case, in the statement, its
// database or its profile), with "Copy to editor" and "Run again" (a
// double click copies). What the buttons do is the history commands'.

#include <QWidget>
#include <functional>
#include <vector>

#include "app/core/query_history.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace app {

class HistoryPanel : public QWidget {
 public:
  explicit HistoryPanel(QWidget* parent = nullptr);

  // Shows these entries (already searched, newest first).
  void ShowEntries(std::vector<HistoryEntry> entries);
  // The entry of the selected line; null when none is selected.
  const HistoryEntry* Selected() const;

  QLineEdit* EditHistorySearch = nullptr;
  QTreeWidget* ListHistory = nullptr;
  QPushButton* BtnHistoryCopy = nullptr;
  QPushButton* BtnHistoryRun = nullptr;

  // The search text changed: the window searches and calls ShowEntries.
  std::function<void()> onSearch;
  std::function<void(const HistoryEntry&)> onCopy;
  std::function<void(const HistoryEntry&)> onRun;

 private:
  std::vector<HistoryEntry> entries_;
};

}  // namespace app
