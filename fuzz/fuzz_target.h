#pragma once
// The entry every fuzz target defines: libFuzzer calls it with each input
// it makes, and the replay program of the ordinary build calls it with each
// file of the target's corpus. An input may end in an error the program
// reports (a platform::Exception); anything else that escapes, and every
// sanitizer report, is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/user_dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace fuzz {

inline std::string_view AsText(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A property every input must keep; a broken one is a finding like a crash.
inline void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// The input written to a file of this process's scratch folder (made on
// first use, removed at exit), for readers that take a file name.
std::string InputFile(std::string_view name, const uint8_t* data, std::size_t size);
// The scratch folder itself.
const std::string& ScratchFolder();

// Dialogs that answer every question with its default and show nothing, so
// a reader's messages do not flood the fuzzer's output.
class QuietDialogs : public platform::NoScreenDialogs {
 public:
  QuietDialogs() { platform::InstallUserDialogs(this); }
  ~QuietDialogs() override { platform::InstallUserDialogs(nullptr); }
  QuietDialogs(const QuietDialogs&) = delete;
  QuietDialogs& operator=(const QuietDialogs&) = delete;

  platform::DialogButton ShowMessageBox(const platform::MessageRequest& request) override {
    return request.defaultButton;
  }
};

}  // namespace fuzz
