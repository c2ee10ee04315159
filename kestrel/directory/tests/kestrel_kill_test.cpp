// A program killed while it saves a database directory leaves every table
// file with its old or its new content and a catalogue that names them all.
//
// A child process opens the directory, switches each table between two
// known states (A: rows 1..kRows valued 1; B: rows 1..kRows+kExtra valued
// 2) and saves, over and over; the parent kills it at a random moment,
// then loads every table the catalogue names and checks it is in state A
// or B. Killed children leave their lock behind: each next child takes
// it over.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "kestrel/components/kestrel_query.h"
#include "kestrel/components/kestrel_table.h"
#include "kestrel/directory/kestrel_catalogue.h"
#include "kestrel/sql/statements/sql_processor.h"
#include "platform/testing/killed_child.h"
#include "platform/testing/temp_directory.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadFileBytes;
using platform::testing::TempDirectory;

constexpr int kRows = 300;
constexpr int kExtra = 100;
constexpr int kKills = 300;
const char* const kTables[] = {"alpha", "beta", "gamma"};

void Exec(const std::string& sql) {
  kestrel::TKestrelQuery query;
  query.SetSQL({sql});
  query.ExecSQL();
}

// The table's row count and value sum, read through SQL.
std::pair<int64_t, int64_t> Shape(const std::string& table) {
  kestrel::TKestrelQuery query;
  query.SetSQL({"SELECT COUNT(*), SUM(v) FROM " + table});
  query.Open();
  return {query.Fields(0).AsLargeInt(), query.Fields(1).AsLargeInt()};
}

const std::pair<int64_t, int64_t> kStateA{kRows, kRows};
const std::pair<int64_t, int64_t> kStateB{kRows + kExtra, 2 * (kRows + kExtra)};

void Flip(const std::string& table) {
  if (Shape(table) == kStateA) {
    Exec("UPDATE " + table + " SET v = 2");
    for (int i = kRows + 1; i <= kRows + kExtra; ++i)
      Exec("INSERT INTO " + table + " VALUES (" + std::to_string(i) + ", 2)");
  } else {
    Exec("DELETE FROM " + table + " WHERE id > " + std::to_string(kRows));
    Exec("UPDATE " + table + " SET v = 1");
  }
}

// The child: never returns.
[[noreturn]] void SaveForever(const std::string& data, int readyFd) {
  try {
    std::vector<TableProblem> problems;
    KestrelCatalogue& shop = KestrelCatalogue::Open(data, "shop", problems);
    const char byte = problems.empty() ? 1 : 0;
    (void)!write(readyFd, &byte, 1);
    for (;;) {
      for (const char* table : kTables)
        Flip(table);
      shop.Save(problems);
    }
  } catch (...) {
    const char byte = 0;
    (void)!write(readyFd, &byte, 1);
  }
  _exit(1);
}

TEST(KestrelKillTest, EveryTableSurvivesAKillWithItsOldOrNewContent) {
  TempDirectory data;
  {
    std::vector<TableProblem> problems;
    KestrelCatalogue& shop = KestrelCatalogue::Open(data.Path().string(), "shop", problems);
    for (const char* table : kTables) {
      const std::vector<std::string> before = KestrelCatalogue::EngineTables();
      Exec(std::string("CREATE TABLE ") + table + " (id INTEGER, v INTEGER)");
      for (int i = 1; i <= kRows; ++i)
        Exec(std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(i) + ", 1)");
      shop.AfterStatement(before);
    }
    KestrelCatalogue::Close(shop, problems);
    ASSERT_TRUE(problems.empty()) << DescribeProblems(problems);
  }
  const fs::path shop = data.Path() / "shop";
  const std::string catalogue = ReadFileBytes(shop / kCatalogueFileName);

  std::mt19937 random(20261213);
  // Kills land from the first statements to well into the saving.
  std::uniform_int_distribution<int> delayMicros(0, 40000);
  int killedWhileRunning = 0;
  int killedMidSave = 0;  // rounds that left a save's work file behind
  int newContentSeen = 0;
  for (int round = 0; round < kKills; ++round) {
    const platform::testing::KilledChild child = platform::testing::RunAndKill(
        [&](int readyFd) { SaveForever(data.Path().string(), readyFd); }, delayMicros(random));
    ASSERT_EQ(child.ready, 1) << "round " << round << ": the child could not load the directory";
    if (child.killed)
      ++killedWhileRunning;

    for (const auto& entry : fs::directory_iterator(shop)) {
      if (entry.path().filename().string().front() == '.') {
        ++killedMidSave;
        break;
      }
    }
    ASSERT_EQ(ReadFileBytes(shop / kCatalogueFileName), catalogue) << "round " << round;
    for (const char* table : kTables) {
      kestrel::TKestrelTable loader;
      loader.SetTableName(table);
      ASSERT_NO_THROW(loader.LoadFromFile((shop / (std::string(table) + ".smt")).string()))
          << "round " << round << ", table " << table;
      const auto shape = Shape(table);
      if (shape == kStateB)
        ++newContentSeen;
      EXPECT_TRUE(shape == kStateA || shape == kStateB)
          << "round " << round << ", table " << table << ": " << shape.first << " rows, sum "
          << shape.second;
      loader.DeleteTable();
    }
    if (HasFailure())
      break;
  }
  EXPECT_EQ(killedWhileRunning, kKills);
  // The kills did land inside saves, and saves did complete.
  EXPECT_GT(killedMidSave, 0);
  EXPECT_GT(newContentSeen, 0);
  std::printf("%d kills, %d in the middle of a save, %d tables found saved anew\n", kKills,
              killedMidSave, newContentSeen);
  // Work files of killed saves are removed by the next program that takes
  // the directory; nothing else is left.
  std::vector<TableProblem> problems;
  KestrelCatalogue& reopened = KestrelCatalogue::Open(data.Path().string(), "shop", problems);
  EXPECT_TRUE(problems.empty()) << DescribeProblems(problems);
  for (const auto& entry : fs::directory_iterator(shop)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == kCatalogueFileName || name == "Database.lock" ||
                (name.front() != '.' && entry.path().extension() == ".smt"))
        << name;
  }
  KestrelCatalogue::Close(reopened, problems);
  EXPECT_TRUE(problems.empty()) << DescribeProblems(problems);
}

}  // namespace
}  // namespace kestrel
