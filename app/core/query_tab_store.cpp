/*
 * Keeps the editor's tabs on disk in one folder. SaveText writes one tab's text file. SaveList
 * rewrites the list, then deletes every text file whose id the list no longer names. Load reads
 * the list back and attaches each tab's text. The list decides which texts exist: a text file
 * survives only while a list line names its id, so calling SaveList without a tab also drops that
 * tab's text. Both writers make the folder first, since nothing else here creates it.
 */
#include "app/core/query_tab_store.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/core/escaped_fields.h"
#include "platform/shared_text_file.h"

namespace app {
namespace {

// Fields per list line; Load skips any line with another count.
constexpr std::size_t kFieldCount = 6;
constexpr std::string_view kListName = "tabs.txt";
constexpr std::string_view kTextPrefix = "tab-";
constexpr std::string_view kTextSuffix = ".sql";

// Errors are ignored here, so a folder that cannot be made is met by the write that follows.
void MakeFolder(const std::string& directory) {
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
}

// The file's bytes, or empty when it cannot be read.
std::string ReadWhole(const std::string& path) {
  std::error_code error;
  // Checking first turns a missing text file, or a folder of that name, into an empty text rather
  // than a read attempt.
  if (!std::filesystem::is_regular_file(path, error))
    return {};
  return platform::ReadWholeTextFile(path);
}

}  // namespace

bool IsTabId(std::string_view id) {
  return !id.empty() && id.size() <= 32 && std::all_of(id.begin(), id.end(), [](char character) {
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'z') ||
           (character >= 'A' && character <= 'Z');
  });
}

// The trailing '/' lets TextPath and ListPath join names by plain concatenation: "data/tabs"
// becomes "data/tabs/". An empty directory stays empty, which leaves the paths relative.
QueryTabStore::QueryTabStore(std::string directory) : directory_(std::move(directory)) {
  if (!directory_.empty() && directory_.back() != '/')
    directory_ += '/';
}

std::string QueryTabStore::TextPath(std::string_view id) const {
  // Id "a1" gives "<directory>tab-a1.sql".
  return directory_ + std::string(kTextPrefix) + std::string(id) + std::string(kTextSuffix);
}

std::string QueryTabStore::ListPath() const {
  return directory_ + std::string(kListName);
}

void QueryTabStore::SaveText(std::string_view id, std::string_view text) {
  MakeFolder(directory_);
  platform::SharedTextFile file(TextPath(id), platform::TextFileMode::kReplace);
  file.Write(text);
  file.Close();
}

void QueryTabStore::SaveList(const std::vector<SavedQueryTab>& tabs) {
  MakeFolder(directory_);
  platform::SharedTextFile file(ListPath(), platform::TextFileMode::kReplace);
  // Ids just written, so the sweep below spares their texts.
  std::set<std::string> kept;
  for (const SavedQueryTab& tab : tabs) {
    file.Write(JoinEscapedFields({tab.id, tab.title, tab.fileName, tab.database,
                                  tab.modified ? "1" : "0", tab.current ? "1" : "0"}));
    file.Write("\n");
    kept.insert(tab.id);
  }
  file.Close();
  // Texts of closed tabs go once the list no longer names them.
  std::error_code error;
  // The sweep runs after the list is closed, so a text goes only once a list without it has been
  // written. A folder that cannot be listed sets error and removes nothing.
  for (const auto& entry : std::filesystem::directory_iterator(directory_, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kTextPrefix) || !name.ends_with(kTextSuffix))
      continue;
    // "tab-a1.sql" yields "a1". "tab-.sql" yields "", which IsTabId refuses, so only files shaped
    // like a tab's text are ever removed.
    const std::string id =
        name.substr(kTextPrefix.size(), name.size() - kTextPrefix.size() - kTextSuffix.size());
    if (IsTabId(id) && !kept.contains(id)) {
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

std::vector<SavedQueryTab> QueryTabStore::Load() const {
  std::vector<SavedQueryTab> tabs;
  std::error_code error;
  // No list yet (a first start) means no tabs, not an error.
  if (!std::filesystem::is_regular_file(ListPath(), error))
    return tabs;
  platform::SharedTextFile file(ListPath(), platform::TextFileMode::kReset);
  std::string line;
  std::set<std::string> seen;
  while (file.ReadLine(line)) {
    std::vector<std::string> fields = SplitEscapedFields(line);
    // The first line with an id wins; a repeated id is dropped so that two tabs never share one
    // text file.
    if (fields.size() != kFieldCount || !IsTabId(fields[0]) || seen.contains(fields[0]))
      continue;
    SavedQueryTab tab;
    tab.id = std::move(fields[0]);
    tab.title = std::move(fields[1]);
    tab.fileName = std::move(fields[2]);
    tab.database = std::move(fields[3]);
    tab.modified = fields[4] == "1";
    tab.current = fields[5] == "1";
    seen.insert(tab.id);
    tabs.push_back(std::move(tab));
  }
  file.Close();
  // Every id here passed IsTabId, so each path stays inside the folder.
  for (SavedQueryTab& tab : tabs)
    tab.text = ReadWhole(TextPath(tab.id));
  return tabs;
}

}  // namespace app
