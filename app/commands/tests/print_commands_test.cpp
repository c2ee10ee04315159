// Printing the result: the title box, the preview, the printer or a PDF
// file (offered when no printer is set up), Cancel in the progress, and an
// empty result, over an output that records canvases instead of printing.

#include "app/commands/print_commands.h"

#include <gtest/gtest.h>

#include "app/commands/tests/command_test.h"
#include "platform/testing/recording_print_canvas.h"

namespace app::testing {
namespace {

using platform::testing::DialogKind;
using platform::testing::RecordingPrintCanvas;

// A canvas handed out by the output, kept by it for the test to read.
class SharedCanvas : public platform::PrintCanvas {
 public:
  explicit SharedCanvas(RecordingPrintCanvas& target) : target_(target) {}
  int PageWidth() const override { return target_.PageWidth(); }
  int PageHeight() const override { return target_.PageHeight(); }
  void BeginDoc(std::string_view title) override { target_.BeginDoc(title); }
  void EndDoc() override { target_.EndDoc(); }
  void Abort() override { target_.Abort(); }
  void NewPage() override { target_.NewPage(); }
  void SetFont(std::string_view name, int height, bool bold) override {
    target_.SetFont(name, height, bold);
  }
  int TextWidth(std::string_view text) const override { return target_.TextWidth(text); }
  void TextOut(int x, int y, std::string_view text) override { target_.TextOut(x, y, text); }

 private:
  RecordingPrintCanvas& target_;
};

class RecordingOutput : public PrintOutput {
 public:
  PrintDestination Preview(std::string_view title,
                           const std::function<void(platform::PrintCanvas&)>& draw) override {
    previewTitles.emplace_back(title);
    preview = RecordingPrintCanvas(800, 1180);  // each preview draws afresh
    draw(preview);
    return answer;
  }
  bool PrinterAvailable() override { return printerAvailable; }
  std::unique_ptr<platform::PrintCanvas> PrinterCanvas() override {
    ++printerCanvases;
    return std::make_unique<SharedCanvas>(printed);
  }
  std::unique_ptr<platform::PrintCanvas> PdfCanvas(const std::string& fileName) override {
    pdfFiles.push_back(fileName);
    return std::make_unique<SharedCanvas>(printed);
  }

  PrintDestination answer = PrintDestination::kPrinter;
  bool printerAvailable = true;
  RecordingPrintCanvas preview{800, 1180};
  RecordingPrintCanvas printed{800, 1180};
  std::vector<std::string> previewTitles;
  int printerCanvases = 0;
  std::vector<std::string> pdfFiles;
};

class PrintCommandsTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Run("create table t (id int, amount double, name varchar(100))");
    std::string insert = "insert into t values ";
    for (int i = 0; i < 120; ++i) {
      insert += (i > 0 ? "," : "") + std::string("(") + std::to_string(i) + ", " +
                std::to_string(i) + ".25, 'n" + std::to_string(i) + "')";
    }
    Run(insert);
    ConnectHost();
    print_ = std::make_unique<PrintCommands>(*host_, output_);
  }
  void OpenResult(const std::string& sql) {
    host_->editor = sql;
    commands_->sql.RunAllSql();
    // Opened: its line tells the rows, not an error.
    ASSERT_TRUE(host_->gridVisible) << host_->LastLog();
    ASSERT_EQ(PartsOfRunLine(host_->LastLog()).outcome.rfind("error", 0), std::string::npos)
        << host_->LastLog();
  }

  RecordingOutput output_;
  std::unique_ptr<PrintCommands> print_;
};

TEST_F(PrintCommandsTest, TitleBoxPreviewThenPrinter) {
  OpenResult("select id, amount, name from t order by id");
  dialogs_->AnswerInput("Amounts");
  print_->PrintResult();
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  const auto& box = dialogs_->Shown()[0];
  EXPECT_EQ(box.kind, DialogKind::kInput);
  EXPECT_EQ(box.caption, "Print");
  EXPECT_EQ(box.prompt, "Title of list:");
  EXPECT_EQ(box.initialText, "Brindle Result");
  // The preview showed the same pages the printer got.
  EXPECT_EQ(output_.previewTitles, std::vector<std::string>{"Amounts"});
  ASSERT_EQ(output_.preview.Pages().size(), 3u);
  EXPECT_EQ(output_.printerCanvases, 1);
  EXPECT_EQ(output_.printed.Title(), "Amounts");
  ASSERT_EQ(output_.printed.Pages().size(), 3u);
  EXPECT_TRUE(output_.printed.Ended());
  for (std::size_t page = 0; page < 3; ++page) {
    EXPECT_EQ(output_.printed.PageLines(page), output_.preview.PageLines(page));
  }
  EXPECT_EQ(output_.printed.PageLines(2).back(), "    119 119         119.25 n119");
  // A print of three pages showed its progress from the second page on.
  EXPECT_EQ(host_->progressTitles, std::vector<std::string>{"Print"});
  EXPECT_EQ(host_->LastLog(), "Result string printed.");
}

