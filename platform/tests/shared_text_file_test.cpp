/*
 * Exercises SharedTextFile, a buffered line reader and writer that locks its file against other
 * processes, through each of its modes. kReset reads and creates a missing file, kRewrite
 * truncates, kAppend adds at the end, and kReplace writes a new file that takes the place of the
 * old one only on Close. Writing ends each line with CR LF, while reading accepts CR LF, LF or a
 * lone CR at any buffer size. LockHolder forks a second process that holds an flock, so tests can
 * see opening retried with the message loop serviced between attempts. Other tests cover links
 * owned by another user, a line length limit, failed or unfinished replacements, and pipes wrapped
 * through ForDescriptor.
 */
#include "platform/shared_text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/errors.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "platform/testing/temp_directory.h"

namespace platform {
namespace {

using testing::FileNamesIn;
using testing::ReadFileBytes;
using testing::ScriptedUserDialogs;
using testing::TempDirectory;
using testing::WriteFileBytes;

// Checks Eof once ReadLine returns false, so a false return is known to mean end of file rather
// than an early stop.
std::vector<std::string> ReadAllLines(const std::string& path, std::size_t bufferSize) {
  SharedTextFile file(path, TextFileMode::kReset, bufferSize);
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(line)) {
    lines.push_back(line);
  }
  EXPECT_TRUE(file.Eof());
  return lines;
}

// Another process that holds a lock on a file until told to let go.
class LockHolder {
 public:
  // Two pipes carry one-byte messages each way. The child reports L once it holds the lock, or E
  // if open or flock failed, then waits for any byte, unlocks and reports U.
  LockHolder(const std::string& path, int lockKind) {
    int toChild[2];
    int toParent[2];
    if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) {
      throw std::runtime_error("pipe");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild[1]);
      ::close(toParent[0]);
      // O_CREAT lets the lock be taken even on a path the test has not written yet.
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
      // No LOCK_NB is passed, so flock waits until the lock is granted.
      char byte = (fd >= 0 && ::flock(fd, lockKind) == 0) ? 'L' : 'E';
      (void)!::write(toParent[1], &byte, 1);
      (void)!::read(toChild[0], &byte, 1);  // wait for the release order
      ::flock(fd, LOCK_UN);
      byte = 'U';
      (void)!::write(toParent[1], &byte, 1);
      ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    // Each side has closed the ends it does not use, so a read sees end of file if the other
    // process dies instead of waiting forever.
    toChild_ = toChild[1];
    fromChild_ = toParent[0];
    char answer = 0;
    // The constructor returns only after the child holds the lock, so the code that follows sees
    // it taken.
    if (::read(fromChild_, &answer, 1) != 1 || answer != 'L') {
      throw std::runtime_error("the other process could not lock the file");
    }
  }

  // Releasing first lets the child leave its wait and exit, so waitpid does not block.
  ~LockHolder() {
    Release();
    ::close(toChild_);
    ::close(fromChild_);
    ::waitpid(pid_, nullptr, 0);
  }

