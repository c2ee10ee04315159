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

enum class PieceKind { kOther, kComment, kConditionalOpener, kLiteral, kQuotedName, kWord };

struct Piece {
  PieceKind kind;
  std::size_t end;  // just past the piece
};

// The piece of the statement starting at text[at], as the masking rules
// read it. What a conditional comment ("/*!", "/*!50706", "/*M!100100")
// holds is run by the server, so only its opener is set apart and the rest
// read as code, as the statement cutter does (uniaccess/statement_splitter).
Piece NextPiece(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  const char character = text[at];
  if (rest.starts_with("/*!") || rest.starts_with("/*M!")) {
    std::size_t end = at + (rest[2] == '!' ? 3 : 4);
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
      ++end;
    return {PieceKind::kConditionalOpener, end};
  }
  if (rest.starts_with("/*")) {
    const std::size_t close = text.find("*/", at + 2);
    return {PieceKind::kComment, close == std::string_view::npos ? text.size() : close + 2};
  }
  if (character == '#' || rest.starts_with("--")) {
    const std::size_t end = text.find('\n', at);
    return {PieceKind::kComment, end == std::string_view::npos ? text.size() : end};
  }
  if (character == '\'' || character == '"')
    return {PieceKind::kLiteral, LiteralEnd(text, at)};
  if (character == '`')
    return {PieceKind::kQuotedName, LiteralEnd(text, at)};
  if (IsWordCharacter(character)) {
    std::size_t end = at;
    while (end < text.size() && IsWordCharacter(text[end]))
      ++end;
    return {PieceKind::kWord, end};
  }
  return {PieceKind::kOther, at + 1};
}

// A hexadecimal number may be a password's hash (0x0100...).
bool IsHexNumber(std::string_view word) {
  return word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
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
  for (std::size_t at = 0; at < statement.size();) {
    const Piece piece = NextPiece(statement, at);
    if (piece.kind == PieceKind::kWord &&
        SpeaksOfSecret(platform::UpperCase(statement.substr(at, piece.end - at)))) {
      return true;
    }
    at = piece.end;
  }
  return false;
}

std::string MaskSecrets(std::string_view statement) {
  if (!SpeaksOfSecrets(statement))
    return std::string(statement);
  std::string masked;
  for (std::size_t at = 0; at < statement.size();) {
    const Piece piece = NextPiece(statement, at);
    const std::string_view text = statement.substr(at, piece.end - at);
    if (piece.kind == PieceKind::kLiteral) {
      masked += text.front();
      masked += kMask;
      masked += text.front();
    } else if (piece.kind == PieceKind::kWord && IsHexNumber(text)) {
      // X'...' and the like need nothing here: the prefix is a word of its
      // own and the literal is masked next.
      masked += "'" + std::string(kMask) + "'";
    } else {
      masked += text;
    }
    at = piece.end;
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
    const Piece piece = NextPiece(statement, at);
    const std::string_view text = statement.substr(at, piece.end - at);
    if (piece.kind == PieceKind::kLiteral) {
      const bool closed = text.size() >= 2 && text.back() == text.front();
      MaskWholeWords(masked, text.substr(1, text.size() - (closed ? 2 : 1)));
    } else if (piece.kind == PieceKind::kWord && IsHexNumber(text)) {
      MaskWholeWords(masked, text);
    }
    at = piece.end;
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
