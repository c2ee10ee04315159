// The condition half of the grammar (condition down to predicate and the
// subqueries) and the parser's token cursor. Values are parsed in
// expression_values.cpp.
//
// Every parse function that returns null leaves the lexer's cursor where it
// started, so callers can report the token at which the thing they needed
// was missing.

#include "kestrel/sql/expressions/expression_parser.h"

#include <algorithm>

#include "kestrel/sql/expressions/expression.h"
#include "kestrel/sql/expressions/nodes_basic.h"
#include "kestrel/sql/expressions/nodes_boolean.h"
#include "kestrel/sql/expressions/nodes_subquery.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {
namespace {

using TT = TTokenType;
using RW = TReservedWord;

constexpr int kUnexpectedEnd = 30063;
constexpr int kUnexpectedToken = 30064;
constexpr int kBooleanExpected = 30066;

// A quoted or bracketed text written back with its delimiters, the closing
// one doubled inside.
std::string Quoted(std::string_view text, char open, char close) {
  // Only the closing delimiter is doubled. With quotes, "it's" becomes 'it''s'; with brackets,
  // "a]b" becomes [a]]b].
  std::string quoted(1, open);
  for (const char c : text) {
    quoted += c;
    if (c == close) {
      quoted += c;
    }
  }
  return quoted + close;
}

std::string TokenSql(const TToken& token) {
  // Turns a token back into SQL text for a subquery. Strings get their delimiters back, and
  // parameters get their ":" prefix: a parameter token with text "id" gives ":id". Other tokens
  // keep their text.
  switch (token.TokenType) {
    case TT::tktBracketedString:
      return Quoted(token.Text, '[', ']');
    case TT::tktQuotedString:
      return Quoted(token.Text, '\'', '\'');
    case TT::tktParameter:
      return ":" + token.Text;
    default:
      return token.Text;
  }
}

TKestrelExprOp ComparisonOperatorOf(const TToken& token) {
  // Symbols arrive as tktString tokens. Only the six texts below are comparison operators; any
  // other text gives kNone.
  if (token.TokenType != TT::tktString) {
    return TKestrelExprOp::kNone;
  }
  const std::string& text = token.Text;
  if (text == "=") {
    return TKestrelExprOp::kEqual;
  }
  if (text == "<>") {
    return TKestrelExprOp::kNotEqual;
  }
  if (text == ">") {
    return TKestrelExprOp::kGreater;
  }
  if (text == "<") {
    return TKestrelExprOp::kLess;
  }
  if (text == ">=") {
    return TKestrelExprOp::kGreaterOrEqual;
  }
  if (text == "<=") {
    return TKestrelExprOp::kLessOrEqual;
  }
  return TKestrelExprOp::kNone;
}

// A text constant ending in "*" loses it; true when it did.
bool TakePartialMark(TKestrelExprNodePtr& node) {
  // Only non-null narrow or wide text constants qualify. The stripped text is rebuilt as a new
  // constant and converted back to wide storage when the original was wide: 'Sm*' becomes 'Sm',
  // and a lone '*' becomes ''.
  auto* constant = dynamic_cast<TKestrelExprNodeConst*>(node.get());
  if (constant == nullptr || constant->Value.IsNull() ||
      !(IsNarrowTextType(constant->Value.DataType()) ||
        IsWideTextType(constant->Value.DataType()))) {
    return false;
  }
  const bool wide = IsWideTextType(constant->Value.DataType());
  std::string text = constant->Value.AsString();
  if (text.empty() || text.back() != '*') {
    return false;
  }
  text.pop_back();
  auto replacement = MakeTextConst(text);
  if (wide) {
    replacement->Value.ConvertTo(TKestrelStorageType::kWideString);
  }
  node = std::move(replacement);
  return true;
}

// Moves the operands of ANDs directly under a root AND into it.
void FlattenAnd(TKestrelExprNode& root) {
  if (root.Operator != TKestrelExprOp::kAnd ||
      dynamic_cast<TKestrelExprNodeBoolean*>(&root) == nullptr) {
    return;
  }
  std::vector<TKestrelExprNodePtr> flat;
  std::vector<TKestrelExprNodePtr> pending = std::move(root.Children);
  // The reversed list acts as a stack, so terms come off in source order. A nested AND's children
  // are pushed back in reverse, so ANDs nested through ANDs at any depth flatten too: AND(a,
  // AND(b, AND(c, d)), e) becomes AND(a, b, c, d, e). ANDs under OR or NOT stay as they are.
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    TKestrelExprNodePtr child = std::move(pending.back());
    pending.pop_back();
    if (child->Operator == TKestrelExprOp::kAnd &&
        dynamic_cast<TKestrelExprNodeBoolean*>(child.get()) != nullptr) {
      for (auto it = child->Children.rbegin(); it != child->Children.rend(); ++it) {
        pending.push_back(std::move(*it));
      }
      continue;
    }
    flat.push_back(std::move(child));
  }
  root.Children = std::move(flat);
}

}  // namespace

