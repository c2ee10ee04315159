#include "uniaccess/statement_rows.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/text.h"
#include "uniaccess/statement_splitter.h"

namespace uniaccess {
namespace {

constexpr std::array<std::string_view, 14> kRowsWords = {
    "SELECT", "WITH",     "SHOW", "DESCRIBE", "DESC",    "EXPLAIN",  "VALUES",
    "TABLE",  "CHECKSUM", "HELP", "CHECK",    "ANALYZE", "OPTIMIZE", "REPAIR"};
constexpr std::array<std::string_view, 17> kNoRowsWords = {
    "SET",   "USE",       "DO",      "TRUNCATE",  "RENAME",  "REPLACE",
    "START", "SAVEPOINT", "RELEASE", "KILL",      "PREPARE", "DEALLOCATE",
    "RESET", "PURGE",     "INSTALL", "UNINSTALL", "SIGNAL"};
// A statement with another first word runs without rows when it holds one
// of these words anywhere outside literals and comments.
constexpr std::array<std::string_view, 22> kCommandWords = {
    "ALTER",    "BEGIN",       "CHECK",  "CLOSE",  "COMMIT", "CREATE",     "DATABASE", "DELETE",
    "DROP",     "EXIT",        "FLUSH",  "GRANT",  "INSERT", "LOAD",       "LOCK",     "REVOKE",
    "ROLLBACK", "ROLLFORWARD", "UNLOAD", "UPDATE", "UNLOCK", "TRANSACTION"};

template <std::size_t N>
bool Listed(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

struct Word {
  std::string text;  // upper-cased
  int depth = 0;     // parentheses open around it
};

// The words of the text outside literals, quoted names and comments. Besides
// the server's comments, "//" starts one to the end of the line, as the
// editor has always taken it.
std::vector<Word> PlainWords(std::string_view text) {
  std::vector<Word> words;
  ScriptScanner scanner;
  int depth = 0;
  bool inWord = false;
  bool slashComment = false;
  char previous = 0;
  for (const char c : text) {
    if (slashComment) {
      slashComment = c != '\n';
      if (slashComment) {
        continue;
      }
    }
    const bool wasPlain = !scanner.InsideQuotes() && !scanner.InsideComment();
    if (wasPlain && c == '/' && previous == '/') {
      slashComment = true;
      inWord = false;
      previous = 0;
      continue;
    }
    previous = wasPlain ? c : 0;
    scanner.Step(c);
    const bool plain = wasPlain && !scanner.InsideQuotes() && !scanner.InsideComment();
    if (plain && IsWordCharacter(c)) {
      if (!inWord) {
        words.push_back({std::string(), depth});
      }
      words.back().text += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      inWord = true;
      continue;
    }
    inWord = false;
    if (!plain) {
      // A comment ends a word as a blank does; "-" and "/" that open one
      // were already taken as plain characters.
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    }
  }
  return words;
}

// The text a server runs of a "/*!NNNNN ... */" (MySQL and MariaDB run it),
// or the text itself.
std::string_view RunnableText(std::string_view text) {
  text = platform::Trim(text);
  for (const std::string_view opener : {std::string_view("/*!"), std::string_view("/*M!")}) {
    if (text.substr(0, opener.size()) == opener) {
      text.remove_prefix(opener.size());
      while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        text.remove_prefix(1);
      }
      return RunnableText(text);
    }
  }
  return text;
}

}  // namespace

std::string StatementFirstWord(std::string_view sql) {
  const std::vector<Word> words = PlainWords(RunnableText(sql));
  return words.empty() ? std::string() : words.front().text;
}

bool StatementReturnsRows(std::string_view sql) {
  const std::vector<Word> words = PlainWords(RunnableText(sql));
  if (words.empty()) {
    return false;
  }
  const std::string& first = words.front().text;
  if (first == "SELECT") {
    const int depth = words.front().depth;
    return std::none_of(words.begin() + 1, words.end(), [depth](const Word& word) {
      return word.depth == depth && word.text == "INTO";
    });
  }
  if (Listed(kRowsWords, first)) {
    return true;
  }
  if (Listed(kNoRowsWords, first)) {
    return false;
  }
  return std::none_of(words.begin(), words.end(),
                      [](const Word& word) { return Listed(kCommandWords, word.text); });
}

}  // namespace uniaccess
