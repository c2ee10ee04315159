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
  if (request.kind == MessageKind::kConfirmation && request.caption != "Hiba") {
    return request.defaultButton;
  }
  if (request.kind == MessageKind::kConfirmation) {
    // The import's bad-value reports ("Hiba") ask whether to show further
    // ones: the question stays off standard error, and every report is
    // shown.
    std::string text = request.text;
    if (const std::size_t question = text.find("\r\n"); question != std::string::npos) {
      text.erase(question);
    }
    Say(text);
    ++errors_;
    return platform::HasButton(request.buttons, DialogButton::kYes) ? DialogButton::kYes
                                                                    : request.defaultButton;
  }
  const bool failure = request.kind == MessageKind::kError || request.kind == MessageKind::kWarning;
  // Reports of work done ("Exportálva ...") are for a person watching;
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
