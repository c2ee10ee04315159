#pragma once
// TFormBrindle, the main window: the toolbar, the database tree on the
// left, the query tabs (app/window/query_tabs.h: editors, each with its own
// result tabs) above the pages "Result", "Messages" and "History", the
// status panel and the connection panel. This class owns the widgets and wires them to
// the commands (app/commands/), which it reaches through its host
// (main_window_host.h). Every action, button, menu item and key handler
// runs through the command guard, so no failure ends the program.

#include <QFont>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/client_commands.h"
#include "app/commands/client_components.h"
#include "app/commands/command_guard.h"
#include "app/commands/startup_commands.h"
#include "app/core/main_settings.h"
#include "app/window/sql_editor.h"
#include "platform/blocking_call.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace dataset::qt {
class DatasetTableModel;
}

namespace app {

class BackgroundRunner;
class HistoryPanel;
class MainWindowHost;
class NameCatalog;
class PrintCommands;
class QtPrintOutput;
class QueryHistory;
class QueryTab;
class QueryTabs;
class ResultPage;
class ResultSlot;
class SqlBuilderCommands;
class TConnectPanel;
class TAboutBox;
class TFormdataEditor;

class TFormBrindle : public QMainWindow, private StartupView {
 public:
  struct StartupInfo {
    std::string programDirectory;        // the executable's, with its trailing "/"
    std::string settingsDirectory;       // the user's, holding "Brindle.ini"; trailing "/"
    std::vector<std::string> arguments;  // the program's command-line arguments
    // The user's data folder, with its trailing "/", where the query tabs
    // and the statement history are kept; empty keeps neither.
    std::string dataDirectory;
  };

  explicit TFormBrindle(StartupInfo startup);
  ~TFormBrindle() override;

  // The create handler (app/commands/startup_commands.h). Returns false
  // when the program is to end at once (a "/RUN:" batch ran).
  bool RunCreateHandler();
  // 0, or non-zero when a batch run failed.
  int ExitCode() const;

  // Runs one command through the window's guard: an exception becomes the
  // error box and a log line, and the window goes on; a command arriving
  // while another runs is refused.
  void Guarded(const std::function<void()>& command);

  // Runs the long calls of the window's commands off the event thread.
  BackgroundRunner& Runner() { return *runner_; }
  // Cancel (the toolbar button, Esc in the SQL editor): asks the running
  // statement, fetch or dump to stop, and a run of statements to run no
  // more. Nothing happens when nothing runs.
  void CancelRunning();
  // A run of the editor's statements goes on (CommandHost::BeginStatementRun):
  // Cancel stays at hand between its statements and is kept for it.
  void SetStatementRunGoing(bool going);
  bool StatementRunCancelAsked() const { return statementRunCancelAsked_; }
  // Background work of a command (CommandHost::RunInBackground): `progress`
  // runs a few times a second while it runs, its answer shown as the rows
  // fetched.
  void StartBackgroundWork(std::function<void()> work, std::function<void()> cancel,
                           std::function<int64_t()> progress, std::function<void()> finished);
  // Cancels what runs and waits, handling events, until it ended.
  void StopBackgroundWork();

  ClientComponents& Components() { return components_; }
  ClientCommands& Commands() { return *commands_; }
  CommandHost& Host();
  // The grid model of "View data" (Q1).
  dataset::qt::DatasetTableModel& ResultModel() { return *resultModel_; }
  QueryTabs& Queries() { return *queries_; }
  // The current query tab's current result page, or Q1's when none shows.
  ResultPage& CurrentResultPage();
  ResultPage& Q1Page() { return *q1Page_; }
  ResultSlot& Q1Result() { return *q1Result_; }
  NameCatalog& CompletionNames() { return *names_; }
  QueryHistory* History() { return history_.get(); }
  // The line above each editor: the profile, server and database, or that
  // nothing is connected.
  void ShowConnectionState();
  // The toolbar shows the current tab's database when the server has it;
  // otherwise the tab takes the toolbar's, which its statements run in.
  void ShowTabDatabase();
  std::string ProgramDirectory() const override;
  std::string SettingsPath() const;
  std::string LanguageDirectory() const;
  MainSettings& Settings() { return settings_; }

  // The node of the last mouse press on the tree; commands act on it.
  QTreeWidgetItem* RememberedNode() const { return rememberedNode_; }
  void SetRememberedNode(QTreeWidgetItem* node) { rememberedNode_ = node; }
  // Deletes a node's children, forgetting the remembered node when it is
  // one of them.
  void DeleteChildren(QTreeWidgetItem* node);

  // Widgets, named as their objectName.
  QWidget* PanelTop = nullptr;
  QComboBox* CBDatabase = nullptr;
  QComboBox* CBSQLmode = nullptr;
  QPushButton* BtnRun = nullptr;
  QToolButton* SBCancel = nullptr;
  QWidget* PanelStatus = nullptr;
  QLabel* LabelStatus = nullptr;
  // While something runs: its elapsed time and the rows fetched so far.
  QLabel* LabelRunning = nullptr;
  QComboBox* CBLanguages = nullptr;
  QLineEdit* EditRowNo = nullptr;
  QSplitter* SplitterVertical = nullptr;
  QSplitter* SplitterHorizontal = nullptr;
  QTreeWidget* TreeView = nullptr;
  // The current query tab's editor.
  QPlainTextEdit* MemoSQL = nullptr;
  QTabWidget* PCBottom = nullptr;
  // The grid of the result shown: the current query tab's current result
  // tab, or Q1's (hidden) while it shows none.
  QTableView* DBGrid = nullptr;
  QPlainTextEdit* MemoMessages = nullptr;
  HistoryPanel* PanelHistory = nullptr;
  TConnectPanel* PanelConnect = nullptr;
  TAboutBox* AboutBox = nullptr;
  TFormdataEditor* FormdataEditor = nullptr;

