#pragma once
// The history of statements run from the editor: one file per user, one
// entry per statement run (its text, the connection profile, the database,
// when it ran, how long it took, the rows it returned or changed, and how it
// ended), newest last. It lives beside the user's other data
// ($XDG_DATA_HOME/brindle/history.txt) and is kept to a size limit, the
// oldest entries dropped first.
//
// A password never reaches the file: a statement that names one (IDENTIFIED
// BY, PASSWORD, ...) is stored with every literal of it masked, and so is
// how it ended.
//
// The file: one entry per line, fields as in app/core/escaped_fields.h, in
// the order time, milliseconds, rows, failed (0 or 1), outcome, profile,
// database, statement. A line that is not such an entry (a write cut short
// by a crash) is skipped when read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct HistoryEntry {
  std::string time;  // local time of the run, "2024-05-01 13:45:10"
  int64_t milliseconds = 0;
  int64_t rows = -1;  // returned or affected; -1 when it failed or was cancelled
  bool failed = false;
  std::string outcome;  // as the log tells it: "27 rows", "error: ..."
  std::string profile;
  std::string database;
  std::string statement;

  bool operator==(const HistoryEntry&) const = default;
};

// The statement as the history and the log may keep it: unchanged, unless a
// word of it speaks of a secret (one holding PASSWORD or SECRET, IDENTIFIED,
// PWD, ADDLOGIN); then every quoted literal and hexadecimal number in it is
// replaced by '***'.
std::string MaskSecrets(std::string_view statement);
// Whether MaskSecrets masks the statement's literals (a word of it speaks
// of a secret): such a statement as stored is not the one that ran.
bool SpeaksOfSecrets(std::string_view statement);
// How a statement ended (its log and history text) as they may keep it:
// unchanged, unless the statement speaks of a secret; then, since a
// server's error quotes the statement, everything from the outcome's first
// quote to its last is replaced by '***', and so is any literal or
// hexadecimal number of the statement still found in it.
std::string MaskSecretsInOutcome(std::string_view outcome, std::string_view statement);

class QueryHistory {
 public:
  static constexpr std::size_t kDefaultLimit = 5000;

  // The file need not exist; its folder is made on the first Add.
  explicit QueryHistory(std::string path, std::size_t limit = kDefaultLimit);

  const std::string& Path() const { return path_; }
  std::size_t Limit() const { return limit_; }

  // Appends the entry, its statement masked. Once the file holds a quarter
  // more entries than the limit it is rewritten with the newest `limit`
  // (whole, in one step: a crash leaves the old file). Throws
  // platform::EInOutError when the file cannot be written.
  void Add(HistoryEntry entry);
  // The entries of the file, oldest first; none when there is no file.
  std::vector<HistoryEntry> Entries() const;

 private:
  std::string path_;
  std::size_t limit_;
  // Entries in the file, once counted.
  std::optional<std::size_t> count_;
};

// The entries holding every blank-separated word of `words` (any letter
// case) in their statement, database or profile, newest first.
std::vector<HistoryEntry> SearchHistory(const std::vector<HistoryEntry>& entries,
                                        std::string_view words);

}  // namespace app
