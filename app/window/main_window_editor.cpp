// The main window's query tabs: their editors (keys, completion, find and
// replace, the pop-up menu), their result pages, the menu items and keys of
// the editor area, the connection state above each editor, the history
// page, and the tabs kept between runs. Widgets and wiring only: what the
// items do is the commands' (app/commands/).

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>

#include "app/commands/blob_cell_commands.h"
#include "app/commands/name_catalog.h"
#include "app/window/background_runner.h"
#include "app/window/connect_panel.h"
#include "app/window/find_bar.h"
#include "app/window/history_panel.h"
#include "app/window/main_window.h"
#include "app/window/main_window_host.h"
#include "app/window/query_tab.h"
#include "app/window/query_tabs.h"
#include "app/window/result_page.h"
#include "dataset/qt/dataset_table_model.h"
#include "platform/qt/qt_text.h"
#include "platform/user_dialogs.h"
#include "uniaccess/sql_mode.h"

namespace app {
namespace {

using platform::qt::QText;
using platform::qt::StdText;

// The bottom page whose showing refreshes the history list in the currentChanged handler below.
constexpr int kHistoryPage = 2;

// Sets the action's keys and makes them window-wide, so they fire wherever the focus is inside the
// window. The action is returned so it can wrap a MenuItem or findChild call.
QAction* WithKeys(QAction* action, const QList<QKeySequence>& keys) {
  action->setShortcuts(keys);
  action->setShortcutContext(Qt::WindowShortcut);
  return action;
}

}  // namespace

// The queries_ handlers are all set before Add makes the first tab, and every user action routed
// from them runs through Guarded, so a failing close or rename shows the error box instead of
// ending the program.
void TFormBrindle::BuildQueryTabs() {
  queries_ = new QueryTabs(this);
  // Q1's slot wraps the components' Q1 and DS1, and its page's model is the one ResultModel()
  // hands to "View data".
  q1Result_ = std::make_unique<ResultSlot>(components_.Q1, components_.DS1);
  q1Page_ = new ResultPage(*q1Result_);
  resultModel_ = q1Page_->Model;
  PanelHistory = new HistoryPanel;
  queries_->onTabMade = [this](QueryTab& tab) { WireQueryTab(tab); };
  queries_->onResultPageMade = [this](ResultPage& page) { WireResultPage(page); };
  queries_->onCurrentChanged = [this] { FollowCurrentTab(); };
  queries_->onCloseAsked = [this](int index) { Guarded([this, index] { CloseQueryTab(index); }); };
  queries_->onRenameAsked = [this](int index) {
    Guarded([this, index] { RenameQueryTab(index); });
  };
  // The page's address is captured, not the reference, so the guarded command holds a plain
  // pointer of its own.
  queries_->onResultCloseAsked = [this](ResultPage& page) {
    ResultPage* closing = &page;
    Guarded([this, closing] { CloseResultPage(*closing); });
  };
  queries_->onSaveFailed = [this](const std::string& message) {
    host_->AddLogLine("The query tabs could not be kept: " + message);
  };
  // Q1's page gets the same grid handlers (ordering, pop-up) as the tabs' result pages before it
  // is handed to TakeAway.
  WireResultPage(*q1Page_);
  queries_->TakeAway(*q1Page_);
  QueryTab* first = queries_->Add();
  first->Editor->setPlainText("select * from sysdatabases");
  // The sample statement set just above does not count as the user's edit.
  first->SetModified(false);

  PanelHistory->onSearch = [this] { Guarded([this] { RefreshHistory(); }); };
  PanelHistory->onCopy = [this](const HistoryEntry& entry) {
    // Copied so the guarded command keeps its own entry. Focus goes back to the editor afterwards
    // so the user can go on typing.
    const HistoryEntry copied = entry;
    Guarded([this, copied] { commands_->history.CopyToEditor(copied); });
    MemoSQL->setFocus();
  };
  PanelHistory->onRun = [this](const HistoryEntry& entry) {
    // Refused before the guard while something runs on the connection, with the reason in the
    // status text.
    if (RefusedWhileRunning())
      return;
    const HistoryEntry again = entry;
    Guarded([this, again] { commands_->history.RunAgain(again); });
  };
  connect(PCBottom, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == kHistoryPage)
      Guarded([this] { RefreshHistory(); });
  });
  // A database chosen on the toolbar becomes the current tab's and the tabs are saved soon. An
  // empty text, as when the combo is cleared, leaves the tab's database alone, but the connection
  // line is redrawn in every case.
  connect(CBDatabase, &QComboBox::currentTextChanged, this, [this](const QString& database) {
    if (QueryTab* tab = queries_->Current(); tab != nullptr && !database.isEmpty()) {
      tab->SetDatabase(StdText(database));
      queries_->SaveSoon();
    }
    ShowConnectionState();
  });
}

