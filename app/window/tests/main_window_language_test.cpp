// The shipped Hungarian interface: choosing it in the language box takes
// effect at the next start, where the window's buttons, menus, pages and
// messages are Hungarian. The language folder is the one the build installs
// beside the program.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "app/window/tests/main_window_fixture.h"
#include "platform/qt/qt_text.h"

namespace app::testing {
namespace {

using platform::DialogButton;
using platform::qt::StdText;

class MainWindowLanguage : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The program folder of a test gets the languages installed beside the
    // real program.
    std::filesystem::copy(std::filesystem::path(BRINDLE_PROGRAM_DIR) / "Hungarian",
                          programDirectory_.Path() / "Hungarian",
                          std::filesystem::copy_options::recursive);
  }

  static std::string MenuTitle(TFormBrindle& window, const char* name) {
    for (QAction* item : window.menuBar()->actions()) {
      if (item->objectName() == name) {
        return StdText(item->text());
      }
    }
    return {};
  }

  static std::string ActionText(TFormBrindle& window, const char* name) {
    const auto* action = window.findChild<QAction*>(name);
    return action != nullptr ? StdText(action->text()) : std::string();
  }
};

TEST_F(MainWindowLanguage, HungarianChosenShowsAtTheNextStart) {
  TFormBrindle& english = Start();
  EXPECT_EQ(StdText(english.BtnRun->text()), "F3 Run last query");
  EXPECT_EQ(MenuTitle(english, "File1"), "&File");

  // Choosing the language asks for a restart, in the language still running.
  dialogs_->AnswerMessage(DialogButton::kOk);
  english.CBLanguages->setCurrentIndex(1);
  emit english.CBLanguages->activated(1);
  EXPECT_EQ(dialogs_->MessageTexts(),
            std::vector<std::string>{"Restart this application, Please!"});
  Stop();
  EXPECT_NE(ReadIni().find("LANGUAGENO=1"), std::string::npos);

  TFormBrindle& window = Start();
  EXPECT_EQ(window.LanguageDirectory(), (programDirectory_.Path() / "Hungarian").string());
  EXPECT_EQ(StdText(window.BtnRun->text()), "F3 Utolsó lekérdezés futtatása");
  EXPECT_EQ(StdText(window.findChild<QToolButton*>("SBPrint")->toolTip()), "Eredmény nyomtatása");
  const struct {
    const char* menu;
    const char* caption;
  } menus[] = {{"File1", "&Fájl"},    {"Database1", "&Adatbázis"}, {"Tools1", "&Eszközök"},
               {"Run1", "&Futtatás"}, {"Help1", "&Súgó"},          {"Exit2", "&Kilépés"}};
  for (const auto& menu : menus) {
    EXPECT_EQ(MenuTitle(window, menu.menu), menu.caption) << menu.menu;
  }
  EXPECT_EQ(ActionText(window, "RunLastSQL1"), "F3 Utolsó SQL &futtatása");
  EXPECT_EQ(ActionText(window, "Print1"), "&Nyomtatás");
  EXPECT_EQ(ActionText(window, "Droptable1"), "Tábla törlése");
  EXPECT_EQ(StdText(window.PCBottom->tabText(0)), "Eredmény");
  EXPECT_EQ(StdText(window.PCBottom->tabText(1)), "Üzenetek");
  // The language list keeps its own names.
  EXPECT_EQ(StdText(window.CBLanguages->itemText(1)), "Hungarian");
  EXPECT_EQ(window.CBLanguages->currentIndex(), 1);

  const std::string path = std::string(BRINDLE_SCREENSHOT_DIR) + "/main_window_hungarian.png";
  ASSERT_TRUE(window.grab().save(QString::fromStdString(path)));
  EXPECT_GT(std::filesystem::file_size(path), 1000u);

  // Messages come from the shipped Strings.lng, the merge window's texts
  // from its own file.
  dialogs_->AnswerMessage(DialogButton::kOk);
  window.CBLanguages->setCurrentIndex(0);
  emit window.CBLanguages->activated(0);
  std::string mergeCaption;
  std::string mergeLabel;
  QTimer::singleShot(0, [&] {
    if (QWidget* merge = QApplication::activeModalWidget()) {
      mergeCaption = StdText(merge->windowTitle());
      if (const auto* label = merge->findChild<QLabel*>("LabelOut"))
        mergeLabel = StdText(label->text());
      merge->close();
    }
  });
  Trigger("Mergetables1");
  EXPECT_EQ(dialogs_->MessageTexts(),
            (std::vector<std::string>{"Restart this application, Please!",
                                      "Kérem, indítsa újra a programot!"}));
  EXPECT_EQ(mergeCaption, "Táblák összefésülése");
  EXPECT_EQ(mergeLabel, "Az összefésült tábla neve:");
}

}  // namespace
}  // namespace app::testing
