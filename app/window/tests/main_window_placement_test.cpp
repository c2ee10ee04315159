// The window comes back where it was closed, at the same size, with the
// tree and the bottom pages as wide and as high; a first start shows the
// tree's names and rows of the grid; a place no screen shows any more is
// not used.

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/window/tests/main_window_fixture.h"
#include "platform/testing/temp_directory.h"

namespace app::testing {
namespace {

using MainWindowPlacement = MainWindowTest;

QRect ScreenArea() {
  return QGuiApplication::primaryScreen()->availableGeometry();
}

// A frame of the size asked for, or the window's least size where that is
// larger (the offscreen screen is small).
QSize Allowed(const TFormBrindle& window, QSize size) {
  return size.expandedTo(window.minimumSizeHint());
}

TEST_F(MainWindowPlacement, AFirstStartIsLargeAndCentred) {
  TFormBrindle& window = Start();
  const QRect area = ScreenArea();
  EXPECT_EQ(window.size(), Allowed(window, QSize(std::min(1100, area.width() * 9 / 10),
                                                 std::min(720, area.height() * 9 / 10))));
  EXPECT_LE(std::abs(window.geometry().center().x() - area.center().x()), 1);
  EXPECT_GE(window.TreeView->width(), 200);
  EXPECT_GE(window.PCBottom->height(), 200);
  EXPECT_GE(window.MemoSQL->height(), 100);
}

TEST_F(MainWindowPlacement, PlaceSizeAndSplittersAreKeptBetweenRuns) {
  QRect frame;
  int treeWidth = 0;
  int bottomHeight = 0;
  {
    TFormBrindle& window = Start();
    const QSize size = Allowed(window, QSize(700, 520));
    const QRect area = ScreenArea();
    frame = QRect(area.topLeft() + QPoint(std::min(30, area.width() - size.width()), 20), size);
    window.setGeometry(frame);
    QApplication::processEvents();
    const int across =
        window.SplitterVertical->sizes().value(0) + window.SplitterVertical->sizes().value(1);
    const int down =
        window.SplitterHorizontal->sizes().value(0) + window.SplitterHorizontal->sizes().value(1);
    window.SplitterVertical->setSizes({173, across - 173});
    window.SplitterHorizontal->setSizes({down - 151, 151});
    QApplication::processEvents();
    treeWidth = window.TreeView->width();
    bottomHeight = window.PCBottom->height();
    ASSERT_EQ(treeWidth, 173);
    ASSERT_EQ(bottomHeight, 151);
    Stop();
  }
  const std::string ini = ReadIni();
  for (const std::string& key :
       {std::string("TREEX=173"), std::string("PCBottomY=151"),
        "FORMLEFT=" + std::to_string(frame.x()), "FORMTOP=" + std::to_string(frame.y()),
        "FORMWIDTH=" + std::to_string(frame.width()),
        "FORMHEIGHT=" + std::to_string(frame.height()), std::string("FORMMAXIMIZED=0")}) {
    EXPECT_NE(ini.find(key + "\r\n"), std::string::npos) << key << " in\n" << ini;
  }

  TFormBrindle& again = Start();
  EXPECT_EQ(again.geometry(), frame);
  EXPECT_EQ(again.TreeView->width(), treeWidth);
  EXPECT_EQ(again.PCBottom->height(), bottomHeight);
  // Closing without a change leaves the file as it is.
  Stop();
  EXPECT_EQ(ReadIni(), ini);
}

TEST_F(MainWindowPlacement, AMaximisedWindowComesBackMaximisedWithItsNormalFrame) {
  QRect normal;
  {
    TFormBrindle& window = Start();
    normal = window.geometry();
    window.showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(window.isMaximized());
    Stop();
  }
  const std::string ini = ReadIni();
  EXPECT_NE(ini.find("FORMMAXIMIZED=1\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("FORMWIDTH=" + std::to_string(normal.width()) + "\r\n"), std::string::npos)
      << ini;
  TFormBrindle& again = Start();
  EXPECT_TRUE(again.isMaximized());
  again.showNormal();
  QApplication::processEvents();
  EXPECT_EQ(again.geometry(), normal);
}

TEST_F(MainWindowPlacement, APlaceOffEveryScreenKeepsTheSizeAndIsCentred) {
  const QRect area = ScreenArea();
  platform::testing::WriteFileBytes(IniPath(),
                                    "[INI]\r\nFORMLEFT=" + std::to_string(area.right() + 3000) +
                                        "\r\nFORMTOP=-5000\r\nFORMWIDTH=640\r\nFORMHEIGHT=480\r\n");
  TFormBrindle& window = Start();
  EXPECT_EQ(window.size(), Allowed(window, QSize(640, 480)));
  EXPECT_TRUE(area.contains(window.geometry())) << window.geometry().x();
}

}  // namespace
}  // namespace app::testing
