#pragma once
// The token form of a statement that the SQL Server and Kestrel backends
// rewrite from the client's MySQL flavour into their own. A statement is cut
// into words, quoted strings and punctuation; the rewriting rules work on
// those tokens (replacing, emptying, inserting) and the backend joins them
// back into text. The MySQL backend sends statements as written and never
// goes through here.

#include <string>
#include <string_view>
#include <vector>

namespace uniaccess::dialect {

// Tokens of one statement. An emptied token keeps its place in the list
// (rules find their targets by position) and joins as nothing.
using TokenList = std::vector<std::string>;

// Cuts a statement into tokens: quoted strings ('…' or "…", a doubled quote
// inside being part of the string; N'…', X'…' and B'…' with their letter),
// bracketed names ([two words], "]]" inside standing for "]": both target
// engines quote names so), MySQL's backquoted names (`two words`, "``"
// inside for "`"), words (letters, digits, "_", "." and every non-ASCII
// byte, so UTF-8 letters of any language; a number's exponent with its
// sign, 1.5e-3, is one word), and single punctuation characters with the
// pairs <> <= >= != ||. Blanks, line breaks, /* comments */ and comments to
// the end of the line ("-- " and "#", by the statement splitter's rule)
// only separate tokens. A word that is one of the keywords the rules look
// for, compared whole and in any case, is upper-cased; any other word keeps
// its case.
TokenList SqlTokenizer(std::string_view text);

// The index of the first token in from..to that equals word while the
// parenthesis depth counted from `from` is 0, or -1. The depth rises after
// a "(" token and falls after a ")" token; a token is compared before its own
// parenthesis counts, so FindToken(")", tokens, open + 1, last) finds the
// parenthesis that closes the one at `open`. Bounds outside the list are
// clipped to it.
int FindToken(std::string_view word, const TokenList& tokens, int from, int to);

// Every token followed by one blank (emptied ones too).
std::string JoinWithBlanks(const TokenList& tokens);

}  // namespace uniaccess::dialect
