#include "app/window/query_tabs.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <exception>

#include "app/window/query_tab.h"
#include "app/window/result_page.h"
#include "app/window/sql_editor.h"
#include "platform/qt/qt_text.h"

namespace app {
namespace {

using platform::qt::QText;
using platform::qt::StdText;

const QRegularExpression kNumberedTitle("^Query (\\d+)$");

}  // namespace

QueryTabs::QueryTabs(QWidget* window) : QObject(window) {
  Pages = new QTabWidget(window);
  Pages->setObjectName("PCQueries");
  Pages->setTabsClosable(true);
  Pages->setMovable(true);
  Pages->setDocumentMode(true);
  ResultStack = new QStackedWidget(window);
  ResultStack->setObjectName("ResultStack");
  holder_ = new QWidget(window);
  holder_->setObjectName("ResultHolder");
  holder_->hide();
  saveTimer_ = new QTimer(this);
  saveTimer_->setSingleShot(true);
  saveTimer_->setInterval(kSavePauseMs);
  connect(saveTimer_, &QTimer::timeout, this, [this] { SaveNow(); });
  connect(Pages, &QTabWidget::currentChanged, this, [this] {
    if (QueryTab* tab = Current())
      ResultStack->setCurrentWidget(tab->Results);
    SaveSoon();
    if (onCurrentChanged)
      onCurrentChanged();
  });
  connect(Pages, &QTabWidget::tabCloseRequested, this, [this](int index) {
    if (onCloseAsked)
      onCloseAsked(index);
  });
  connect(Pages, &QTabWidget::tabBarDoubleClicked, this, [this](int index) {
    if (index >= 0 && onRenameAsked)
      onRenameAsked(index);
  });
  connect(Pages->tabBar(), &QTabBar::tabMoved, this, [this] { SaveSoon(); });
}

QueryTabs::~QueryTabs() = default;

int QueryTabs::Count() const {
  return Pages->count();
}

QueryTab* QueryTabs::At(int index) const {
  return static_cast<QueryTab*>(Pages->widget(index));
}

QueryTab* QueryTabs::Current() const {
  return static_cast<QueryTab*>(Pages->currentWidget());
}

int QueryTabs::IndexOf(const QueryTab* tab) const {
  return Pages->indexOf(const_cast<QueryTab*>(tab));
}

QString QueryTabs::NextTitle() {
  return "Query " + QString::number(nextNumber_++);
}

std::string QueryTabs::NewId() {
  // Letters and digits only: an id names the tab's text file.
  return StdText(QString::number(QDateTime::currentMSecsSinceEpoch(), 36) +
                 QString::number(++idCounter_, 36));
}

QueryTab* QueryTabs::Add(QString title, std::string id) {
  QueryTab* tab = Make(std::move(title), std::move(id), Count());
  Pages->setCurrentWidget(tab);
  tab->Editor->setFocus();
  SaveSoon();
  return tab;
}

QueryTab* QueryTabs::Make(QString title, std::string id, int at) {
  if (title.isEmpty())
    title = NextTitle();
  if (const QRegularExpressionMatch numbered = kNumberedTitle.match(title); numbered.hasMatch())
    nextNumber_ = std::max(nextNumber_, numbered.captured(1).toInt() + 1);
  if (!IsTabId(id))
    id = NewId();
  auto* results = new QTabWidget(ResultStack);
  results->setObjectName("PCResults");
  results->setTabsClosable(true);
  results->setDocumentMode(true);
  ResultStack->addWidget(results);
  auto* tab = new QueryTab(std::move(id), std::move(title), results, Pages);
  connect(results, &QTabWidget::currentChanged, this, [this, tab] {
    if (tab == Current() && onCurrentChanged)
      onCurrentChanged();
  });
  connect(results, &QTabWidget::tabCloseRequested, this, [this, tab](int index) {
    if (onResultCloseAsked && tab->ResultAt(index) != nullptr)
      onResultCloseAsked(*tab->ResultAt(index));
  });
  QTextDocument* document = tab->Editor->document();
  connect(document, &QTextDocument::contentsChanged, this, [this, tab] {
    if (restoring_)
      return;
    changedTexts_.insert(tab->Id());
    SaveSoon();
  });
  connect(document, &QTextDocument::modificationChanged, this, [this, tab] {
    RefreshCaption(*tab);
    SaveSoon();
  });
  Pages->insertTab(at, tab, tab->Caption());
  RefreshCaption(*tab);
  if (onTabMade)
    onTabMade(*tab);
  return tab;
}

void QueryTabs::Remove(int index) {
  QueryTab* tab = At(index);
  if (tab == nullptr)
    return;
  ClearResults(*tab);
  changedTexts_.erase(tab->Id());
  if (Count() == 1)
    Add();
  Pages->removeTab(IndexOf(tab));
  ResultStack->removeWidget(tab->Results);
  tab->Results->deleteLater();
  tab->deleteLater();
  SaveSoon();
}

void QueryTabs::Rename(int index, QString title) {
  QueryTab* tab = At(index);
  title = title.trimmed();
  if (tab == nullptr || title.isEmpty())
    return;
  tab->SetTitle(title);
  RefreshCaption(*tab);
  SaveSoon();
}

void QueryTabs::Step(int by) {
  if (Count() > 0)
    Pages->setCurrentIndex(((Pages->currentIndex() + by) % Count() + Count()) % Count());
}

void QueryTabs::RefreshCaption(QueryTab& tab) {
  const int index = IndexOf(&tab);
  if (index < 0)
    return;
  Pages->setTabText(index, tab.Caption());
  Pages->setTabToolTip(index, QText(tab.FileName()));
}

// ---------------------------------------------------------------- results

ResultPage& QueryTabs::AddResult(QueryTab& tab, std::unique_ptr<ResultSlot> result) {
  auto* page = new ResultPage(std::move(result), tab.Results);
  // Numbered after the tab's others, so "2" stays "2" when "1" closes.
  int number = 1;
  for (int index = 0; index < tab.ResultCount(); ++index)
    number = std::max(number, tab.Results->tabText(index).toInt() + 1);
  tab.Results->addTab(page, QString::number(number));
  if (onResultPageMade)
    onResultPageMade(*page);
  return *page;
}

void QueryTabs::ShowResult(ResultPage& page) {
  if (QueryTab* tab = TabOf(page))
    tab->Results->setCurrentWidget(&page);
}

void QueryTabs::RemoveResult(ResultPage& page) {
  if (!page.OwnsResult()) {
    TakeAway(page);
    return;
  }
  if (QueryTab* tab = TabOf(page))
    tab->Results->removeTab(tab->Results->indexOf(&page));
  // Its query closes now; the widget goes once the event that asked is done.
  page.ReleaseResult();
  page.setParent(holder_);
  page.deleteLater();
}

void QueryTabs::ClearResults(QueryTab& tab) {
  while (tab.ResultCount() > 0) {
    ResultPage* page = tab.ResultAt(0);
    if (!page->OwnsResult())
      page->Result().Query().Close();
    RemoveResult(*page);
  }
}

void QueryTabs::PlaceBorrowedResult(QueryTab& tab, ResultPage& page) {
  if (TabOf(page) != &tab) {
    TakeAway(page);
    ClearResults(tab);
    tab.Results->addTab(&page, "1");
  }
  tab.Results->setCurrentWidget(&page);
}

void QueryTabs::TakeAway(ResultPage& page) {
  if (QueryTab* tab = TabOf(page))
    tab->Results->removeTab(tab->Results->indexOf(&page));
  page.setParent(holder_);
}

ResultPage* QueryTabs::PageOf(const ResultSlot& result) const {
  for (int index = 0; index < Count(); ++index) {
    QueryTab* tab = At(index);
    for (int page = 0; page < tab->ResultCount(); ++page) {
      if (&tab->ResultAt(page)->Result() == &result)
        return tab->ResultAt(page);
    }
  }
  return nullptr;
}

QueryTab* QueryTabs::TabOf(const ResultPage& page) const {
  for (int index = 0; index < Count(); ++index) {
    if (At(index)->Results->indexOf(const_cast<ResultPage*>(&page)) >= 0)
      return At(index);
  }
  return nullptr;
}

// ---------------------------------------------------------------- saving

void QueryTabs::SetStore(std::unique_ptr<QueryTabStore> store) {
  store_ = std::move(store);
  // What is there now is worth keeping from now on.
  for (int index = 0; index < Count(); ++index)
    changedTexts_.insert(At(index)->Id());
}

void QueryTabs::SaveSoon() {
  if (store_ && !restoring_)
    saveTimer_->start();
}

bool QueryTabs::SavePending() const {
  return saveTimer_->isActive();
}

void QueryTabs::Restore() {
  if (!store_)
    return;
  std::vector<SavedQueryTab> saved;
  try {
    saved = store_->Load();
  } catch (const std::exception& error) {
    if (onSaveFailed)
      onSaveFailed(error.what());
    return;
  }
  if (saved.empty())
    return;
  restoring_ = true;
  const int before = Count();
  QueryTab* current = nullptr;
  for (const SavedQueryTab& entry : saved) {
    QueryTab* tab = Make(QText(entry.title), entry.id, Count());
    tab->Editor->setPlainText(QText(entry.text));
    tab->SetFileName(entry.fileName);
    tab->SetDatabase(entry.database);
    tab->SetModified(entry.modified);
    RefreshCaption(*tab);
    if (entry.current)
      current = tab;
  }
  for (int index = before - 1; index >= 0; --index) {
    QueryTab* old = At(index);
    ClearResults(*old);
    Pages->removeTab(index);
    ResultStack->removeWidget(old->Results);
    old->Results->deleteLater();
    old->deleteLater();
  }
  Pages->setCurrentWidget(current != nullptr ? current : At(0));
  changedTexts_.clear();
  restoring_ = false;
  if (onCurrentChanged)
    onCurrentChanged();
}

void QueryTabs::SaveNow() {
  saveTimer_->stop();
  if (!store_)
    return;
  try {
    std::vector<SavedQueryTab> tabs;
    for (int index = 0; index < Count(); ++index) {
      QueryTab* tab = At(index);
      if (changedTexts_.contains(tab->Id()))
        store_->SaveText(tab->Id(), tab->Editor->Text());
      SavedQueryTab entry;
      entry.id = tab->Id();
      entry.title = StdText(tab->Title());
      entry.fileName = tab->FileName();
      entry.database = tab->Database();
      entry.modified = tab->Modified();
      entry.current = tab == Current();
      tabs.push_back(std::move(entry));
    }
    store_->SaveList(tabs);
    changedTexts_.clear();
    saveFailureTold_ = false;
  } catch (const std::exception& error) {
    // Tried again at the next pause; told once until a save works.
    if (!saveFailureTold_ && onSaveFailed)
      onSaveFailed(error.what());
    saveFailureTold_ = true;
  }
}

}  // namespace app
