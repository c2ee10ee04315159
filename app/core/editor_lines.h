#pragma once
// Edits of whole lines in the SQL editor, on the lines a selection touches:
// toggling "-- " comments (Ctrl+/), indenting (Tab) and outdenting
// (Shift+Tab). The editor applies the lines these give back as one
// undoable edit.

#include <string>
#include <vector>

namespace app {

// Two blanks: what Tab inserts and indents by.
inline constexpr const char* kIndentUnit = "  ";

// When every line holding more than blanks starts (after its indentation)
// with "--", that marker and one blank after it are taken off each;
// otherwise "-- " goes before each such line, at the smallest indentation
// among them, so the block's shape stays. Blank lines stay as they are.
std::vector<std::string> ToggleLineComments(std::vector<std::string> lines);

// kIndentUnit before every line holding more than blanks.
std::vector<std::string> IndentLines(std::vector<std::string> lines);

// Up to the width of kIndentUnit in blanks, or one tab, taken off the start
// of every line.
std::vector<std::string> OutdentLines(std::vector<std::string> lines);

}  // namespace app