TKestrelExpressionParser::TKestrelExpressionParser(const TKestrelExpression& expression,
                                                   TKestrelLexer& lexer)
    : expression_(expression), lexer_(lexer) {
  // Loads token_ from the lexer's current position, so parsing starts at whatever token the caller
  // left current.
  Restore(lexer_.GetCurrentTokenNo());
}

// The token cursor.

bool TKestrelExpressionParser::IsSymbol(std::string_view text) const {
  return token_.TokenType == TT::tktString && token_.Text == text;
}

void TKestrelExpressionParser::Next() {
  // At the end, Next does not move, so the end state and its position persist across further
  // calls.
  if (!AtEnd()) {
    lexer_.GetNextToken(token_);  // past the end the kind is tktNone, the position stays
  }
}

// For places where a further token is required. Running out throws the end error at the last
// token's position, which token_ keeps once past the end.
void TKestrelExpressionParser::NextRequired() {
  Next();
  if (AtEnd()) {
    throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                            {token_.LineNum, token_.ColumnNum}, kUnexpectedEnd);
  }
}

void TKestrelExpressionParser::Restore(int32_t tokenNo) {
  if (lexer_.SetCurrentTokenNo(tokenNo, token_)) {
    return;
  }
  // Past the end: the position of the last token, as after reading it.
  const std::vector<TToken>& tokens = lexer_.Command().Tokens;
  if (!tokens.empty()) {
    token_ = tokens.back();
  }
  // With no tokens at all, token_ keeps its old position but still becomes tktNone.
  token_.TokenType = TT::tktNone;
}

TToken TKestrelExpressionParser::PeekNext() const {
  TToken next;
  // At the end the default-constructed token is returned without asking the lexer.
  if (!AtEnd()) {
    lexer_.LookAhead(next);
  }
  return next;
}

void TKestrelExpressionParser::Fail(std::string_view format, int code) const {
  // At the end, the end-of-command error with kUnexpectedEnd replaces the given format and code.
  // Otherwise the format receives the token text, line and column.
  if (AtEnd()) {
    throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                            {token_.LineNum, token_.ColumnNum}, kUnexpectedEnd);
  }
  throw EKestrelException(format, {token_.Text, token_.LineNum, token_.ColumnNum}, code);
}

void TKestrelExpressionParser::FailUnexpected(int code) const {
  Fail("Unexpected token '%s' found at line %d, column %d", code);
}

void TKestrelExpressionParser::FailExpected(std::string_view expected, int code) const {
  if (AtEnd()) {
    // At the end this reaches Fail's end branch, so the expected text is not reported.
    Fail({}, code);
  }
  throw EKestrelException("Token '%s' expected, but '%s' found at line %d, column %d",
                          {expected, token_.Text, token_.LineNum, token_.ColumnNum}, code);
}

void TKestrelExpressionParser::FailBooleanExpected(int code) const {
  Fail("Boolean expression expected, but '%s' found at line %d, column %d", code);
}

void TKestrelExpressionParser::Expect(std::string_view symbol, TTokenType kind, int code) const {
  // Only the token kind is checked; symbol is used just for the message.
  if (token_.TokenType != kind) {
    FailExpected(symbol, code);
  }
}

void TKestrelExpressionParser::EnterNesting() {
  // Refuses to go more than kMaxNesting levels deep and reports the current token's position, so
  // heavily nested input fails with an error instead of recursing further.
  if (depth_ >= kMaxNesting) {
    throw EKestrelException("Expression nesting is too deep at line %d, column %d",
                            {token_.LineNum, token_.ColumnNum}, kNestingTooDeep);
  }
  ++depth_;
}

