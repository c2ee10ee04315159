/*
 * Parses SELECT statements, and set-operator expressions over them, into fields and node trees
 * that later build operator trees. TKestrelSQLSelect reads its clauses in a fixed order from the
 * lexer's current token: DISTINCT and TOP, the select list, INTO, FROM with joins, WHERE, GROUP
 * BY, HAVING and ORDER BY. Each step leaves Token on the first word after its clause. Select items
 * and sort keys that are bare names are read straight from the token vector before falling back to
 * the expression parser. TKestrelSQLUnion parses UNION, EXCEPT and MINUS at a lower precedence
 * than INTERSECT, moves a trailing ORDER BY onto the whole result, and builds one TKestrelAOUnion
 * per operator node.
 */
#include "kestrel/sql/statements/select.h"

#include <cctype>
#include <charconv>

#include "kestrel/sql/operators/union_operator.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

namespace {

using TT = TTokenType;
using RW = TReservedWord;

// A word the value grammar reads as a column name: an unquoted name (not
// an operator) or a bracketed one.
bool IsColumnWord(const TToken& token) {
  if (token.TokenType == TT::tktBracketedString) {
    return true;
  }
  if (token.TokenType != TT::tktString || token.Text.empty()) {
    return false;
  }
  // The cast keeps std::isalpha defined for bytes above 0x7F, and those bytes count as name
  // starts. For example, "_x" passes, while "1a" and "+" fail.
  const auto first = static_cast<unsigned char>(token.Text.front());
  return std::isalpha(first) != 0 || first == '_' || first >= 0x80;
}

// NULLS of NULLS FIRST / NULLS LAST (not a reserved word).
bool IsNullsWord(const TToken& token) {
  return token.TokenType == TT::tktString && platform::SameText(token.Text, "NULLS");
}

// Where an ORDER BY key that is a bare column name or number ends.
bool EndsSortKey(const TToken& token) {
  // A key ends at the statement's end, a comma, a closing parenthesis, a modifier word (ASC, DESC,
  // NOCASE, NULLS), a set-operator word or INTO. Any other next token means the key goes on as an
  // expression.
  return token.TokenType == TT::tktNone || token.TokenType == TT::tktComma ||
         token.TokenType == TT::tktRightParenthesis || IsReservedWord(token, RW::kAsc) ||
         IsReservedWord(token, RW::kDesc) || IsReservedWord(token, RW::kNoCase) ||
         IsNullsWord(token) || IsReservedWord(token, RW::kUnion) ||
         IsReservedWord(token, RW::kExcept) || IsReservedWord(token, RW::kMinus) ||
         IsReservedWord(token, RW::kIntersect) || IsReservedWord(token, RW::kInto);
}

// An expression's text as a column title: its blanks and line breaks each
// one space.
std::string ColumnTitle(std::string_view text) {
  std::string title;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = true;
      continue;
    }
    // Runs of blanks collapse to one space, and blanks before the first or after the last
    // character are dropped, so "a  +\n b " gives "a + b".
    if (blank && !title.empty()) {
      title.push_back(' ');
    }
    blank = false;
    title.push_back(c);
  }
  // A field name is stored in at most 255 bytes.
  constexpr std::size_t kLongestTitle = 255;
  return std::string(platform::Utf8Prefix(title, kLongestTitle));
}

const TToken& TokenAt(const std::vector<TToken>& tokens, std::size_t at) {
  // Past the end, one static default token is returned, so callers can look several tokens ahead
  // without checking the size.
  static const TToken kNone;
  return at < tokens.size() ? tokens[at] : kNone;
}

// Where a select-list item ends: a comma, FROM, INTO or the statement's end.
bool EndsItem(const std::vector<TToken>& tokens, std::size_t at) {
  // A position at or past the end counts as the end, so ReadPlainColumn can test next and next + 1
  // without bounds checks.
  return at >= tokens.size() || tokens[at].TokenType == TT::tktComma ||
         IsReservedWord(tokens[at], RW::kFrom) || IsReservedWord(tokens[at], RW::kInto);
}

}  // namespace

