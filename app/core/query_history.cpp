#include "app/core/query_history.h"

#include <algorithm>
#include <filesystem>

#include "app/core/escaped_fields.h"
#include "platform/shared_text_file.h"
#include "platform/text.h"

namespace app {
namespace {

constexpr std::size_t kFieldCount = 8;
constexpr std::string_view kMask = "***";

bool IsWordCharacter(char character) {
  return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
         (character >= '0' && character <= '9') || character == '_' || character == '$' ||
         static_cast<unsigned char>(character) >= 0x80;
}

bool SpeaksOfSecret(const std::string& upperWord) {
  return upperWord.find("PASSWORD") != std::string::npos ||
         upperWord.find("SECRET") != std::string::npos || upperWord == "IDENTIFIED" ||
         upperWord == "PWD" || upperWord.find("ADDLOGIN") != std::string::npos;
}

// The end of the quoted literal opening at text[open] (just past its closing
// quote, or the text's end): doubled quotes and backslash escapes stay inside.
std::size_t LiteralEnd(std::string_view text, std::size_t open) {
  const char quote = text[open];
  for (std::size_t at = open + 1; at < text.size(); ++at) {
    if (text[at] == '\\' && quote != '`') {
      ++at;
    } else if (text[at] == quote) {
      if (at + 1 < text.size() && text[at + 1] == quote) {
        ++at;
      } else {
        return at + 1;
      }
    }
  }
  return text.size();
}

// Where the comment opening at text[at] ends, or `at` when none opens there.
std::size_t CommentEnd(std::string_view text, std::size_t at) {
  if (text.substr(at).starts_with("/*")) {
    const std::size_t close = text.find("*/", at + 2);
    return close == std::string_view::npos ? text.size() : close + 2;
  }
  if (text[at] == '#' || text.substr(at).starts_with("--")) {
    const std::size_t end = text.find('\n', at);
    return end == std::string_view::npos ? text.size() : end;
  }
  return at;
}

// Replaces each occurrence of `secret` in `text` that is not part of a
// longer word by the mask: a short literal ('a') leaves the words of an
// outcome alone.
void MaskWholeWords(std::string& text, std::string_view secret) {
  if (secret.empty())
    return;
  for (std::size_t found = text.find(secret); found != std::string::npos;) {
    const std::size_t end = found + secret.size();
    const bool startsWord =
        found == 0 || !IsWordCharacter(text[found - 1]) || !IsWordCharacter(secret.front());
    const bool endsWord =
        end == text.size() || !IsWordCharacter(text[end]) || !IsWordCharacter(secret.back());
    if (startsWord && endsWord) {
      text.replace(found, secret.size(), kMask);
      found = text.find(secret, found + kMask.size());
    } else {
      found = text.find(secret, found + 1);
    }
  }
}

std::string EntryLine(const HistoryEntry& entry) {
  return JoinEscapedFields({entry.time, std::to_string(entry.milliseconds),
                            std::to_string(entry.rows), entry.failed ? "1" : "0", entry.outcome,
                            entry.profile, entry.database, entry.statement});
}

std::optional<HistoryEntry> ParseEntry(std::string_view line) {
  std::vector<std::string> fields = SplitEscapedFields(line);
  HistoryEntry entry;
  if (fields.size() != kFieldCount || !platform::TryStrToInt64(fields[1], entry.milliseconds) ||
      !platform::TryStrToInt64(fields[2], entry.rows) || (fields[3] != "0" && fields[3] != "1")) {
    return std::nullopt;
  }
  entry.time = std::move(fields[0]);
  entry.failed = fields[3] == "1";
  entry.outcome = std::move(fields[4]);
  entry.profile = std::move(fields[5]);
  entry.database = std::move(fields[6]);
  entry.statement = std::move(fields[7]);
  return entry;
}

bool HoldsWord(const HistoryEntry& entry, std::string_view word) {
  const std::string upper = platform::UpperCase(word);
  for (const std::string* field : {&entry.statement, &entry.database, &entry.profile}) {
    if (platform::UpperCase(*field).find(upper) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

bool SpeaksOfSecrets(std::string_view statement) {
  bool secret = false;
  for (std::size_t at = 0; at < statement.size() && !secret;) {
    const char character = statement[at];
    if (const std::size_t commentEnd = CommentEnd(statement, at); commentEnd != at) {
      at = commentEnd;
    } else if (character == '\'' || character == '"' || character == '`') {
      at = LiteralEnd(statement, at);
    } else if (IsWordCharacter(character)) {
      std::size_t end = at;
      while (end < statement.size() && IsWordCharacter(statement[end]))
        ++end;
      secret = SpeaksOfSecret(platform::UpperCase(statement.substr(at, end - at)));
      at = end;
    } else {
      ++at;
    }
  }
  return secret;
}

std::string MaskSecrets(std::string_view statement) {
  if (!SpeaksOfSecrets(statement))
    return std::string(statement);
  std::string masked;
  for (std::size_t at = 0; at < statement.size();) {
    const char character = statement[at];
    if (const std::size_t commentEnd = CommentEnd(statement, at); commentEnd != at) {
      masked += statement.substr(at, commentEnd - at);
      at = commentEnd;
    } else if (character == '\'' || character == '"') {
      masked += character;
      masked += kMask;
      masked += character;
      at = LiteralEnd(statement, at);
    } else if (character == '`') {
      const std::size_t nameEnd = LiteralEnd(statement, at);
      masked += statement.substr(at, nameEnd - at);
      at = nameEnd;
    } else if (IsWordCharacter(character)) {
      std::size_t end = at;
      while (end < statement.size() && IsWordCharacter(statement[end]))
        ++end;
      const std::string_view word = statement.substr(at, end - at);
      // A hexadecimal number may be a password's hash (0x0100...).
      const bool hexNumber =
          word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
      // X'...' and the like: the prefix stays, the literal is masked next.
      masked += hexNumber ? std::string("'") + std::string(kMask) + "'" : std::string(word);
      at = end;
    } else {
      masked += character;
      ++at;
    }
  }
  return masked;
}

std::string MaskSecretsInOutcome(std::string_view outcome, std::string_view statement) {
  if (!SpeaksOfSecrets(statement))
    return std::string(outcome);
  std::string masked(outcome);
  // Quotes in an error's quotation of the statement need not pair up, so
  // the whole quoted stretch goes.
  const std::size_t first = masked.find_first_of("'\"`");
  const std::size_t last = masked.find_last_of("'\"`");
  if (first != std::string::npos && first < last)
    masked.replace(first, last - first + 1, "'" + std::string(kMask) + "'");
  // An outcome may name a value without quotes.
  for (std::size_t at = 0; at < statement.size();) {
    const char character = statement[at];
    std::string_view secret;
    std::size_t next = at + 1;
    if (const std::size_t commentEnd = CommentEnd(statement, at); commentEnd != at) {
      next = commentEnd;
    } else if (character == '\'' || character == '"') {
      next = LiteralEnd(statement, at);
      const bool closed = next - at >= 2 && statement[next - 1] == character;
      secret = statement.substr(at + 1, next - at - (closed ? 2 : 1));
    } else if (character == '`') {
      next = LiteralEnd(statement, at);
    } else if (IsWordCharacter(character)) {
      next = at;
      while (next < statement.size() && IsWordCharacter(statement[next]))
        ++next;
      const std::string_view word = statement.substr(at, next - at);
      if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
        secret = word;
    }
    MaskWholeWords(masked, secret);
    at = next;
  }
  return masked;
}

QueryHistory::QueryHistory(std::string path, std::size_t limit)
    : path_(std::move(path)), limit_(std::max<std::size_t>(limit, 1)) {}

void QueryHistory::Add(HistoryEntry entry) {
  entry.outcome = MaskSecretsInOutcome(entry.outcome, entry.statement);
  entry.statement = MaskSecrets(entry.statement);
  const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  if (!count_)
    count_ = Entries().size();
  if (*count_ + 1 > limit_ + limit_ / 4) {
    std::vector<HistoryEntry> entries = Entries();
    entries.push_back(std::move(entry));
    const std::size_t dropped = entries.size() > limit_ ? entries.size() - limit_ : 0;
    platform::SharedTextFile file(path_, platform::TextFileMode::kReplace);
    for (std::size_t index = dropped; index < entries.size(); ++index) {
      file.Write(EntryLine(entries[index]));
      file.Write("\n");
    }
    file.Close();
    count_ = entries.size() - dropped;
    return;
  }
  platform::SharedTextFile file(path_, platform::TextFileMode::kAppend);
  // One write of the whole line, so that a crash leaves at most one line
  // cut short, which reading skips.
  file.Write(EntryLine(entry) + "\n");
  file.Close();
  ++*count_;
}

std::vector<HistoryEntry> QueryHistory::Entries() const {
  std::vector<HistoryEntry> entries;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path_, error))
    return entries;
  platform::SharedTextFile file(path_, platform::TextFileMode::kReset);
  std::string line;
  while (file.ReadLine(line)) {
    if (std::optional<HistoryEntry> entry = ParseEntry(line))
      entries.push_back(std::move(*entry));
  }
  file.Close();
  return entries;
}

std::vector<HistoryEntry> SearchHistory(const std::vector<HistoryEntry>& entries,
                                        std::string_view words) {
  std::vector<std::string_view> wanted;
  for (std::size_t at = 0; at < words.size();) {
    while (at < words.size() && static_cast<unsigned char>(words[at]) <= ' ')
      ++at;
    std::size_t end = at;
    while (end < words.size() && static_cast<unsigned char>(words[end]) > ' ')
      ++end;
    if (end > at)
      wanted.push_back(words.substr(at, end - at));
    at = end;
  }
  std::vector<HistoryEntry> found;
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (std::all_of(wanted.begin(), wanted.end(),
                    [&](std::string_view word) { return HoldsWord(*entry, word); })) {
      found.push_back(*entry);
    }
  }
  return found;
}

}  // namespace app
