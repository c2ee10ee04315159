#pragma once
// How a dump says it is whole: its first lines mark it as a dump Brindle
// wrote ("/*  Database dump <name> <date> */", or a table's
// "/*  <db>.<table> <date> */" over the rule line), and its last line is
// "-- Dump completed <date>". A dump cut short (a server stopped, a disk
// filled) ends on a complete statement all the same and would load
// without a word; a load that misses the last line says the file is
// incomplete.

#include <string>
#include <string_view>

namespace app {

// The line under each table's heading in a dump.
inline constexpr std::string_view kDumpRuleLine =
    "/* --------------------------------------------- */";

// "-- Dump completed <date-time>", the last line of every dump.
std::string DumpCompletedLine();

// What a load says of a dump without its last line (the window passes it
// through the translation).
inline constexpr const char* kIncompleteDumpText =
    "The file is an incomplete dump: it ends without its line \"-- Dump completed\", so "
    "whatever followed its last statement (rows, tables, routines) is missing";

// Follows the lines of a file being loaded.
class DumpCompletionCheck {
 public:
  // Takes the file's next line.
  void Line(std::string_view line);
  // Whether the file began as a Brindle dump and its last line that is not
  // blank is not the completion line.
  bool IncompleteDump() const { return isDump_ && !completed_; }

 private:
  int lines_ = 0;
  std::string first_;  // the first line, until the second is known
  bool isDump_ = false;
  bool completed_ = false;
};

}  // namespace app