TKestrelSQLSelect::TKestrelSQLSelect(TKestrelLexer& lexer, const TKestrelStatementContext& context)
    : TKestrelSQLCursorCommand(lexer, context) {
  // Parsing runs in the constructor, so a badly formed statement throws before the command exists.
  Parse();
}

std::unique_ptr<TKestrelExpression> TKestrelSQLSelect::ParseCondition() {
  std::unique_ptr<TKestrelExpression> condition = context_.NewExpression();
  condition->ParseCondition(lexer_);
  // The expression parser moves the lexer on; ReadCurrent reloads Token from the lexer's new
  // position for the clause checks that follow.
  ReadCurrent();
  return condition;
}

void TKestrelSQLSelect::Parse() {
  if (!IsWord(RW::kSelect)) {
    FailExpected("SELECT", 30194);
  }
  ReadNext();
  // ALL is the default and is only skipped.
  if (IsWord(RW::kAll)) {
    ReadNext();
  } else if (IsWord(RW::kDistinct)) {
    Distinct = true;
    ReadNext();
  }
  if (IsWord(RW::kTop)) {
    // TOP n[, m] stores n in TopCount and m in TopFirst; both stay -1 when absent.
    ExpectNext({TT::tktInt}, 30158, "Integer expected, but '%s' found at line %d, column %d");
    TopCount = ParseCount();
    ReadNext();
    if (Token.TokenType == TT::tktComma) {
      ExpectNext({TT::tktInt}, 30159, "Integer expected, but '%s' found at line %d, column %d");
      TopFirst = ParseCount();
      ReadNext();
    }
  }
  ParseSelectList();
  if (IsWord(RW::kInto)) {
    ParseInto();
  }
  if (!HasToken()) {
    return;  // a select list without FROM: one row of its values
  }
  // Without FROM the one row may still be filtered, sorted or combined.
  const bool clauseWithoutFrom = IsWord(RW::kWhere) || IsWord(RW::kGroup) || IsWord(RW::kHaving) ||
                                 IsWord(RW::kOrder) || IsWord(RW::kUnion) || IsWord(RW::kExcept) ||
                                 IsWord(RW::kMinus) || IsWord(RW::kIntersect) ||
                                 Token.TokenType == TT::tktRightParenthesis;
  // FROM may be left out only when what follows is a clause that also works on the one row. A ")"
  // ends a SELECT nested in a set-operator expression.
  if (!IsWord(RW::kFrom) && !clauseWithoutFrom) {
    FailExpected("FROM", 30184);
  }
  if (IsWord(RW::kFrom)) {
    // The first table name fails with 30180, and each later one after a comma fails with 30181.
    int nameCode = 30180;
    do {
      ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString, TT::tktReservedWord,
                  TT::tktLeftParenthesis},
                 nameCode, "Table name expected, but '%s' found at line %d, column %d");
      TableRefs.push_back(ParseTableReference(nameCode));
      nameCode = 30181;
    } while (Token.TokenType == TT::tktComma);
  }
  if (IsWord(RW::kWhere)) {
    const TToken where = Token;
    ReadNext();
    Where = ParseCondition();
    if (Where->HasAggregate()) {
      // WHERE picks rows before there are groups to count.
      throw EKestrelException(
          "An aggregate function cannot stand in WHERE, at line %d, column %d (use HAVING)",
          {where.LineNum, where.ColumnNum}, 30427);
    }
  }
  if (IsWord(RW::kGroup)) {
    ExpectNext({}, 30185, "");
    if (!IsWord(RW::kBy)) {
      FailExpected("BY", 30185);
    }
    ReadNext();
    ParseColumnList(GroupBy);
  }
  if (IsWord(RW::kHaving)) {
    const TToken having = Token;
    ReadNext();
    Having = ParseCondition();
    // Without GROUP BY, HAVING filters the single group of an aggregate
    // query; on rows that are not grouped it means nothing.
    const bool aggregate =
        Having->HasAggregate() ||
        (!AllFields && std::any_of(SelectList.begin(), SelectList.end(), [](const auto& item) {
          return item.IsExpression && item.Expression->HasAggregate();
        }));
    // With SELECT * the list is empty, so only HAVING's own aggregate counts. For example, SELECT
    // COUNT(*) FROM t HAVING COUNT(*) > 1 passes without GROUP BY, while SELECT a FROM t HAVING a
    // > 1 raises 30425.
    if (GroupBy.empty() && !aggregate) {
      throw EKestrelException(
          "HAVING needs GROUP BY or an aggregate function, at line %d, column %d",
          {having.LineNum, having.ColumnNum}, 30425);
    }
  }
  if (IsWord(RW::kOrder)) {
    ParseOrderBy();
  }
  // INTO is read only straight after the select list; met here, it gets its own message.
  if (IsWord(RW::kInto)) {
    throw EKestrelException("INTO clause should be before FROM, line %d, column %d",
                            {Token.LineNum, Token.ColumnNum}, 11337);
  }
}

