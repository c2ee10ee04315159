#include "kestrel/directory/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/text.h"

namespace kestrel {
namespace {

std::string LockPath(const std::string& directory) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/')
    path += '/';
  return path + kLockFileName;
}

int ReadPid(int fd) {
  char text[32] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  int32_t pid = 0;
  if (got <= 0 || !platform::TryStrToInt(platform::Trim(std::string_view(text, got)), pid))
    return 0;
  return pid;
}

[[noreturn]] void FailFile(const std::string& path) {
  throw platform::Exception("Cannot open lock file " + path + ": " + std::strerror(errno));
}

// The lock file is opened without following a link and refused unless it
// is a plain file: a directory received from someone else may hold a
// "Database.lock" that points at one of the user's files (which the process
// number would overwrite) or is a FIFO (whose open would wait for ever).
int OpenLockFile(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == ELOOP) {
      throw platform::Exception("Cannot open lock file " + path +
                                ": it is a symbolic link, not a lock file");
    }
    if (errno == EISDIR) {
      throw platform::Exception("Cannot open lock file " + path + ": it is not a regular file");
    }
    return -1;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    throw platform::Exception("Cannot open lock file " + path + ": it is not a regular file");
  }
  return fd;
}

}  // namespace

std::unique_ptr<DirectoryLock> DirectoryLock::Take(const std::string& directory) {
  const std::string path = LockPath(directory);
  // A holder that is just releasing removes the file after we opened it:
  // the flock we then get is on a file nobody else will look at, so try
  // again on the file the path names now.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = OpenLockFile(path, O_RDWR | O_CREAT);
    if (fd < 0)
      FailFile(path);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int holder = ReadPid(fd);
      close(fd);
      throw platform::Exception("Database directory '" + directory + "' is in use by process " +
                                std::to_string(holder));
    }
    struct stat opened {};
    struct stat named {};
    if (fstat(fd, &opened) != 0 || lstat(path.c_str(), &named) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
      close(fd);
      continue;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      const int error = errno;
      close(fd);
      errno = error;
      FailFile(path);
    }
    return std::unique_ptr<DirectoryLock>(new DirectoryLock(path, fd));
  }
  throw platform::Exception("Cannot take the lock file " + path);
}

int DirectoryLock::Holder(const std::string& directory) {
  const std::string path = LockPath(directory);
  int fd = -1;
  try {
    fd = OpenLockFile(path, O_RDONLY);
  } catch (const platform::Exception&) {
    return 0;  // no lock file of ours: nobody holds the directory through it
  }
  if (fd < 0)
    return 0;
  int holder = 0;
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
    holder = ReadPid(fd);
    if (holder == 0)
      holder = -1;
  }
  close(fd);
  return holder;
}

DirectoryLock::~DirectoryLock() {
  // Removed while still held, so that nobody takes a lock on a file that
  // is about to go.
  unlink(path_.c_str());
  close(fd_);
}

}  // namespace kestrel
