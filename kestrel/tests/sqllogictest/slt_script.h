#pragma once
// A sqllogictest script read into records. A script is a sequence of
// records separated by blank lines; lines starting with "#" are comments.
// A record is optional "skipif ENGINE" / "onlyif ENGINE" lines, then one
// of:
//
//   statement ok | statement error     the SQL on the lines after it
//   query TYPES SORT [LABEL]           the SQL, a "----" line, the expected
//                                      values one per line, or one line
//                                      "N values hashing to H"
//   hash-threshold N                   results of more than N values are
//                                      hashed (0: never)
//   halt                               the script ends here
//
// TYPES has one letter per result column (I integer, R real, T text); SORT
// is nosort, rowsort or valuesort.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::slt {

// The engine name the records' conditions are tested against.
inline constexpr char kEngineName[] = "kestrel";

enum class SltCommand { kStatementOk, kStatementError, kQuery, kHashThreshold, kHalt };

enum class SltSort { kNoSort, kRowSort, kValueSort };

struct SltCondition {
  bool only = false;  // onlyif; otherwise skipif
  std::string engine;
};

struct SltRecord {
  int line = 0;  // of the command, 1-based
  std::vector<SltCondition> conditions;
  SltCommand command = SltCommand::kStatementOk;
  std::string sql;  // its lines joined by "\n"
  // Queries only.
  std::string types;
  SltSort sort = SltSort::kNoSort;
  std::string label;
  std::vector<std::string> expected;  // the lines after "----"
  // hash-threshold only.
  int hashThreshold = 0;
};

// Raised for a script that cannot be read, with its line number.
class SltScriptError : public std::runtime_error {
 public:
  SltScriptError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message) {}
};

// The records of a script's text (LF or CRLF line ends).
std::vector<SltRecord> ParseSltScript(std::string_view text);
// The records of a script file; SltScriptError when it cannot be read.
std::vector<SltRecord> ReadSltScript(const std::string& path);

// The script files a path names: the file itself, or a folder's "*.test"
// files in name order.
std::vector<std::string> ListSltScripts(const std::string& path);

// Whether the record runs on the named engine, by its conditions: every
// onlyif must name it and no skipif may.
bool SltRecordApplies(const SltRecord& record, std::string_view engine = kEngineName);

}  // namespace kestrel::slt