void TKestrelSQLSelect::ParseSelectList() {
  // A bare * ends the list at once, with no other items and no alias.
  if (IsSymbol("*")) {
    AllFields = true;
    ReadNext();
    return;
  }
  for (;;) {
    TKestrelSelectListItem item;
    TToken next;
    TToken afterNext;
    // The position is kept so that a lookahead which does not find t.* can rewind.
    const int32_t here = lexer_.GetCurrentTokenNo();
    if (IsName() && lexer_.LookAhead(next) && next.TokenType == TT::tktDot) {
      // t.* : every column of one table.
      lexer_.SetCurrentTokenNo(here + 2, afterNext);
      if (afterNext.TokenType == TT::tktString && afterNext.Text == "*") {
        item.TableName = Token.Text;
        // FieldName becomes the one character "*", which together with AllTableFields marks every
        // column of TableName.
        item.FieldName.push_back(*afterNext.Text.data());
        item.AllTableFields = true;
        ReadNext();
      } else {
        // Not t.*: this rewinds so the item is read again from its first token.
        lexer_.SetCurrentTokenNo(here, afterNext);
      }
    }
    if (!item.AllTableFields && !ReadPlainColumn(item)) {
      if (!HasToken()) {
        Fail("Expression expected, but '%s' found at line %d, column %d", 30160);
      }
      std::unique_ptr<TKestrelExpression> expression = context_.NewExpression();
      const int32_t first = lexer_.GetCurrentTokenNo();
      expression->ParseValue(lexer_);
      if (expression->IsEmpty()) {
        Fail("Expression expected, but '%s' found at line %d, column %d", 30160);
      }
      ReadCurrent();
      // An expression that is only one field is still stored by name, so the item behaves like a
      // plain column.
      if (expression->IsSingleField()) {
        expression->GetFieldName(item.TableName, item.FieldName);
      } else {
        item.IsExpression = true;
        item.Expression = std::move(expression);
        // An expression item's title is its own source text with blanks collapsed, so "a  +  b" is
        // titled "a + b".
        item.Text = ColumnTitle(lexer_.SourceText(first, lexer_.GetCurrentTokenNo()));
      }
    }
    if (IsWord(RW::kAs)) {
      ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString}, 30162,
                 "Field pseudonym expected, but '%s' found at line %d, column %d");
      item.Pseudonym = Token.Text;
      ReadNext();
    } else if (IsName() && !item.AllTableFields) {
      item.Pseudonym = Token.Text;
      ReadNext();
    }
    SelectList.push_back(std::move(item));
    if (Token.TokenType != TT::tktComma) {
      return;
    }
    ReadNext();
    // A comma followed by FROM or by the statement's end is an error.
    if (!HasToken() || IsWord(RW::kFrom)) {
      Fail("Expression expected, but '%s' found at line %d, column %d", 30160);
    }
  }
}

