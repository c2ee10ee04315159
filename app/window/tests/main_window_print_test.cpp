// Printing the result from the window: the grid's pop-up item asks for the
// title, shows the preview, and the preview's PDF button writes the file,
// read back with pdftotext.

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <filesystem>

#include "app/window/print_preview.h"
#include "app/window/tests/main_window_fixture.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/pdf_text.h"

namespace app::testing {
namespace {

using platform::qt::StdText;

TEST_F(MainWindowTest, PrintPreviewThenPdfFromTheGridMenu) {
  TFormBrindle& window = Start();
  ConnectToTestServer();
  Run("CREATE TABLE sales (id INT, amount DOUBLE, region VARCHAR(20))");
  std::string insert = "INSERT INTO sales VALUES ";
  // Builds one multi-row INSERT of 120 rows: i = 0 gives "(0,0.5,'north0')", and every later row
  // is prefixed with a comma, as in ",(1,1.5,'north1')".
  for (int i = 0; i < 120; ++i) {
    insert += (i > 0 ? "," : "") + std::string("(") + std::to_string(i) + "," + std::to_string(i) +
              ".5,'north" + std::to_string(i) + "')";
  }
  Run(insert);
  window.CBDatabase->setCurrentText(QString::fromStdString(database_));
  window.MemoSQL->setPlainText("select id, amount, region from sales order by id");
  Click(window.BtnRun);
  // The print item needs an open result, so the run must leave an active query behind.
  ASSERT_NE(window.Host().CurrentResult(), nullptr);
  ASSERT_TRUE(window.Host().CurrentResult()->Query().Active());

  const std::string pdf = programDirectory_.File("sales.pdf");
  // Both answers are queued before the trigger: first the title asked for, then the name the PDF
  // button saves under.
  dialogs_->AnswerInput("Sales by region");
  dialogs_->AnswerSaveFile(pdf);
  int previewPages = 0;
  QTimer::singleShot(0, [&] {
    auto* preview = dynamic_cast<TPrintPreview*>(QApplication::activeModalWidget());
    // An ASSERT inside the lambda leaves only the lambda, so previewPages stays 0 and the check
    // after the trigger fails.
    ASSERT_NE(preview, nullptr);
    previewPages = preview->Preview->pageCount();
    const std::string path = std::string(BRINDLE_SCREENSHOT_DIR) + "/print_preview.png";
    preview->grab().save(QString::fromStdString(path));
    preview->BtnPdf->click();
  });
  Trigger("Print1");

  // At this page size, 120 rows fill three pages, in the preview and in the PDF.
  EXPECT_EQ(previewPages, 3);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::vector<std::string> pages = platform::testing::PdfPages(pdf);
  ASSERT_EQ(pages.size(), 3u);
  for (const std::string& page : pages) {
    EXPECT_NE(page.find("Sales by region"), std::string::npos);
    // Every page's footer is expected to carry the total page count.
    EXPECT_NE(page.find("3 TotalPage"), std::string::npos);
  }
  // The last row, id 119, falls on the third page.
  EXPECT_NE(pages[2].find("north119"), std::string::npos);
  const std::string log = StdText(window.MemoMessages->toPlainText());
  // The zero-delay timer fires only once an event loop runs, which the test expects to be the
  // preview's modal loop opened by the trigger below, so the lambda finds the preview as the
  // active modal widget.
  EXPECT_NE(log.find(pdf + " PDF file written."), std::string::npos);
  EXPECT_TRUE(log.ends_with("Result string printed.")) << log;
}

}  // namespace
}  // namespace app::testing
