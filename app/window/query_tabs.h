#pragma once
// The window's query tabs: the tab bar of editors (new, close, rename,
// reorder, next and previous) and, beside it, the result tabs of each one,
// stacked so that the current query tab's results show. Each tab's text is
// kept in the user's data folder as it is typed, after a short pause
// (app/core/query_tab_store.h), and the tabs are restored from there at the
// next start, also after a crash or a kill.
//
// Widgets and their state only: what a tab's commands do (running its
// statements, its files, asking before it closes) is done by the window
// through the commands.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/commands/result_slot.h"
#include "app/core/query_tab_store.h"

class QStackedWidget;
class QTabWidget;
class QTimer;
class QWidget;

namespace app {

class QueryTab;
class ResultPage;

class QueryTabs : public QObject {
 public:
  // How long typing must pause before the texts are saved.
  static constexpr int kSavePauseMs = 700;

  explicit QueryTabs(QWidget* window);
  ~QueryTabs() override;

  int Count() const;
  QueryTab* At(int index) const;
  QueryTab* Current() const;
  int IndexOf(const QueryTab* tab) const;

  // A new empty tab ("Query N"), made current.
  QueryTab* Add(QString title = {}, std::string id = {});
  // Takes the tab and its results away; the last tab closed leaves a new
  // empty one. The caller has asked the user and stopped what used them.
  void Remove(int index);
  void Rename(int index, QString title);
  // The next (1) or previous (-1) tab, around the ends.
  void Step(int by);
  // The tab's caption and tooltip after its title, file or state changed.
  void RefreshCaption(QueryTab& tab);

  // ---- Results
  // A run's result as a new result tab of the tab, numbered after its others.
  ResultPage& AddResult(QueryTab& tab, std::unique_ptr<ResultSlot> result);
  void ShowResult(ResultPage& page);
  // Closes a result tab: a run's result goes at once, Q1's page is kept.
  void RemoveResult(ResultPage& page);
  void ClearResults(QueryTab& tab);
  // Q1's page: put in place of the tab's results, or taken out of any tab.
  void PlaceBorrowedResult(QueryTab& tab, ResultPage& page);
  void TakeAway(ResultPage& page);
  // The page showing a result, in any tab; null when none does.
  ResultPage* PageOf(const ResultSlot& result) const;
  QueryTab* TabOf(const ResultPage& page) const;

  // ---- Saving and restoring
  // From now on the texts are kept there.
  void SetStore(std::unique_ptr<QueryTabStore> store);
  // The tabs the store holds, in place of the ones there; nothing changes
  // when it holds none.
  void Restore();
  // Writes what changed since the last save.
  void SaveNow();
  // Saves once typing pauses (a tab's database or state changed).
  void SaveSoon();
  // Whether a save waits for the pause.
  bool SavePending() const;

  QTabWidget* Pages = nullptr;
  QStackedWidget* ResultStack = nullptr;

  // Told as tabs and pages are made, so the window wires them.
  std::function<void(QueryTab&)> onTabMade;
  std::function<void(ResultPage&)> onResultPageMade;
  // The current query tab or its current result tab changed.
  std::function<void()> onCurrentChanged;
  // The user asked to close a query tab (its button), to rename one (a
  // double click), or to close a result tab.
  std::function<void(int index)> onCloseAsked;
  std::function<void(int index)> onRenameAsked;
  std::function<void(ResultPage&)> onResultCloseAsked;
  // A save failed: told once per failure in a row.
  std::function<void(const std::string& message)> onSaveFailed;

 private:
  QueryTab* Make(QString title, std::string id, int at);
  QString NextTitle();
  std::string NewId();

  QWidget* holder_ = nullptr;  // hidden: Q1's page while no tab shows it
  QTimer* saveTimer_ = nullptr;
  std::unique_ptr<QueryTabStore> store_;
  std::set<std::string> changedTexts_;
  bool restoring_ = false;
  bool saveFailureTold_ = false;
  int nextNumber_ = 1;
  int idCounter_ = 0;
};

}  // namespace app
