/*
 * Parses sqllogictest script text into SltRecord values and finds script files. ParseSltScript
 * splits the text into lines, drops a trailing carriage return, skips blank and comment lines, and
 * hands each run of non-blank lines to ParseRecord. ParseRecord reads any skipif and onlyif
 * conditions, then the command line and its body. A malformed record that ParseRecord detects
 * throws SltScriptError with its line number, which stops the whole file. ReadSltScript loads a
 * file, ListSltScripts expands a directory into its .test files, and SltRecordApplies filters
 * records by their conditions.
 */
#include "kestrel/tests/sqllogictest/slt_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrel::slt {
namespace {

// Splits on any whitespace, so a run of spaces or tabs counts as one separator and a blank line
// gives no words.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream stream{std::string(line)};
  for (std::string word; stream >> word;) {
    words.push_back(word);
  }
  return words;
}

bool Blank(std::string_view line) {
  for (const char c : line) {
    if (std::isspace(static_cast<unsigned char>(c)) == 0) {
      return false;
    }
  }
  return true;
}

// Accepts only a plain non-negative decimal number with nothing after it: "8" is taken, while
// "8x", "-1" and "" are not.
bool ParseCount(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && value >= 0;
}

// Joins lines from up to but not including to, with newlines between them and none at the end; an
// empty range gives an empty string.
std::string Joined(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    text += i > from ? "\n" : "";
    text += lines[i];
  }
  return text;
}

// One record from its lines (no blank one among them); first is the line
// number of lines[0].
SltRecord ParseRecord(const std::vector<std::string_view>& lines, int first) {
  SltRecord record;
  std::size_t at = 0;
  // words is never empty here, because the caller passes only runs of non-blank lines.
  std::vector<std::string> words = Words(lines[at]);
  while (words[0] == "skipif" || words[0] == "onlyif") {
    if (words.size() < 2) {
      throw SltScriptError(first + static_cast<int>(at), words[0] + " without an engine");
    }
    // onlyif sets only to true and skipif sets it to false; any words after the engine name are
    // ignored.
    record.conditions.push_back({words[0] == "onlyif", words[1]});
    if (++at == lines.size()) {
      // The line number points at the last condition line.
      throw SltScriptError(first + static_cast<int>(at) - 1, "a condition without a record");
    }
    words = Words(lines[at]);
  }
  // A record's line is its command line, which follows the conditions.
  record.line = first + static_cast<int>(at);
  const std::string& command = words[0];
  if (command == "statement") {
    if (words.size() < 2 || (words[1] != "ok" && words[1] != "error")) {
      throw SltScriptError(record.line, "statement must be followed by ok or error");
    }
    record.command = words[1] == "ok" ? SltCommand::kStatementOk : SltCommand::kStatementError;
    // A statement's SQL is every remaining line of the record; statements have no expected block.
    record.sql = Joined(lines, at + 1, lines.size());
  } else if (command == "query") {
    record.command = SltCommand::kQuery;
    // Every character of the types word must be I, R or T, one letter for each column.
    if (words.size() < 2 || words[1].find_first_not_of("IRT") != std::string::npos) {
      throw SltScriptError(record.line, "a query needs its column types (letters I, R, T)");
    }
    record.types = words[1];
    const std::string sort = words.size() > 2 ? words[2] : "nosort";
    if (sort == "rowsort") {
      record.sort = SltSort::kRowSort;
    } else if (sort == "valuesort") {
      record.sort = SltSort::kValueSort;
    } else if (sort != "nosort") {
      throw SltScriptError(record.line, "unknown sort mode " + sort);
    }
    record.label = words.size() > 3 ? words[3] : "";
    // The first line that is exactly "----" ends the SQL; without one, the whole rest is SQL and
    // expected stays empty.
    std::size_t separator = at + 1;
    while (separator < lines.size() && lines[separator] != "----") {
      ++separator;
    }
    record.sql = Joined(lines, at + 1, separator);
    // Expected lines are kept as written, including any leading spaces.
    for (std::size_t i = separator + 1; i < lines.size(); ++i) {
      record.expected.emplace_back(lines[i]);
    }
  } else if (command == "hash-threshold") {
    record.command = SltCommand::kHashThreshold;
    if (words.size() < 2 || !ParseCount(words[1], record.hashThreshold)) {
      throw SltScriptError(record.line, "hash-threshold needs a count");
    }
  } else if (command == "halt") {
    record.command = SltCommand::kHalt;
  } else {
    throw SltScriptError(record.line, "unknown record " + command);
  }
  const bool needsSql = record.command == SltCommand::kStatementOk ||
                        record.command == SltCommand::kStatementError ||
                        record.command == SltCommand::kQuery;
  // A statement or query whose SQL is empty or only whitespace is refused.
  if (needsSql && Blank(record.sql)) {
    throw SltScriptError(record.line, command + " without SQL");
  }
  return record;
}

}  // namespace

std::vector<SltRecord> ParseSltScript(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(start, end - start);
    // Dropping one carriage return from each line lets files with CRLF line endings parse.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    // Text ending in a newline gives no empty last line, because start then equals text.size().
    start = end + 1;
  }
  std::vector<SltRecord> records;
  std::size_t at = 0;
  while (at < lines.size()) {
    // Blank lines and comments stand between records.
    if (Blank(lines[at]) || lines[at].front() == '#') {
      ++at;
      continue;
    }
    std::vector<std::string_view> recordLines;
    const std::size_t first = at;
    // A record runs to the next blank line or the end of the text, so a comment line inside it
    // stays part of the record.
    while (at < lines.size() && !Blank(lines[at])) {
      recordLines.push_back(lines[at++]);
    }
    records.push_back(ParseRecord(recordLines, static_cast<int>(first) + 1));
  }
  return records;
}

std::vector<SltRecord> ReadSltScript(const std::string& path) {
  // Read in binary mode; carriage returns are left for the parser to drop.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw SltScriptError(0, "cannot open " + path);
  }
  std::ostringstream text;
  text << file.rdbuf();
  return ParseSltScript(text.str());
}

std::vector<std::string> ListSltScripts(const std::string& path) {
  if (!std::filesystem::is_directory(path)) {
    // A path that is not a directory is returned as it is, without a check that it exists.
    return {path};
  }
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    if (entry.path().extension() == ".test") {
      files.push_back(entry.path().string());
    }
  }
  // directory_iterator gives no set order, so the names are sorted to keep the run order the same
  // each time.
  std::sort(files.begin(), files.end());
  return files;
}

bool SltRecordApplies(const SltRecord& record, std::string_view engine) {
  for (const SltCondition& condition : record.conditions) {
    // onlyif fails for any other engine and skipif fails for the engine it names; every condition
    // must pass, and a record with no conditions always applies.
    if ((condition.engine == engine) != condition.only) {
      return false;
    }
  }
  return true;
}

}  // namespace kestrel::slt
