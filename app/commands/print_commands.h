#pragma once
// Printing the current result tab's result: the title asked in an input box, the pages shown
// in a preview, then printed on the printer or written to a PDF file. When
// no printer is set up, a PDF file is offered instead. A print of more than
// one page shows its progress, with Cancel.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/commands/command_host.h"
#include "platform/print_canvas.h"

namespace app {

// Where the user sends the previewed pages.
enum class PrintDestination { kNone, kPrinter, kPdf };

// What printing needs of the desktop besides the dialogs: the preview and
// the canvases. The window implements it over Qt's printing; tests record.
class PrintOutput {
 public:
  virtual ~PrintOutput() = default;
  // Shows the pages that `draw` prints on the canvas it is given; answers
  // where to print them, or kNone when the preview was closed.
  virtual PrintDestination Preview(std::string_view title,
                                   const std::function<void(platform::PrintCanvas&)>& draw) = 0;
  virtual bool PrinterAvailable() = 0;
  // The default printer's canvas. REQUIRES: PrinterAvailable().
  virtual std::unique_ptr<platform::PrintCanvas> PrinterCanvas() = 0;
  // A canvas writing the PDF file.
  virtual std::unique_ptr<platform::PrintCanvas> PdfCanvas(const std::string& fileName) = 0;
};

class PrintCommands {
 public:
  PrintCommands(CommandHost& host, PrintOutput& output) : host_(host), output_(output) {}

  // Does nothing while no result is open.
  void PrintResult();

 private:
  // The PDF file chosen in the save dialog, or empty when cancelled.
  std::string AskPdfFile(const std::string& title, bool noPrinter);

  CommandHost& host_;
  PrintOutput& output_;
};

}  // namespace app
