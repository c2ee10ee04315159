// The settings store reading any file: the first byte picks the load
// options, the rest is the file. Whatever the file held, a value written
// and saved reads back after a reload.

#include "fuzz/fuzz_target.h"
#include "platform/errors.h"
#include "settings/sectioned_ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fuzz::QuietDialogs dialogs;
  if (size == 0) {
    return 0;
  }
  // Bits 0 to 4 pick the load options, bit 5 installs a duplicate-section hook answering true, bit
  // 6 deletes each read section's first key and bit 7 erases the second section; flags 0x41 turns
  // on comment lines and deletes first keys.
  const uint8_t flags = data[0];
  const std::string path = fuzz::InputFile("Brindle.ini", data + 1, size - 1);
  settings::TIniLoadOptions options;
  options.commentLines = (flags & 1) != 0;
  options.trimAroundEquals = (flags & 2) != 0;
  options.stripQuotes = (flags & 4) != 0;
  options.trimEnd = (flags & 8) != 0;
  options.keysOnly = (flags & 16) != 0;
  try {
    // The store starts with an empty name and gets its options and hook before the input's path is
    // set, so both are in place once the path is given.
    settings::TSectionedIniFile store("");
    store.SetLoadOptions(options);
    if ((flags & 32) != 0) {
      store.SetDuplicateSectionHook([](std::string_view, const platform::StringList&,
                                       const platform::StringList&) { return true; });
    }
    store.SetFileName(path);
    platform::StringList sections;
    store.ReadSections(sections);
    // At most 16 sections and 16 keys per section are read, each key as string, integer and bool,
    // which bounds the work on large inputs.
    for (std::size_t i = 0; i < sections.Count() && i < 16; ++i) {
      const std::string section = sections[i];
      platform::StringList keys;
      store.ReadSection(section, keys);
      platform::StringList lines;
      store.ReadSectionValues(section, lines);
      for (std::size_t k = 0; k < keys.Count() && k < 16; ++k) {
        store.ReadString(section, keys[k], "");
        store.ReadInteger(section, keys[k], 0);
        store.ReadBool(section, keys[k], false);
      }
      if (keys.Count() > 0 && (flags & 64) != 0) {
        store.DeleteKey(section, keys[0]);
      }
    }
    if (sections.Count() > 1 && (flags & 128) != 0) {
      store.EraseSection(sections[1]);
    }
    // The write follows every delete and erase, so the reload check holds whatever the flags
    // removed; the second store opens the same path afresh.
    store.WriteString("Fuzz", "written", "value 1");
    store.UpdateFile();

    settings::TSectionedIniFile reloaded(path);
    fuzz::Check(reloaded.ReadString("Fuzz", "written", "") == "value 1",
                "a written value reads back after a reload");
  } catch (const platform::Exception&) {
  }
  return 0;
}
