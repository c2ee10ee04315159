/*
 * Builds a TFormBrindle on the test's own temporary program directory, drives it with Qt test
 * input and named actions, and takes it down again. Start and Stop bracket each window, and every
 * other helper reaches the window through window_, so they need a started window. Each input
 * helper pumps the event loop after acting, so the window's handlers have run before the test
 * looks at any state. TearDown stops a window that is still open, ends translation, and then
 * leaves the rest to the MySQL test base.
 */
#include "app/window/tests/main_window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <QtTest/QTest>

#include "app/window/connect_panel.h"
#include "platform/qt/qt_text.h"
#include "translation/translation.h"

namespace app::testing {

void MainWindowTest::TearDown() {
  // Stop dereferences window_, so it is called only while a window still exists.
  if (window_) {
    Stop();
  }
  // Translation is finished and switched off after the window is gone and before the server base
  // tears down.
  translation::FinishTranslation();
  translation::SwitchOff();
  uniaccess::testing::MysqlTest::TearDown();
}

TFormBrindle& MainWindowTest::Start(const std::string& firstArgument, bool show) {
  TFormBrindle::StartupInfo startup;
  // The trailing slash matters because the other folders are made by plain string concatenation,
  // for example "<dir>/" + "data/" gives "<dir>/data/".
  startup.programDirectory = programDirectory_.Path().string() + "/";
  // Settings share the program directory, so IniPath() finds the file the window writes there.
  startup.settingsDirectory = startup.programDirectory;
  // The test's own data folder: query tabs and history of no other test.
  startup.dataDirectory = startup.programDirectory + "data/";
  // An empty string means no argument at all, so a test cannot pass an empty first argument.
  if (!firstArgument.empty()) {
    startup.arguments.push_back(firstArgument);
  }
  window_ = std::make_unique<TFormBrindle>(startup);
  // If the create handler answers false, the window is returned unshown and the test can inspect
  // the dialogs it raised.
  if (window_->RunCreateHandler() && show) {
    window_->show();
    QApplication::processEvents();
  }
  return *window_;
}

void MainWindowTest::Stop() {
  // Closing before the reset lets the close handling, which writes the settings, run while the
  // object still exists.
  window_->close();
  window_.reset();
  translation::FinishTranslation();
}

std::string MainWindowTest::ReadIni() const {
  return platform::testing::ReadFileBytes(IniPath());
}

void MainWindowTest::Click(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  // A disabled button would swallow the click without a trace, so the helper fails it by name
  // instead; an ASSERT here ends only this helper, not the test.
  ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
}

void MainWindowTest::Trigger(const char* actionName) {
  auto* action = window_->findChild<QAction*>(actionName);
  ASSERT_NE(action, nullptr) << actionName;
  action->trigger();
  QApplication::processEvents();
}

void MainWindowTest::ConnectToTestServer(int sqlMode) {
  TConnectPanel& panel = *window_->PanelConnect;
  panel.EditSQLsrvHost->setText(QString::fromStdString(server_.host));
  panel.EditSQLsrvPort->setText(QString::fromStdString(server_.port));
  panel.EditSQLsrvUser->setText(QString::fromStdString(server_.user));
  panel.EditSQLsrvPsw->setText(QString::fromStdString(server_.password));
  // The mode is set before the click so that Connect uses it.
  panel.CBSQLsrvMode->setCurrentIndex(sqlMode);
  Click(panel.BtnConnect);
}

void MainWindowTest::ConnectToKestrel(const std::string& dataDirectory) {
  TConnectPanel& panel = *window_->PanelConnect;
  panel.CBSQLsrvMode->setCurrentIndex(9);
  panel.EditSQLsrvpath->setText(QString::fromStdString(dataDirectory));
  Click(panel.BtnConnect);
}

QTreeWidgetItem* MainWindowTest::DatabaseNode(const std::string& name) {
  // Databases are the children of the first top-level item; with an empty tree the root is null,
  // the loop is skipped and null comes back.
  QTreeWidgetItem* root = window_->TreeView->topLevelItem(0);
  for (int i = 0; root != nullptr && i < root->childCount(); ++i) {
    if (platform::qt::StdText(root->child(i)->text(0)) == name)
      return root->child(i);
  }
  return nullptr;
}

QTreeWidgetItem* MainWindowTest::TableNode(const std::string& database, const std::string& table) {
  QTreeWidgetItem* node = DatabaseNode(database);
  if (node == nullptr)
    return nullptr;
  // The node is expanded before it is searched, because the tests expect the table children to be
  // listed when a database node expands.
  node->setExpanded(true);
  for (int i = 0; i < node->childCount(); ++i) {
    if (platform::qt::StdText(node->child(i)->text(0)) == table)
      return node->child(i);
  }
  return nullptr;
}

void MainWindowTest::RightClick(QTreeWidgetItem* node) {
  ASSERT_NE(node, nullptr);
  // The item is scrolled into view first, so that its rectangle lies inside the viewport and the
  // press lands on it.
  window_->TreeView->scrollToItem(node);
  const QRect rect = window_->TreeView->visualItemRect(node);
  QTest::mousePress(window_->TreeView->viewport(), Qt::RightButton, {}, rect.center());
  QApplication::processEvents();
  // The pop-up is hidden again so that it does not hold the following input; the node the right
  // click chose stays remembered.
  window_->PopupTree->hide();
}

void MainWindowTest::RunEditorSql(const std::string& sql) {
  window_->MemoSQL->setPlainText(QString::fromStdString(sql));
  Trigger("RunAllSQL1");
}

std::string MainWindowTest::Log() const {
  return platform::qt::StdText(window_->MemoMessages->toPlainText());
}

void MainWindowTest::WhenShown(std::function<bool()> shown, std::function<void()> what) {
  // The timer is parented to the window, so it is destroyed with the window if `shown` never
  // answers true.
  auto* poll = new QTimer(window_.get());
  poll->setInterval(1);
  QObject::connect(poll, &QTimer::timeout, poll,
                   [poll, shown = std::move(shown), what = std::move(what)] {
                     if (!shown())
                       return;
                     poll->stop();
                     // deleteLater is used because the timer cannot be deleted inside its own
                     // timeout slot; stopping it first keeps `what` from running twice when it
                     // opens a nested event loop.
                     poll->deleteLater();
                     what();
                   });
  poll->start();
}

}  // namespace app::testing
