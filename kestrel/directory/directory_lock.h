#pragma once
// The lock of a Kestrel database directory: one program at a time keeps a
// directory's tables in memory and writes them back, so that two programs
// never overwrite each other's table files.
//
// The lock is the file "Database.lock" in the directory, holding the
// holder's process id, under an exclusive flock(2) for as long as the lock
// is held. The kernel drops the flock when its holder dies, so a lock file
// left behind by a killed program is stale and simply taken over; the
// process id in it only names the holder in the refusal message.

#include <memory>
#include <string>

namespace kestrel {

inline constexpr char kLockFileName[] = "Database.lock";

class DirectoryLock {
 public:
  // Takes the lock of the directory (which must exist). Throws
  // platform::Exception "Database directory '%s' is in use by process %d"
  // when a live program holds it, or a file error.
  static std::unique_ptr<DirectoryLock> Take(const std::string& directory);
  // The process id of the live holder of the directory's lock (-1 when it
  // has not written it yet); 0 when no live process holds it.
  static int Holder(const std::string& directory);

  // Releases the lock and removes the lock file.
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  DirectoryLock(std::string path, int descriptor) : path_(std::move(path)), fd_(descriptor) {}

  std::string path_;
  int fd_;
};

}  // namespace kestrel
