/*
 * TFormBrindle is the main window: its constructor builds the toolbar, the tree, editor and pages
 * work area, the status bar, the menus and the popups, and nearly every user action goes through
 * Guarded, which runs it on a CommandGuard that can refuse a second command while one is running.
 * A BackgroundRunner does long work, and its busy changes turn connection widgets and actions off
 * and on and drive a timer that shows the elapsed time and the rows fetched. On the first show the
 * splitter sizes are applied and the connection panel comes up; connecting hides the panel and
 * enables the work area again. A close waits while a command runs; otherwise it saves the tabs,
 * closes the connections and writes the settings.
 */
#include "app/window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/commands/blob_cell_commands.h"
#include "app/commands/command_guard.h"
#include "app/commands/name_catalog.h"
#include "app/commands/print_commands.h"
#include "app/commands/sql_builder_commands.h"
#include "app/window/about_box.h"
#include "app/window/background_runner.h"
#include "app/window/connect_panel.h"
#include "app/window/data_editor.h"
#include "app/window/history_panel.h"
#include "app/window/main_window_host.h"
#include "app/window/merge_window.h"
#include "app/window/print_preview.h"
#include "app/window/query_tab.h"
#include "app/window/query_tabs.h"
#include "app/window/result_page.h"
#include "app/window/sql_editor.h"
#include "app/window/tree_nodes.h"
#include "dataset/qt/dataset_table_model.h"
#include "platform/qt/qt_text.h"
#include "platform/user_dialogs.h"
#include "querybuilder/qt/wrenfold_dialog.h"
#include "translation/qt/translate_form.h"
#include "translation/translation.h"
#include "uniaccess/sql_mode.h"