bool TKestrelSQLSelect::ReadPlainColumn(TKestrelSelectListItem& item) {
  // Most items name a column; the value grammar would read such an item
  // as one field and the expression object would be thrown away.
  const std::vector<TToken>& tokens = lexer_.Command().Tokens;
  const int32_t current = lexer_.GetCurrentTokenNo();
  // With no current token, the item is left to the expression path.
  if (current < 0) {
    return false;
  }
  auto at = static_cast<std::size_t>(current);
  std::string tableName;
  // In t.c the qualifier may be a name or a reserved word; at then moves to the column after the
  // dot.
  if (at + 1 < tokens.size() && tokens[at + 1].TokenType == TT::tktDot) {
    if (!IsColumnWord(tokens[at]) && tokens[at].TokenType != TT::tktReservedWord) {
      return false;
    }
    tableName = tokens[at].Text;
    at += 2;
  }
  if (at >= tokens.size() || !IsColumnWord(tokens[at])) {
    return false;
  }
  // Then the end of the item, AS, or a pseudonym and the end of the item.
  const std::size_t next = at + 1;
  // The column is plain only when the item ends right after it, AS follows, or one name or quoted
  // string follows and the item ends there. So "a", "t.a AS x" and "a x" pass, while "a + 1" and
  // "f(a)" do not.
  const bool plain =
      EndsItem(tokens, next) || IsReservedWord(tokens[next], RW::kAs) ||
      ((IsColumnWord(tokens[next]) || tokens[next].TokenType == TT::tktQuotedString) &&
       EndsItem(tokens, next + 1));
  if (!plain) {
    return false;
  }
  item.TableName = std::move(tableName);
  item.FieldName = tokens[at].Text;
  // The lexer jumps to the token after the column, and ReadCurrent loads it into Token, which may
  // be AS or an alias for ParseSelectList.
  lexer_.SetCurrentTokenNo(static_cast<int32_t>(next), Token);
  ReadCurrent();
  return true;
}

void TKestrelSQLSelect::ParseInto() {
  // The form is INTO [MEMORY] [db.]table: MEMORY sets IntoMemory, and a dotted name moves its
  // first part into IntoDatabase.
  ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString, TT::tktReservedWord},
             30165, "Table name expected, but '%s' found at line %d, column %d");
  if (IsWord(RW::kMemory)) {
    IntoMemory = true;
    ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString, TT::tktReservedWord},
               30165, "Table name expected, but '%s' found at line %d, column %d");
  }
  IntoTable = Token.Text;
  ReadNext();
  if (Token.TokenType == TT::tktDot) {
    IntoDatabase = IntoTable;
    ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString}, 30166,
               "Table name expected, but '%s' found at line %d, column %d");
    IntoTable = Token.Text;
    ReadNext();
  }
}

std::unique_ptr<TKestrelTableReference> TKestrelSQLSelect::ParseTableReference(int nameCode) {
  std::unique_ptr<TKestrelTableReference> reference = ParseTablePrimary(nameCode);
  // Each join found after the reference wraps what has been read so far as its left side.
  while (AtJoin()) {
    reference = ParseJoin(std::move(reference));
  }
  return reference;
}

