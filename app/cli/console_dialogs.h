#pragma once
// The user dialogs of brindle-sql: what the data access would show in a
// message box goes to standard error, prefixed by what was running
// ("statement 3: ..."), and errors and warnings are counted; questions get
// their default answer.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/user_dialogs.h"

namespace app::cli {

class ConsoleDialogs : public platform::NoScreenDialogs {
 public:
  // Before the text of each message: "statement 3" and the like; empty for
  // none.
  void SetContext(std::string context) { context_ = std::move(context); }
  // Errors and warnings shown since the last ResetErrors.
  int Errors() const { return errors_; }
  void ResetErrors() { errors_ = 0; }
  // Called before a message is written, so that output written before it
  // reaches the terminal first.
  void SetBeforeMessage(std::function<void()> flush) { beforeMessage_ = std::move(flush); }

  platform::DialogButton ShowMessageBox(const platform::MessageRequest& request) override;

  // Writes "brindle-sql: <context>: <text>" to standard error.
  void Say(std::string_view text);

 private:
  std::string context_;
  int errors_ = 0;
  std::function<void()> beforeMessage_;
};

}  // namespace app::cli
