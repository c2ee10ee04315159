#pragma once
// Drives the real main window offscreen: a fresh program directory per test,
// which is also the settings folder (so "Brindle.ini" starts empty), scripted dialogs, and helpers
// to press the window's buttons and menu items by their names.

#include <QApplication>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <functional>
#include <memory>
#include <string>

#include "app/window/main_window.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/testing/mysql_test_server.h"

namespace app::testing {

class MainWindowTest : public uniaccess::testing::MysqlTest {
 protected:
  void TearDown() override;

  // Creates the window with the first command-line argument and runs its
  // create handler; shows it unless told not to.
  TFormBrindle& Start(const std::string& firstArgument = "", bool show = true);
  // Closes the window (the settings are written) and destroys it.
  void Stop();
  std::string IniPath() const { return programDirectory_.File("Brindle.ini"); }
  std::string ReadIni() const;

  void Click(QAbstractButton* button);
  // Triggers a menu-bar or pop-up item by its object name.
  void Trigger(const char* actionName);
  // Fills the panel with the test server's address and the SQL mode, and
  // connects.
  void ConnectToTestServer(int sqlMode = 0);
  // Fills the panel for a Kestrel data directory (SQL mode 9) and connects.
  void ConnectToKestrel(const std::string& dataDirectory);

  // The tree's database node of that name, or null.
  QTreeWidgetItem* DatabaseNode(const std::string& name);
  // The table's node under the database node, expanded first; or null.
  QTreeWidgetItem* TableNode(const std::string& database, const std::string& table);
  // A right click remembers the node and opens the pop-up menu (closed again).
  void RightClick(QTreeWidgetItem* node);
  // Runs the whole text in the SQL editor ("Run All SQL").
  void RunEditorSql(const std::string& sql);
  std::string Log() const;
  // Runs `what` from the event loop once `shown` answers true (checked
  // every millisecond): for driving a dialog the next command opens, which
  // may first wait for calls on the worker while events go on.
  void WhenShown(std::function<bool()> shown, std::function<void()> what);

  platform::testing::TempDirectory programDirectory_;
  std::unique_ptr<platform::testing::ScriptedUserDialogs> dialogs_ =
      std::make_unique<platform::testing::ScriptedUserDialogs>();
  std::unique_ptr<TFormBrindle> window_;
};

}  // namespace app::testing
