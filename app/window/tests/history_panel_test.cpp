// The page "History" on its own: what its lines show of an entry.

#include "app/window/history_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include "platform/qt/qt_text.h"

namespace app {
namespace {

using platform::qt::StdText;

// Column numbers of the history list that the checks read; column 0 is not checked here.
enum Column { kStatement = 1, kOutcome = 2 };

TEST(HistoryPanel, ALongErrorLeavesTheStatementItsRoomAndIsReadInFullOnItsTip) {
  HistoryPanel panel;
  // A fixed width, shown, so the header has real room to split between the columns.
  panel.resize(1000, 300);
  panel.show();
  HistoryEntry failed;
  failed.time = "2024-05-01 13:45:10";
  failed.failed = true;
  // An outcome far longer than the statement, so a width that followed the text would let it crowd
  // the statement out.
  failed.outcome =
      "error: MySQL Error /You have an error in your SQL syntax; check the manual that "
      "corresponds to your MariaDB server version for the right syntax to use near 'customers' "
      "at line 2/";
  failed.statement = "select c.name, o.total from orders o join customers c on c.id = o.id";
  failed.database = "shop";
  failed.profile = "Shop server";
  panel.ShowEntries({failed});
  // Lets the shown panel lay out its columns before their sizes are read.
  QApplication::processEvents();

  const QTreeWidgetItem& line = *panel.ListHistory->topLevelItem(0);
  EXPECT_EQ(StdText(line.text(kOutcome)), failed.outcome);
  EXPECT_EQ(StdText(line.toolTip(kOutcome)), failed.outcome);
  EXPECT_EQ(StdText(line.toolTip(kStatement)), failed.statement);
  const QHeaderView& header = *panel.ListHistory->header();
  // Even with the long error, the statement column stays at least as wide as the outcome.
  EXPECT_GE(header.sectionSize(kStatement), header.sectionSize(kOutcome))
      << "the statement is what a user looks for";
}

}  // namespace
}  // namespace app
