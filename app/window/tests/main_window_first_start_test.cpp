// The first start on a fresh machine: the program folder as the build
// leaves it (the sample script beside the program), an empty data folder.
// The window offers the embedded sample's profile; Connect, the sample
// database in the tree and "View data" show its rows at once.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/commands/sample_database.h"
#include "app/window/connect_panel.h"
#include "app/window/tests/main_window_fixture.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/temp_directory.h"

namespace app::testing {
namespace {

namespace fs = std::filesystem;
using platform::qt::StdText;

// Sets an environment variable for the test's lifetime.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class MainWindowFirstStart : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The build's own copy of the script, beside a program of our own.
    const fs::path built = fs::path(BRINDLE_PROGRAM_DIR) / "samples" / "sample_shop.sql";
    ASSERT_TRUE(fs::exists(built)) << built;
    fs::create_directories(programDirectory_.Path() / "samples");
    fs::copy_file(built, programDirectory_.Path() / "samples" / "sample_shop.sql");
  }

  platform::testing::TempDirectory home_;
  ScopedEnvironment homeVariable_{"HOME", home_.Path().string()};
  ScopedEnvironment dataVariable_{"XDG_DATA_HOME", (home_.Path() / "data").string()};
};

TEST_F(MainWindowFirstStart, TheSampleProfileConnectsAndItsTablesShowRows) {
  TFormBrindle& window = Start();
  ASSERT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  TConnectPanel& panel = *window.PanelConnect;
  EXPECT_EQ(StdText(panel.CBSQLservers->currentText()), kSampleProfileName);
  EXPECT_EQ(panel.CBSQLsrvMode->currentIndex(), 9);
  EXPECT_EQ(StdText(panel.EditSQLsrvpath->text()),
            (home_.Path() / "data" / "brindle").string() + "/");
  EXPECT_TRUE(fs::exists(home_.Path() / "data" / "brindle" / "sample" / "customers.smt"));

  Click(panel.BtnConnect);
  QTreeWidgetItem* customers = TableNode("sample", "customers");
  ASSERT_NE(customers, nullptr) << Log();
  EXPECT_EQ(customers->parent()->childCount(), 4);
  RightClick(customers);
  Trigger("Viewdata1");
  EXPECT_TRUE(dialogs_->MessageTexts().empty()) << dialogs_->MessageTexts().front();
  ASSERT_TRUE(window.DBGrid->isVisible());
  EXPECT_EQ(StdText(window.EditRowNo->text()), "400");
  QAbstractItemModel* model = window.DBGrid->model();
  ASSERT_EQ(model->columnCount(), 5);
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "full_name");
  EXPECT_EQ(model->data(model->index(0, 0)).toString(), "1");
  EXPECT_EQ(StdText(model->data(model->index(0, 1)).toString()), "Balogh Réka");
  EXPECT_EQ(StdText(model->data(model->index(0, 2)).toString()), "Szeged");

  // The picture at a desktop's size, the tree wide enough for the names.
  window.resize(1100, 700);
  auto* splitter = window.findChild<QSplitter*>("SplitterVertical");
  ASSERT_NE(splitter, nullptr);
  splitter->setSizes({220, 880});
  auto* rightSide = window.findChild<QSplitter*>("SplitterHorizontal");
  ASSERT_NE(rightSide, nullptr);
  rightSide->setSizes({240, 360});
  QApplication::processEvents();
  const std::string path = std::string(BRINDLE_SCREENSHOT_DIR) + "/first_start_sample.png";
  ASSERT_TRUE(window.grab().save(QString::fromStdString(path)));
  EXPECT_GT(fs::file_size(path), 1000u);

  // The next start finds the profile and the database and adds nothing.
  Stop();
  Start();
  EXPECT_EQ(window_->PanelConnect->Records().size(), 1u);
}

}  // namespace
}  // namespace app::testing
