#include "app/core/editor_lines.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Lines = std::vector<std::string>;

TEST(EditorLines, CommentsToggleOnTheLinesAtTheirCommonIndentation) {
  const struct {
    Lines before;
    Lines after;
  } cases[] = {
      {{"select *", "  from t", "", "where 1"}, {"-- select *", "--   from t", "", "-- where 1"}},
      {{"  a", "    b"}, {"  -- a", "  --   b"}},
      // Every line commented: the markers go, with one blank after them.
      {{"-- select *", "  --from t", "", "--  where 1"}, {"select *", "  from t", "", " where 1"}},
      // One line not commented: all of them get a marker.
      {{"-- a", "b"}, {"-- -- a", "-- b"}},
      {{"", "   "}, {"", "   "}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToggleLineComments(c.before), c.after);
  // Toggling twice gives back lines that were not commented.
  const Lines plain = {"select *", "  from t", "", "where 1"};
  EXPECT_EQ(ToggleLineComments(ToggleLineComments(plain)), plain);
}

TEST(EditorLines, IndentAndOutdentWorkOnWholeLines) {
  EXPECT_EQ(IndentLines({"a", "", "  b"}), (Lines{"  a", "", "    b"}));
  EXPECT_EQ(OutdentLines({"    a", " b", "c", "\t\td", ""}), (Lines{"  a", "b", "c", "\td", ""}));
  const Lines block = {"select *", "  from t"};
  EXPECT_EQ(OutdentLines(IndentLines(block)), block);
}

}  // namespace
}  // namespace app
