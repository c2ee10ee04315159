/*
 * Checks that QueryTabStore gives back what SaveText and SaveList wrote, read by a fresh store
 * from the same directory, and that Load keeps only the readable lines of a damaged list. Texts
 * live in one tab-<id>.sql file per tab. The list is tabs.txt, with six tab-separated fields per
 * line: the fifth is modified and the sixth is current.
 */
#include "app/core/query_tab_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/temp_directory.h"

namespace app {
namespace {

using platform::testing::TempDirectory;
using platform::testing::WriteFileBytes;

SavedQueryTab Tab(std::string id, std::string text) {
  SavedQueryTab tab;
  tab.id = std::move(id);
  tab.title = "Query " + tab.id;
  tab.text = std::move(text);
  return tab;
}

TEST(QueryTabStore, TabsComeBackInOrderWithTheirTextsByteForByte) {
  TempDirectory directory;
  QueryTabStore store(directory.File("tabs"));
  EXPECT_TRUE(store.Load().empty());
  // Carriage returns, a bare CR, a tab and a non-ASCII letter must all survive, so no line endings
  // are rewritten.
  SavedQueryTab first = Tab("a1", "select 1;\r\n-- é\tx\rlast line without end");
  first.fileName = "/home/anna/q\tuery.sql";
  first.database = "shop";
  first.modified = true;
  SavedQueryTab second = Tab("b2", "");
  second.title = "Orders\nreport";
  second.current = true;
  for (const SavedQueryTab& tab : {first, second})
    store.SaveText(tab.id, tab.text);
  store.SaveList({first, second});
  // A second store opened with a trailing slash reads only from disk, so this proves the files
  // hold everything.
  EXPECT_EQ(QueryTabStore(directory.File("tabs/")).Load(),
            (std::vector<SavedQueryTab>{first, second}));

  // A text written later replaces the one before; a tab no longer listed
  // loses its file.
  first.text = "select 2";
  store.SaveText(first.id, first.text);
  store.SaveList({first});
  EXPECT_EQ(store.Load(), (std::vector<SavedQueryTab>{first}));
  EXPECT_FALSE(std::filesystem::exists(directory.File("tabs/tab-b2.sql")));
  EXPECT_TRUE(std::filesystem::exists(directory.File("tabs/tab-a1.sql")));
}

TEST(QueryTabStore, AListThatIsDamagedOrNamesPathsGivesOnlyTheTabsItCanRead) {
  TempDirectory directory;
  QueryTabStore store(directory.Path().string());
  WriteFileBytes(directory.File("tab-ok.sql"), "select 1");
  // Only the first "ok" line and "gone" survive; "short" has too few fields.
  WriteFileBytes(directory.File("tabs.txt"),
                 "ok\tFine\t\t\t0\t1\n"
                 "..\tEscapes\t\t\t0\t0\n"  // not an id: never a path
                 "a/b\tSlash\t\t\t0\t0\n"
                 "short\tfields\n"
                 "ok\tTwice\t\t\t0\t0\n"  // an id once only
                 "gone\tNo text file\t\t\t1\t0\n");
  const std::vector<SavedQueryTab> tabs = store.Load();
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].title, "Fine");
  EXPECT_EQ(tabs[0].text, "select 1");
  EXPECT_TRUE(tabs[0].current);
  EXPECT_EQ(tabs[1].id, "gone");
  // A listed tab whose text file is missing still loads, with empty text.
  EXPECT_EQ(tabs[1].text, "");
  EXPECT_TRUE(tabs[1].modified);
  for (const char* id : {"ok", "abc123", "Z"})
    EXPECT_TRUE(IsTabId(id)) << id;
  for (const char* id : {"", "..", "a/b", "a b", "tab-1", "é", "123456789012345678901234567890123"})
    EXPECT_FALSE(IsTabId(id)) << id;
}

}  // namespace
}  // namespace app
