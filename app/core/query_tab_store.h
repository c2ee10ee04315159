#pragma once
// The query tabs as the editor keeps them between runs, so that a crash or a
// kill loses no text: each tab's text in a file of its own, written (after
// a short pause in typing) whole in one step, and a list of the tabs in
// their order with what else each holds, all in one folder of the user's
// data ($XDG_DATA_HOME/brindle/tabs/). The next start restores them.
//
// "tabs.txt" holds one line per tab, fields as in app/core/escaped_fields.h:
// id, title, file name, database, modified (0 or 1), current (0 or 1). The
// text of tab <id> is "tab-<id>.sql", bytes as typed. An id is made of
// letters and digits only, so it never names a path.

#include <string>
#include <string_view>
#include <vector>

namespace app {

struct SavedQueryTab {
  std::string id;
  std::string title;
  std::string fileName;  // the SQL file the tab was opened from or saved to
  std::string database;
  bool modified = false;  // changed since its file was read or written
  bool current = false;
  std::string text;

  bool operator==(const SavedQueryTab&) const = default;
};

class QueryTabStore {
 public:
  explicit QueryTabStore(std::string directory);

  const std::string& Directory() const { return directory_; }

  // Writes a tab's text. Throws platform::EInOutError when it cannot.
  // REQUIRES: IsTabId(id).
  void SaveText(std::string_view id, std::string_view text);
  // Writes the list of tabs (their texts are not written here) and removes
  // the text files of tabs no longer in it.
  void SaveList(const std::vector<SavedQueryTab>& tabs);
  // The tabs of the list with their texts, in order; none when there is no
  // list. A tab whose text file is missing comes back empty; lines that are
  // not tabs, or name an id that is not one, are skipped.
  std::vector<SavedQueryTab> Load() const;

 private:
  std::string TextPath(std::string_view id) const;
  std::string ListPath() const;

  std::string directory_;
};

// Whether the text can be a tab's id: 1 to 32 ASCII letters and digits.
bool IsTabId(std::string_view id);

}  // namespace app
