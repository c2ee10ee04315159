// The Kestrel database directory: loading and saving its tables, one shared
// catalogue per directory, the directory lock, names that would be paths,
// and failures to load or save reported without losing a table or a file.

#include "kestrel/directory/kestrel_catalogue.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "kestrel/components/kestrel_query.h"
#include "kestrel/directory/directory_lock.h"
#include "kestrel/engine/engine.h"
#include "kestrel/sql/statements/sql_processor.h"
#include "platform/errors.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_directory.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadFileBytes;
using platform::testing::TempDirectory;

// Tests that a Kestrel database directory and the engine's in-memory tables stay in step: tables
// are saved to their files, reloaded, shared between connections, renamed and dropped. Each test
// opens and closes catalogues through the fixture, which keeps the problems of the latest Open or
// Close in problems_. RunFor stands in for a connection's statement and must wrap every statement
// that can add or remove tables, or AfterStatement never sees the change. Other tests plant
// damaged files, a file size limit, a second process holding the lock, odd lock files and
// path-like names, and check that nothing is lost or written outside the directory.
bool InEngine(const std::string& table) {
  return kestrel::TKestrelEngine::Instance().MemoryDatabase().TableExists(table);
}

// Runs engine SQL for a catalogue, as the backend does.
void RunFor(KestrelCatalogue& catalogue, const std::string& sql) {
  // Taken before the statement runs, so AfterStatement can compare it with the engine's tables
  // afterwards and tell which tables appeared and which went.
  const std::vector<std::string> before = KestrelCatalogue::EngineTables();
  kestrel::TKestrelQuery query;
  query.SetSQL({sql});
  query.ExecSQL();
  catalogue.AfterStatement(before);
}

// Counts through the engine, so the table must be loaded in memory; it never reads the table file.
int64_t Count(const std::string& table) {
  kestrel::TKestrelQuery query;
  query.SetSQL({"SELECT COUNT(*) FROM " + table});
  query.Open();
  return query.Fields(0).AsLargeInt();
}

std::string CatalogueFile(const fs::path& directory) {
  return ReadFileBytes(directory / kCatalogueFileName);
}

class KestrelCatalogueTest : public ::testing::Test {
 protected:
  // Each Close drops one hold, so the loop repeats until Find returns null. A catalogue whose save
  // failed stays findable with zero holds, and the break stops the loop from spinning on it for
  // ever.
  void TearDown() override {
    // Nothing of one test stays open for the next.
    for (const char* name : {"shop", "other"}) {
      while (KestrelCatalogue* open = KestrelCatalogue::Find(Data() + "/" + std::string(name))) {
        std::vector<TableProblem> ignored;
        open->Save(ignored);
        KestrelCatalogue::Close(*open, ignored);
        if (KestrelCatalogue::Find(Data() + "/" + std::string(name)) == open && open->Holds() == 0)
          break;
      }
    }
  }
  std::string Data() const { return data_.Path().string(); }
  fs::path Shop() const { return data_.Path() / "shop"; }
  // Clearing first leaves in problems_ only what this Open reported.
  KestrelCatalogue& Open(const std::string& database = "shop") {
    problems_.clear();
    return KestrelCatalogue::Open(Data(), database, problems_);
  }
  void Close(KestrelCatalogue& catalogue) {
    problems_.clear();
    KestrelCatalogue::Close(catalogue, problems_);
  }
  // shop with t(id) holding rows 1..rows, then closed.
  void MakeShop(int rows) {
    KestrelCatalogue& shop = Open();
    RunFor(shop, "CREATE TABLE t (id INTEGER)");
    for (int i = 1; i <= rows; ++i)
      RunFor(shop, "INSERT INTO t VALUES (" + std::to_string(i) + ")");
    Close(shop);
    ASSERT_TRUE(problems_.empty()) << DescribeProblems(problems_);
  }

  TempDirectory data_;
  std::vector<TableProblem> problems_;
};