// Conditions.

TKestrelExprNodePtr TKestrelExpressionParser::ParseCondition() {
  TKestrelExprNodePtr root = Condition(kBooleanExpected);
  // Condition does not return null here, because Test throws when nothing parses, so FlattenAnd
  // can dereference the root.
  FlattenAnd(*root);
  return root;
}

TKestrelExprNodePtr TKestrelExpressionParser::Condition(int missingCode) {
  const NestingGuard guard(*this);
  // OR chains build left-deep: a OR b OR c gives OR(OR(a, b), c). The first operand reports the
  // caller's missing code, and the operands after each OR report their own.
  TKestrelExprNodePtr left = AndCondition(missingCode);
  while (IsWord(RW::kOr)) {
    NextRequired();
    TKestrelExprNodePtr right = AndCondition(30070);
    auto node = std::make_unique<TKestrelExprNodeBoolean>(TKestrelExprOp::kOr);
    node->AddChild(std::move(left));
    node->AddChild(std::move(right));
    left = std::move(node);
  }
  return left;
}

TKestrelExprNodePtr TKestrelExpressionParser::AndCondition(int missingCode) {
  // AND chains build one n-ary node: a AND b AND c gives AND(a, b, c). A single operand comes back
  // unwrapped. Because Condition calls this for each OR operand, AND binds tighter than OR.
  TKestrelExprNodePtr first = NotCondition(missingCode);
  if (!IsWord(RW::kAnd)) {
    return first;
  }
  auto node = std::make_unique<TKestrelExprNodeBoolean>(TKestrelExprOp::kAnd);
  node->AddChild(std::move(first));
  while (IsWord(RW::kAnd)) {
    NextRequired();
    node->AddChild(NotCondition(30069));
  }
  return node;
}

TKestrelExprNodePtr TKestrelExpressionParser::NotCondition(int missingCode) {
  // NOT applies to one Test, so NOT a AND b is AND(NOT a, b). NOT EXISTS becomes a negated EXISTS
  // node rather than a NOT over it.
  if (IsWord(RW::kNot)) {
    NextRequired();
    if (IsWord(RW::kExists)) {
      return Exists(true);
    }
    auto node = std::make_unique<TKestrelExprNodeBoolean>(TKestrelExprOp::kNot);
    node->AddChild(Test(30068));
    return node;
  }
  if (IsWord(RW::kExists)) {
    return Exists(false);
  }
  return Test(missingCode);
}

TKestrelExprNodePtr TKestrelExpressionParser::Test(int missingCode) {
  TKestrelExprNodePtr primary = Primary();
  if (!primary) {
    FailBooleanExpected(missingCode);
  }
  // Adds the IS [NOT] TRUE, FALSE or UNKNOWN tests over a primary, with UNKNOWN mapping to the
  // null tests: "(a = 1) IS NOT UNKNOWN" gives kIsNotNull over the comparison.
  if (!IsWord(RW::kIs)) {
    return primary;
  }
  NextRequired();
  const bool negated = IsWord(RW::kNot);
  if (negated) {
    NextRequired();
  }
  const auto wrap = [&](TKestrelExprOp op) {
    auto node = std::make_unique<TKestrelExprNodeBoolean>(op);
    node->AddChild(std::move(primary));
    primary = std::move(node);
  };
  if (IsWord(RW::kTrue)) {
    wrap(negated ? TKestrelExprOp::kIsNotTrue : TKestrelExprOp::kIsTrue);
  } else if (IsWord(RW::kFalse)) {
    wrap(negated ? TKestrelExprOp::kIsNotFalse : TKestrelExprOp::kIsFalse);
  } else if (IsWord(RW::kUnknown)) {
    wrap(negated ? TKestrelExprOp::kIsNotNull : TKestrelExprOp::kIsNull);
  } else {
    FailExpected("TRUE, FALSE or UNKNOWN", 30067);
  }
  Next();
  return primary;
}