  // Returns once the other process has unlocked the file.
  void Release() {
    // A second call would write to a child that has already exited, so it is skipped.
    if (released_) {
      return;
    }
    released_ = true;
    // Any byte is the release order; reading U back waits until the lock is really gone.
    char byte = 'R';
    (void)!::write(toChild_, &byte, 1);
    (void)!::read(fromChild_, &byte, 1);
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  bool released_ = false;
};

TEST(SharedTextFile, WritesCrLfLinesAndReadsThemBack) {
  TempDirectory dir;
  const std::string path = dir.File("a.txt");
  {
    SharedTextFile file(path, TextFileMode::kRewrite);
    file.WriteLine("first");
    // Write adds text without a line end, so the next WriteLine completes the same line.
    file.Write("sec");
    file.WriteLine("ond");
    file.WriteLine("");
    file.WriteLine(std::string(300, 'x'));  // longer than the buffer
    file.Close();
  }
  EXPECT_EQ(ReadFileBytes(path), "first\r\nsecond\r\n\r\n" + std::string(300, 'x') + "\r\n");
  EXPECT_EQ(ReadAllLines(path, SharedTextFile::kDefaultBufferSize),
            (std::vector<std::string>{"first", "second", "", std::string(300, 'x')}));
}

TEST(SharedTextFile, ReadsEveryLineEndingWhateverTheBufferSize) {
  TempDirectory dir;
  const std::string path = dir.File("mixed.txt");
  // Covers CR LF, LF and a lone CR, an empty line from a CR LF and another from a bare LF, a
  // Ctrl-Z byte kept as data, and a last line with no ending.
  WriteFileBytes(path, "a\r\nbb\nccc\rdddd\r\n\r\n\n\x1A\nlast");
  const std::vector<std::string> expected = {"a", "bb", "ccc", "dddd", "", "", "\x1A", "last"};
  // A 1-byte buffer splits every CR LF across two reads, and the pair must still count as one line
  // end.
  for (std::size_t bufferSize : {1u, 2u, 3u, 4u, 7u, 128u, 28672u}) {
    EXPECT_EQ(ReadAllLines(path, bufferSize), expected) << "buffer " << bufferSize;
  }
}

TEST(SharedTextFile, AWholeFileIsReadByteForByte) {
  TempDirectory directory;
  const std::string path = directory.File("mixed.txt");
  const std::string bytes = "one\r\ntwo\nthree\rfour \xC3\xA9";
  WriteFileBytes(path, bytes);
  // Unlike ReadLine, the whole-file read keeps the line ends and every byte as stored; an empty
  // file gives an empty string.
  EXPECT_EQ(ReadWholeTextFile(path), bytes);
  WriteFileBytes(path, "");
  EXPECT_EQ(ReadWholeTextFile(path), "");
}

TEST(SharedTextFile, ResetCreatesAMissingFileAndRewriteTruncates) {
  TempDirectory dir;
  const std::string path = dir.File("new.txt");
  // kReset on a missing path gives no lines and leaves an empty file behind.
  EXPECT_TRUE(ReadAllLines(path, 128).empty());
  EXPECT_TRUE(std::filesystem::exists(path));

  // Old content longer than the new one shows that kRewrite truncates rather than overwriting in
  // place.
  WriteFileBytes(path, "a much longer old content\r\n");
  {
    SharedTextFile file(path, TextFileMode::kRewrite);
    file.WriteLine("new");
  }
  EXPECT_EQ(ReadFileBytes(path), "new\r\n");
}

TEST(SharedTextFile, AppendWritesAtTheEnd) {
  TempDirectory dir;
  const std::string path = dir.File("log.txt");
  WriteFileBytes(path, "one\r\n");
  {
    SharedTextFile file(path, TextFileMode::kAppend);
    file.WriteLine("two");
    file.Close();
  }
  {
    // kAppend also creates a file that does not exist.
    SharedTextFile file(dir.File("fresh.txt"), TextFileMode::kAppend);
    file.WriteLine("only");
  }
  EXPECT_EQ(ReadFileBytes(path), "one\r\ntwo\r\n");
  EXPECT_EQ(ReadFileBytes(dir.File("fresh.txt")), "only\r\n");
}

TEST(SharedTextFile, ALockedFileIsRetriedThenFailsWithCode32) {
  TempDirectory dir;
  const std::string path = dir.File("locked.txt");
  WriteFileBytes(path, "content\r\n");
  // Another process holds an exclusive lock for the whole loop.
  LockHolder writer(path, LOCK_EX);
  for (TextFileMode mode : {TextFileMode::kReset, TextFileMode::kRewrite, TextFileMode::kAppend,
                            TextFileMode::kReplace}) {
    ScriptedUserDialogs dialogs;
    try {
      SharedTextFile file(path, mode);
      ADD_FAILURE() << "opened a locked file";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.ErrorCode(), 32);
    }
    // The message loop is serviced between the attempts.
    EXPECT_EQ(dialogs.ProcessMessagesCalls(), SharedTextFile::kOpenAttempts - 1);
  }
  // Neither the truncating nor the replacing mode changed anything before getting the lock, and no
  // temporary file was left.
  EXPECT_EQ(ReadFileBytes(path), "content\r\n");  // the failed rewrite truncated nothing
  EXPECT_EQ(FileNamesIn(dir.Path()), std::vector<std::string>{"locked.txt"});
}

TEST(SharedTextFile, ReadersShareAndWritersWait) {
  TempDirectory dir;
  const std::string path = dir.File("shared.txt");
  WriteFileBytes(path, "x\r\n");
  // A shared lock held elsewhere lets a reader in but keeps a writer out until the attempts run
  // out.
  LockHolder reader(path, LOCK_SH);
  EXPECT_EQ(ReadAllLines(path, 128), std::vector<std::string>{"x"});
  ScriptedUserDialogs dialogs;
  EXPECT_THROW(SharedTextFile(path, TextFileMode::kRewrite), EInOutError);
}