TEST_F(PrintCommandsTest, CancelledTitleKeepsTheDefault) {
  OpenResult("select id from t where id < 3");
  dialogs_->CancelInput();
  print_->PrintResult();
  EXPECT_EQ(output_.printed.Title(), "Brindle Result");
  EXPECT_EQ(output_.printed.PageLines(0)[0], std::string(33, ' ') + "Brindle Result");
}

TEST_F(PrintCommandsTest, NoPrinterOffersAPdfFile) {
  OpenResult("select id from t where id < 3");
  output_.printerAvailable = false;
  dialogs_->AnswerInput("List");
  dialogs_->AnswerSaveFile(directory_.File("list"));
  print_->PrintResult();
  ASSERT_EQ(dialogs_->Shown().size(), 2u);
  const auto& save = dialogs_->Shown()[1];
  EXPECT_EQ(save.kind, DialogKind::kSaveFile);
  EXPECT_EQ(save.file.title, "No printer is set up: save the print as a PDF file");
  EXPECT_EQ(save.file.filter, "PDF|*.PDF");
  EXPECT_EQ(save.file.fileName, "List");
  EXPECT_EQ(output_.printerCanvases, 0);
  EXPECT_EQ(output_.pdfFiles, std::vector<std::string>{directory_.File("list.pdf")});
  EXPECT_TRUE(output_.printed.Ended());
  EXPECT_TRUE(host_->Logged(directory_.File("list.pdf") + " PDF file written."));
  EXPECT_EQ(host_->LastLog(), "Result string printed.");
  EXPECT_EQ(host_->settings.outDir, directory_.Path().string() + "/");
}

TEST_F(PrintCommandsTest, APdfNameIsSuggestedWithoutFoldersAndAlwaysEndsInPdf) {
  OpenResult("select id from t where id < 3");
  output_.printerAvailable = false;
  dialogs_->AnswerInput("Sales 2026/12");
  dialogs_->AnswerSaveFile(directory_.File("report.v2"));
  print_->PrintResult();
  ASSERT_EQ(dialogs_->Shown().size(), 2u);
  EXPECT_EQ(dialogs_->Shown()[1].file.fileName, "Sales 2026_12");
  EXPECT_EQ(output_.pdfFiles, std::vector<std::string>{directory_.File("report.v2.pdf")});
}

TEST_F(PrintCommandsTest, PdfChosenInThePreviewEvenWithAPrinter) {
  OpenResult("select id from t where id < 3");
  output_.answer = PrintDestination::kPdf;
  dialogs_->AnswerInput("List");
  dialogs_->AnswerSaveFile(directory_.File("list.pdf"));
  print_->PrintResult();
  EXPECT_EQ(dialogs_->Shown()[1].file.title, "Save the print as a PDF file");
  EXPECT_EQ(output_.printerCanvases, 0);
  EXPECT_EQ(output_.pdfFiles.size(), 1u);
}

TEST_F(PrintCommandsTest, ClosingThePreviewOrTheFileDialogPrintsNothing) {
  OpenResult("select id from t where id < 3");
  output_.answer = PrintDestination::kNone;
  dialogs_->AnswerInput("List");
  print_->PrintResult();
  EXPECT_EQ(output_.previewTitles.size(), 1u);
  EXPECT_FALSE(output_.printed.Begun());
  EXPECT_EQ(host_->LastLog(), "Printing cancelled.");

  output_.answer = PrintDestination::kPdf;
  dialogs_->AnswerInput("List");
  dialogs_->CancelSaveFile();
  print_->PrintResult();
  EXPECT_TRUE(output_.pdfFiles.empty());
  EXPECT_EQ(host_->LastLog(), "Printing cancelled.");
}

TEST_F(PrintCommandsTest, CancelInTheProgressAbortsTheJob) {
  OpenResult("select id from t");
  std::vector<int> reported;
  host_->onProgress = [&](int pages) {
    reported.push_back(pages);
    return false;
  };
  dialogs_->AnswerInput("List");
  print_->PrintResult();
  EXPECT_EQ(reported, std::vector<int>{2});
  EXPECT_TRUE(output_.printed.Aborted());
  EXPECT_FALSE(output_.printed.Ended());
  EXPECT_EQ(host_->LastLog(), "Printing cancelled.");
}

TEST_F(PrintCommandsTest, EmptyResultPrintsNothingButIsLogged) {
  OpenResult("select id from t where id < 0");
  dialogs_->AnswerInput("List");
  print_->PrintResult();
  EXPECT_TRUE(output_.previewTitles.empty());
  EXPECT_FALSE(output_.printed.Begun());
  EXPECT_EQ(host_->LastLog(), "Result string printed.");
}

TEST_F(PrintCommandsTest, ClosedResultAsksNothing) {
  const std::size_t logged = host_->log.size();
  print_->PrintResult();
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(host_->log.size(), logged);
}

}  // namespace
}  // namespace app::testing