bool TKestrelExpressionParser::OpensOperand() const {
  // The token after the matching ")" tells: an operator or a predicate's
  // word makes the parenthesis a value's, "(price + tax) > 10".
  const auto& tokens = lexer_.Command().Tokens;
  std::size_t at = static_cast<std::size_t>(lexer_.GetCurrentTokenNo());
  int depth = 0;
  for (; at < tokens.size(); ++at) {
    if (tokens[at].TokenType == TT::tktLeftParenthesis) {
      ++depth;
    } else if (tokens[at].TokenType == TT::tktRightParenthesis && --depth == 0) {
      break;
    }
  }
  // An unmatched "(" or a ")" that ends the command gives false, so the text is read as a
  // parenthesized condition. "(a = 1) OR b" also gives false.
  if (at + 1 >= tokens.size()) {
    return false;
  }
  const TToken& after = tokens[at + 1];
  if (ComparisonOperatorOf(after) != TKestrelExprOp::kNone || IsReservedWord(after, RW::kLike) ||
      IsReservedWord(after, RW::kBetween) || IsReservedWord(after, RW::kIn)) {
    return true;
  }
  if (after.TokenType == TT::tktString) {
    static constexpr std::string_view kOperators[] = {"+", "-", "*", "/", "||", "|"};
    for (std::string_view op : kOperators) {
      if (after.Text == op) {
        return true;
      }
    }
  }
  // After NOT, the next word decides: "(a) NOT IN (1, 2)" makes a value's parenthesis. After IS,
  // only IS NULL and IS NOT NULL do, so IS TRUE after a parenthesis stays with Test. Falling back
  // to after or next when the command is short keeps indexes in range, and the fallbacks cannot
  // match.
  const TToken& next = at + 2 < tokens.size() ? tokens[at + 2] : after;
  if (IsReservedWord(after, RW::kNot)) {
    return IsReservedWord(next, RW::kLike) || IsReservedWord(next, RW::kBetween) ||
           IsReservedWord(next, RW::kIn);
  }
  if (IsReservedWord(after, RW::kIs)) {
    const TToken& third = at + 3 < tokens.size() ? tokens[at + 3] : next;
    return IsReservedWord(next, RW::kNull) ||
           (IsReservedWord(next, RW::kNot) && IsReservedWord(third, RW::kNull));
  }
  return false;
}

TKestrelExprNodePtr TKestrelExpressionParser::Primary() {
  // A "(" that opens a value goes to Predicate like any other operand. Otherwise it encloses a
  // full condition that must close with ")".
  if (!Is(TT::tktLeftParenthesis) || OpensOperand()) {
    return Predicate();
  }
  NextRequired();
  TKestrelExprNodePtr condition = Condition(kBooleanExpected);
  if (!Is(TT::tktRightParenthesis)) {
    FailUnexpected(kUnexpectedToken);
  }
  Next();
  return condition;
}

