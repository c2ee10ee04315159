#pragma once
// The main window's own keys of "Brindle.ini": sections INI and HLPS. Read
// once at start-up, written at close in a fixed key order. SQLMOD is read
// but never written; the help paths are written back as read, so a fresh
// file shows the user which keys to edit. The window's place and size are
// kept beside them once the window has been shown and closed.

#include <optional>
#include <string>

#include "platform/string_list.h"

namespace app {

// The main window's frame as last closed: its normal (not maximised)
// geometry on the desktop and whether it was maximised.
struct WindowPlacement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;

  bool operator==(const WindowPlacement&) const = default;
};

struct MainSettings {
  platform::StringList languages{"English", "Hungarian"};
  int languageNo = 0;
  std::string outDir;  // defaults to the program directory
  std::string sqlDir;
  // Wide enough for the tree's names, and a result grid that shows rows,
  // on a first start.
  int treeX = 220;
  int pcBottomY = 240;
  int sqlMode = 0;
  std::string fontName1 = "MS Sans Serif";  // SQL editor
  std::string fontName2 = "MS Sans Serif";  // tree
  std::string fontName3 = "MS Sans Serif";  // result grid and message log
  int fontSize1 = 10;
  int fontSize2 = 10;
  int fontSize3 = 10;
  std::string helpMysql = "c:\\mysql\\docs\\myman-4.0.13.chm";
  std::string helpIb = "@";
  std::string helpBde = "@";
  std::string helpKestrel = "c:\\KestrelTable\\Help\\KestrelTableGuide.hlp";
  std::string helpMsde = "c:\\MSDE\\Help\\TSQLREF.CHM";
  // FORMLEFT, FORMTOP, FORMWIDTH, FORMHEIGHT, FORMMAXIMIZED; none before the
  // first close, and a width or height below 1 counts as none.
  std::optional<WindowPlacement> window;
  // CSVDIALECT: the CSV dialect the user last chose in an export or import
  // dialog ("brindle" or "standard"); none before the first choice.
  std::optional<std::string> csvDialect;
};

inline constexpr const char* kSettingsFileName = "Brindle.ini";

// Reads the keys with their defaults; the directories default to
// defaultDirectory (the user's home folder: never the program's, which an
// installed program cannot write to).
MainSettings ReadMainSettings(const std::string& iniPath, const std::string& defaultDirectory);
// Writes OUTDIR, SQLDIR, TREEX, PCBottomY, LANGUAGENO, LANGUAGES, FONTNAME1-3
// and FONTSIZE1-3 in INI, the window's placement keys after them when it has
// one and CSVDIALECT when chosen, then MYSQL, IB, BDE, KESTREL and MSDE in
// HLPS.
void WriteMainSettings(const std::string& iniPath, const MainSettings& settings);

}  // namespace app
