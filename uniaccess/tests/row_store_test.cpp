/*
 * Checks RowStore, which keeps rows of a fixed number of text values, any of which may be NULL.
 * Rows go in whole through AppendRow, with a pointer and a length per value and a null pointer for
 * NULL, or value by value between BeginRow and EndRow. Count gives the finished rows, and Row
 * gives a row's bytes, or nullptr outside them. A Cursor walks one row's bytes forward to a
 * column's text and returns false for NULL. Further tests read while another thread appends, and
 * bound BytesHeld by the text size.
 */
#include "uniaccess/row_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace uniaccess {
namespace {

using Row = std::vector<std::optional<std::string>>;

// A new Cursor is made for each column, since a cursor does not return to a column it has passed.
// An empty Row means the store gave no row.
Row ReadBack(const RowStore& store, int64_t row) {
  Row values;
  const uint8_t* bytes = store.Row(row);
  if (bytes == nullptr)
    return values;
  for (unsigned column = 0; column < store.Columns(); ++column) {
    RowStore::Cursor cursor(bytes, store.Columns());
    std::string_view text;
    if (cursor.Value(column, text))
      values.emplace_back(std::string(text));
    else
      values.emplace_back(std::nullopt);
  }
  return values;
}

TEST(RowStore, KeepsValuesNullsAndEmptyTextsApart) {
  const std::string big(200000, 'x');  // larger than a block
  const std::string withNul("a\0b", 3);
  const std::vector<Row> rows = {
      {"1", "one", std::nullopt},
      {"", std::nullopt, ""},
      {big, withNul, std::string(127, 'y')},  // 127 and 128: both sides of a one-byte length
      {std::string(128, 'z'), "", "last"},
  };
  RowStore store(3);
  for (const Row& row : rows) {
    std::vector<const char*> values;
    std::vector<unsigned long> lengths;
    for (const auto& value : row) {
      // NULL goes in as a null pointer, while an empty text still has a pointer with length 0, and
      // that keeps "" and NULL apart.
      values.push_back(value ? value->data() : nullptr);
      lengths.push_back(value ? value->size() : 0);
    }
    store.AppendRow(values.data(), lengths.data());
  }
  // The same rows once more, value by value.
  for (const Row& row : rows) {
    store.BeginRow();
    for (const auto& value : row) {
      if (value)
        store.AddValue(*value);
      else
        store.AddNull();
    }
    store.EndRow();
  }
  // Each row went in twice, once through AppendRow and once value by value, so rows i and i + 4
  // must read back the same.
  ASSERT_EQ(store.Count(), 8);
  for (int64_t i = 0; i < 8; ++i)
    EXPECT_EQ(ReadBack(store, i), rows[static_cast<size_t>(i % 4)]) << "row " << i;
  EXPECT_EQ(store.Row(8), nullptr);
  EXPECT_EQ(store.Row(-1), nullptr);
}

TEST(RowStore, SkipsColumnsAndNeverGoesBack) {
  RowStore store(4);
  store.BeginRow();
  store.AddValue("a");
  store.AddValue("bb");
  store.AddNull();
  store.AddValue("dddd");
  store.EndRow();
  // One cursor reads column 1 and then skips to 3. Asking for 0 afterwards, or for a column past
  // the count, gives false just as NULL does.
  RowStore::Cursor cursor(store.Row(0), 4);
  std::string_view text;
  ASSERT_TRUE(cursor.Value(1, text));
  EXPECT_EQ(text, "bb");
  EXPECT_FALSE(cursor.Value(2, text));
  ASSERT_TRUE(cursor.Value(3, text));
  EXPECT_EQ(text, "dddd");
  EXPECT_FALSE(cursor.Value(0, text));  // behind: not revisited
  EXPECT_FALSE(cursor.Value(4, text));  // no such column
}

TEST(RowStore, ReaderSeesEveryPublishedRowWhileRowsArrive) {
  // Fifty chunks and 7 rows more, so the writer passes many chunk ends and stops inside a chunk.
  // The second value's length, i % 300, runs from 0 to 299, across the 127/128 step.
  constexpr int64_t kRows = 50 * RowStore::kRowsPerChunk + 7;
  RowStore store(2);
  std::atomic<bool> wrong{false};
  std::thread reader([&] {
    int64_t checked = 0;
    while (checked < kRows) {
      // The reader touches only rows below Count, so every counted row must already be complete.
      const int64_t count = store.Count();
      for (; checked < count; ++checked) {
        const Row row = ReadBack(store, checked);
        if (row.size() != 2 || row[0] != std::to_string(checked) ||
            row[1] != std::string(static_cast<size_t>(checked % 300), 'v')) {
          wrong = true;
        }
      }
    }
  });
  for (int64_t i = 0; i < kRows; ++i) {
    store.BeginRow();
    store.AddValue(std::to_string(i));
    store.AddValue(std::string(static_cast<size_t>(i % 300), 'v'));
    store.EndRow();
  }
  reader.join();
  EXPECT_FALSE(wrong);
  EXPECT_EQ(store.Count(), kRows);
}

TEST(RowStore, HoldsRowsNearTheirTextSize) {
  RowStore store(3);
  size_t textBytes = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::string id = std::to_string(i);
    const std::string name = "row " + id;
    store.BeginRow();
    store.AddValue(id);
    store.AddValue(name);
    store.AddValue("2000-01-01");
    store.EndRow();
    textBytes += id.size() + name.size() + 10;
  }
  // Per row: a row address and a length byte per value beside the text.
  EXPECT_LT(store.BytesHeld(), textBytes + 100000 * (8 + 3) + 100000 / 4);
}

TEST(RowStore, LargeValuesCostTheirSizeNotABlockEach) {
  // Values around the block sizes, each row followed by a small one: a
  // large row must not leave the rest of a block unused.
  RowStore store(2);
  size_t textBytes = 0;
  std::vector<size_t> sizes;
  // Fifty rounds of seven sizes at the 255/256 and 65535/65536 edges. Each value's letter comes
  // from i % 26, so a value placed in the wrong row shows.
  for (int i = 0; i < 50; ++i)
    for (const size_t size : {size_t{255}, size_t{256}, size_t{20000}, size_t{33000}, size_t{40000},
                              size_t{65535}, size_t{65536}})
      sizes.push_back(size);
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string value(sizes[i], static_cast<char>('a' + i % 26));
    const std::string small = std::to_string(i);
    store.BeginRow();
    store.AddValue(value);
    store.AddValue(small);
    store.EndRow();
    store.BeginRow();
    store.AddValue(small);
    store.AddNull();
    store.EndRow();
    textBytes += value.size() + 2 * small.size();
  }
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string small = std::to_string(i);
    ASSERT_EQ(ReadBack(store, static_cast<int64_t>(2 * i)),
              (Row{std::string(sizes[i], static_cast<char>('a' + i % 26)), small}))
        << "row " << 2 * i;
    ASSERT_EQ(ReadBack(store, static_cast<int64_t>(2 * i + 1)), (Row{small, std::nullopt}));
  }
  // The whole store may exceed the text by at most an eighth.
  EXPECT_LT(store.BytesHeld(), textBytes + textBytes / 8);
}

}  // namespace
}  // namespace uniaccess