std::unique_ptr<TKestrelTableReference> TKestrelSQLSelect::ParseTablePrimary(int nameCode) {
  if (Token.TokenType == TT::tktLeftParenthesis) {
    ReadNext();
    // After "(" a name, a reserved word or another "(" must follow; the inner reference may hold
    // joins of its own.
    if (!(IsName() || Token.TokenType == TT::tktReservedWord ||
          Token.TokenType == TT::tktLeftParenthesis)) {
      Fail("Field name expected, but '%s' found at line %d, column %d", 30179);
    }
    std::unique_ptr<TKestrelTableReference> inner = ParseTableReference(nameCode);
    RequireClosingParenthesis();
    ReadNext();
    return inner;
  }
  auto reference = std::make_unique<TKestrelTableReference>();
  // MEMORY before the name marks the table in-memory; the context's InMemory flag can also set it
  // below.
  if (IsWord(RW::kMemory)) {
    reference->InMemory = true;
    ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString, TT::tktReservedWord},
               nameCode, "Table name expected, but '%s' found at line %d, column %d");
  }
  if (!(IsName() || Token.TokenType == TT::tktReservedWord)) {
    Fail("Table name expected, but '%s' found at line %d, column %d", nameCode);
  }
  reference->TableName = Token.Text;
  ReadNext();
  if (Token.TokenType == TT::tktDot) {
    reference->DatabaseName = reference->TableName;
    ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString, TT::tktReservedWord},
               nameCode, "Table name expected, but '%s' found at line %d, column %d");
    reference->TableName = Token.Text;
    ReadNext();
  }
  reference->InMemory = reference->InMemory || context_.InMemory;
  if (IsWord(RW::kAs)) {
    ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString}, 30177,
               "Field pseudonym expected, but '%s' found at line %d, column %d");
    reference->Alias = Token.Text;
    ReadNext();
  } else if (Token.TokenType == TT::tktString || Token.TokenType == TT::tktBracketedString) {
    reference->Alias = Token.Text;
    ReadNext();
  }
  if (IsWord(RW::kPassword)) {
    ExpectNext({TT::tktQuotedString}, 30178,
               "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line "
               "%d, column %d");
    reference->Password = Token.Text;
    ReadNext();
  }
  return reference;
}

bool TKestrelSQLSelect::AtJoin() const {
  return IsWord(RW::kCross) || IsWord(RW::kNatural) || IsWord(RW::kInner) || IsWord(RW::kLeft) ||
         IsWord(RW::kRight) || IsWord(RW::kFull) || IsWord(RW::kJoin);
}

std::unique_ptr<TKestrelTableReference> TKestrelSQLSelect::ParseJoin(
    std::unique_ptr<TKestrelTableReference> left) {
  auto join = std::make_unique<TKestrelTableReference>();
  join->IsJoin = true;
  // INNER is the default; CROSS, LEFT, RIGHT and FULL overwrite it, and NATURAL only sets its own
  // flag.
  join->JoinKind = TKestrelJoinKind::kInner;
  const char* unexpected = "Unexpected token '%s' found at line %d, column %d";
  bool prefix = false;
  if (IsWord(RW::kCross)) {
    join->JoinKind = TKestrelJoinKind::kCross;
    ExpectNext({TT::tktReservedWord}, 30168, unexpected);
    prefix = true;
  } else {
    if (IsWord(RW::kNatural)) {
      join->Natural = true;
      ExpectNext({TT::tktReservedWord}, 30169, unexpected);
      prefix = true;
    }
    if (IsWord(RW::kInner)) {
      ExpectNext({TT::tktReservedWord}, 30170, unexpected);
      prefix = true;
    } else if (IsWord(RW::kLeft) || IsWord(RW::kRight) || IsWord(RW::kFull)) {
      join->JoinKind = IsWord(RW::kLeft)    ? TKestrelJoinKind::kLeftOuter
                       : IsWord(RW::kRight) ? TKestrelJoinKind::kRightOuter
                                            : TKestrelJoinKind::kFullOuter;
      // After LEFT, a missing reserved word fails with 30171; after RIGHT or FULL, it fails with
      // 30172.
      ExpectNext({TT::tktReservedWord}, IsWord(RW::kLeft) ? 30171 : 30172, unexpected);
      if (IsWord(RW::kOuter)) {
        ExpectNext({TT::tktReservedWord}, 30173, unexpected);
      }
      prefix = true;
    }
  }
  if (!IsWord(RW::kJoin)) {
    // This fails with 30175 when prefix words came first and with 30174 otherwise.
    FailExpected("JOIN", prefix ? 30175 : 30174);
  }
  ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString, TT::tktReservedWord,
              TT::tktLeftParenthesis},
             30176, "Table name expected, but '%s' found at line %d, column %d");
  join->Left = std::move(left);
  // The right side is a full table reference, so a JOIN that follows it directly, before any ON or
  // USING, joins onto the right operand.
  join->Right = ParseTableReference(30176);
  // A join with neither ON nor USING keeps a null OnCondition and empty UsingColumns.
  if (IsWord(RW::kOn)) {
    ReadNext();
    join->OnCondition = ParseCondition();
  } else if (IsWord(RW::kUsing)) {
    ExpectNext({}, 30167, "");
    if (Token.TokenType != TT::tktLeftParenthesis) {
      FailExpected("(", 30167);
    }
    ParseNameList(join->UsingColumns);
    RequireClosingParenthesis();
    ReadNext();
  }
  return join;
}