TEST(SharedTextFile, OpenSucceedsOnceTheOtherProcessLetsGo) {
  TempDirectory dir;
  const std::string path = dir.File("busy.txt");
  WriteFileBytes(path, "old\r\n");
  LockHolder writer(path, LOCK_EX);
  ScriptedUserDialogs dialogs;
  // Releasing during call 50 lets the next attempt succeed, so no further calls happen and the
  // count stays 50.
  dialogs.onProcessMessages = [&writer](int call) {
    if (call == 50) {
      writer.Release();
    }
  };
  SharedTextFile file(path, TextFileMode::kRewrite);
  file.WriteLine("new");
  file.Close();
  EXPECT_EQ(dialogs.ProcessMessagesCalls(), 50);
  EXPECT_EQ(ReadFileBytes(path), "new\r\n");
}

TEST(SharedTextFile, OtherFailuresAreReportedAtOnceWithTheirCode) {
  TempDirectory dir;
  ScriptedUserDialogs dialogs;
  try {
    // A missing folder is no lock, so opening fails on the first attempt with the system error
    // code and a message naming the path.
    SharedTextFile file(dir.File("missing/dir/file.txt"), TextFileMode::kRewrite);
    ADD_FAILURE() << "opened a file in a missing directory";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode(), ENOENT);
    EXPECT_NE(std::string(error.what()).find("missing/dir/file.txt"), std::string::npos);
  }
  EXPECT_EQ(dialogs.ProcessMessagesCalls(), 0);
}

// lstat describes a link itself, not its target; on failure the zeroed struct comes back.
struct stat StatOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

TEST(SharedTextFile, AReplacementTakesTheOldFilesPlaceOnlyWhenClosed) {
  TempDirectory dir;
  const std::string path = dir.File("script.sql");
  WriteFileBytes(path, "old\r\n");
  ::chmod(path.c_str(), 0640);
  // The inode number tells a new file put in place apart from the old one rewritten.
  const ino_t before = StatOf(path).st_ino;
  {
    SharedTextFile file(path, TextFileMode::kReplace);
    file.WriteLine(std::string(300, 'n'));  // past the buffer: written out already
    EXPECT_EQ(ReadFileBytes(path), "old\r\n") << "the old file stays until Close";
    file.Close();
  }
  EXPECT_EQ(ReadFileBytes(path), std::string(300, 'n') + "\r\n");
  // A different inode shows the new file was moved into place rather than copied over the old one.
  EXPECT_NE(StatOf(path).st_ino, before);
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
  EXPECT_EQ(FileNamesIn(dir.Path()), std::vector<std::string>{"script.sql"});

  // A new file gets the permissions any new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  {
    // With no old file to copy from, the mode comes from the umask, read above by setting it and
    // putting it straight back: with 022, 0666 becomes 0644.
    SharedTextFile file(dir.File("new.sql"), TextFileMode::kReplace);
    file.WriteLine("x");
    file.Close();
  }
  EXPECT_EQ(ReadFileBytes(dir.File("new.sql")), "x\r\n");
  EXPECT_EQ(StatOf(dir.File("new.sql")).st_mode & 07777, 0666u & ~mask);

  // A link at the path named is replaced by the new file; the file it
  // pointed at stays as it was.
  std::filesystem::create_directory(dir.Path() / "real");
  const std::string real = dir.File("real/target.sql");
  WriteFileBytes(real, "old\r\n");
  // The path named is a link to a file in another folder.
  std::filesystem::create_symlink(real, dir.Path() / "link.sql");
  {
    SharedTextFile file(dir.File("link.sql"), TextFileMode::kReplace);
    file.WriteLine("at the link's place");
    file.Close();
  }
  // The link itself was replaced by a regular file, while its target kept its content and no
  // temporary file was left beside it.
  EXPECT_TRUE(S_ISREG(StatOf(dir.File("link.sql")).st_mode));
  EXPECT_EQ(ReadFileBytes(dir.File("link.sql")), "at the link's place\r\n");
  EXPECT_EQ(ReadFileBytes(real), "old\r\n");
  EXPECT_EQ(FileNamesIn(dir.Path() / "real"), std::vector<std::string>{"target.sql"});
}