  // Pop-up menus.
  QMenu* PopupSQL = nullptr;
  QMenu* PopupGrid = nullptr;
  QMenu* PopupTree = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolbar();
  void BuildStatusPanel();
  void BuildWorkArea();
  void BuildMenus();
  void BuildPopupMenus();
  // The query tabs, their editors and result pages, the history page and
  // the editor's menu items (main_window_editor.cpp).
  void BuildQueryTabs();
  void AddQueryTabItems(QMenu* file);
  void BuildEditMenu();
  void AddRunItems(QMenu* run);
  void WireQueryTab(QueryTab& tab);
  void WireResultPage(ResultPage& page);
  // The current query tab or result tab changed: the editor, the grid, the
  // row count and the database follow it.
  void FollowCurrentTab();
  // These three run inside the command guard.
  void CloseQueryTab(int index);
  void RenameQueryTab(int index);
  void CloseResultPage(ResultPage& page);
  void RefreshHistory();
  // The query tabs of the last run, kept in the user's data folder.
  void RestoreQueryTabs();
  CompletionOffer CompletionAt(const std::string& text, std::size_t caret);
  void GoToLine();
  // The editors' and the grids' fonts on every editor and grid.
  void ApplyFonts();
  // The field of the result grid's current cell, its record made current;
  // null without a current cell.
  dataset::TField* ResultCellField();
  // A menu item wired to a command.
  QAction* MenuItem(QMenu* menu, const char* name, const char* caption,
                    std::function<void()> command = {});
  // A signal without arguments wired to a command.
  template <typename Sender, typename Signal>
  void OnSignal(Sender* sender, Signal signal, std::function<void()> command);

  // What start-up shows (StartupView).
  void ShowSettings(const MainSettings& settings) override;
  void ShowSqlMode(int sqlMode) override;
  void ApplySizes(int treeWidth, int bottomHeight) override;
  void TranslateWindow() override;
  void ForgetRememberedNode() override;
  bool OpenWithDesktop(const std::string& path) override;
  void ApplyPendingSplitterSizes();
  // While a call runs on the worker, the commands that would use the
  // connection are disabled and Cancel is enabled.
  void BusyChanged(bool busy);
  void ShowRunningState();
  // Whether input that would start a command on the connection is to be
  // refused now (told in the status text).
  bool RefusedWhileRunning();
  // The window's frame: centred at a size bounded by the screen, or where
  // it was last closed when that is still on a screen.
  void PlaceCentred(QSize size);
  void RestorePlacement(const WindowPlacement& placement);
  WindowPlacement CurrentPlacement() const;
  MainSettings CollectSettings() const;
  void ClampTreeWidth();
  void ClampBottomHeight();
  void SetFont(int target);
  // Runs on the first show: the tree is reset to its root and the
  // connection panel appears.
  void FirstActivation();
  void ShowConnectPanel();
  // "&Connect" on the connection panel.
  void ConnectFromPanel();
  // Disables or enables the work area and the menu bar around the panel.
  void SetWorkAreaEnabled(bool enabled);
  void ExpandTreeNode(QTreeWidgetItem* node);
  void TreeClicked();
  // Enables the tree's pop-up items by the remembered node's level and shows it.
  void ShowTreePopup(const QPoint& at);

  dataset::qt::DatasetTableModel* resultModel_ = nullptr;
  QueryTabs* queries_ = nullptr;
  std::unique_ptr<ResultSlot> q1Result_;
  ResultPage* q1Page_ = nullptr;
  std::unique_ptr<NameCatalog> names_;
  std::unique_ptr<QueryHistory> history_;
  // The fonts set for the editors and the grids, for tabs made later.
  QFont editorFont_;
  QFont gridFont_;
  // The grid pop-up's "Save to file", enabled for a BLOB cell.
  QAction* saveCell_ = nullptr;
  StartupInfo startup_;
  MainSettings settings_;
  ClientComponents components_;
  std::unique_ptr<BackgroundRunner> runner_;
  platform::BlockingCallRunner* previousRunner_ = nullptr;
  QTimer* runningTimer_ = nullptr;
  // Rows of the result arrived so far while they stream in; -1 otherwise.
  int64_t rowsArrived_ = -1;
  // What the running background work shows of its progress.
  std::function<int64_t()> backgroundProgress_;
  // What would use the busy connection: disabled while a call runs.
  std::vector<QWidget*> connectionWidgets_;
  std::vector<QAction*> connectionActions_;
  // A close asked for while a command waited for its call: done once it ends.
  bool closePending_ = false;
  bool statementRunGoing_ = false;
  bool statementRunCancelAsked_ = false;
  std::unique_ptr<MainWindowHost> host_;
  std::unique_ptr<CommandGuard> guard_;
  std::unique_ptr<ClientCommands> commands_;
  std::unique_ptr<SqlBuilderCommands> sqlBuilder_;
  std::unique_ptr<QtPrintOutput> printOutput_;
  std::unique_ptr<PrintCommands> printCommands_;
  std::unique_ptr<StartupCommands> startupCommands_;
  QTreeWidgetItem* rememberedNode_ = nullptr;
  bool activated_ = false;
  int pendingTreeWidth_ = 100;
  int pendingBottomHeight_ = 100;
};

}  // namespace app