void TKestrelSQLSelect::ParseOrderBy() {
  ExpectNext({}, 30188, "");
  if (!IsWord(RW::kBy)) {
    FailExpected("BY", 30188);
  }
  ReadNext();
  // ORDER BY INDEX name sorts by a named index and takes no other keys.
  if (IsWord(RW::kIndex)) {
    ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString}, 11244,
               "Index name expected, but '%s' found at line %d, column %d");
    OrderByIndex = Token.Text;
    ReadNext();
    return;
  }
  for (;;) {
    OrderBy.push_back(ParseSortKey());
    if (Token.TokenType != TT::tktComma) {
      return;
    }
    ExpectNext({}, 30189, "Unexpected token '%s' found at line %d, column %d");
  }
}

TKestrelSortSpecification TKestrelSQLSelect::ParseSortKey() {
  TKestrelSortSpecification sort;
  const std::vector<TToken>& tokens = lexer_.Command().Tokens;
  const auto at = static_cast<std::size_t>(lexer_.GetCurrentTokenNo());
  // A key that starts with a name or a reserved word may be a column on its own or a table
  // qualifier.
  const bool word = IsName() || Token.TokenType == TT::tktReservedWord;
  const auto isWord = [](const TToken& token) {
    return IsColumnWord(token) || token.TokenType == TT::tktQuotedString ||
           token.TokenType == TT::tktReservedWord;
  };
  // Three shapes are read directly, each followed by a token that ends the key: a number (ORDER BY
  // 2), a word (ORDER BY a) or word.word (ORDER BY t.a). Any other start, such as a + 1, goes to
  // the expression parser.
  if (Token.TokenType == TT::tktInt && EndsSortKey(TokenAt(tokens, at + 1))) {
    // A bare number is a result column's position.
    const int64_t number = ParseCount();
    // ParseCount has already rejected negatives and values beyond int64; numbers above INT32_MAX
    // raise 11395 here.
    if (number > INT32_MAX) {
      throw EKestrelException("Invalid column number in ORDER BY clause = %d", {number}, 11395);
    }
    sort.FieldNo = static_cast<int32_t>(number);
    ReadNext();
  } else if (word && EndsSortKey(TokenAt(tokens, at + 1))) {
    sort.FieldName = Token.Text;
    ReadNext();
  } else if (word && TokenAt(tokens, at + 1).TokenType == TT::tktDot &&
             isWord(TokenAt(tokens, at + 2)) && EndsSortKey(TokenAt(tokens, at + 3))) {
    sort.TableName = Token.Text;
    sort.FieldName = tokens[at + 2].Text;
    // This jumps past the table, the dot and the column; ReadCurrent then loads whatever follows
    // the key.
    lexer_.SetCurrentTokenNo(static_cast<int32_t>(at + 3), Token);
    ReadCurrent();
  } else {
    std::unique_ptr<TKestrelExpression> expression = context_.NewExpression();
    expression->ParseValue(lexer_);
    if (expression->IsEmpty()) {
      Fail("Field name expected, but '%s' found at line %d, column %d", 30187);
    }
    ReadCurrent();
    if (expression->IsSingleField()) {
      expression->GetFieldName(sort.TableName, sort.FieldName);
    } else {
      sort.Expression = std::move(expression);
    }
  }
  // Modifiers are read in a fixed order: ASC or DESC, then NOCASE, then NULLS FIRST or NULLS LAST.
  // Any other order is not read here.
  if (IsWord(RW::kAsc)) {
    ReadNext();
  } else if (IsWord(RW::kDesc)) {
    sort.Descending = true;
    ReadNext();
  }
  if (IsWord(RW::kNoCase)) {
    sort.CaseInsensitive = true;
    ReadNext();
  }
  if (IsNullsWord(Token)) {
    // NULLS is an ordinary word, but FIRST or LAST must follow as a reserved word; anything else
    // raises 30186.
    ExpectNext({TT::tktReservedWord}, 30186, "Unexpected token '%s' found at line %d, column %d");
    if (IsWord(RW::kFirst)) {
      sort.Nulls = TKestrelNullsOrder::kFirst;
    } else if (IsWord(RW::kLast)) {
      sort.Nulls = TKestrelNullsOrder::kLast;
    } else {
      FailExpected("FIRST or LAST", 30186);
    }
    ReadNext();
  }
  return sort;
}