TEST_F(KestrelCatalogueTest, TablesGoToTheirFilesAndComeBack) {
  KestrelCatalogue& shop = Open();
  EXPECT_TRUE(fs::is_directory(Shop())) << "a missing directory is created";
  EXPECT_TRUE(shop.Entries().empty());
  RunFor(shop, "CREATE TABLE t (id INTEGER, name VARCHAR(20))");
  EXPECT_TRUE(fs::exists(Shop() / "t.smt")) << "the file is written when the table is made";
  // The catalogue file is rewritten as soon as the table appears, one name a line, each ending in
  // CR LF.
  EXPECT_EQ(CatalogueFile(Shop()), "t\r\n");
  RunFor(shop, "INSERT INTO t VALUES (1, 'árvíztűrő')");
  Close(shop);
  EXPECT_TRUE(problems_.empty()) << DescribeProblems(problems_);
  EXPECT_FALSE(InEngine("t")) << "the last close unloads";
  // Null here shows the last Close both saved without problems and let the catalogue go.
  EXPECT_EQ(KestrelCatalogue::Find(Shop().string()), nullptr);

  KestrelCatalogue& again = Open();
  EXPECT_TRUE(problems_.empty());
  ASSERT_EQ(again.Entries().size(), 1u);
  EXPECT_EQ(Count("t"), 1);
  // Nothing but the catalogue, the table and the lock in the directory.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(Shop()))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  // Database.lock is the lock file, present because the directory is held again.
  EXPECT_EQ(files, (std::vector<std::string>{"Database.lock", "Tablenames.tns", "t.smt"}));
  Close(again);
}

TEST_F(KestrelCatalogueTest, ConnectionsToOneDirectoryShareOneCatalogue) {
  MakeShop(1);
  KestrelCatalogue& first = Open();
  RunFor(first, "INSERT INTO t VALUES (2)");
  KestrelCatalogue& second = Open();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.Holds(), 2);
  // The file still holds one row, because inserts are only written at the last close; a reload
  // would have counted 1.
  EXPECT_EQ(Count("t"), 2) << "a second connection does not reload what is in memory";
  Close(second);
  EXPECT_TRUE(InEngine("t")) << "still held by the first";
  RunFor(first, "INSERT INTO t VALUES (3)");
  Close(first);
  // The insert after the second Close is in memory only until the first Close saves it; the reopen
  // below counts 3.
  EXPECT_FALSE(InEngine("t"));
  KestrelCatalogue& again = Open();
  EXPECT_EQ(Count("t"), 3);
  Close(again);
}

TEST_F(KestrelCatalogueTest, RenamesAndDropsKeepListAndFilesInStep) {
  KestrelCatalogue& shop = Open();
  RunFor(shop, "CREATE TABLE a (id INTEGER)");
  RunFor(shop, "INSERT INTO a VALUES (7)");
  // To AfterStatement a rename looks like a and went and b appeared: b.smt is written, the
  // catalogue rewritten, then a.smt deleted.
  RunFor(shop, "RENAME TABLE a TO b");
  EXPECT_EQ(CatalogueFile(Shop()), "b\r\n");
  EXPECT_FALSE(fs::exists(Shop() / "a.smt"));
  EXPECT_TRUE(fs::exists(Shop() / "b.smt"));
  RunFor(shop, "CREATE TABLE gone (id INTEGER)");
  // gone.smt existed between these two statements; the drop deletes it and leaves the list as
  // before.
  RunFor(shop, "DROP TABLE gone");
  EXPECT_EQ(CatalogueFile(Shop()), "b\r\n");
  EXPECT_FALSE(fs::exists(Shop() / "gone.smt"));
  Close(shop);
  KestrelCatalogue& again = Open();
  EXPECT_EQ(Count("b"), 1);
  EXPECT_FALSE(InEngine("a"));
  Close(again);
}

TEST_F(KestrelCatalogueTest, AFailedLoadIsReportedAndItsNameAndFileKept) {
  MakeShop(2);
  {
    KestrelCatalogue& shop = Open();
    RunFor(shop, "CREATE TABLE damaged (id INTEGER)");
    RunFor(shop, "INSERT INTO damaged VALUES (1)");
    Close(shop);
  }
  std::string bytes = ReadFileBytes(Shop() / "damaged.smt");
  // A file cut in half, so loading damaged fails partway.
  bytes.resize(bytes.size() / 2);  // cut short
  std::ofstream(Shop() / "damaged.smt", std::ios::binary | std::ios::trunc) << bytes;
  // A listed name with no file behind it, the second kind of failed load.
  std::ofstream(Shop() / kCatalogueFileName, std::ios::binary | std::ios::app) << "missing\r\n";

  KestrelCatalogue& shop = Open();
  // Problems come in catalogue order: damaged is listed before missing.
  ASSERT_EQ(problems_.size(), 2u) << DescribeProblems(problems_);
  EXPECT_EQ(problems_[0].table, "damaged");
  EXPECT_EQ(problems_[1].table, "missing");
  EXPECT_FALSE(problems_[1].error.empty());
  EXPECT_EQ(Count("t"), 2) << "the other tables are loaded";
  EXPECT_FALSE(InEngine("damaged")) << "no half-read table is left in memory";
  ASSERT_EQ(shop.Entries().size(), 3u);
  Close(shop);
  EXPECT_TRUE(problems_.empty());
  // Unloaded entries are written back under their own names, in their old order.
  EXPECT_EQ(CatalogueFile(Shop()), "t\r\ndamaged\r\nmissing\r\n") << "names kept, not \"@\"";
  // An unloaded table is never saved, so its damaged bytes stay for repair.
  EXPECT_EQ(ReadFileBytes(Shop() / "damaged.smt"), bytes) << "the file is not written over";
}

