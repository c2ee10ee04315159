#include "app/cli/console_dialogs.h"

#include <unistd.h>

#include <cstdio>

namespace app::cli {

void ConsoleDialogs::Say(std::string_view text) {
  if (beforeMessage_) {
    beforeMessage_();
  }
  std::string line = "brindle-sql: ";
  if (!context_.empty()) {
    line += context_ + ": ";
  }
  line += text;
  // Messages of the window's boxes may hold CR LF between their lines.
  for (std::size_t at = line.find('\r'); at != std::string::npos; at = line.find('\r', at)) {
    line.erase(at, 1);
  }
  if (line.empty() || line.back() != '\n') {
    line += '\n';
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

platform::DialogButton ConsoleDialogs::ShowMessageBox(const platform::MessageRequest& request) {
  using platform::DialogButton;
  using platform::MessageKind;
  if (request.kind == MessageKind::kConfirmation) {
    return request.defaultButton;
  }
  const bool failure = request.kind == MessageKind::kError || request.kind == MessageKind::kWarning;
  // Reports of work done ("Exported ...") are for a person watching;
  // scripts get a quiet standard error when all went well.
  if (failure || ::isatty(STDERR_FILENO) != 0) {
    Say(request.text);
  }
  if (failure) {
    ++errors_;
  }
  return request.defaultButton;
}

}  // namespace app::cli