int64_t TKestrelSQLSelect::ParseCount() const {
  int64_t value = 0;
  const char* first = Token.Text.data();
  const char* last = first + Token.Text.size();
  // from_chars stops at trailing characters and fails on overflow, and it accepts a leading "-".
  // So "12" gives 12, while "12x", "-1" and "99999999999999999999" raise 30426.
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || value < 0) {
    throw EKestrelException("Number out of range: '%s' at line %d, column %d",
                            {Token.Text, Token.LineNum, Token.ColumnNum}, 30426);
  }
  return value;
}

// ---- set operators

TKestrelSQLUnion::TKestrelSQLUnion(TKestrelLexer& lexer, const TKestrelStatementContext& context)
    : TKestrelSQLCursorCommand(lexer, context) {
  root_ = ParseExpression();
  RefuseRest();
  TakeTrailingOrderBy();
  // A lone SELECT (root kind 0) hands its INTO target to this command; a set-operator result keeps
  // no target.
  if (root_->Kind == 0) {
    IntoDatabase = root_->Select->IntoDatabase;
    IntoTable = root_->Select->IntoTable;
    IntoMemory = root_->Select->IntoMemory;
  }
}

std::unique_ptr<TKestrelQueryExprNode> TKestrelSQLUnion::ParseExpression() {
  std::unique_ptr<TKestrelQueryExprNode> node = ParseTerm();
  // UNION gives kind 1, and EXCEPT and MINUS both give kind 2. Operators of one level chain to the
  // left, so a UNION b EXCEPT c is (a UNION b) EXCEPT c.
  while (IsWord(RW::kUnion) || IsWord(RW::kExcept) || IsWord(RW::kMinus)) {
    node =
        ParseSetOperator(IsWord(RW::kUnion) ? 1 : 2, std::move(node), &TKestrelSQLUnion::ParseTerm);
  }
  return node;
}

std::unique_ptr<TKestrelQueryExprNode> TKestrelSQLUnion::ParseTerm() {
  std::unique_ptr<TKestrelQueryExprNode> node = ParsePrimary();
  // INTERSECT binds tighter, so a UNION b INTERSECT c parses as a UNION (b INTERSECT c).
  while (IsWord(RW::kIntersect)) {
    node = ParseSetOperator(3, std::move(node), &TKestrelSQLUnion::ParsePrimary);
  }
  return node;
}

std::unique_ptr<TKestrelQueryExprNode> TKestrelSQLUnion::ParseSetOperator(
    int kind, std::unique_ptr<TKestrelQueryExprNode> left,
    std::unique_ptr<TKestrelQueryExprNode> (TKestrelSQLUnion::*operand)()) {
  auto combined = std::make_unique<TKestrelQueryExprNode>();
  combined->Kind = kind;
  // This steps past the operator word; ALL is recorded on the node.
  ReadNext();
  if (IsWord(RW::kAll)) {
    combined->All = true;
    ReadNext();
  }
  ParseCorresponding(*combined);
  combined->Left = std::move(left);
  // The right operand is parsed by the caller's level function, which keeps operators of one level
  // left-associative.
  combined->Right = (this->*operand)();
  return combined;
}