void TFormBrindle::WireQueryTab(QueryTab& tab) {
  SqlEditor* editor = tab.Editor;
  // The window's eventFilter sees the editor's events, and the font comes from editorFont_ so a
  // tab made after a font change matches the others.
  editor->installEventFilter(this);
  editor->setFont(editorFont_);
  editor->completionSource = [this](const std::string& text, std::size_t caret) {
    return CompletionAt(text, caret);
  };
  // A new tab works in the database the toolbar shows.
  if (CBDatabase->count() > 0)
    tab.SetDatabase(StdText(CBDatabase->currentText()));
  editor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint& at) {
    // PopupSQL stays null until the pop-up menus are built.
    if (PopupSQL != nullptr)
      PopupSQL->popup(editor->mapToGlobal(at));
  });
  ShowConnectionState();
}

void TFormBrindle::WireResultPage(ResultPage& page) {
  QTableView* grid = page.Grid;
  grid->installEventFilter(this);
  grid->setFont(gridFont_);
  // A header click orders the result by that column unless something is running.
  connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (RefusedWhileRunning())
      return;
    Guarded([this, column] { commands_->result.OrderResultBy(column); });
  });
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  ResultPage* shown = &page;
  // A right click makes the cell under the pointer current, so the grid items act on it. "Save to
  // file" is enabled only when that cell is valid and its field is a BLOB. The pointer is mapped
  // through the viewport, the frame that indexAt's coordinates refer to.
  connect(grid, &QWidget::customContextMenuRequested, this, [this, shown](const QPoint& at) {
    QTableView* view = shown->Grid;
    const QModelIndex cell = view->indexAt(at);
    if (cell.isValid())
      view->setCurrentIndex(cell);
    if (saveCell_ != nullptr)
      saveCell_->setEnabled(cell.isValid() && IsBlobCell(shown->Model->FieldAt(cell.column())));
    PopupGrid->popup(view->viewport()->mapToGlobal(at));
  });
}

// With no tab, or a tab showing no result, Q1's page is returned, so callers always get a page.
ResultPage& TFormBrindle::CurrentResultPage() {
  QueryTab* tab = queries_->Current();
  ResultPage* page = tab != nullptr ? tab->CurrentResult() : nullptr;
  return page != nullptr ? *page : *q1Page_;
}

void TFormBrindle::FollowCurrentTab() {
  QueryTab* tab = queries_->Current();
  if (tab == nullptr)
    return;
  // MemoSQL and DBGrid are re-pointed here, so code that reads them acts on the tab now shown.
  MemoSQL = tab->Editor;
  ResultPage* page = tab->CurrentResult();
  DBGrid = page != nullptr ? page->Grid : q1Page_->Grid;
  if (EditRowNo != nullptr) {
    // The row count shows only for an active query. A page whose query is closed, or no page at
    // all, leaves the field empty.
    const bool shown = page != nullptr && page->Result().Query().Active();
    EditRowNo->setText(shown ? QString::number(page->Result().Query().RecordCount()) : QString());
  }
  ShowTabDatabase();
}

// Say the tab's database is "sales": if the combo lists it, the combo switches to it. If the combo
// lacks it, or the tab has none, the tab takes the combo's current text. With an empty combo
// nothing changes.
void TFormBrindle::ShowTabDatabase() {
  QueryTab* tab = queries_ != nullptr ? queries_->Current() : nullptr;
  if (tab != nullptr && CBDatabase != nullptr && CBDatabase->count() > 0) {
    if (!tab->Database().empty() && CBDatabase->findText(QText(tab->Database())) >= 0)
      CBDatabase->setCurrentText(QText(tab->Database()));
    else
      tab->SetDatabase(StdText(CBDatabase->currentText()));
  }
  ShowConnectionState();
}