namespace app {
namespace {

using platform::qt::QText;
using platform::qt::StdText;
using translation::TranslateText;

// These fix the heights of PanelTop and PanelStatus through setFixedHeight in BuildToolbar and
// BuildStatusPanel.
constexpr int kToolbarHeight = 49;
constexpr int kStatusHeight = 29;
// How often the elapsed time and the rows fetched are shown while running.
constexpr int kRunningRefreshMs = 250;
// A first start opens this large (or at most 90% of the screen), centred.
constexpr QSize kFirstStartSize(1100, 720);
// How much of a restored window must be on a screen for it to be reachable.
constexpr QSize kVisiblePart(120, 40);

// The screen's free area, where a new window is placed.
QRect AvailableArea() {
  // When there is no primary screen, a 1280 by 800 area at the origin is used instead.
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

// Whether enough of the frame lies on some screen to grab and move it.
bool IsReachable(const QRect& frame) {
  // The overlap counts on one screen at a time, so a frame split across two screens with less than
  // 120 by 40 on each is unreachable; a frame at x = -1000 that is 1100 wide, on a screen starting
  // at 0, shares only 100 pixels of width and fails.
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect shared = frame.intersected(screen->availableGeometry());
    if (shared.width() >= kVisiblePart.width() && shared.height() >= kVisiblePart.height()) {
      return true;
    }
  }
  return false;
}

// The icon comes from the parent's style, so it follows the platform theme; buttons are flat until
// hovered and share one 24 by 24 icon size.
QToolButton* SpeedButton(QWidget* parent, const char* name, const char* hint,
                         QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(hint);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setAutoRaise(true);
  button->setIconSize(QSize(24, 24));
  return button;
}

QLabel* NamedLabel(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  return label;
}

// A size of zero or below keeps the font's default point size and changes only the family.
QFont FontOf(const std::string& name, int size) {
  QFont font(QText(name));
  if (size > 0) {
    font.setPointSize(size);
  }
  return font;
}

// Walks up the parents from node, and a node counts as lying within itself.
bool IsWithin(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor) {
  for (; node != nullptr; node = node->parent()) {
    if (node == ancestor) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The runner is created and installed first so that blocking calls made by any of the later
// objects already go through it; host_ is made before the guard and the command sets because each
// of them takes it.
TFormBrindle::TFormBrindle(StartupInfo startup) : startup_(std::move(startup)) {
  runner_ = std::make_unique<BackgroundRunner>();
  // The runner installed before this one is kept and put back in the destructor.
  previousRunner_ = platform::InstallBlockingCallRunner(runner_.get());
  runner_->onBusyChanged = [this](bool busy) { BusyChanged(busy); };
  host_ = std::make_unique<MainWindowHost>(*this);
  guard_ = std::make_unique<CommandGuard>(host_.get());
  commands_ = std::make_unique<ClientCommands>(*host_);
  sqlBuilder_ = std::make_unique<SqlBuilderCommands>(
      *host_, [this](querybuilder::TWrenEngine& engine, int buttonMask) {
        querybuilder::qt::TWrenfoldDialog builder;
        builder.SetEngine(&engine);
        builder.SetButtonMask(buttonMask);
        return builder.Execute(this) ? std::optional(builder.SQL()) : std::nullopt;
      });
  printOutput_ = std::make_unique<QtPrintOutput>(this);
  printCommands_ = std::make_unique<PrintCommands>(*host_, *printOutput_);
  StartupView& view = *this;
  startupCommands_ = std::make_unique<StartupCommands>(*host_, view, commands_->connection,
                                                       commands_->sql, commands_->files);
  names_ = std::make_unique<NameCatalog>();
  // Without a data directory history_ stays null; the directory is joined to the file name as it
  // stands, so it has to end in a separator.
  if (!startup_.dataDirectory.empty())
    history_ = std::make_unique<QueryHistory>(startup_.dataDirectory + "history.txt");
  setObjectName("FormBrindle");
  setWindowTitle("Brindle");
  setFont(QFont("MS Sans Serif"));

  auto* central = new QWidget(this);
  central->setObjectName("PanelMain");
  setCentralWidget(central);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // These three create PanelTop, SplitterVertical and PanelStatus, so they must run before the
  // widgets are added to the layout; the menus come after because their actions are looked up by
  // name further down.
  BuildToolbar();
  BuildWorkArea();
  BuildStatusPanel();
  layout->addWidget(PanelTop);
  layout->addWidget(SplitterVertical, 1);
  layout->addWidget(PanelStatus);
  BuildMenus();
  BuildPopupMenus();

  // The connection panel covers the editor and the pages while it is shown.
  QWidget* right = SplitterHorizontal->parentWidget();
  // The panel goes into the same grid cell, 0 0, as SplitterHorizontal, so it lies on top of it;
  // the cast relies on BuildWorkArea having given that widget a QGridLayout.
  PanelConnect = new TConnectPanel(right);
  static_cast<QGridLayout*>(right->layout())->addWidget(PanelConnect, 0, 0);
  PanelConnect->hide();
  PanelConnect->onCommand = [this](const std::function<void()>& command) { Guarded(command); };
  PanelConnect->onConnect = [this] { ConnectFromPanel(); };

  // Every expansion reads the node's children again, through the guard.
  connect(TreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
    if (RefusedWhileRunning()) {
      // Its children are read once the connection is free again.
      node->setExpanded(false);
      return;
    }
    Guarded([this, node] { ExpandTreeNode(node); });
  });
  // Filtering the viewport sees mouse presses before the tree acts on them, which lets eventFilter
  // refuse them and remember the node pressed.
  TreeView->viewport()->installEventFilter(this);
  OnSignal(TreeView, &QTreeWidget::itemClicked, [this] { TreeClicked(); });
  AboutBox = new TAboutBox(this);
  FormdataEditor = new TFormdataEditor(this);
  runningTimer_ = new QTimer(this);
  runningTimer_->setInterval(kRunningRefreshMs);
  connect(runningTimer_, &QTimer::timeout, this, [this] { ShowRunningState(); });
  // SBPrint is a local of BuildToolbar, so it is found by its object name; these widgets follow
  // the runner's busy state only.
  connectionWidgets_ = {BtnRun, CBDatabase, CBSQLmode, findChild<QToolButton*>("SBPrint")};
  // Actions are found by object name, and a name with no action is skipped; the menu titles
  // Database1, Tools1 and Run1 are listed too, so their whole menus are turned off.
  for (const char* name :
       {"Database1",  "Create1",       "Drop1",       "Export1",       "Import1",
        "Tools1",     "Mergetables1",  "SQLbuilder1", "Run1",          "RunLastSQL1",
        "RunAllSQL1", "ReConnect1",    "RinLastSQL1", "RunAllSQL2",    "SaveResult1",
        "Refresh1",   "RunStatement1", "Print1",      "Close1",        "Dropdatabase1",
        "Droptable1", "Viewdata1",     "EditTable1",  "Emtytable1",    "Showtablestructure1",
        "Export2",    "Import2",       "Refresh2",    "Reindextable1", "Dropindex1"}) {
    if (auto* action = findChild<QAction*>(name))
      connectionActions_.push_back(action);
  }
  // Once the widgets are in, so the window's least size is known.
  PlaceCentred(kFirstStartSize);
}

TFormBrindle::~TFormBrindle() {
  // The result pages are child widgets and outlive the members: the
  // results they own close now, while their connection is still there,
  // and their grids stop reading the data sources.
  for (int index = 0; index < queries_->Count(); ++index)
    queries_->ClearResults(*queries_->At(index));
  // The page of q1Page_ is released as well as each query tab's results.
  q1Page_->ReleaseResult();
  // What closes the connections later runs on this thread.
  runner_->onBusyChanged = nullptr;
  platform::InstallBlockingCallRunner(previousRunner_);
  // The runner is destroyed only after the previous one is installed again, so no blocking call
  // reaches it once it is gone.
  runner_.reset();
}

CommandHost& TFormBrindle::Host() {
  return *host_;
}

std::string TFormBrindle::SettingsPath() const {
  return startup_.settingsDirectory + kSettingsFileName;
}

// The command runs through the guard, which may refuse it while another runs.
void TFormBrindle::Guarded(const std::function<void()>& command) {
  guard_->Run(command);
  if (closePending_ && !guard_->Busy()) {
    // The command that was waiting when the close came has ended.
    closePending_ = false;
    // The close is posted with a zero timer rather than made here, so it happens after the guard's
    // Run has returned and the call stack has unwound.
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

// Two things can run: a statement run, which is only told of the cancel through a flag, and the
// background runner, which is cancelled directly; the label is refreshed at once so it shows
// "Cancelling".
void TFormBrindle::CancelRunning() {
  if (statementRunGoing_)
    statementRunCancelAsked_ = true;
  if (runner_->Busy()) {
    runner_->Cancel();
    ShowRunningState();
  }
}

// The cancel flag is reset both when a run starts and when it ends, so a cancel asked during one
// run never carries over to the next; Cancel stays enabled while either a run or the runner is
// going.
void TFormBrindle::SetStatementRunGoing(bool going) {
  statementRunGoing_ = going;
  statementRunCancelAsked_ = false;
  SBCancel->setEnabled(going || runner_->Busy());
}

// The progress function is kept for ShowRunningState to sample; the finished wrapper clears it
// before calling finished, so no sample is taken after the work has ended.
void TFormBrindle::StartBackgroundWork(std::function<void()> work, std::function<void()> cancel,
                                       std::function<int64_t()> progress,
                                       std::function<void()> finished) {
  backgroundProgress_ = std::move(progress);
  runner_->Start(std::move(work), std::move(cancel), [this, finished = std::move(finished)] {
    backgroundProgress_ = nullptr;
    // Not refused when a command runs meanwhile (a dialog open): the end of
    // the work is reported whatever else happens; a failure is shown.
    RunGuarded(host_.get(), finished);
  });
}

// Does nothing when idle; otherwise it cancels and blocks until the worker has finished.
void TFormBrindle::StopBackgroundWork() {
  if (!runner_->Busy())
    return;
  runner_->Cancel();
  runner_->WaitUntilIdle();
}

// Answers true, after calling the guard's Refuse, when either a command or background work is
// going; callers then drop the action they were about to take.
bool TFormBrindle::RefusedWhileRunning() {
  if (!guard_->Busy() && !runner_->Busy())
    return false;
  guard_->Refuse();
  return true;
}

// Actions stay off while the connection panel is up even when nothing runs, whereas the widgets
// follow only the busy state.
void TFormBrindle::BusyChanged(bool busy) {
  const bool panelUp = PanelConnect != nullptr && PanelConnect->isVisible();
  for (QWidget* widget : connectionWidgets_)
    widget->setEnabled(!busy);
  for (QAction* action : connectionActions_)
    action->setEnabled(!busy && !panelUp);
  SBCancel->setEnabled(busy || statementRunGoing_);
  if (busy) {
    runningTimer_->start();
  } else {
    runningTimer_->stop();
    // The row count goes back to -1, which means unknown, so the next run does not start by
    // showing the previous count.
    rowsArrived_ = -1;
  }
  ShowRunningState();
}

void TFormBrindle::ShowRunningState() {
  // The progress is sampled before the busy check, so rowsArrived_ holds the latest count even
  // when the label is cleared.
  if (backgroundProgress_)
    rowsArrived_ = backgroundProgress_();
  if (!runner_->Busy()) {
    LabelRunning->clear();
    return;
  }
  // With 1234 ms gone and 500 rows arrived, the label reads "Running 1.2 s, 500 rows"
  // (translated); after a cancel is asked the word is "Cancelling".
  QString text =
      QText(TranslateText(runner_->CancelAsked() ? "Cancelling" : "Running")) + " " +
      QString::number(static_cast<double>(runner_->BusyMilliseconds()) / 1000.0, 'f', 1) + " s";
  if (rowsArrived_ >= 0)
    text += ", " + QString::number(rowsArrived_) + " " + QText(TranslateText("rows"));
  LabelRunning->setText(text);
}

// Connects a signal of any sender to a command run through Guarded; the signal's arguments are
// dropped.
template <typename Sender, typename Signal>
void TFormBrindle::OnSignal(Sender* sender, Signal signal, std::function<void()> command) {
  connect(sender, signal, this, [this, command = std::move(command)] { Guarded(command); });
}

// Without a command the action is only created and named, and the caller connects it itself, as
// Exit1 is connected to close.
QAction* TFormBrindle::MenuItem(QMenu* menu, const char* name, const char* caption,
                                std::function<void()> command) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  if (command) {
    OnSignal(action, &QAction::triggered, std::move(command));
  }
  return action;
}

// The model's current row is moved to the grid's row, and a field is answered only when the model
// actually reached that row; with no current cell, or a row the model could not reach, the answer
// is null.
dataset::TField* TFormBrindle::ResultCellField() {
  ResultPage& page = CurrentResultPage();
  const QModelIndex cell = page.Grid->currentIndex();
  if (!cell.isValid())
    return nullptr;
  page.Model->SetCurrentRow(cell.row());
  return cell.row() == page.Model->CurrentRow() ? page.Model->FieldAt(cell.column()) : nullptr;
}

// ---------------------------------------------------------------- layout

void TFormBrindle::BuildToolbar() {
  PanelTop = new QWidget(centralWidget());
  PanelTop->setObjectName("PanelTop");
  PanelTop->setFixedHeight(kToolbarHeight);
  auto* row = new QHBoxLayout(PanelTop);
  row->setContentsMargins(4, 2, 4, 2);
  auto* open = SpeedButton(PanelTop, "SBOpen", "Open SQL", QStyle::SP_DialogOpenButton);
  auto* save = SpeedButton(PanelTop, "SBSave", "Save SQL", QStyle::SP_DialogSaveButton);
  auto* clear = SpeedButton(PanelTop, "SBNew", "New SQL", QStyle::SP_FileIcon);
  auto* print = SpeedButton(PanelTop, "SBPrint", "Print result", QStyle::SP_FileDialogDetailedView);
  auto* about = SpeedButton(PanelTop, "SBHelp", "About", QStyle::SP_MessageBoxQuestion);
  auto* exit = SpeedButton(PanelTop, "SBExit", "Exit application", QStyle::SP_DialogCloseButton);
  CBDatabase = new QComboBox(PanelTop);
  CBDatabase->setObjectName("CBDatabase");
  // The database list is editable, so a name that is not in the list can also be typed.
  CBDatabase->setEditable(true);
  // Narrow enough that the toolbar, Cancel included, fits a small screen.
  CBDatabase->setMinimumWidth(120);
  CBSQLmode = new QComboBox(PanelTop);
  CBSQLmode->setObjectName("CBSQLmode");
  // The modes are added in the order the backend gives them, and a combo index is the mode number
  // passed to ChangeSqlMode.
  for (const char* mode : uniaccess::SqlModeNames()) {
    CBSQLmode->addItem(mode);
  }
  CBSQLmode->setCurrentIndex(0);
  BtnRun = new QPushButton("F3 Run last query", PanelTop);
  BtnRun->setObjectName("BtnRun");
  SBCancel = SpeedButton(PanelTop, "SBCancel", "Cancel the running statement (Esc)",
                         QStyle::SP_BrowserStop);
  SBCancel->setEnabled(false);
  for (QWidget* widget : {static_cast<QWidget*>(open), static_cast<QWidget*>(save),
                          static_cast<QWidget*>(clear), static_cast<QWidget*>(print)}) {
    row->addWidget(widget);
  }
  row->addSpacing(8);
  row->addWidget(NamedLabel(PanelTop, "LabelDatabase", "Database:"));
  row->addWidget(CBDatabase);
  row->addSpacing(8);
  row->addWidget(NamedLabel(PanelTop, "LabelSQLmode", "SQL mode:"));
  row->addWidget(CBSQLmode);
  row->addSpacing(8);
  row->addWidget(BtnRun);
  row->addWidget(SBCancel);
  row->addStretch();
  row->addWidget(about);
  row->addWidget(exit);

  OnSignal(about, &QToolButton::clicked, [this] { AboutBox->exec(); });
  // Closing is not a command: close() leads to the close handler, which
  // runs through the guard itself (and is refused while a command runs).
  connect(exit, &QToolButton::clicked, this, &QWidget::close);
  OnSignal(open, &QToolButton::clicked, [this] { commands_->files.OpenSqlFile(); });
  OnSignal(save, &QToolButton::clicked, [this] { commands_->files.SaveSqlFile(); });
  OnSignal(clear, &QToolButton::clicked, [this] { commands_->files.ClearSqlEditor(); });
  OnSignal(print, &QToolButton::clicked, [this] { printCommands_->PrintResult(); });
  OnSignal(BtnRun, &QPushButton::clicked, [this] { commands_->sql.RunLastSql(); });
  // Not through the guard: Cancel is meant for while a command runs.
  connect(SBCancel, &QToolButton::clicked, this, [this] { CancelRunning(); });
  // activated fires only on a user's choice, so setCurrentIndex calls such as those in ShowSqlMode
  // and ConnectFromPanel do not run ChangeSqlMode; a -1 index becomes mode 0.
  connect(CBSQLmode, qOverload<int>(&QComboBox::activated), this, [this](int mode) {
    Guarded([this, mode] { commands_->connection.ChangeSqlMode(std::max(0, mode)); });
  });
}

void TFormBrindle::BuildStatusPanel() {
  PanelStatus = new QFrame(centralWidget());
  PanelStatus->setObjectName("PanelStatus");
  static_cast<QFrame*>(PanelStatus)->setFrameShape(QFrame::StyledPanel);
  PanelStatus->setFixedHeight(kStatusHeight);
  auto* row = new QHBoxLayout(PanelStatus);
  row->setContentsMargins(4, 0, 4, 0);
  LabelStatus = new QLabel(PanelStatus);
  LabelStatus->setObjectName("LabelStatus");
  LabelRunning = new QLabel(PanelStatus);
  LabelRunning->setObjectName("LabelRunning");
  CBLanguages = new QComboBox(PanelStatus);
  CBLanguages->setObjectName("CBLanguages");
  EditRowNo = new QLineEdit(PanelStatus);
  EditRowNo->setObjectName("EditRowNo");
  EditRowNo->setReadOnly(true);
  EditRowNo->setMaximumWidth(100);
  row->addWidget(LabelStatus, 1);
  row->addWidget(LabelRunning);
  row->addWidget(NamedLabel(PanelStatus, "LabelLanguage", "Language:"));
  row->addWidget(CBLanguages);
  row->addWidget(NamedLabel(PanelStatus, "LabelRowsNo", "Rows No:"));
  row->addWidget(EditRowNo);
  // Choosing a language runs LanguageChosen through the guard; only a user's choice counts, as
  // with the SQL mode.
  connect(CBLanguages, qOverload<int>(&QComboBox::activated), this,
          [this] { Guarded([this] { startupCommands_->LanguageChosen(); }); });
}

void TFormBrindle::BuildWorkArea() {
  // Qt::Horizontal places the tree and the right side next to each other, so this splitter's
  // handle is a vertical bar; SplitterHorizontal below stacks the editor above the pages.
  SplitterVertical = new QSplitter(Qt::Horizontal, centralWidget());
  SplitterVertical->setObjectName("SplitterVertical");
  SplitterVertical->setChildrenCollapsible(false);
  TreeView = new QTreeWidget(SplitterVertical);
  TreeView->setObjectName("TreeView");
  TreeView->setHeaderHidden(true);
  TreeView->setMinimumWidth(10);

  auto* right = new QWidget(SplitterVertical);
  right->setObjectName("PanelRight");
  auto* rightLayout = new QGridLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  SplitterHorizontal = new QSplitter(Qt::Vertical, right);
  SplitterHorizontal->setObjectName("SplitterHorizontal");
  SplitterHorizontal->setChildrenCollapsible(false);
  rightLayout->addWidget(SplitterHorizontal, 0, 0);

  // PCBottom is built without a parent and is adopted when it is added to SplitterHorizontal.
  PCBottom = new QTabWidget;
  PCBottom->setObjectName("PCBottom");
  PCBottom->setMinimumHeight(10);
  // The editors and, under them, their result tabs (main_window_editor.cpp).
  BuildQueryTabs();
  SplitterHorizontal->addWidget(queries_->Pages);
  SplitterHorizontal->addWidget(PCBottom);
  auto* resultPage = new QWidget;
  resultPage->setObjectName("TabResult");
  auto* resultLayout = new QVBoxLayout(resultPage);
  resultLayout->setContentsMargins(0, 0, 0, 0);
  resultLayout->addWidget(queries_->ResultStack);
  MemoMessages = new QPlainTextEdit;
  MemoMessages->setObjectName("MemoMessages");
  MemoMessages->setReadOnly(true);
  MemoMessages->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoMessages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoMessages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PCBottom->addTab(resultPage, "Result");
  PCBottom->addTab(MemoMessages, "Messages");
  PCBottom->addTab(PanelHistory, "History");
  // Index 1 is the Messages page, which is shown first.
  PCBottom->setCurrentIndex(1);

  // Extra space goes to the right side and to the editor, so the tree and the pages keep their
  // sizes when the window grows.
  SplitterVertical->setStretchFactor(1, 1);
  SplitterHorizontal->setStretchFactor(0, 1);
  // Each drag of a divider is followed by a clamp of that splitter's sizes.
  OnSignal(SplitterVertical, &QSplitter::splitterMoved, [this] { ClampTreeWidth(); });
  OnSignal(SplitterHorizontal, &QSplitter::splitterMoved, [this] { ClampBottomHeight(); });
}

void TFormBrindle::BuildMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu("&File");
  // Menu actions carry object names because connectionActions_ and SetWorkAreaEnabled find them by
  // name.
  file->menuAction()->setObjectName("File1");
  MenuItem(file, "OpenSQLfile1", "&Open SQL file", [this] { commands_->files.OpenSqlFile(); });
  MenuItem(file, "SaveSQLas1", "&Save SQL as", [this] { commands_->files.SaveSqlFile(); });
  AddQueryTabItems(file);
  file->addSeparator();
  // Exit1 gets no command and goes straight to close, because the close handler runs through the
  // guard itself.
  connect(MenuItem(file, "Exit1", "&Exit"), &QAction::triggered, this, &QWidget::close);

  BuildEditMenu();

  QMenu* database = bar->addMenu("&Database");
  database->menuAction()->setObjectName("Database1");
  MenuItem(database, "Create1", "&Create", [this] { commands_->objects.CreateDatabase(); });
  MenuItem(database, "Drop1", "&Drop", [this] { commands_->objects.DropDatabase(); });
  MenuItem(database, "Export1", "&Export", [this] { commands_->transfers.ExportNode(); });
  MenuItem(database, "Import1", "&Import", [this] { commands_->transfers.ImportNode(); });
  MenuItem(database, "Reindex1", "&Reindex");  // no command attached

  QMenu* tools = bar->addMenu("&Tools");
  tools->menuAction()->setObjectName("Tools1");
  // The merge dialog runs modally inside the guard, so other commands are refused until it closes.
  MenuItem(tools, "Mergetables1", "Merge tables", [this] {
    // A fresh window per use; closing it puts the SQL mode back.
    TFormMerge merge(this);
    merge.exec();
  });
  MenuItem(tools, "SQLbuilder1", "SQL builder", [this] { sqlBuilder_->OpenSqlBuilder(); });

  QMenu* run = bar->addMenu("&Run");
  run->menuAction()->setObjectName("Run1");
  MenuItem(run, "RunLastSQL1", "F3 &Run Last SQL", [this] { commands_->sql.RunLastSql(); });
  MenuItem(run, "RunAllSQL1", "Run &All SQL", [this] { commands_->sql.RunAllSql(); });
  AddRunItems(run);

  QAction* reconnect = bar->addAction("ReConnect");
  reconnect->setObjectName("ReConnect1");
  OnSignal(reconnect, &QAction::triggered, [this] { ShowConnectPanel(); });

  QMenu* help = bar->addMenu("&Help");
  help->menuAction()->setObjectName("Help1");
  MenuItem(help, "About1", "About", [this] { AboutBox->exec(); });
  // Each entry pairs an action name and caption with a help file; helpFile is copied into each
  // lambda so that every item opens its own file.
  const struct {
    const char* name;
    const char* caption;
    HelpFile file;
  } helpItems[] = {{"SQLsintax1", "SQL sintax", HelpFile::kSqlSyntax},
                   {"Licence1", "Licence", HelpFile::kLicence},
                   {"MySQLhelp1", "MySQL help", HelpFile::kMysql},
                   {"Interbasehelp1", "Interbase help", HelpFile::kInterbase},
                   {"BDEHelp1", "BDE Help", HelpFile::kBde},
                   {"KestrelTableHelp1", "KestrelTable Help", HelpFile::kKestrel},
                   {"MSDEhelp1", "MSDE help", HelpFile::kMsde}};
  for (const auto& item : helpItems) {
    const HelpFile helpFile = item.file;
    MenuItem(help, item.name, item.caption,
             [this, helpFile] { startupCommands_->OpenHelpFile(helpFile); });
  }

  // Exit2 and Help1 are the two names that SetWorkAreaEnabled keeps enabled while the connection
  // panel is up.
  QAction* exitItem = bar->addAction("&Exit");
  exitItem->setObjectName("Exit2");
  connect(exitItem, &QAction::triggered, this, &QWidget::close);
}

void TFormBrindle::BuildPopupMenus() {
  PopupSQL = new QMenu(this);
  PopupSQL->setObjectName("PopupSQL");
  MenuItem(PopupSQL, "RinLastSQL1", "Rin Last SQL", [this] { commands_->sql.RunLastSql(); });
  MenuItem(PopupSQL, "RunAllSQL2", "Run All SQL", [this] { commands_->sql.RunAllSql(); });
  MenuItem(PopupSQL, "OpenSQLfile2", "Open SQL file", [this] { commands_->files.OpenSqlFile(); });
  MenuItem(PopupSQL, "SaveSQLas2", "Save SQL as", [this] { commands_->files.SaveSqlFile(); });
  MenuItem(PopupSQL, "ClearSQLeditor1", "Clear SQL editor",
           [this] { commands_->files.ClearSqlEditor(); });
  // SetFont takes 1 for the editor, 2 for the tree, and any other number for the result grid.
  MenuItem(PopupSQL, "SetFont1", "Set Font", [this] { SetFont(1); });
  // Each editor colors itself and copies its own text as RTF.
  QAction* copyAsRtf = PopupSQL->addAction("Copy as RTF");
  copyAsRtf->setObjectName("CopyasRTF1");
  connect(copyAsRtf, &QAction::triggered, this,
          [this] { static_cast<SqlEditor*>(MemoSQL)->CopyAsRtfAction().trigger(); });

  PopupGrid = new QMenu(this);
  PopupGrid->setObjectName("PopupGrid");
  MenuItem(PopupGrid, "SaveResult1", "Eredmény &mentése CSV/XML -be",
           [this] { commands_->result.SaveResult(); });
  MenuItem(PopupGrid, "Refresh1", "&Frissités", [this] { commands_->result.RefreshResult(); });
  MenuItem(PopupGrid, "Print1", "&Nyomtatás", [this] { printCommands_->PrintResult(); });
  MenuItem(PopupGrid, "Close1", "&Bezárás", [this] { commands_->result.CloseResult(); });
  MenuItem(PopupGrid, "SetFont3", "Set Font", [this] { SetFont(3); });
  // A result's BLOB or memo cell is saved as its bytes; results are not
  // edited, so a file is loaded into a cell in the data editor.
  QAction* saveCell = MenuItem(PopupGrid, "SaveToFile2", "Save to file\u2026", [this] {
    // The field may be null when no cell is current or its row could not be reached.
    SaveBlobCellToFile(BlobCell(ResultCellField()), settings_.outDir);
  });
  saveCell_ = saveCell;

  // The tree popup is parented to TreeView, not to the window.
  PopupTree = new QMenu(TreeView);
  PopupTree->setObjectName("PopupTree");
  // The drop is skipped while the database box is empty.
  MenuItem(PopupTree, "Dropdatabase1", "Drop database", [this] {
    if (!CBDatabase->currentText().isEmpty())
      commands_->objects.DropDatabase();
  });
  MenuItem(PopupTree, "Droptable1", "Drop table", [this] { commands_->objects.DropTable(); });
  MenuItem(PopupTree, "Viewdata1", "View data", [this] { commands_->objects.ViewData(); });
  MenuItem(PopupTree, "EditTable1", "Edit Table", [this] { commands_->dataEditor.EditTable(); });
  MenuItem(PopupTree, "Emtytable1", "Emty table", [this] { commands_->objects.EmptyTable(); });
  MenuItem(PopupTree, "Showtablestructure1", "Show table structure",
           [this] { commands_->objects.ShowTableStructure(); });
  MenuItem(PopupTree, "Export2", "Export", [this] { commands_->transfers.ExportNode(); });
  MenuItem(PopupTree, "Import2", "Import", [this] { commands_->transfers.ImportNode(); });
  MenuItem(PopupTree, "Refresh2", "Refresh", [this] { commands_->tree.RebuildTree(); });
  MenuItem(PopupTree, "SetFont2", "Set Font", [this] { SetFont(2); });
  MenuItem(PopupTree, "Reindextable1", "&Reindex table",
           [this] { commands_->objects.ReindexTable(); });
  MenuItem(PopupTree, "Dropindex1", "Drop index", [this] { commands_->objects.DropIndex(); });
  MenuItem(PopupTree, "Showobject1", "Show", [this] { commands_->objects.ShowObject(); });
}

// ---------------------------------------------------------------- events

bool TFormBrindle::eventFilter(QObject* watched, QEvent* event) {
  // Esc in the editor is consumed only while something runs; at other times it reaches the editor
  // as usual.
  if (watched == MemoSQL && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      (runner_->Busy() || statementRunGoing_)) {
    CancelRunning();
    return true;
  }
  // Ctrl+End is only held back while background work reports progress; returning false lets the
  // grid act on the key once every row is there.
  if (watched == DBGrid && event->type() == QEvent::KeyPress && backgroundProgress_ &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_End &&
      (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier)) {
    // The last row is the last of the result, not of the rows arrived so
    // far: wait for the rest (events handled, Cancel working), then go.
    runner_->WaitUntilIdle();
    return false;
  }
  // Presses are refused while running so that rememberedNode_ does not change under a command that
  // may be using it.
  if (watched == TreeView->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    // The running command may be using the remembered node, and the tree's
    // commands the connection.
    if (RefusedWhileRunning())
      return true;
    // The node under a right press becomes current and remembered, and on empty space it is
    // remembered as null, which the popup treats as the root level; the press is consumed so the
    // tree does not act on it too.
    if (press->button() == Qt::RightButton) {
      QTreeWidgetItem* node = TreeView->itemAt(press->pos());
      if (node != nullptr) {
        TreeView->setCurrentItem(node);
      }
      rememberedNode_ = node;
      const QPoint at = press->globalPosition().toPoint();
      Guarded([this, at] { ShowTreePopup(at); });
      return true;
    }
    if (press->button() == Qt::LeftButton) {
      // The node under the pointer is the one the press selects.
      rememberedNode_ = TreeView->itemAt(press->pos());
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFormBrindle::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Runs once, on the first show, when the splitters have real sizes for the stored sizes to be
  // fitted into.
  if (!activated_) {
    activated_ = true;
    ApplyPendingSplitterSizes();
    Guarded([this] { FirstActivation(); });
  }
}

void TFormBrindle::closeEvent(QCloseEvent* event) {
  if (guard_->Busy()) {
    // Closing would pull the connections from under the running command.
    // A command waiting for its call is cancelled, and the window closes
    // once it has ended; other commands (a dialog open) are left alone.
    guard_->Refuse();
    // When only a dialog is open and the runner is idle, the close is just ignored and not
    // remembered.
    if (runner_->Busy()) {
      closePending_ = true;
      runner_->Cancel();
    }
    event->ignore();
    return;
  }
  if (runner_->Busy()) {
    // The rest of a result is arriving: stop it and wait for the worker.
    runner_->Cancel();
    runner_->WaitUntilIdle();
  }
  // The order matters: the tabs are saved while the connections are still open, then the
  // connections close, and the settings are written last unless this is a batch run.
  Guarded([this] {
    queries_->SaveNow();
    commands_->connection.CloseAllConnections();
    if (!startupCommands_->BatchRun()) {
      WriteMainSettings(SettingsPath(), CollectSettings());
    }
  });
  event->accept();
}

// ---------------------------------------------------------------- start-up

bool TFormBrindle::RunCreateHandler() {
  // When the start-up handler fails, false goes back and the tabs are not restored.
  if (!startupCommands_->RunCreateHandler(startup_.arguments))
    return false;
  // A batch run ends before this: it leaves the tabs of the user's last
  // session alone.
  RestoreQueryTabs();
  return true;
}

int TFormBrindle::ExitCode() const {
  return startupCommands_->ExitCode();
}

std::string TFormBrindle::LanguageDirectory() const {
  return startupCommands_->LanguageDirectory();
}

std::string TFormBrindle::ProgramDirectory() const {
  return startup_.programDirectory;
}

// A languageNo outside the list leaves the combo's current language as it is; the editor and grid
// fonts are stored and applied through ApplyFonts, while the tree font is set directly.
void TFormBrindle::ShowSettings(const MainSettings& settings) {
  CBLanguages->clear();
  for (const std::string& language : settings.languages) {
    CBLanguages->addItem(QText(language));
  }
  if (settings.languageNo >= 0 && settings.languageNo < CBLanguages->count()) {
    CBLanguages->setCurrentIndex(settings.languageNo);
  }
  editorFont_ = FontOf(settings.fontName1, settings.fontSize1);
  gridFont_ = FontOf(settings.fontName3, settings.fontSize3);
  ApplyFonts();
  TreeView->setFont(FontOf(settings.fontName2, settings.fontSize2));
  if (settings.window) {
    RestorePlacement(*settings.window);
  }
}

// On a 1280 by 800 free area, 90 percent is 1152 by 720, so 1100 by 720 stays as it is; expandedTo
// comes after boundedTo, so the window's least size wins over the 90 percent limit.
void TFormBrindle::PlaceCentred(QSize size) {
  const QRect area = AvailableArea();
  size = size.boundedTo(area.size() * 9 / 10).expandedTo(minimumSizeHint());
  QRect frame(QPoint(0, 0), size);
  frame.moveCenter(area.center());
  setGeometry(frame);
}

void TFormBrindle::RestorePlacement(const WindowPlacement& placement) {
  const QRect frame(placement.left, placement.top, placement.width, placement.height);
  if (IsReachable(frame)) {
    setGeometry(frame);
  } else {
    // A screen that is gone (or a hand-edited file): the size, not the place.
    PlaceCentred(frame.size());
  }
  // Only the maximised bit is changed; the other window state bits are kept.
  setWindowState(placement.maximized ? windowState() | Qt::WindowMaximized
                                     : windowState() & ~Qt::WindowMaximized);
}

WindowPlacement TFormBrindle::CurrentPlacement() const {
  // The normal geometry is the one to come back to when a maximised window
  // is restored.
  const QRect frame = isMaximized() ? normalGeometry() : geometry();
  return {frame.x(), frame.y(), frame.width(), frame.height(), isMaximized()};
}

void TFormBrindle::ShowSqlMode(int sqlMode) {
  // A mode outside the list shows mode 0.
  CBSQLmode->setCurrentIndex(sqlMode >= 0 && sqlMode < CBSQLmode->count() ? sqlMode : 0);
}

// Sizes are kept as pending because, before the first show, the splitters have no size to divide;
// showEvent applies them again.
void TFormBrindle::ApplySizes(int treeWidth, int bottomHeight) {
  pendingTreeWidth_ = treeWidth;
  pendingBottomHeight_ = bottomHeight;
  ApplyPendingSplitterSizes();
}

void TFormBrindle::TranslateWindow() {
  QStringList languages;
  for (int i = 0; i < CBLanguages->count(); ++i) {
    languages << CBLanguages->itemText(i);
  }
  const int languageIndex = CBLanguages->currentIndex();
  translation::TranslateForm(*this);
  CBLanguages->clear();
  CBLanguages->addItems(languages);
  CBLanguages->setCurrentIndex(languageIndex);
}

void TFormBrindle::ForgetRememberedNode() {
  rememberedNode_ = nullptr;
}

bool TFormBrindle::OpenWithDesktop(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QText(path)));
}

// The total is the current sum or the pending size plus one, whichever is larger, so the other
// pane always keeps at least one pixel: before the first show the sizes are 0 and 0, and a tree
// width of 200 gives 200 and 1; after the show, with 1000 across, it gives 200 and 800.
void TFormBrindle::ApplyPendingSplitterSizes() {
  const QList<int> across = SplitterVertical->sizes();
  const int width = std::max(across.value(0) + across.value(1), pendingTreeWidth_ + 1);
  SplitterVertical->setSizes({pendingTreeWidth_, width - pendingTreeWidth_});
  const QList<int> down = SplitterHorizontal->sizes();
  const int height = std::max(down.value(0) + down.value(1), pendingBottomHeight_ + 1);
  SplitterHorizontal->setSizes({height - pendingBottomHeight_, pendingBottomHeight_});
}

// Starts from the loaded settings, so anything not gathered here keeps its loaded value; the
// window placement is taken only after the first show and is otherwise kept as loaded.
MainSettings TFormBrindle::CollectSettings() const {
  MainSettings settings = settings_;
  if (activated_) {
    settings.window = CurrentPlacement();
  }
  settings.treeX = TreeView->width();
  settings.pcBottomY = PCBottom->height();
  settings.languageNo = CBLanguages->currentIndex();
  settings.languages.Clear();
  for (int i = 0; i < CBLanguages->count(); ++i) {
    settings.languages.Add(StdText(CBLanguages->itemText(i)));
  }
  settings.fontName1 = StdText(MemoSQL->font().family());
  settings.fontName2 = StdText(TreeView->font().family());
  settings.fontName3 = StdText(DBGrid->font().family());
  settings.fontSize1 = MemoSQL->font().pointSize();
  settings.fontSize2 = TreeView->font().pointSize();
  settings.fontSize3 = DBGrid->font().pointSize();
  return settings;
}

// ---------------------------------------------------------------- connection panel

void TFormBrindle::FirstActivation() {
  // The tree goes back to a single expanded "root" node and nothing is remembered before the
  // connection panel comes up.
  TreeView->clear();
  auto* root = new QTreeWidgetItem(TreeView, QStringList{"root"});
  root->setExpanded(true);
  rememberedNode_ = nullptr;
  ShowConnectPanel();
}

void TFormBrindle::SetWorkAreaEnabled(bool enabled) {
  PanelTop->setEnabled(enabled);
  TreeView->setEnabled(enabled);
  queries_->Pages->setEnabled(enabled);
  PCBottom->setEnabled(enabled);
  // While the panel is up, only the help and the way out stay.
  for (QAction* item : menuBar()->actions()) {
    const QString name = item->objectName();
    // Menu bar actions are matched by object name; Help1 and Exit2 stay enabled whatever the
    // state.
    item->setEnabled(enabled || name == "Help1" || name == "Exit2");
  }
}

void TFormBrindle::ShowConnectPanel() {
  SetWorkAreaEnabled(false);
  PanelConnect->show();
  PanelConnect->raise();
  ShowConnectionState();
  QStringList modes;
  for (int i = 0; i < CBSQLmode->count(); ++i) {
    modes << CBSQLmode->itemText(i);
  }
  // The panel gets the settings file and the mode names as they appear in the SQL mode box.
  PanelConnect->LoadProfiles(SettingsPath(), modes);
}

void TFormBrindle::ConnectFromPanel() {
  const ConnectionProfile profile = PanelConnect->Values();
  // setCurrentIndex does not emit activated, so this shows the profile's mode without running
  // ChangeSqlMode; the mode travels with the profile into Connect.
  CBSQLmode->setCurrentIndex(profile.sqlMode);
  SetWorkAreaEnabled(true);
  PanelConnect->hide();
  commands_->connection.Connect(profile, PanelConnect->SelectedIndex());
  MemoSQL->setFocus();
}

// ---------------------------------------------------------------- tree

void TFormBrindle::DeleteChildren(QTreeWidgetItem* node) {
  // When the remembered node lies below node it is about to be deleted, so it is forgotten; node
  // itself stays and stays remembered.
  if (rememberedNode_ != nullptr && rememberedNode_ != node && IsWithin(rememberedNode_, node)) {
    rememberedNode_ = nullptr;
  }
  // takeChildren detaches the children before they are deleted.
  for (QTreeWidgetItem* child : node->takeChildren()) {
    delete child;
  }
}

// Database and table nodes are emptied and read again on every expansion; nodes of the other
// levels are left as they are.
void TFormBrindle::ExpandTreeNode(QTreeWidgetItem* node) {
  const TreeLevel level = TreeLevelOf(node);
  if (level == TreeLevel::kDatabase) {
    DeleteChildren(node);
    const DatabaseContents contents = commands_->tree.ContentsOf(StdText(node->text(0)));
    // The tables come first, then one group node for each kind of object.
    for (const std::string& table : contents.tables) {
      AddTreeNode(node, QText(table), TreeImage::kTable, "Indexes");
    }
    for (const ObjectGroup& group : contents.groups) {
      AddObjectGroupNode(node, QText(ObjectGroupCaption(group.kind)), group.kind, group.names);
    }
  } else if (level == TreeLevel::kTable) {
    DeleteChildren(node);
    for (const std::string& entry : commands_->tree.IndexesOf(StdText(node->text(0)))) {
      AddTreeNode(node, QText(entry), TreeImage::kIndex);
    }
  }
}

void TFormBrindle::TreeClicked() {
  if (rememberedNode_ != nullptr && TreeLevelOf(rememberedNode_) == TreeLevel::kDatabase) {
    // When the name is not in the list, findText gives -1 and the combo is left with no current
    // item.
    CBDatabase->setCurrentIndex(CBDatabase->findText(rememberedNode_->text(0)));
  }
}

// With no remembered node the level is the root, and every item switched here is turned off.
void TFormBrindle::ShowTreePopup(const QPoint& at) {
  const TreeLevel level =
      rememberedNode_ != nullptr ? TreeLevelOf(rememberedNode_) : TreeLevel::kRoot;
  const bool database = level == TreeLevel::kDatabase;
  const bool table = level == TreeLevel::kTable;
  const bool object = level == TreeLevel::kObject;
  const bool view =
      object && ObjectKindOf(rememberedNode_) == uniaccess::Backend::ObjectKind::kView;
  // Only the named items are switched here; Refresh2, SetFont2 and Reindextable1 keep their
  // current state.
  for (QAction* item : PopupTree->actions()) {
    const QString name = item->objectName();
    if (name == "Dropdatabase1") {
      item->setEnabled(database);
    } else if (name == "Export2" || name == "Import2") {
      item->setEnabled(database || table);
    } else if (name == "Dropindex1") {
      item->setEnabled(level == TreeLevel::kIndex);
    } else if (name == "Viewdata1") {
      item->setEnabled(table || view);
    } else if (name == "Showobject1") {
      item->setEnabled(object);
    } else if (name == "Droptable1" || name == "EditTable1" || name == "Emtytable1" ||
               name == "Showtablestructure1") {
      item->setEnabled(table);
    }
  }
  PopupTree->popup(at);
}

// ---------------------------------------------------------------- small commands

void TFormBrindle::ClampTreeWidth() {
  QList<int> sizes = SplitterVertical->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  // The tree stays between 10 pixels and the window width less 20: in an 800 wide window a drag to
  // 790 gives 780, and max keeps the range valid when the window is narrower than 30.
  const int tree = std::clamp(sizes.value(0), 10, std::max(10, width() - 20));
  SplitterVertical->setSizes({tree, std::max(0, total - tree)});
}

void TFormBrindle::ClampBottomHeight() {
  QList<int> sizes = SplitterHorizontal->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  // The pages stay between 10 pixels and the window height less 100, the rest going to the editor.
  const int bottom = std::clamp(sizes.value(1), 10, std::max(10, height() - 100));
  SplitterHorizontal->setSizes({std::max(0, total - bottom), bottom});
}

void TFormBrindle::SetFont(int target) {
  QWidget* widget = target == 1   ? static_cast<QWidget*>(MemoSQL)
                    : target == 2 ? static_cast<QWidget*>(TreeView)
                                  : static_cast<QWidget*>(DBGrid);
  const QFont current = widget->font();
  const auto chosen = platform::Dialogs().FontDialog(
      {StdText(current.family()), current.pointSize(), false, false});
  // A cancelled dialog leaves every font as it is.
  if (!chosen) {
    return;
  }
  // Only the family and the point size change; the other attributes of the current font are kept.
  QFont font = current;
  font.setFamily(QText(chosen->name));
  font.setPointSize(chosen->size);
  // The editor and grid fonts are stored for ApplyFonts to apply, while the tree font is set on
  // the tree at once.
  if (target == 1) {
    editorFont_ = font;
  } else if (target == 3) {
    gridFont_ = font;
  } else {
    widget->setFont(font);
  }
  ApplyFonts();
}

}  // namespace app