TEST_F(KestrelCatalogueTest, AFailedSaveKeepsTheOldFileAndTheTableInMemory) {
  MakeShop(1);
  const std::string good = ReadFileBytes(Shop() / "t.smt");
  KestrelCatalogue& shop = Open();
  // 399 more rows make the table file grow well past the limit set below, which sits just above
  // the one-row file's size.
  for (int i = 2; i <= 400; ++i)
    RunFor(shop, "INSERT INTO t VALUES (" + std::to_string(i) + ")");
  {
    platform::testing::ScopedFileSizeLimit full(good.size() + 100);
    // Saving t fails under the limit; the temporary file is abandoned and t.smt keeps its one-row
    // content.
    Close(shop);
  }
  ASSERT_EQ(problems_.size(), 1u);
  EXPECT_EQ(problems_[0].table, "t");
  EXPECT_EQ(ReadFileBytes(Shop() / "t.smt"), good);
  EXPECT_EQ(KestrelCatalogue::Find(Shop().string()), &shop) << "kept, with its lock";
  EXPECT_EQ(Count("t"), 400);
  // A nonzero holder means the lock is still taken by this process.
  EXPECT_NE(DirectoryLock::Holder(Shop().string()), 0);
  // Taken up again as it is, and saved by the next last close.
  KestrelCatalogue& again = Open();
  EXPECT_EQ(&again, &shop);
  Close(again);
  EXPECT_TRUE(problems_.empty()) << DescribeProblems(problems_);
  KestrelCatalogue& reloaded = Open();
  EXPECT_EQ(Count("t"), 400);
  Close(reloaded);
}

TEST_F(KestrelCatalogueTest, TheCatalogueFileIsReplacedWhole) {
  KestrelCatalogue& shop = Open();
  RunFor(shop, "CREATE TABLE a (id INTEGER)");
  // A second name for the old file: written in place, it would change too.
  fs::create_hard_link(Shop() / kCatalogueFileName, data_.Path() / "old.tns");
  RunFor(shop, "CREATE TABLE bb (id INTEGER)");
  EXPECT_EQ(ReadFileBytes(data_.Path() / "old.tns"), "a\r\n");
  EXPECT_EQ(CatalogueFile(Shop()), "a\r\nbb\r\n");
  // Files starting with ".Tablenames" would be temporary files left over from a replacement.
  for (const auto& entry : fs::directory_iterator(Shop()))
    EXPECT_EQ(entry.path().filename().string().rfind(".Tablenames", 0), std::string::npos)
        << "no work file left behind";
  Close(shop);
}

TEST_F(KestrelCatalogueTest, AnotherProgramIsRefusedAndADeadOnesLockTakenOver) {
  fs::create_directories(Shop());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child takes the lock, signals on the pipe that it holds it, then waits in pause until it
  // is killed.
  if (child == 0) {
    auto lock = DirectoryLock::Take(Shop().string());
    const char byte = 1;
    (void)!write(ready[1], &byte, 1);
    pause();
    _exit(0);
  }
  char byte = 0;
  // Blocks until the child holds the lock, so the Open below cannot race it.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(DirectoryLock::Holder(Shop().string()), child);
  try {
    Open();
    ADD_FAILURE() << "opened a directory another program holds";
  } catch (const platform::Exception& error) {
    EXPECT_EQ(error.Message(), "Database directory '" + Shop().string() +
                                   "/' is in use by process " + std::to_string(child));
  }
  // SIGKILL gives the child no chance to release its lock, leaving the file behind.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // Its lock file is still there, naming a dead process.
  EXPECT_TRUE(fs::exists(Shop() / kLockFileName));
  // A lock file naming a dead process counts as not held, so the Open below takes it over.
  EXPECT_EQ(DirectoryLock::Holder(Shop().string()), 0);
  KestrelCatalogue& shop = Open();
  // The lock file holds the owner's process id and a line break.
  EXPECT_EQ(ReadFileBytes(Shop() / kLockFileName), std::to_string(getpid()) + "\n");
  Close(shop);
  EXPECT_FALSE(fs::exists(Shop() / kLockFileName)) << "released with the last close";
}