void TFormBrindle::ShowConnectionState() {
  if (queries_ == nullptr || CBDatabase == nullptr)
    return;
  // Connected means the combo has databases and the connection panel is not in front.
  const bool connected =
      CBDatabase->count() > 0 && (PanelConnect == nullptr || !PanelConnect->isVisible());
  const uniaccess::TUniSQLDatabase& connection = components_.DB1;
  QString where;
  // For example "profile — user@host:port", or "embedded" in Kestrel mode. The profile part is
  // left out when no profile name is set.
  if (!components_.profileName.empty())
    where = QText(components_.profileName) + " \u2014 ";
  where += uniaccess::GlobalSqlModeState().sqlMode == uniaccess::kSqlModeKestrel
               ? QString("embedded")
               : QText(connection.User() + "@" + connection.Host() + ":" + connection.Port());
  for (int index = 0; index < queries_->Count(); ++index) {
    QueryTab* tab = queries_->At(index);
    // A tab without its own database shows the toolbar's.
    const std::string database =
        !tab->Database().empty() ? tab->Database() : StdText(CBDatabase->currentText());
    tab->LabelConnection->setText(connected ? where + " \u2014 database " + QText(database)
                                            : QString("Not connected"));
  }
}

CompletionOffer TFormBrindle::CompletionAt(const std::string& text, std::size_t caret) {
  // Names only once the tree reached a server; keywords and functions always.
  static const app::CompletionNames kNone;
  // kNone, an empty static, stands in when the combo is empty, so OfferCompletion always gets a
  // name set.
  const std::shared_ptr<const app::CompletionNames> names =
      CBDatabase->count() > 0 ? names_->Names(components_.DB1, StdText(CBDatabase->currentText()))
                              : nullptr;
  return OfferCompletion(text, caret, names != nullptr ? *names : kNone,
                         uniaccess::GlobalSqlModeState().sqlMode);
}

// ---------------------------------------------------------------- menus