TKestrelExprNodePtr TKestrelExpressionParser::Predicate() {
  // Every alternative but EXISTS starts with an operand and is chosen by
  // the token after it, so the operand is read once.
  const int32_t start = Mark();
  if (TKestrelExprNodePtr constant = BooleanConstant()) {
    // TRUE = active is a comparison, not TRUE followed by ignored tokens.
    if (!StartsOperandPredicate()) {
      return constant;
    }
    // Restoring lets Operand read the constant again as the left side of the predicate.
    Restore(start);
  }
  if (TKestrelExprNodePtr left = Operand()) {
    const TKestrelExprOp comparison = ComparisonOperatorOf(token_);
    if (comparison != TKestrelExprOp::kNone) {
      return Comparison(comparison, std::move(left));
    }
    bool negated = false;
    // NOT counts only when LIKE, BETWEEN or IN follows it; otherwise it is left unread, and none
    // of the cases below match it.
    if (IsWord(RW::kNot)) {
      const TToken next = PeekNext();
      negated = IsReservedWord(next, RW::kLike) || IsReservedWord(next, RW::kBetween) ||
                IsReservedWord(next, RW::kIn);
      if (negated) {
        NextRequired();
      }
    }
    if (IsWord(RW::kLike)) {
      NextRequired();
      TKestrelExprNodePtr pattern = Operand();
      if (!pattern) {
        FailUnexpected(kUnexpectedToken);
      }
      auto node = std::make_unique<TKestrelExprNodeBoolean>(negated ? TKestrelExprOp::kNotLike
                                                                    : TKestrelExprOp::kLike);
      node->AddChild(std::move(left));
      node->AddChild(std::move(pattern));
      if (IsWord(RW::kEscape)) {
        NextRequired();
        TKestrelExprNodePtr escape = Operand();
        if (!escape) {
          FailUnexpected(kUnexpectedToken);
        }
        node->AddChild(std::move(escape));
      }
      return node;
    }
    // Only IS [NOT] NULL is taken here. For IS TRUE and the like, the cursor goes back to IS; as
    // no later case matches, it then goes back to start.
    if (!negated && IsWord(RW::kIs)) {
      const int32_t isAt = Mark();
      NextRequired();
      const bool notNull = IsWord(RW::kNot);
      if (notNull) {
        NextRequired();
      }
      if (IsWord(RW::kNull)) {
        Next();
        auto node = std::make_unique<TKestrelExprNodeBoolean>(notNull ? TKestrelExprOp::kIsNotNull
                                                                      : TKestrelExprOp::kIsNull);
        node->AddChild(std::move(left));
        return node;
      }
      Restore(isAt);
    }
    if (IsWord(RW::kBetween)) {
      NextRequired();
      TKestrelExprNodePtr low = Operand();
      if (!low) {
        FailUnexpected(kUnexpectedToken);
      }
      // The AND after the low bound belongs to BETWEEN and is consumed here, so "x BETWEEN 1 AND 5
      // AND y = 2" gives BETWEEN(x, 1, 5) as one term of the outer AND.
      if (!IsWord(RW::kAnd)) {
        FailExpected("AND", kUnexpectedToken);
      }
      NextRequired();
      TKestrelExprNodePtr high = Operand();
      if (!high) {
        FailUnexpected(kUnexpectedToken);
      }
      auto node = std::make_unique<TKestrelExprNodeBoolean>(
          negated ? TKestrelExprOp::kNotBetween : TKestrelExprOp::kBetween,
          expression_.CaseInsensitive());
      node->AddChild(std::move(left));
      node->AddChild(std::move(low));
      node->AddChild(std::move(high));
      return node;
    }
    if (IsWord(RW::kIn)) {
      NextRequired();
      return InPredicate(std::move(left), negated);
    }
  }
  // Nothing matched, so the cursor goes back to start, keeping the null-leaves-cursor rule, before
  // the EXISTS forms are tried.
  Restore(start);
  if (IsWord(RW::kNot) && IsReservedWord(PeekNext(), RW::kExists)) {
    NextRequired();
    return Exists(true);
  }
  if (IsWord(RW::kExists)) {
    return Exists(false);
  }
  return nullptr;
}

bool TKestrelExpressionParser::StartsOperandPredicate() const {
  // Mirrors Predicate's choice of alternatives. Predicate uses it to tell a boolean constant that
  // starts a predicate from one that stands alone. IS NOT NULL needs two tokens of lookahead,
  // which are read from the token list because PeekNext gives only one.
  if (ComparisonOperatorOf(token_) != TKestrelExprOp::kNone || IsWord(RW::kLike) ||
      IsWord(RW::kBetween) || IsWord(RW::kIn)) {
    return true;
  }
  const TToken next = PeekNext();
  if (IsWord(RW::kNot)) {
    return IsReservedWord(next, RW::kLike) || IsReservedWord(next, RW::kBetween) ||
           IsReservedWord(next, RW::kIn);
  }
  if (!IsWord(RW::kIs)) {
    return false;
  }
  if (IsReservedWord(next, RW::kNull)) {
    return true;
  }
  // IS NOT NULL: two tokens ahead.
  const auto& tokens = lexer_.Command().Tokens;
  const auto after = static_cast<std::size_t>(lexer_.GetCurrentTokenNo()) + 2;
  return IsReservedWord(next, RW::kNot) && after < tokens.size() &&
         IsReservedWord(tokens[after], RW::kNull);
}

