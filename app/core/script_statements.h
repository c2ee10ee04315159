#pragma once
// Where the statements of the SQL editor stand: a run of the statement under
// the caret (Ctrl+Enter), of a selection or of the whole text (Ctrl+Shift+Enter)
// takes its statements from here, each with its place in the text, so that
// the statement run can be marked and an error's line found in the editor.
//
// This is the one place the editor's runs ask uniaccess's splitter
// (uniaccess/statement_splitter.h) where a statement ends: what the splitter
// learns (client delimiters, routine bodies) reaches the editor as it is. The
// splitter hands back each statement as a trimmed piece of the text; this
// file finds each piece in the text again, in order, to know its place.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uniaccess/script_dialect.h"

namespace app {

// One statement of a text: its bytes [start, end) in the text and the
// statement as the server is given it. located is false when the splitter
// gave a piece that is not a part of the text as it stands (then start and
// end both hold where the search stood).
struct StatementSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
  bool located = true;

  bool operator==(const StatementSpan&) const = default;
};

// Every statement of the script in order; pieces holding nothing but blanks
// and comments are left out (a server refuses an empty statement). The
// dialect is that of the server the statements go to.
std::vector<StatementSpan> ScriptStatements(std::string_view script,
                                            uniaccess::ScriptDialect dialect);

// The statement under the caret (a byte offset into the script): the last
// one starting at or before it, so a caret after a statement's ";" or on
// the blank lines below it still means that statement; before the first
// one, the first. Nothing when the script holds no statement.
std::optional<StatementSpan> StatementAtCaret(std::string_view script, std::size_t caret,
                                              uniaccess::ScriptDialect dialect);

// What Ctrl+Enter runs: with a selection (selectionStart < selectionEnd) the
// statements of the selected text, placed in the whole text; without one,
// the statement under the caret (selectionStart).
std::vector<StatementSpan> StatementsToRun(std::string_view script, std::size_t selectionStart,
                                           std::size_t selectionEnd,
                                           uniaccess::ScriptDialect dialect);

}  // namespace app
