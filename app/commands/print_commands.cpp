/*
 * Prints the current result's open query through TDatasetPrinter: the title comes from an input
 * box, the pages are previewed through PrintOutput, and the destination picked there decides the
 * canvas. A printer canvas is used only when the preview picked the printer and one is available;
 * every other case goes through AskPdfFile, whose dialog title tells whether the PDF stands in for
 * a missing printer. The same printer object draws both the preview and the real print, and its
 * page callback is set only between the two.
 */
#include "app/commands/print_commands.h"

#include <algorithm>
#include <filesystem>

#include "app/commands/file_transfer.h"
#include "app/core/dataset_printer.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"
#include "translation/translation.h"

namespace app {

using translation::TranslateText;

void PrintCommands::PrintResult() {
  ResultSlot* result = host_.CurrentResult();
  if (result == nullptr || !result->Query().Active()) {
    return;
  }
  uniaccess::TUniSQLQuery& query = result->Query();
  const std::string defaultTitle = TranslateText("Brindle Result");
  const std::string title =
      platform::Dialogs()
          .InputBox(TranslateText("Print"), TranslateText("Title of list:"), defaultTitle)
          .value_or(defaultTitle);
  TDatasetPrinter printer(&query);
  printer.SetTitle(title);
  // An empty result skips the preview and the canvas and goes straight to the final log line.
  if (query.RecordCount() > 0) {
    const PrintDestination destination = output_.Preview(
        title, [&printer](platform::PrintCanvas& canvas) { printer.Print(canvas); });
    if (destination == PrintDestination::kNone) {
      host_.AddLogLine(TranslateText("Printing cancelled."));
      return;
    }
    std::unique_ptr<platform::PrintCanvas> canvas;
    std::string pdfFile;
    if (destination == PrintDestination::kPrinter && output_.PrinterAvailable()) {
      canvas = output_.PrinterCanvas();
    } else {
      // Reached for kPdf, and for kPrinter when no printer is available; only the latter passes
      // true, so the dialog explains why a PDF file is asked for.
      pdfFile = AskPdfFile(title, destination == PrintDestination::kPrinter);
      if (pdfFile.empty()) {
        host_.AddLogLine(TranslateText("Printing cancelled."));
        return;
      }
      canvas = output_.PdfCanvas(pdfFile);
    }
    const std::unique_ptr<ProgressView> progress = host_.StartProgress(TranslateText("Print"));
    progress->SetStage(TranslateText("Pages printed"));
    const interchange::TProgressEvent report = progress->Callback();
    // A single page is no long print: the progress shows from the second on.
    printer.OnPage = [&report](int pages) { return pages < 2 || report(pages); };
    // A false from Print is logged as a cancellation, the same way as closing the preview or the
    // file dialog.
    if (!printer.Print(*canvas)) {
      host_.AddLogLine(TranslateText("Printing cancelled."));
      return;
    }
    if (!pdfFile.empty()) {
      host_.AddLogLine(pdfFile + " " + TranslateText("PDF file written."));
    }
  }
  host_.AddLogLine(TranslateText("Result string printed."));
}

std::string PrintCommands::AskPdfFile(const std::string& title, bool noPrinter) {
  platform::FileDialogRequest request;
  request.title = noPrinter ? TranslateText("No printer is set up: save the print as a PDF file")
                            : TranslateText("Save the print as a PDF file");
  request.filter = "PDF|*.PDF";
  request.defaultExtension = "PDF";
  request.initialDirectory = host_.Settings().outDir;
  // The title is only a suggestion: characters a file name cannot hold
  // become "_" so the dialog does not start in a folder that is not there.
  std::string suggested = title;
  std::replace(suggested.begin(), suggested.end(), '/', '_');
  request.fileName = suggested;
  const auto chosen = platform::Dialogs().SaveFileDialog(request);
  if (!chosen || chosen->fileName.empty()) {
    return {};
  }
  std::string fileName = chosen->fileName;
  // The comparison ignores case, so "report" becomes "report.pdf" while "Report.PDF" is kept as
  // typed.
  if (!platform::SameText(std::filesystem::path(fileName).extension().string(), ".pdf")) {
    fileName += ".pdf";
  }
  // The chosen folder becomes the start folder of the next save dialog; the result grid's save
  // uses the same setting.
  host_.Settings().outDir = DirectoryOf(fileName);
  return fileName;
}

}  // namespace app
