/*
 * Places the splitter's statements back in the editor's text. ScriptStatements searches for each
 * piece starting where the previous one ended. StatementAtCaret picks one span by the caret.
 * StatementsToRun splits only the selected text and shifts its spans to offsets in the whole text.
 */
#include "app/core/script_statements.h"

#include <algorithm>

#include "uniaccess/statement_rows.h"
#include "uniaccess/statement_splitter.h"

namespace app {

std::vector<StatementSpan> ScriptStatements(std::string_view script,
                                            uniaccess::ScriptDialect dialect) {
  std::vector<StatementSpan> spans;
  std::size_t from = 0;
  // The search start only moves forward. In "select 1; select 1;" the second piece is therefore
  // found at 10, not again at 0.
  for (std::string& piece : uniaccess::SplitStatements(script, dialect)) {
    if (uniaccess::StatementFirstWord(piece).empty())
      continue;
    StatementSpan span;
    const std::size_t at = script.find(piece, from);
    if (at == std::string_view::npos) {
      // A piece that is not found does not advance `from`, so the next piece is still searched
      // from the same place.
      span.start = span.end = from;
      span.located = false;
    } else {
      span.start = at;
      span.end = at + piece.size();
      from = span.end;
    }
    span.text = std::move(piece);
    spans.push_back(std::move(span));
  }
  return spans;
}

std::optional<StatementSpan> StatementAtCaret(std::string_view script, std::size_t caret,
                                              uniaccess::ScriptDialect dialect) {
  std::vector<StatementSpan> spans = ScriptStatements(script, dialect);
  if (spans.empty())
    return std::nullopt;
  // This finds the first span starting past the caret; the answer is the span before it. With
  // spans at 0 and 10, caret 12 gives the span at 10 and caret 5 the span at 0.
  auto after = std::find_if(spans.begin(), spans.end(),
                            [caret](const StatementSpan& span) { return span.start > caret; });
  if (after == spans.begin())
    return std::move(spans.front());
  return std::move(*(after - 1));
}

std::vector<StatementSpan> StatementsToRun(std::string_view script, std::size_t selectionStart,
                                           std::size_t selectionEnd,
                                           uniaccess::ScriptDialect dialect) {
  // Offsets past the end are clamped; equal offsets mean no selection.
  selectionStart = std::min(selectionStart, script.size());
  selectionEnd = std::min(selectionEnd, script.size());
  if (selectionStart >= selectionEnd) {
    std::optional<StatementSpan> current = StatementAtCaret(script, selectionStart, dialect);
    if (!current)
      return {};
    return {std::move(*current)};
  }
  std::vector<StatementSpan> spans =
      ScriptStatements(script.substr(selectionStart, selectionEnd - selectionStart), dialect);
  for (StatementSpan& span : spans) {
    // Offsets into the selection become offsets into the script: a span at 3 in a selection
    // starting at 40 becomes 43.
    span.start += selectionStart;
    span.end += selectionStart;
  }
  return spans;
}

}  // namespace app
