// The translation file reader: the input is both the strings file and a
// window's file of the language folder; texts are looked up by the keys
// the file's own lines name and by a few fixed ones, which adds the
// missing ones and saves the files as the program does at its end.

#include <filesystem>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "platform/errors.h"
#include "translation/translation.h"

namespace {

// The key parts (before "=") of the input's first lines.
std::vector<std::string> KeysOf(std::string_view text) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start < text.size() && keys.size() < 12) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view line = text.substr(start, end - start);
    keys.emplace_back(line.substr(0, line.find('=')));
    start = end + 1;
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fuzz::QuietDialogs dialogs;
  const std::string folder = fuzz::ScratchFolder() + "/lang";
  std::filesystem::create_directories(folder);
  fuzz::InputFile("lang/Strings.lng", data, size);
  fuzz::InputFile("lang/Fuzzform.lng", data, size);
  translation::SwitchOn(folder);
  try {
    std::vector<std::string> keys = KeysOf(fuzz::AsText(data, size));
    keys.insert(keys.end(), {"OK", "Cancel", "Error", "", "a=b", std::string(300, 'x')});
    translation::TFormTranslation form("Fuzzform");
    for (const std::string& key : keys) {
      translation::TranslateText(key);
      form.Lookup(key, "current " + key);
    }
    form.Finish();
    translation::FinishTranslation();
  } catch (const platform::Exception&) {
  }
  translation::SwitchOff();
  return 0;
}
