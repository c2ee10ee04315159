#pragma once
// What the editor's completion offers at the caret, without widgets and
// without the server: the word being typed, the name before a "." in front
// of it, the tables the statement names with their aliases, and the
// candidates taken from the names read from the database (CompletionNames),
// the keywords and the functions (app/core/sql_vocabulary.h).
//
// After "alias." or "table." only that table's columns are offered;
// otherwise the columns of the statement's tables first, then tables and
// views, databases, functions and keywords, each group in alphabetical
// order, every one starting with the word typed (any letter case). Inside a
// literal or a comment nothing is offered.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/core/sql_vocabulary.h"
#include "uniaccess/script_dialect.h"

namespace app {

// The key a name is looked up by: ASCII letters in upper case, the rest
// byte for byte.
std::string CompletionKey(std::string_view name);

// Names read from the connected database; the loader fills it and hands it
// over whole, after which it is never changed.
struct CompletionNames {
  std::vector<std::string> databases;
  std::vector<std::string> tables;  // tables and views of the current database
  // Columns in table order, by the table's name in upper case.
  std::unordered_map<std::string, std::vector<std::string>> columns;

  const std::vector<std::string>* ColumnsOf(std::string_view table) const;
};

// A table a statement names: after FROM, JOIN, UPDATE, INTO, TABLE or a
// comma of a FROM list, with the alias after it (AS optional).
struct TableReference {
  std::string database;  // "shop" in shop.orders; usually empty
  std::string table;
  std::string alias;

  bool operator==(const TableReference&) const = default;
};

std::vector<TableReference> StatementTables(std::string_view statement);

struct CompletionContext {
  bool active = true;         // false inside a literal or a comment
  std::size_t wordStart = 0;  // byte offset of the word being typed
  std::string prefix;         // the word up to the caret
  std::string qualifier;      // the name before the "." in front of it
  std::vector<TableReference> tables;
};

// The context at a byte offset of the editor's text (the statement under
// the caret is the one looked at, cut by the dialect's rules).
CompletionContext AnalyzeCompletion(std::string_view text, std::size_t caret,
                                    uniaccess::ScriptDialect dialect);

enum class CompletionKind { kColumn, kTable, kDatabase, kFunction, kKeyword };

struct CompletionItem {
  std::string text;
  CompletionKind kind = CompletionKind::kKeyword;

  bool operator==(const CompletionItem&) const = default;
};

// What completion offers at the caret: the candidates and where the word
// they replace starts (a byte offset into the text).
struct CompletionOffer {
  std::size_t wordStart = 0;
  std::vector<CompletionItem> items;
};

// The offer at a byte offset of the text, from these names and the words of
// the SQL mode: what the editor asks on each keystroke.
CompletionOffer OfferCompletion(std::string_view text, std::size_t caret,
                                const CompletionNames& names, int sqlMode);

// At most `limit` candidates. Keywords and functions take the letter case
// of the word typed (lower case when it starts in lower case); names are
// given as the database spells them.
std::vector<CompletionItem> CompletionCandidates(const CompletionContext& context,
                                                 const CompletionNames& names,
                                                 const SqlVocabulary& vocabulary,
                                                 std::size_t limit = 200);

}  // namespace app