std::unique_ptr<TKestrelQueryExprNode> TKestrelSQLUnion::ParsePrimary() {
  if (Token.TokenType == TT::tktLeftParenthesis) {
    ReadNext();
    std::unique_ptr<TKestrelQueryExprNode> node = ParseExpression();
    RequireClosingParenthesis();
    ReadNext();
    // The mark keeps a trailing ORDER BY inside the parentheses with that group.
    node->Parenthesised = true;
    return node;
  }
  auto node = std::make_unique<TKestrelQueryExprNode>();
  // A nested SELECT parses from the current token and stops at the first word its grammar does not
  // take, such as UNION or ")"; ReadCurrent reloads Token.
  node->Select = std::make_unique<TKestrelSQLSelect>(lexer_, context_);
  ReadCurrent();
  return node;
}

void TKestrelSQLUnion::TakeTrailingOrderBy() {
  // A lone SELECT, or an expression wholly in parentheses, keeps its own ORDER BY.
  if (root_->Kind == 0 || root_->Parenthesised) {
    return;
  }
  TKestrelQueryExprNode* last = root_->Right.get();
  // This follows right operands down to the last operand written. For example, in a UNION b
  // INTERSECT c ORDER BY 1, the root's Right is the INTERSECT node, whose Right is c's SELECT, so
  // c's keys sort the whole result.
  while (last->Kind != 0 && !last->Parenthesised) {
    last = last->Right.get();
  }
  if (last->Kind != 0 || last->Parenthesised) {
    return;
  }
  TKestrelSQLSelect& select = *last->Select;
  if (!select.OrderByIndex.empty()) {
    throw EKestrelException("ORDER BY INDEX cannot sort the result of a set operator", 30422);
  }
  orderBy_ = std::move(select.OrderBy);
  // The moved-from vector is cleared so the operand is left with no keys and does not also sort
  // its own rows.
  select.OrderBy.clear();
}

void TKestrelSQLUnion::ParseCorresponding(TKestrelQueryExprNode& node) {
  if (!IsWord(RW::kCorresponding)) {
    return;
  }
  node.Corresponding = true;
  ReadNext();
  // CORRESPONDING alone sets the flag with no column list; BY (...) lists the columns.
  if (!IsWord(RW::kBy)) {
    return;
  }
  ExpectNext({}, 30193, "");
  if (Token.TokenType != TT::tktLeftParenthesis) {
    FailExpected("(", 30193);
  }
  ParseNameList(node.CorrespondingColumns);
  RequireClosingParenthesis();
  ReadNext();
}

void TKestrelSQLUnion::Execute(bool fetchResult, bool& readOnly, bool requestLive) {
  TKestrelSQLCursorCommand::Execute(fetchResult, readOnly, requestLive);
}

std::unique_ptr<TKestrelAO> TKestrelSQLUnion::BuildOperatorTree() {
  std::unique_ptr<TKestrelAO> tree = BuildNode(*root_);
  if (!orderBy_.empty()) {
    // The combined result is sorted after all set operators have run, by the keys taken from the
    // last operand.
    SortSetResult(*tree, orderBy_);
  }
  return tree;
}

std::unique_ptr<TKestrelAO> TKestrelSQLUnion::BuildNode(TKestrelQueryExprNode& node) {
  if (node.Kind == 0) {
    // Only a statement that is one SELECT may request a live result; operands of set operators
    // never do.
    node.Select->SetRequestLive(requestLive_ && root_->Kind == 0);
    return node.Select->BuildOperatorTree();
  }
  std::unique_ptr<TKestrelAO> left = BuildNode(*node.Left);
  std::unique_ptr<TKestrelAO> right = BuildNode(*node.Right);
  // Kind 2, from either EXCEPT or MINUS, maps to kExcept.
  const TKestrelSetOperation operation = node.Kind == 1   ? TKestrelSetOperation::kUnion
                                         : node.Kind == 3 ? TKestrelSetOperation::kIntersect
                                                          : TKestrelSetOperation::kExcept;
  return std::make_unique<TKestrelAOUnion>(context_.Operators, std::move(left),
                                           node.CorrespondingColumns, !node.All, node.Corresponding,
                                           operation, std::move(right));
}

}  // namespace kestrel
