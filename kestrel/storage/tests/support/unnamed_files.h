#pragma once
// The files this process holds open that have no name in any folder (made
// with O_TMPFILE, or unlinked after opening): what /proc/self/fd shows as
// "... (deleted)". Lets a test see that a temporary file exists while it is
// used, and that it is gone with its stream, without looking for a name.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace kestrel::test_support {

// The number of such files, optionally only those in folder (their link
// starts with it).
inline int UnnamedOpenFiles(const std::string& folder = {}) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error) {
      continue;
    }
    const std::string deleted = " (deleted)";
    const bool unnamed =
        target.size() > deleted.size() &&
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0;
    if (unnamed && (folder.empty() || target.rfind(folder, 0) == 0)) {
      ++count;
    }
  }
  return count;
}

}  // namespace kestrel::test_support