// A link planted by another user (in a shared folder, say) pointing at one
// of the user's files is never written through or replaced, in any writing
// mode; reading through it works, and a dangling one is never created.
TEST(SharedTextFile, ALinkOwnedByAnotherUserIsNeverWrittenThrough) {
  TempDirectory dir;
  const std::string mine = dir.File("mine.txt");
  WriteFileBytes(mine, "precious\r\n");
  const std::string planted = dir.File("report.csv");
  std::filesystem::create_symlink(mine, planted);
  constexpr uid_t kSomeoneElse = 65534;
  // lchown changes the owner of the link itself, which an ordinary user may not do, hence the
  // skip.
  if (::lchown(planted.c_str(), kSomeoneElse, kSomeoneElse) != 0) {
    GTEST_SKIP() << "giving a link to another user needs root here";
  }
  // Each writing mode must refuse before writing anything, with EPERM and a message saying the
  // link is owned by another user.
  for (const TextFileMode mode :
       {TextFileMode::kReplace, TextFileMode::kRewrite, TextFileMode::kAppend}) {
    SCOPED_TRACE(static_cast<int>(mode));
    try {
      SharedTextFile file(planted, mode);
      file.WriteLine("overwritten");
      file.Close();
      ADD_FAILURE() << "wrote through another user's link";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.ErrorCode(), EPERM);
      EXPECT_NE(std::string(error.what()).find("owned by another user"), std::string::npos)
          << error.what();
    }
    EXPECT_EQ(ReadFileBytes(mine), "precious\r\n");
    // The link is left in place as a link.
    EXPECT_TRUE(S_ISLNK(StatOf(planted).st_mode));
  }
  {
    // Reading through the same link is allowed.
    SharedTextFile file(planted, TextFileMode::kReset);
    std::string line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "precious");
  }
  const std::string nowhere = dir.File("nowhere.txt");
  std::filesystem::create_symlink(nowhere, dir.File("dangling.csv"));
  // kReset, which creates a missing file, must not create the target of a dangling link.
  EXPECT_THROW(SharedTextFile(dir.File("dangling.csv"), TextFileMode::kReset), EInOutError);
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// A file without line ends (a device, a binary file) does not take all
// memory: a line past the limit is an error that names it.
TEST(SharedTextFile, ALineLongerThanTheLimitIsRefusedWithItsNumber) {
  TempDirectory dir;
  WriteFileBytes(dir.File("long.txt"), "short\r\nalso short\n" + std::string(5000, 'z') + "\n");
  {
    // A 64-byte buffer makes the 5000-byte line span many refills before the limit is reached.
    SharedTextFile file(dir.File("long.txt"), TextFileMode::kReset, 64);
    file.SetMaxLineLength(1000);
    std::string line;
    ASSERT_TRUE(file.ReadLine(line));
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(file.LinesRead(), 2);
    try {
      file.ReadLine(line);
      ADD_FAILURE() << "an overlong line was read";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.ErrorCode(), EFBIG);
      EXPECT_EQ(std::string(error.what()), "I/O error " + std::to_string(EFBIG) + ": line 3 of " +
                                               dir.File("long.txt") + " is longer than 1000 bytes");
    }
  }
  // /dev/zero never ends a line, so only the 1 MiB limit stops the line from growing without
  // bound.
  SharedTextFile zeros("/dev/zero", TextFileMode::kReset, 65536);
  zeros.SetMaxLineLength(1 << 20);
  std::string line;
  EXPECT_THROW(zeros.ReadLine(line), EInOutError);
  EXPECT_EQ(SharedTextFile::kDefaultMaxLineLength, std::size_t{256} << 20);
}