TKestrelExprNodePtr TKestrelExpressionParser::Comparison(TKestrelExprOp op,
                                                         TKestrelExprNodePtr left) {
  NextRequired();
  TKestrelExprNodePtr right = Operand();
  if (!right) {
    FailUnexpected(kUnexpectedToken);
  }
  bool partial = false;
  // Marks are stripped only when PartialCompare is on: then name = 'Sm*' compares 'Sm' as a
  // prefix. When it is off, the "*" stays part of the text.
  if (expression_.PartialCompare()) {
    // Both marks are taken, whichever side has one.
    const bool leftPartial = TakePartialMark(left);
    const bool rightPartial = TakePartialMark(right);
    partial = leftPartial || rightPartial;
  }
  auto node = std::make_unique<TKestrelExprNodeComparison>(op, expression_.CaseInsensitive(),
                                                           partial, expression_.SqlNulls());
  node->AddChild(std::move(left));
  node->AddChild(std::move(right));
  return node;
}

TKestrelExprNodePtr TKestrelExpressionParser::InPredicate(TKestrelExprNodePtr left, bool negated) {
  if (!Is(TT::tktLeftParenthesis)) {
    FailUnexpected(kUnexpectedToken);
  }
  // "(" followed by SELECT makes a subquery node from the parenthesized text, with the left
  // operand as its child.
  if (IsReservedWord(PeekNext(), RW::kSelect)) {
    auto node = SubqueryNode<TKestrelExprNodeSubQueryIN>();
    node->Negated = negated;
    node->AddChild(std::move(left));
    return node;
  }
  NextRequired();
  auto node = std::make_unique<TKestrelExprNodeBoolean>(
      negated ? TKestrelExprOp::kNotIn : TKestrelExprOp::kIn, expression_.CaseInsensitive());
  node->AddChild(std::move(left));
  // List items are parsed with Value until ")", each becoming a further child after the left
  // operand. An empty list "()" fails at its first item.
  while (true) {
    TKestrelExprNodePtr item = Value();
    if (!item) {
      FailUnexpected(kUnexpectedToken);
    }
    node->AddChild(std::move(item));
    if (Is(TT::tktRightParenthesis)) {
      break;
    }
    if (Is(TT::tktComma)) {
      NextRequired();
    }
  }
  // Moves past the closing ")".
  Next();
  return node;
}

TKestrelExprNodePtr TKestrelExpressionParser::Exists(bool negated) {
  // Starts on EXISTS, which must be followed directly by "(SELECT".
  NextRequired();
  if (!Is(TT::tktLeftParenthesis) || !IsReservedWord(PeekNext(), RW::kSelect)) {
    FailUnexpected(kUnexpectedToken);
  }
  auto node = SubqueryNode<TKestrelExprNodeSubQueryExists>();
  node->Negated = negated;
  return node;
}

std::string TKestrelExpressionParser::SubqueryText() {
  // Starts on the "(", collects the tokens up to its matching ")" and leaves the cursor past it.
  // "( SELECT t.a FROM t )" becomes "SELECT t.a FROM t": tokens are joined by spaces except around
  // dots, and nested parentheses are kept. Running out of tokens before the ")" throws the end
  // error from NextRequired.
  std::string text;
  int depth = 1;
  bool first = true;
  bool afterDot = false;
  NextRequired();
  while (true) {
    if (Is(TT::tktLeftParenthesis)) {
      ++depth;
    } else if (Is(TT::tktRightParenthesis) && --depth == 0) {
      break;
    }
    const bool dot = Is(TT::tktDot);
    if (!first && !dot && !afterDot) {
      text += ' ';
    }
    text += TokenSql(token_);
    first = false;
    afterDot = dot;
    NextRequired();
  }
  Next();
  return text;
}

template <typename Node>
std::unique_ptr<Node> TKestrelExpressionParser::SubqueryNode() {
  std::string text = SubqueryText();
  // The subquery gets the runner and the query context as they stand at parse time, so the
  // settings must be in the expression before parsing.
  TKestrelSubQuerySource source;
  source.Runner = expression_.SubQueryRunner();
  source.Context.DatabaseName = expression_.DatabaseName();
  source.Context.SessionName = expression_.SessionName();
  source.Context.InMemory = expression_.InMemory();
  source.Context.OuterParams = expression_.QueryParams();
  return std::make_unique<Node>(std::move(text), std::move(source));
}

// Explicit instantiation for the base subquery node type, so that other translation units can use
// this member template; the IN and EXISTS forms are instantiated by their uses above.
template std::unique_ptr<TKestrelExprNodeSubQuery>
TKestrelExpressionParser::SubqueryNode<TKestrelExprNodeSubQuery>();

}  // namespace kestrel
