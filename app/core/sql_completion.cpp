/*
 * Works out completion offers from the editor's text alone. AnalyzeCompletion reads the word
 * before the caret and the qualifier before its dot. Through StatementAtCaret it also finds the
 * statement around the caret, and Tokens with StatementTables collect that statement's tables.
 * CompletionCandidates then filters the loaded names and the vocabulary by the folded prefix. One
 * set of folded names is shared by all groups, so a name is offered once, in the first group
 * holding it. Tokens only tells words, dots, commas and parentheses apart, which is enough to find
 * table references and their aliases.
 */
#include "app/core/sql_completion.h"

#include <algorithm>
#include <set>

#include "app/core/script_statements.h"
#include "platform/text.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/statement_splitter.h"

namespace app {
namespace {

// Bytes 0x80 and above count as word characters, so a UTF-8 name is read as one word.
bool IsWordCharacter(char character) {
  return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
         (character >= '0' && character <= '9') || character == '_' || character == '$' ||
         static_cast<unsigned char>(character) >= 0x80;
}

// ASCII letters folded, so that a name compares byte for byte.
std::string Folded(std::string_view text) {
  return platform::AsciiUpperCase(text);
}

// Only A–Z change; every other byte keeps its order when sorting.
char LowerAscii(char character) {
  return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                              : character;
}

enum class TokenKind { kWord, kDot, kComma, kOpen, kClose, kOther };

struct Token {
  TokenKind kind;
  std::string text;  // a word's name, quotes taken off
  bool quoted = false;
};

std::vector<Token> Tokens(std::string_view text) {
  std::vector<Token> tokens;
  for (std::size_t at = 0; at < text.size();) {
    const char character = text[at];
    if (static_cast<unsigned char>(character) <= ' ') {
      ++at;
    } else if (text.substr(at).starts_with("--") || character == '#') {
      const std::size_t end = text.find('\n', at);
      at = end == std::string_view::npos ? text.size() : end;
    } else if (text.substr(at).starts_with("/*")) {
      const std::size_t end = text.find("*/", at + 2);
      at = end == std::string_view::npos ? text.size() : end + 2;
    } else if (character == '\'' || character == '"' || character == '`' || character == '[') {
      // A doubled closing character stands for itself, so "a""b" reads as a"b. In single quotes a
      // backslash keeps the next byte. An unclosed quote runs to the end. String literals become
      // kOther, so they never pass for a table; backticks, double quotes and brackets give quoted
      // words.
      const char close = character == '[' ? ']' : character;
      std::string name;
      std::size_t end = at + 1;
      for (; end < text.size(); ++end) {
        if (text[end] == close) {
          if (end + 1 < text.size() && text[end + 1] == close) {
            name += close;
            ++end;
            continue;
          }
          break;
        }
        if (text[end] == '\\' && character == '\'' && end + 1 < text.size())
          ++end;
        name += text[end];
      }
      // end is at the closing character, or at text.size() when there is none; min keeps at from
      // passing the end.
      at = std::min(end + 1, text.size());
      if (character == '\'')
        tokens.push_back({TokenKind::kOther, {}});
      else
        tokens.push_back({TokenKind::kWord, std::move(name), true});
    } else if (IsWordCharacter(character)) {
      std::size_t end = at;
      while (end < text.size() && IsWordCharacter(text[end]))
        ++end;
      tokens.push_back({TokenKind::kWord, std::string(text.substr(at, end - at))});
      at = end;
    } else {
      // Operators and ';' become kOther, which ends any table reference.
      const TokenKind kind = character == '.'   ? TokenKind::kDot
                             : character == ',' ? TokenKind::kComma
                             : character == '(' ? TokenKind::kOpen
                             : character == ')' ? TokenKind::kClose
                                                : TokenKind::kOther;
      tokens.push_back({kind, {}});
      ++at;
    }
  }
  return tokens;
}

// A quoted word never matches a keyword, so a backquoted `from` stays a name.
bool IsWord(const Token& token, std::string_view upper) {
  return token.kind == TokenKind::kWord && !token.quoted && Folded(token.text) == upper;
}

// Words that end a table reference rather than name its alias.
bool EndsReference(const Token& token) {
  static const std::set<std::string, std::less<>> kWords = {
      "WHERE",  "ON",    "JOIN",         "INNER",     "LEFT",      "RIGHT",         "FULL",
      "OUTER",  "CROSS", "NATURAL",      "GROUP",     "ORDER",     "HAVING",        "LIMIT",
      "SET",    "UNION", "USING",        "VALUES",    "SELECT",    "STRAIGHT_JOIN", "WINDOW",
      "FOR",    "LOCK",  "INTO",         "PARTITION", "USE",       "IGNORE",        "FORCE",
      "OFFSET", "FETCH", "RETURNING",    "EXCEPT",    "INTERSECT", "WITH",          "DEFAULT",
      "READ",   "WRITE", "LOW_PRIORITY", "ADD",       "DROP",      "MODIFY",        "CHANGE",
      "RENAME", "ALTER", "ENGINE",       "AS"};
  // Commas, dots and parentheses end a reference too. A quoted keyword can still serve as an
  // alias.
  return token.kind != TokenKind::kWord || (!token.quoted && kWords.contains(Folded(token.text)));
}

// Reads a table reference at tokens[at]; answers the index after it.
std::size_t ReadReference(const std::vector<Token>& tokens, std::size_t at,
                          std::vector<TableReference>& tables) {
  // "FROM (SELECT" adds nothing, since the next token is kOpen.
  if (at >= tokens.size() || tokens[at].kind != TokenKind::kWord || EndsReference(tokens[at]))
    return at;
  TableReference reference;
  reference.table = tokens[at].text;
  ++at;
  // In "shop.orders AS o WHERE", "shop" moves to database, "orders" becomes the table, AS is
  // skipped, "o" becomes the alias, and the answer is the index of WHERE.
  if (at + 1 < tokens.size() && tokens[at].kind == TokenKind::kDot &&
      tokens[at + 1].kind == TokenKind::kWord) {
    reference.database = std::move(reference.table);
    reference.table = tokens[at + 1].text;
    at += 2;
  }
  if (at < tokens.size() && IsWord(tokens[at], "AS"))
    ++at;
  if (at < tokens.size() && tokens[at].kind == TokenKind::kWord && !EndsReference(tokens[at])) {
    reference.alias = tokens[at].text;
    ++at;
  }
  tables.push_back(std::move(reference));
  return at;
}

// Whether the name starts with the prefix (given in upper case), ASCII
// letters compared without regard to case; nothing is allocated, since
// every table of a large database is looked at on every keystroke.
bool StartsWithFolded(std::string_view name, std::string_view foldedPrefix) {
  // Only the prefix's length is compared. Empty prefixes match every name.
  if (name.size() < foldedPrefix.size())
    return false;
  for (std::size_t index = 0; index < foldedPrefix.size(); ++index) {
    char character = name[index];
    if (character >= 'a' && character <= 'z')
      character = static_cast<char>(character - 'a' + 'A');
    if (character != foldedPrefix[index])
      return false;
  }
  return true;
}

// The names starting with the prefix, each once, in the case `lower` asks
// (keywords and functions take the case typed), sorted letter case aside in
// byte order of lower case, so "order_lines" comes before "orders" as a
// reader expects.
void AddMatching(const std::vector<std::string>& names, std::string_view foldedPrefix,
                 CompletionKind kind, bool lower, std::set<std::string>& seen,
                 std::vector<CompletionItem>& items) {
  std::vector<CompletionItem> group;
  for (const std::string& name : names) {
    // seen persists across calls, so a name offered by an earlier group is skipped. Folding makes
    // "Orders" and "ORDERS" count as one.
    if (StartsWithFolded(name, foldedPrefix) && seen.insert(Folded(name)).second)
      group.push_back({lower ? platform::LowerCase(name) : name, kind});
  }
  // Comparing in lower case puts "order_lines" first: '_' (0x5F) is below 's' (0x73). In upper
  // case it would be above 'S' (0x53).
  std::sort(group.begin(), group.end(),
            [](const CompletionItem& left, const CompletionItem& right) {
              return std::lexicographical_compare(
                  left.text.begin(), left.text.end(), right.text.begin(), right.text.end(),
                  [](char a, char b) { return LowerAscii(a) < LowerAscii(b); });
            });
  items.insert(items.end(), std::make_move_iterator(group.begin()),
               std::make_move_iterator(group.end()));
}

}  // namespace

std::string CompletionKey(std::string_view name) {
  return Folded(name);
}

const std::vector<std::string>* CompletionNames::ColumnsOf(std::string_view table) const {
  // Keys are folded names, so a table is found however the statement spells it.
  const auto found = columns.find(Folded(table));
  return found == columns.end() ? nullptr : &found->second;
}

std::vector<TableReference> StatementTables(std::string_view statement) {
  const std::vector<Token> tokens = Tokens(statement);
  std::vector<TableReference> tables;
  for (std::size_t at = 0; at < tokens.size(); ++at) {
    const Token& token = tokens[at];
    // Each comma after a reference starts another: "FROM a x, b y" gives a with alias x and b with
    // alias y. A comma needs a token after it.
    if (IsWord(token, "FROM")) {
      std::size_t next = ReadReference(tokens, at + 1, tables);
      while (next + 1 < tokens.size() && tokens[next].kind == TokenKind::kComma)
        next = ReadReference(tokens, next + 1, tables);
    } else if (IsWord(token, "JOIN") || IsWord(token, "STRAIGHT_JOIN") || IsWord(token, "UPDATE") ||
               IsWord(token, "INTO") || IsWord(token, "TABLE")) {
      // One reference follows each of these words; TABLE also catches "ALTER TABLE t". The loop
      // walks every token, so tables named in subqueries count too.
      ReadReference(tokens, at + 1, tables);
    }
  }
  return tables;
}

CompletionContext AnalyzeCompletion(std::string_view text, std::size_t caret,
                                    uniaccess::ScriptDialect dialect) {
  caret = std::min(caret, text.size());
  CompletionContext context;
  // In "select o.na" with the caret after "na", wordStart lands on 'n' and the prefix is "na".
  std::size_t wordStart = caret;
  while (wordStart > 0 && IsWordCharacter(text[wordStart - 1]))
    --wordStart;
  context.wordStart = wordStart;
  context.prefix = std::string(text.substr(wordStart, caret - wordStart));
  if (wordStart > 0 && text[wordStart - 1] == '.') {
    std::size_t end = wordStart - 1;
    std::size_t start = end;
    // A quoted qualifier takes the name between its quotes, with no unescaping. For "`t`.c" the
    // opening quote is found at 0 and the qualifier is "t".
    if (start > 0 && (text[start - 1] == '`' || text[start - 1] == '"' || text[start - 1] == ']')) {
      const char close = text[start - 1];
      const char open = close == ']' ? '[' : close;
      // A closing quote at 0 leaves no room for an opening one.
      const std::size_t opening = start >= 2 ? text.rfind(open, start - 2) : std::string_view::npos;
      if (opening != std::string_view::npos) {
        context.qualifier = std::string(text.substr(opening + 1, start - 2 - opening));
      }
    } else {
      // "o.na" gives qualifier "o". A dot with no word before it leaves the qualifier empty, and
      // the word is completed as if unqualified.
      while (start > 0 && IsWordCharacter(text[start - 1]))
        --start;
      context.qualifier = std::string(text.substr(start, end - start));
    }
  }
  std::optional<StatementSpan> statement = StatementAtCaret(text, caret, dialect);
  std::size_t statementStart = 0;
  std::string_view statementText;
  // If no statement is located at or before the caret, scanning starts at 0 and no tables are
  // read.
  if (statement && statement->located && statement->start <= caret) {
    statementStart = statement->start;
    // The text reaches the caret even when the caret lies past the statement's end, for instance
    // on the blanks after it.
    statementText =
        text.substr(statement->start, std::max(statement->end, caret) - statement->start);
  }
  // A literal, a quoted name or a comment being typed gets no offers.
  uniaccess::ScriptScanner scanner;
  // The scanner sees the statement only up to the caret, so its state tells whether the caret sits
  // in an open quote or comment.
  scanner.Feed(text.substr(statementStart, caret - statementStart));
  context.active = !scanner.InsideQuotes() && !scanner.InsideComment();
  context.tables = StatementTables(statementText);
  return context;
}

std::vector<CompletionItem> CompletionCandidates(const CompletionContext& context,
                                                 const CompletionNames& names,
                                                 const SqlVocabulary& vocabulary,
                                                 std::size_t limit) {
  std::vector<CompletionItem> items;
  if (!context.active)
    return items;
  const std::string prefix = Folded(context.prefix);
  std::set<std::string> seen;
  // A qualifier is first matched against aliases: "FROM orders o" turns "o" into "orders". Without
  // a match the qualifier itself is taken as the table. A qualified word never gets keywords or
  // functions.
  if (!context.qualifier.empty()) {
    const std::string qualifier = Folded(context.qualifier);
    std::string table = context.qualifier;
    for (const TableReference& reference : context.tables) {
      if (!reference.alias.empty() && Folded(reference.alias) == qualifier) {
        table = reference.table;
        break;
      }
    }
    if (const std::vector<std::string>* columns = names.ColumnsOf(table))
      AddMatching(*columns, prefix, CompletionKind::kColumn, false, seen, items);
    else if (std::any_of(
                 names.databases.begin(), names.databases.end(),
                 [&](const std::string& database) { return Folded(database) == qualifier; }))
      AddMatching(names.tables, prefix, CompletionKind::kTable, false, seen, items);
  } else {
    // Group order: columns of each referenced table, then tables, databases, functions and
    // keywords. The first group holding a name keeps it.
    for (const TableReference& reference : context.tables) {
      if (const std::vector<std::string>* columns = names.ColumnsOf(reference.table))
        AddMatching(*columns, prefix, CompletionKind::kColumn, false, seen, items);
    }
    AddMatching(names.tables, prefix, CompletionKind::kTable, false, seen, items);
    AddMatching(names.databases, prefix, CompletionKind::kDatabase, false, seen, items);
    // Keywords and functions in the case typed: lower case when the word
    // typed starts so.
    const bool lower =
        !context.prefix.empty() && context.prefix[0] >= 'a' && context.prefix[0] <= 'z';
    AddMatching(vocabulary.functions, prefix, CompletionKind::kFunction, lower, seen, items);
    AddMatching(vocabulary.keywords, prefix, CompletionKind::kKeyword, lower, seen, items);
  }
  // Truncating after all groups drops the later groups, keywords first, when there are many
  // candidates.
  if (items.size() > limit)
    items.resize(limit);
  return items;
}

CompletionOffer OfferCompletion(std::string_view text, std::size_t caret,
                                const CompletionNames& names, int sqlMode) {
  // The SQL mode picks both the splitting dialect and the vocabulary; the default limit applies.
  const CompletionContext context =
      AnalyzeCompletion(text, caret, uniaccess::ScriptDialectFor(sqlMode));
  return {context.wordStart, CompletionCandidates(context, names, VocabularyFor(sqlMode))};
}

}  // namespace app