TEST(SharedTextFile, AReplacementNotClosedOrFailedLeavesTheOldFileAsItWas) {
  TempDirectory dir;
  const std::string path = dir.File("dump.sql");
  const std::string old(4000, 'o');
  WriteFileBytes(path, old);

  // Destroyed without Close (a cancelled or failed run), or dropped.
  {
    // A line longer than the buffer is already written to the new file, yet ending without Close
    // keeps the old one.
    SharedTextFile file(path, TextFileMode::kReplace);
    file.WriteLine(std::string(1000, 'n'));
  }
  {
    SharedTextFile file(path, TextFileMode::kReplace);
    file.WriteLine("n");
    // Discard drops what was written, so the Close that follows has nothing to put in place.
    file.Discard();
    file.Close();  // nothing left to put in place
  }
  {
    SharedTextFile file(dir.File("never.sql"), TextFileMode::kReplace);
    file.WriteLine("n");
  }
  EXPECT_EQ(ReadFileBytes(path), old);
  // No new file and no leftover temporary file may remain.
  EXPECT_EQ(FileNamesIn(dir.Path()), std::vector<std::string>{"dump.sql"});

  // A write that fails (a full disk) is raised, and Close puts nothing in
  // place afterwards.
  {
    SharedTextFile file(path, TextFileMode::kReplace);
    {
      // The size limit is 8192 bytes, while the loop writes 100 lines of 199 bytes plus CR LF,
      // 20100 bytes in all. A write therefore fails with EFBIG well before the loop ends.
      const testing::ScopedFileSizeLimit full(8192);
      try {
        for (int i = 0; i < 100; ++i) {
          file.WriteLine(std::string(199, 'n'));
        }
        ADD_FAILURE() << "the writes past the limit succeeded";
      } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), EFBIG);
      }
    }
    // After a failed write, Close raises again and leaves the old file in place.
    EXPECT_THROW(file.Close(), EInOutError);
  }
  EXPECT_EQ(ReadFileBytes(path), old);
  EXPECT_EQ(FileNamesIn(dir.Path()), std::vector<std::string>{"dump.sql"});

  // Something that cannot be replaced is refused by Close, the new file
  // dropped.
  std::filesystem::create_directories(dir.Path() / "folder" / "inside");
  {
    // A folder with content at the path cannot be replaced, and this is only found at Close.
    SharedTextFile file(dir.File("folder"), TextFileMode::kReplace);
    file.WriteLine("n");
    try {
      file.Close();
      ADD_FAILURE() << "a folder was replaced";
    } catch (const EInOutError& error) {
      EXPECT_NE(std::string(error.what()).find("cannot replace"), std::string::npos)
          << error.what();
    }
  }
  // The refused new file was dropped, leaving only what was there before.
  EXPECT_EQ(FileNamesIn(dir.Path()), (std::vector<std::string>{"dump.sql", "folder"}));

  // A folder that cannot hold the new file is refused at once, by the name
  // asked for.
  ScriptedUserDialogs dialogs;
  try {
    // A missing folder fails at open, before any writing, and the message names the path asked
    // for.
    SharedTextFile file(dir.File("missing/x.sql"), TextFileMode::kReplace);
    ADD_FAILURE() << "opened a file in a missing folder";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode(), ENOENT);
    EXPECT_NE(std::string(error.what()).find("cannot open " + dir.File("missing/x.sql")),
              std::string::npos)
        << error.what();
  }
}

// Standard output and input are pipes: no lock, truncation or replacement
// applies, the text streams through, and the caller's descriptor stays open.
TEST(SharedTextFile, ADescriptorStreamsThroughAPipeAndStaysOpen) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // Both writing modes work on a pipe, which can be neither truncated nor replaced.
  for (const TextFileMode mode : {TextFileMode::kRewrite, TextFileMode::kReplace}) {
    std::unique_ptr<SharedTextFile> writer =
        SharedTextFile::ForDescriptor(pipeEnds[1], "<stdout>", mode);
    writer->WriteLine("one");
    // Write leaves the line open, so the one from the second writer continues it and the reader
    // gets twoone.
    writer->Write("two");
    writer->Close();
  }
  // F_GETFD fails only on a descriptor that is not open.
  EXPECT_NE(::fcntl(pipeEnds[1], F_GETFD), -1) << "the caller's descriptor was closed";
  ::close(pipeEnds[1]);
  // The write end was closed first, so the reader meets end of file after the last line instead of
  // waiting.
  std::unique_ptr<SharedTextFile> reader =
      SharedTextFile::ForDescriptor(pipeEnds[0], "<stdin>", TextFileMode::kReset);
  std::vector<std::string> lines;
  for (std::string line; reader->ReadLine(line);) {
    lines.push_back(line);
  }
  // The last line, two, has no line end and is still read.
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "twoone", "two"}));
  // Closing the wrapper leaves the descriptor open for the caller to close.
  reader->Close();
  ::close(pipeEnds[0]);
}

}  // namespace
}  // namespace platform