// A directory received from someone else may hold a lock file that is a
// link (to one of the user's files, or dangling, which would create its
// target) or a FIFO (whose open would wait for ever): each is refused with a
// message and the link's target stays as it was.
TEST_F(KestrelCatalogueTest, ALockFileThatIsNoPlainFileIsRefusedAndItsTargetUntouched) {
  const fs::path important = data_.Path() / "important.txt";
  platform::testing::WriteFileBytes(important, "keep me\n");
  const fs::path dangling = data_.Path() / "created-by-the-lock";
  const struct {
    const char* what;
    std::function<void(const fs::path&)> plant;
    const char* reason;
  } cases[] = {
      {"link to a file", [&](const fs::path& at) { fs::create_symlink(important, at); },
       "it is a symbolic link"},
      {"dangling link", [&](const fs::path& at) { fs::create_symlink(dangling, at); },
       "it is a symbolic link"},
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
       "it is not a regular file"},
      {"folder", [](const fs::path& at) { fs::create_directory(at); }, "it is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Shop());
    fs::create_directories(Shop());
    const fs::path lock = Shop() / kLockFileName;
    // Each case puts something other than a plain file where the lock file goes, in a freshly
    // emptied directory.
    c.plant(lock);
    try {
      Open();
      ADD_FAILURE() << "opened a directory through a planted lock file";
    } catch (const platform::Exception& error) {
      EXPECT_NE(error.Message().find(c.reason), std::string::npos) << error.Message();
      EXPECT_NE(error.Message().find(lock.string()), std::string::npos) << error.Message();
    }
    // The refused Open leaves no lock held.
    EXPECT_EQ(DirectoryLock::Holder(Shop().string()), 0);
    EXPECT_EQ(ReadFileBytes(important), "keep me\n");
    // Following the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(dangling));
  }
}

TEST_F(KestrelCatalogueTest, NamesThatWouldBePathsAreRefused) {
  struct Case {
    std::string name;
    bool safe;
  };
  // The NUL case is built with an explicit length, because a C string would end at the NUL.
  const Case cases[] = {{"shop", true},  {"a.b", true},   {"", false},
                        {".", false},    {"..", false},   {"a/b", false},
                        {"../x", false}, {"a\\b", false}, {std::string("a\0b", 3), false}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(IsSafeName(each.name), each.safe);
  }
  fs::create_directories(data_.Path() / "keep");
  std::ofstream(data_.Path() / "keep" / "file") << "x";
  // Against Data() + "/keep", "keep/.." would name the data directory itself and ".." its parent,
  // so each must be refused before anything is deleted.
  for (const char* name : {"", ".", "..", "keep/..", "../keep"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(KestrelCatalogue::DropDatabase(Data() + "/keep", name, false),
                 platform::Exception);
    EXPECT_THROW(KestrelCatalogue::CreateDatabase(Data(), name), platform::Exception);
    EXPECT_THROW(Open(name), platform::Exception);
  }
  // The refusals above deleted nothing under keep.
  EXPECT_TRUE(fs::exists(data_.Path() / "keep" / "file"));
  // A table whose name came from a bracketed name stays out of the files.
  KestrelCatalogue& shop = Open();
  // The engine makes the table, but AfterStatement refuses its name, so no file is written outside
  // shop and the catalogue does not list it.
  EXPECT_THROW(RunFor(shop, "CREATE TABLE [../evil] (id INTEGER)"), platform::Exception);
  EXPECT_FALSE(fs::exists(data_.Path() / "evil.smt"));
  EXPECT_TRUE(shop.Entries().empty());
  // Takes the refused table out of the engine so it does not stay in memory.
  RunFor(shop, "DROP TABLE [../evil]");
  Close(shop);
}

TEST_F(KestrelCatalogueTest, DroppingAnOpenDatabaseUnloadsItAndWritesNothingMore) {
  MakeShop(1);
  KestrelCatalogue& shop = Open();
  EXPECT_TRUE(InEngine("t"));
  // The catalogue is still held once here; DropDatabase unloads its tables and deletes the
  // directory anyway.
  KestrelCatalogue::DropDatabase(Data(), "shop", false);
  EXPECT_FALSE(InEngine("t"));
  EXPECT_FALSE(fs::exists(Shop()));
  EXPECT_TRUE(shop.Dropped());
  // Find no longer returns the dropped catalogue, but the reference stays usable until its last
  // Close.
  EXPECT_EQ(KestrelCatalogue::Find(Shop().string()), nullptr);
  // Closing a dropped catalogue saves nothing, so the directory is not recreated.
  Close(shop);
  EXPECT_FALSE(fs::exists(Shop())) << "the last close does not bring it back";
  EXPECT_THROW(KestrelCatalogue::DropDatabase(Data(), "shop", false), platform::Exception);
  // With ifExists a missing database is accepted.
  EXPECT_NO_THROW(KestrelCatalogue::DropDatabase(Data(), "shop", true));
}

}  // namespace
}  // namespace kestrel
