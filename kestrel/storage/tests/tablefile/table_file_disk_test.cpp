// Table files on disk: a save replaces the old file only when the new one
// is complete, so a failed compression or a write that stops half-way
// leaves the old file as it was and no work file behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrel/storage/tests/support/kestrel_error.h"
#include "kestrel/storage/tests/tablefile/table_file_fixture.h"

namespace kestrel::table_file_test {
namespace {

namespace fs = std::filesystem;
using test_support::ExpectKestrelError;
using test_support::KestrelErrorCode;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> DirectoryNames(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class TableFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrel_table_file_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    file_ = (directory_ / "T.smt").string();
    table_ = &CreateEveryTypeTable(database_, "T");
    InsertRecords(*table_, 0, 40);
  }
  void TearDown() override { fs::remove_all(directory_); }

  TKestrelMemoryManager memory_;
  TKestrelMemoryDatabaseData database_{memory_};
  fs::path directory_;
  std::string file_;
  TKestrelMemoryTableData* table_ = nullptr;
};

TEST_F(TableFileOnDisk, SavedFileLoadsBackAndKeepsItsPermissions) {
  SaveTableToFile(*table_, file_, 0, 0, 0, nullptr);
  EXPECT_EQ(ReadFile(file_), SaveToBytes(*table_));
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  SaveTableToFile(*table_, file_, 1, 0, 6, nullptr);
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{"T.smt"});

  TKestrelMemoryDatabaseData other(memory_);
  const TKestrelLoadedTable loaded = LoadTableFromFile(other, "T", file_, nullptr);
  EXPECT_EQ(RecordIDs(*loaded.Table), RecordIDs(*table_));
  EXPECT_EQ(SaveToBytes(*loaded.Table), SaveToBytes(*table_));
  ExpectKestrelError([&] { LoadTableFromFile(other, "T", file_ + ".none", nullptr); },
                     "Cannot open file. FileName = " + file_ + ".none, Mode = 32", 10105);
}

TEST_F(TableFileOnDisk, FailedCompressionKeepsTheOldFile) {
  SaveTableToFile(*table_, file_, 0, 0, 0, nullptr);
  const Bytes old = ReadFile(file_);
  InsertRecords(*table_, 40, 5);
  // zlib has no level 10.
  ExpectKestrelError([&] { SaveTableToFile(*table_, file_, 1, 0, 10, nullptr); },
                     "Cannot compress table 'T'. Algorithm = 1, Mode = 10", 10874);
  EXPECT_EQ(ReadFile(file_), old);
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{"T.smt"});
}

TEST_F(TableFileOnDisk, InterruptedSaveKeepsTheOldFile) {
  SaveTableToFile(*table_, file_, 0, 0, 0, nullptr);
  const Bytes old = ReadFile(file_);
  // Three times the records (the table's AutoIncShortInt field has values
  // for 127 records, then its sequence overflows).
  InsertRecords(*table_, 40, 80);
  // The file system refuses to let a file grow past half the old size, as
  // a full disk would: the write stops part-way.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = old.size() / 2;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int code = KestrelErrorCode([&] { SaveTableToFile(*table_, file_, 0, 0, 0, nullptr); });
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_NE(code, 0);
  EXPECT_EQ(ReadFile(file_), old);
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::string>{"T.smt"});
  // Once the disk takes it again, the save goes through.
  SaveTableToFile(*table_, file_, 0, 0, 0, nullptr);
  EXPECT_EQ(ReadFile(file_), SaveToBytes(*table_));
}

TEST_F(TableFileOnDisk, MissingDirectoryIsAnErrorAndWritesNothing) {
  const std::string missing = (directory_ / "no" / "T.smt").string();
  EXPECT_EQ(KestrelErrorCode([&] { SaveTableToFile(*table_, missing, 0, 0, 0, nullptr); }), 10104);
  EXPECT_TRUE(DirectoryNames(directory_).empty());
}

}  // namespace
}  // namespace kestrel::table_file_test
