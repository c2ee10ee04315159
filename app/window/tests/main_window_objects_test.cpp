// A MySQL database's objects beside its tables in the window: a script of
// every kind of object run through the batch run (Import), the tree's
// groups of views, procedures, functions, triggers and events with "Show",
// the dump dialog's choice of what a dump carries, and batch runs of files
// that cannot run whole.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "app/core/dump_completion.h"
#include "app/window/tests/main_window_fixture.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/testing/database_facts.h"

namespace app::testing {
namespace {

using platform::DialogButton;
using platform::qt::StdText;

class MainWindowObjects : public MainWindowTest {
 protected:
  void TearDown() override {
    for (const std::string& name : scratch_)
      Run("DROP DATABASE IF EXISTS `" + name + "`");
    MainWindowTest::TearDown();
  }
  // Another database of the test's, dropped at its end.
  std::string ScratchDatabase(const std::string& suffix) {
    const std::string name = database_.substr(0, 63 - suffix.size()) + "_" + suffix;
    Run("DROP DATABASE IF EXISTS `" + name + "`");
    Run("CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4");
    scratch_.push_back(name);
    return name;
  }
  void LoadWithClient(const std::string& database, const std::string& file) {
    std::string errors;
    ASSERT_EQ(uniaccess::testing::LoadWithMariadbClient(server_, database, file, errors), 0)
        << errors;
  }
  std::vector<std::string> Facts(const std::string& database) {
    return uniaccess::testing::DatabaseFacts(direct_, database);
  }
  TFormBrindle& StartConnected() {
    TFormBrindle& window = Start();
    ConnectToTestServer();
    return window;
  }
  // Runs a file through the window's batch run into the database, as
  // "Import" on a database node does, answering the message boxes expected.
  void ImportThroughWindow(const std::string& database, const std::string& file, int messages = 0) {
    window_->CBDatabase->setCurrentText(QString::fromStdString(database));
    RightClick(DatabaseNode(database_));
    dialogs_->AnswerOpenFile(file);
    for (int i = 0; i < messages; ++i)
      dialogs_->AnswerMessage(DialogButton::kOk);
    Trigger("Import2");
  }
  bool Enabled(const char* action) { return window_->findChild<QAction*>(action)->isEnabled(); }
  // The child of a node with that text, or null.
  static QTreeWidgetItem* Child(QTreeWidgetItem* node, const std::string& text) {
    for (int i = 0; node != nullptr && i < node->childCount(); ++i) {
      if (StdText(node->child(i)->text(0)) == text)
        return node->child(i);
    }
    return nullptr;
  }
  static std::vector<std::string> ChildTexts(QTreeWidgetItem* node) {
    std::vector<std::string> texts;
    for (int i = 0; node != nullptr && i < node->childCount(); ++i)
      texts.push_back(StdText(node->child(i)->text(0)));
    return texts;
  }