void TFormBrindle::AddQueryTabItems(QMenu* file) {
  // These two items are made elsewhere and only get their keys here.
  WithKeys(findChild<QAction*>("OpenSQLfile1"), {QKeySequence::Open});
  WithKeys(findChild<QAction*>("SaveSQLas1"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
  WithKeys(MenuItem(file, "SaveSQL1", "Save SQL", [this] { commands_->files.SaveSql(); }),
           {QKeySequence::Save});
  file->addSeparator();
  WithKeys(MenuItem(file, "NewQueryTab1", "New query tab", [this] { queries_->Add(); }),
           {QKeySequence(Qt::CTRL | Qt::Key_T)});
  // The current tab's index is passed to the same close that the tab's own close button uses.
  WithKeys(MenuItem(file, "CloseQueryTab1", "Close query tab",
                    [this] { CloseQueryTab(queries_->IndexOf(queries_->Current())); }),
           {QKeySequence(Qt::CTRL | Qt::Key_W)});
  MenuItem(file, "RenameQueryTab1", "Rename query tab\u2026",
           [this] { RenameQueryTab(queries_->IndexOf(queries_->Current())); });
  WithKeys(MenuItem(file, "NextQueryTab1", "Next query tab", [this] { queries_->Step(1); }),
           {QKeySequence(Qt::CTRL | Qt::Key_Tab)});
  WithKeys(
      MenuItem(file, "PreviousQueryTab1", "Previous query tab", [this] { queries_->Step(-1); }),
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
}

void TFormBrindle::BuildEditMenu() {
  QMenu* edit = menuBar()->addMenu("&Edit");
  edit->menuAction()->setObjectName("Edit1");
  // Looked up each time an item fires, so the items act on the tab current then, not at build
  // time.
  auto current = [this] { return queries_->Current(); };
  WithKeys(MenuItem(edit, "Find1", "&Find\u2026", [current] { current()->Finder->Open(false); }),
           {QKeySequence(Qt::CTRL | Qt::Key_F)});
  WithKeys(
      MenuItem(edit, "Replace1", "&Replace\u2026", [current] { current()->Finder->Open(true); }),
      {QKeySequence(Qt::CTRL | Qt::Key_H)});
  WithKeys(MenuItem(edit, "GoToLine1", "&Go to line\u2026", [this] { GoToLine(); }),
           {QKeySequence(Qt::CTRL | Qt::Key_G)});
  edit->addSeparator();
  WithKeys(MenuItem(edit, "ToggleComment1", "Toggle &comment",
                    [current] { current()->Editor->ToggleComments(); }),
           {QKeySequence(Qt::CTRL | Qt::Key_Slash)});
  WithKeys(
      MenuItem(edit, "Complete1", "&Complete", [current] { current()->Editor->Complete(true); }),
      {QKeySequence(Qt::CTRL | Qt::Key_Space)});
}

void TFormBrindle::AddRunItems(QMenu* run) {
  // F3 keeps its meaning wherever the focus is in the window.
  WithKeys(findChild<QAction*>("RunLastSQL1"), {QKeySequence(Qt::Key_F3)});
  WithKeys(findChild<QAction*>("RunAllSQL1"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
                                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter)});
  WithKeys(MenuItem(run, "RunStatement1", "Run &statement",
                    [this] { commands_->sql.RunStatementAtCaret(); }),
           {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
}

// ---------------------------------------------------------------- commands of the tabs

void TFormBrindle::CloseQueryTab(int index) {
  // A tab that At cannot find ends the close quietly. The tab is made current first, so the
  // confirmation is about the tab in view.
  QueryTab* tab = queries_->At(index);
  if (tab == nullptr)
    return;
  queries_->Pages->setCurrentWidget(tab);
  if (!commands_->files.ConfirmCloseTab())
    return;
  // The rest of one of its results may still be arriving.
  StopBackgroundWork();
  // The index is taken again from the tab itself after the confirmation and the stop.
  queries_->Remove(queries_->IndexOf(tab));
}

void TFormBrindle::RenameQueryTab(int index) {
  QueryTab* tab = queries_->At(index);
  if (tab == nullptr)
    return;
  // The current title is offered, and a cancelled box leaves the name as it was.
  const std::optional<std::string> title =
      platform::Dialogs().InputBox("Rename query tab", "Name:", StdText(tab->Title()));
  if (title)
    queries_->Rename(queries_->IndexOf(tab), QText(*title));
}

void TFormBrindle::CloseResultPage(ResultPage& page) {
  QueryTab* tab = queries_->TabOf(page);
  if (tab == nullptr)
    return;
  // Made current first, since CloseResult is given no page.
  tab->Results->setCurrentWidget(&page);
  commands_->result.CloseResult();
}

void TFormBrindle::GoToLine() {
  QueryTab* tab = queries_->Current();
  SqlEditor* editor = tab->Editor;
  const int lines = editor->document()->blockCount();
  const QString current = QString::number(editor->textCursor().blockNumber() + 1);
  const std::optional<std::string> answer = platform::Dialogs().InputBox(
      "Go to line", "Line (1-" + std::to_string(lines) + "):", StdText(current));
  if (!answer)
    return;
  bool number = false;
  // Text that is not a number leaves the caret where it is.
  const int line = QText(*answer).trimmed().toInt(&number);
  if (!number)
    return;
  const QTextBlock block = editor->document()->findBlockByNumber(std::clamp(line, 1, lines) - 1);
  QTextCursor cursor(block);
  editor->setTextCursor(cursor);
  editor->centerCursor();
  editor->setFocus();
}

void TFormBrindle::ApplyFonts() {
  for (int index = 0; index < queries_->Count(); ++index) {
    QueryTab* tab = queries_->At(index);
    tab->Editor->setFont(editorFont_);
    for (int page = 0; page < tab->ResultCount(); ++page)
      tab->ResultAt(page)->Grid->setFont(gridFont_);
  }
  // Q1's hidden grid and the messages box follow the grid font too.
  q1Page_->Grid->setFont(gridFont_);
  MemoMessages->setFont(gridFont_);
}

void TFormBrindle::RefreshHistory() {
  // The search box's text filters the entries shown.
  PanelHistory->ShowEntries(
      commands_->history.Search(StdText(PanelHistory->EditHistorySearch->text())));
}

void TFormBrindle::RestoreQueryTabs() {
  // Without a data folder no store is set, so the tabs are neither restored nor kept.
  if (startup_.dataDirectory.empty())
    return;
  queries_->SetStore(std::make_unique<QueryTabStore>(startup_.dataDirectory + "tabs/"));
  queries_->Restore();
}

}  // namespace app
