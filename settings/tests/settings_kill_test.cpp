// A program killed while it saves its settings leaves the file with its old
// or its new content, never a mix or a cut. A child process loads the file,
// switches every value between two states and saves, over and over (the
// file is larger than the store's write buffer, so a save takes several
// writes); the parent kills it at a random moment and loads the file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "platform/testing/killed_child.h"
#include "platform/testing/temp_directory.h"
#include "settings/sectioned_ini_file.h"

namespace settings {
namespace {

constexpr int kSections = 40;
constexpr int kKeys = 25;
constexpr int kKills = 300;

std::string Section(int s) {
  return "Section " + std::to_string(s);
}
std::string Key(int k) {
  return "key" + std::to_string(k);
}
// Long enough that the file (about 60 KB) takes several buffer flushes.
std::string Value(char state, int s, int k) {
  return std::string(1, state) + "-" + std::to_string(s) + "-" + std::to_string(k) +
         std::string(40, state);
}

void WriteState(TSectionedIniFile& store, char state) {
  for (int s = 0; s < kSections; ++s)
    for (int k = 0; k < kKeys; ++k)
      store.WriteString(Section(s), Key(k), Value(state, s, k));
}

// The state every value of the file is in: 'A', 'B', or '?' for a mix,
// a missing value or a damaged one.
char StateOf(const std::string& path) {
  TSectionedIniFile store(path);
  const char state = store.ReadString(Section(0), Key(0), "?")[0];
  for (int s = 0; s < kSections; ++s)
    for (int k = 0; k < kKeys; ++k)
      if (store.ReadString(Section(s), Key(k), "") != Value(state, s, k))
        return '?';
  return state;
}

[[noreturn]] void SaveForever(const std::string& path, int readyFd) {
  const char byte = 1;
  (void)!write(readyFd, &byte, 1);
  for (;;) {
    TSectionedIniFile store(path);
    WriteState(store, store.ReadString(Section(0), Key(0), "A")[0] == 'A' ? 'B' : 'A');
    store.UpdateFile();
  }
}

TEST(SettingsKillTest, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
  platform::testing::TempDirectory dir;
  const std::string path = dir.File("Brindle.ini");
  {
    TSectionedIniFile store(path);
    WriteState(store, 'A');
  }
  ASSERT_EQ(StateOf(path), 'A');

  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> delayMicros(0, 30000);
  int killed = 0;
  int seenA = 0;
  int seenB = 0;
  for (int round = 0; round < kKills; ++round) {
    const platform::testing::KilledChild child = platform::testing::RunAndKill(
        [&](int readyFd) { SaveForever(path, readyFd); }, delayMicros(random));
    ASSERT_EQ(child.ready, 1) << "round " << round;
    killed += child.killed ? 1 : 0;
    const char state = StateOf(path);
    ASSERT_TRUE(state == 'A' || state == 'B') << "round " << round << ": a broken file";
    (state == 'A' ? seenA : seenB)++;
  }
  EXPECT_EQ(killed, kKills);
  // Saves did complete between kills, so both states were seen.
  EXPECT_GT(seenA, 0);
  EXPECT_GT(seenB, 0);
  std::printf("%d kills: %d left the first state, %d the second\n", kKills, seenA, seenB);
}

}  // namespace
}  // namespace settings