  std::vector<std::string> scratch_;
};

TEST_F(MainWindowObjects, EveryKindOfObjectLoadsThroughTheBatchRunAndShowsInTheTree) {
  const std::string reference = ScratchDatabase("client");
  LoadWithClient(reference, uniaccess::testing::EveryObjectKindScript());
  StartConnected();
  ImportThroughWindow(database_, uniaccess::testing::EveryObjectKindScript());
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  EXPECT_TRUE(uniaccess::testing::SameFacts(Facts(database_), Facts(reference)));

  // The tables, then a group for each kind of object.
  QTreeWidgetItem* database = DatabaseNode(database_);
  ASSERT_NE(database, nullptr);
  database->setExpanded(false);
  database->setExpanded(true);
  EXPECT_EQ(ChildTexts(database),
            (std::vector<std::string>{"audit", "customer", "customer_domain", "customer_label_view",
                                      "deleted_customer", "example_customer", "place", "Views",
                                      "Procedures", "Functions", "Triggers", "Events"}));
  EXPECT_EQ(ChildTexts(Child(database, "Procedures")),
            (std::vector<std::string>{"add_up", "count_customers"}));
  EXPECT_EQ(ChildTexts(Child(database, "Functions")),
            (std::vector<std::string>{"customer_label", "longest", "sign_word"}));
  EXPECT_EQ(ChildTexts(Child(database, "Events")), (std::vector<std::string>{"purge_audit"}));
  // Triggers by table, time and event, those of the same in the order they fire.
  EXPECT_EQ(ChildTexts(Child(database, "Triggers")),
            (std::vector<std::string>{"customer_ad", "customer_ai", "customer_au", "customer_bd",
                                      "customer_bi", "customer_bi_notes", "customer_bu"}));

  // "Show" lists the definition as the server holds it.
  QTreeWidgetItem* trigger = Child(Child(database, "Triggers"), "customer_bu");
  ASSERT_NE(trigger, nullptr);
  RightClick(trigger);
  EXPECT_TRUE(Enabled("Showobject1"));
  EXPECT_FALSE(Enabled("Droptable1"));
  EXPECT_FALSE(Enabled("Viewdata1"));
  Trigger("Showobject1");
  const std::string log = Log();
  EXPECT_NE(log.find("-------------Show trigger customer_bu -------------"), std::string::npos)
      << log;
  EXPECT_NE(log.find("TRIGGER customer_bu BEFORE UPDATE ON customer FOR EACH ROW\nBEGIN\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("    WHEN NEW.name <> OLD.name THEN SET @renamed = 'END CASE;;';"),
            std::string::npos)
      << log;
  QTreeWidgetItem* function = Child(Child(database, "Functions"), "longest");
  RightClick(function);
  Trigger("Showobject1");
  EXPECT_NE(Log().find("AGGREGATE FUNCTION `longest`(x VARCHAR(100))"), std::string::npos) << Log();
  // A group node shows nothing; a view's node shows its rows too.
  RightClick(Child(database, "Views"));
  EXPECT_FALSE(Enabled("Showobject1"));
  RightClick(Child(Child(database, "Views"), "example_customer"));
  EXPECT_TRUE(Enabled("Showobject1"));
  EXPECT_TRUE(Enabled("Viewdata1"));
}

TEST_F(MainWindowObjects, TheSaveDialogChoosesWhatADatabaseDumpCarries) {
  LoadWithClient(database_, uniaccess::testing::EveryObjectKindScript());
  TFormBrindle& window = StartConnected();
  platform::testing::TempDirectory directory;
  const std::string dump = directory.File("dump.sql");
  window.CBDatabase->setCurrentText(QString::fromStdString(database_));
  RightClick(DatabaseNode(database_));
  // Routines only: no triggers, no events, no DEFINER clauses.
  dialogs_->AnswerSaveFile(dump, 1, std::vector<bool>{false, true, false, false});
  Trigger("Export2");
  const platform::FileDialogRequest& shown = dialogs_->Shown().back().file;
  std::vector<std::string> boxes;
  for (const platform::FileDialogOption& option : shown.options) {
    boxes.push_back(option.text);
    EXPECT_TRUE(option.checked) << option.text << ": everything by default";
  }
  EXPECT_EQ(boxes, (std::vector<std::string>{"Triggers", "Procedures and functions", "Events",
                                             "DEFINER clauses (leave off to load on another "
                                             "server)"}));
  const std::string text = platform::testing::ReadFileBytes(dump);
  EXPECT_EQ(text.find("TRIGGER"), std::string::npos);
  EXPECT_EQ(text.find("EVENT"), std::string::npos);
  EXPECT_EQ(text.find("DEFINER="), std::string::npos);
  EXPECT_NE(text.find("DROP PROCEDURE IF EXISTS `add_up`;"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n-- Dump completed "), std::string::npos) << text;

  const std::string copy = ScratchDatabase("copy");
  LoadWithClient(copy, dump);
  EXPECT_EQ(uniaccess::testing::ObjectCounts(direct_, copy),
            "tables 4, views 3, routines 5, triggers 0, events 0");
  for (const char* table : {"audit", "customer", "deleted_customer", "place"}) {
    EXPECT_EQ(Query("CHECKSUM TABLE `" + copy + "`." + table)[0][1],
              Query("CHECKSUM TABLE `" + database_ + "`." + table)[0][1])
        << table;
  }
}

// A dump cut short runs every statement it has and warns that the rest is
// missing; a comment without end is an error naming its line, not a
// silent end of the run.
TEST_F(MainWindowObjects, ABatchRunWarnsOfACutDumpAndRefusesACommentWithoutEnd) {
  Run("CREATE TABLE t (id INT PRIMARY KEY)");
  Run("INSERT INTO t VALUES (1), (2)");
  TFormBrindle& window = StartConnected();
  platform::testing::TempDirectory directory;
  const std::string dump = directory.File("dump.sql");
  window.CBDatabase->setCurrentText(QString::fromStdString(database_));
  RightClick(DatabaseNode(database_));
  dialogs_->AnswerSaveFile(dump, 1, std::vector<bool>{true, true, true, true});
  Trigger("Export2");
  std::string text = platform::testing::ReadFileBytes(dump);
  const std::size_t completed = text.rfind("-- Dump completed ");
  ASSERT_NE(completed, std::string::npos) << text;
  const std::string cut = directory.File("cut.sql");
  platform::testing::WriteFileBytes(cut, text.substr(0, completed));

  const std::string copy = ScratchDatabase("cut");
  ImportThroughWindow(copy, cut, 1);
  ASSERT_EQ(dialogs_->MessageTexts().size(), 1u);
  EXPECT_EQ(dialogs_->MessageTexts().back(), kIncompleteDumpText);
  EXPECT_NE(Log().find(kIncompleteDumpText), std::string::npos);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM `" + copy + "`.t")[0][0], "2");

  const std::string unclosed = directory.File("unclosed.sql");
  platform::testing::WriteFileBytes(
      unclosed, "INSERT INTO t VALUES (3);\n/* never closed\nINSERT INTO t VALUES (4);\n");
  ImportThroughWindow(copy, unclosed, 1);
  ASSERT_EQ(dialogs_->MessageTexts().size(), 2u);
  EXPECT_NE(dialogs_->MessageTexts().back().find("line 2"), std::string::npos)
      << dialogs_->MessageTexts().back();
  EXPECT_EQ(Query("SELECT id FROM `" + copy + "`.t ORDER BY id").size(), 3u)
      << "the statement before the comment ran, none after it";
}

}  // namespace
}  // namespace app::testing
