// The value half of the grammar: operands, arithmetic, strings, the
// functions and the aggregates (see expression_parser.h for the rules).

#include <charconv>
#include <limits>

#include "kestrel/sql/expressions/expression.h"
#include "kestrel/sql/expressions/expression_parser.h"
#include "kestrel/sql/expressions/nodes_aggregate.h"
#include "kestrel/sql/expressions/nodes_arithmetic.h"
#include "kestrel/sql/expressions/nodes_basic.h"
#include "kestrel/sql/expressions/nodes_functions.h"
#include "kestrel/sql/expressions/nodes_subquery.h"
#include "kestrel/sql/formats/string_format.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {
namespace {

using TT = TTokenType;
using RW = TReservedWord;
using ST = TKestrelStorageType;

// Passed to FailUnexpected wherever a token can start none of the forms the rule allows at that
// point, for example a CAST without its "(".
constexpr int kUnexpectedToken = 30064;
// Kept as text because it is one beyond the highest 64-bit integer, so Number cannot read it as an
// integer; Factor matches it only directly after a minus sign.
constexpr std::string_view kLowestInt64Magnitude = "9223372036854775808";

// Operator symbols come from the lexer as string tokens, so a string token counts as a name only
// when its first character is none of these; "<=" and "||" are caught by their first character.
bool IsOperatorText(std::string_view text) {
  return !text.empty() && std::string_view("=<>+-*/|").find(text[0]) != std::string_view::npos;
}

// A word of a column reference: an unquoted name, a bracketed name or a
// reserved word.
bool IsWordToken(const TToken& token) {
  // Reserved words are admitted so that one can name the table before a dot; ColumnReference still
  // refuses one in the column position.
  return (token.TokenType == TT::tktString && !IsOperatorText(token.Text)) ||
         token.TokenType == TT::tktBracketedString || token.TokenType == TT::tktReservedWord;
}

// A name where only a name can stand (tables and fields of LASTAUTOINC).
bool IsNameToken(const TToken& token) {
  // Unlike IsWordToken, this takes a quoted string as a name but refuses a reserved word.
  return (token.TokenType == TT::tktString && !IsOperatorText(token.Text)) ||
         token.TokenType == TT::tktQuotedString || token.TokenType == TT::tktBracketedString;
}

// The type lets a NULL parameter keep its declared type, while a literal NULL gets kNone.
std::unique_ptr<TKestrelExprNodeConst> NullConstant(ST type = ST::kNone) {
  auto node = std::make_unique<TKestrelExprNodeConst>();
  node->Value.Clear(type);
  return node;
}

bool IsDateType(ST type) {
  return type == ST::kDate || type == ST::kTime || type == ST::kDateTime;
}

}  // namespace

// Value puts the cursor back when nothing parses, so a caller can try something else at the same
// token.
TKestrelExprNodePtr TKestrelExpressionParser::ParseValue() {
  return Value();
}

// A leading NULL becomes the whole operand without Value's alternatives being tried, so the
// operand ends right after it.
TKestrelExprNodePtr TKestrelExpressionParser::Operand() {
  if (IsWord(RW::kNull)) {
    Next();
    return NullConstant();
  }
  return Value();
}

// Arithmetic is tried first and String second. For 'a' || b, arithmetic refuses the text constant
// and records that failure, and String then builds the concatenation from the same start token.
TKestrelExprNodePtr TKestrelExpressionParser::Value() {
  const NestingGuard guard(*this);
  const int32_t start = Mark();
  if (TKestrelExprNodePtr arithmetic = Arithmetic()) {
    return arithmetic;
  }
  if (TKestrelExprNodePtr text = String()) {
    return text;
  }
  // TOBLOB commits once its word is seen: a malformed call raises an error instead of returning
  // null.
  if (IsWord(RW::kToBlob)) {
    return ToBlob();
  }
  // Date values usually arrive through Arithmetic. This alternative is reached when Arithmetic
  // refused the start, for example a date followed by "||".
  if (TKestrelExprNodePtr date = DateValue()) {
    return date;
  }
  // TRUE and FALSE cannot be taken as columns, because ColumnReference refuses reserved words, so
  // they reach this point.
  if (TKestrelExprNodePtr constant = BooleanConstant()) {
    return constant;
  }
  if (IsWord(RW::kNull)) {
    Next();
    return NullConstant();
  }
  Restore(start);
  return nullptr;
}

// Arithmetic failures are remembered by start token number. A second attempt at the same token,
// for example from String's operands or an enclosing parenthesis, returns at once without parsing
// again.
TKestrelExprNodePtr TKestrelExpressionParser::Arithmetic() {
  const NestingGuard guard(*this);
  const int32_t start = Mark();
  const auto at = static_cast<std::size_t>(start);
  if (at < arithmeticFails_.size() && arithmeticFails_[at]) {
    return nullptr;
  }
  // The remembered failure is never cleared, so it holds only while token numbers keep pointing at
  // the same tokens.
  const auto fail = [&]() -> TKestrelExprNodePtr {
    Restore(start);
    if (arithmeticFails_.size() <= at) {
      arithmeticFails_.resize(at + 1);
    }
    arithmeticFails_[at] = true;
    return nullptr;
  };
  // The sum node is created only when a "+" or "-" follows, so a single term is returned without a
  // wrapper.
  TKestrelExprNodePtr first = Term();
  if (!first) {
    return fail();
  }
  std::unique_ptr<TKestrelExprNodeArithmetic> sum;
  // All terms sit in one flat sum, and each subtracted term is wrapped in a negation: a - b + c
  // gives Sum(a, Negate(b), c).
  while (IsSymbol("+") || IsSymbol("-")) {
    const bool minus = IsSymbol("-");
    NextRequired();
    TKestrelExprNodePtr term = Term();
    // Term refuses text, so only a minus accepts a quoted string here. With x + 'a' the term stays
    // null, the whole arithmetic fails, and String reads it as a concatenation.
    if (!term && minus && Is(TT::tktQuotedString)) {
      // No concatenation subtracts: d - '2020-01-01' reads the text as a
      // literal of the date it is taken from (date_arithmetic.h).
      term = MakeTextConst(token_.Text);
      Next();
    }
    if (!term) {
      return fail();
    }
    if (minus) {
      auto negation = std::make_unique<TKestrelExprNodeArithmetic>(TKestrelExprOp::kNegate);
      negation->AddChild(std::move(term));
      term = std::move(negation);
    }
    if (!sum) {
      sum = std::make_unique<TKestrelExprNodeArithmetic>(TKestrelExprOp::kSum);
      sum->AddChild(std::move(first));
    }
    sum->AddChild(std::move(term));
  }
  // The whole sum is given up, so a + b || c is parsed again by String as one concatenation of a,
  // b and c.
  if (IsSymbol("||")) {
    return fail();  // read as a concatenation instead
  }
  if (sum) {
    return sum;
  }
  return first;
}

// Products nest to the left: a * b / c gives Divide(Multiply(a, b), c). If any right factor is
// missing, the whole term is undone.
TKestrelExprNodePtr TKestrelExpressionParser::Term() {
  const int32_t start = Mark();
  TKestrelExprNodePtr left = Factor();
  if (!left) {
    return nullptr;
  }
  while (IsSymbol("*") || IsSymbol("/")) {
    auto node = std::make_unique<TKestrelExprNodeArithmetic>(
        IsSymbol("*") ? TKestrelExprOp::kMultiply : TKestrelExprOp::kDivide);
    NextRequired();
    TKestrelExprNodePtr right = Factor();
    if (!right) {
      Restore(start);
      return nullptr;
    }
    node->AddChild(std::move(left));
    node->AddChild(std::move(right));
    left = std::move(node);
  }
  return left;
}

// A unary plus is dropped, and a unary minus wraps its operand in a negation. When no primary
// follows the sign, the sign is given back as well.
TKestrelExprNodePtr TKestrelExpressionParser::Factor() {
  if (!IsSymbol("+") && !IsSymbol("-")) {
    return ArithmeticPrimary();
  }
  const int32_t start = Mark();
  const bool minus = IsSymbol("-");
  NextRequired();
  // Without this case, -9223372036854775808 would become the negation of a floating-point number
  // and lose its exact value.
  if (minus && Is(TT::tktInt) && token_.Text == kLowestInt64Magnitude) {
    // The lowest 64-bit integer is written as the negation of a literal one
    // beyond the highest.
    auto node = std::make_unique<TKestrelExprNodeConst>();
    const int64_t lowest = std::numeric_limits<int64_t>::min();
    node->Value.SetData(&lowest, 8, true, ST::kSignedInt64);
    Next();
    return node;
  }
  TKestrelExprNodePtr primary = ArithmeticPrimary();
  if (!primary) {
    Restore(start);
    return nullptr;
  }
  if (!minus) {
    return primary;
  }
  auto negation = std::make_unique<TKestrelExprNodeArithmetic>(TKestrelExprOp::kNegate);
  negation->AddChild(std::move(primary));
  return negation;
}

// Only constants are checked. Columns, subqueries and aggregates pass whatever their type, and a
// NULL constant passes, so 5 + NULL stays arithmetic.
TKestrelExprNodePtr TKestrelExpressionParser::ArithmeticPrimary() {
  const int32_t start = Mark();
  if (TKestrelExprNodePtr basic = Basic()) {
    // A text, date or Boolean constant is no number: 'a' + x is a
    // concatenation.
    const auto* constant = dynamic_cast<const TKestrelExprNodeConst*>(basic.get());
    if (constant != nullptr && !constant->Value.IsNull() &&
        !IsNumericStorageType(constant->Value.DataType())) {
      Restore(start);
      return nullptr;
    }
    return basic;
  }
  if (IsWord(RW::kPos) || IsWord(RW::kPosition)) {
    return Pos();
  }
  if (IsWord(RW::kLength)) {
    return Length();
  }
  if (IsWord(RW::kLastAutoInc)) {
    return LastAutoInc();
  }
  // The clock, TODATE and a date parameter are operands of date arithmetic
  // (d - CURRENT_DATE), which decides what they may be combined with.
  return DateValue();
}

// Order matters. A date or Boolean parameter matches neither parameter kind here and is left for
// DateValue and BooleanConstant. A word followed by "(" is refused as a column and so reaches
// Aggregate.
TKestrelExprNodePtr TKestrelExpressionParser::Basic() {
  if (TKestrelExprNodePtr number = Number()) {
    return number;
  }
  if (TKestrelExprNodePtr parameter = ParameterConstant(ParamKind::kNullOrNumber)) {
    return parameter;
  }
  // Quoted text is a basic value, and ArithmeticPrimary refuses it, so it becomes a string
  // operand.
  if (Is(TT::tktQuotedString)) {
    TKestrelExprNodePtr text = MakeTextConst(token_.Text);
    Next();
    return text;
  }
  if (TKestrelExprNodePtr parameter = ParameterConstant(ParamKind::kStringOrBlob)) {
    return parameter;
  }
  // A reserved word or a function-call shape is refused here, so COUNT(x) falls through to
  // Aggregate and CAST to Cast.
  if (TKestrelExprNodePtr column = ColumnReference()) {
    return column;
  }
  if (TKestrelExprNodePtr subquery = ScalarSubquery()) {
    return subquery;
  }
  if (TKestrelExprNodePtr aggregate = Aggregate()) {
    return aggregate;
  }
  // Tried after ScalarSubquery, so "(" followed by SELECT is never read as a parenthesized value.
  if (TKestrelExprNodePtr value = ParenthesizedValue()) {
    return value;
  }
  if (IsWord(RW::kCast)) {
    return Cast();
  }
  // NULL is an operand like any other: '!' || NULL and 5 + NULL are NULL.
  if (IsWord(RW::kNull)) {
    Next();
    return NullConstant();
  }
  return nullptr;
}

// An integer token is read with from_chars. A float token, or an integer that overflows 64 bits
// such as 99999999999999999999, is read as a double. Text that is no valid double raises 30064.
TKestrelExprNodePtr TKestrelExpressionParser::Number() {
  if (!Is(TT::tktInt) && !Is(TT::tktFloat)) {
    return nullptr;
  }
  const std::string& text = token_.Text;
  const char* end = text.data() + text.size();
  auto node = std::make_unique<TKestrelExprNodeConst>();
  int64_t integer = 0;
  // An integer literal beyond 64 bits is read as a floating-point number.
  const auto [intStop, intError] = std::from_chars(text.data(), end, integer);
  // The integer read must use up the whole token; anything left over sends it to the double
  // branch.
  if (Is(TT::tktInt) && intError == std::errc() && intStop == end) {
    // SIGNEDINT32 as written; a literal beyond 32 bits stays exact in 64.
    if (integer >= std::numeric_limits<int32_t>::min() &&
        integer <= std::numeric_limits<int32_t>::max()) {
      const auto value = static_cast<int32_t>(integer);
      node->Value.SetData(&value, 4, true, ST::kSignedInt32);
    } else {
      node->Value.SetData(&integer, 8, true, ST::kSignedInt64);
    }
  } else {
    double real = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, real);
    if (error != std::errc() || stop != end) {
      FailUnexpected(kUnexpectedToken);
    }
    node->Value.SetData(&real, 8, true, ST::kFloat);
  }
  Next();
  return node;
}

// The value comes from the parameter token itself. A missing value counts as NULL with type kNone.
TKestrelExprNodePtr TKestrelExpressionParser::ParameterConstant(ParamKind kind) {
  if (!Is(TT::tktParameter)) {
    return nullptr;
  }
  const TKestrelVariant* value = token_.ParamValue;
  const ST type = value != nullptr ? value->DataType() : ST::kNone;
  const bool isNull = value == nullptr || value->IsNull();
  // NULL fits only the number kind, so a NULL parameter of any declared type becomes a NULL
  // operand of arithmetic. The other kinds need a non-null value of their type.
  bool fits = false;
  switch (kind) {
    case ParamKind::kNullOrNumber:
      fits = isNull || IsNumericStorageType(type);
      break;
    case ParamKind::kStringOrBlob:
      fits = !isNull && (IsTextOrMemoType(type) || type == ST::kBlob);
      break;
    case ParamKind::kDate:
      fits = !isNull && IsDateType(type);
      break;
    case ParamKind::kBoolean:
      fits = !isNull && type == ST::kLogical;
      break;
  }
  // On a mismatch the cursor stays on the parameter, so the next alternative can test it against
  // another kind.
  if (!fits) {
    return nullptr;
  }
  auto node = isNull ? NullConstant(type) : std::make_unique<TKestrelExprNodeConst>(*value);
  Next();
  return node;
}

// Takes the words TRUE and FALSE or a Boolean parameter, and otherwise returns null without
// moving.
TKestrelExprNodePtr TKestrelExpressionParser::BooleanConstant() {
  if (IsWord(RW::kTrue) || IsWord(RW::kFalse)) {
    auto node = std::make_unique<TKestrelExprNodeConst>();
    node->Value.SetAsBoolean(IsWord(RW::kTrue));
    Next();
    return node;
  }
  return ParameterConstant(ParamKind::kBoolean);
}

// PeekNext looks ahead without moving. With a dot, the two NextRequired calls step over the table
// word and the dot. For t.name the result is Field("t", "name").
TKestrelExprNodePtr TKestrelExpressionParser::ColumnReference() {
  if (!IsWordToken(token_)) {
    return nullptr;
  }
  const int32_t start = Mark();
  std::string tableName;
  TToken column = token_;
  if (PeekNext().TokenType == TT::tktDot) {
    tableName = token_.Text;
    NextRequired();
    NextRequired();
    column = token_;
  }
  // The column word is no reserved word and no function name.
  if (!IsWordToken(column) || column.TokenType == TT::tktReservedWord ||
      PeekNext().TokenType == TT::tktLeftParenthesis) {
    Restore(start);
    return nullptr;
  }
  Next();
  return std::make_unique<TKestrelExprNodeField>(std::move(tableName), column.Text);
}

// SubqueryNode reads the text from "(" to its matching ")" and leaves the cursor after it.
TKestrelExprNodePtr TKestrelExpressionParser::ScalarSubquery() {
  if (!Is(TT::tktLeftParenthesis) || !IsReservedWord(PeekNext(), RW::kSelect)) {
    return nullptr;
  }
  return SubqueryNode<TKestrelExprNodeSubQuery>();
}

// Once one of these words is seen, a malformed call raises an error rather than returning null.
TKestrelExprNodePtr TKestrelExpressionParser::Aggregate() {
  TKestrelExprOp op = TKestrelExprOp::kNone;
  if (IsWord(RW::kCount)) {
    op = TKestrelExprOp::kAggCount;
  } else if (IsWord(RW::kSum)) {
    op = TKestrelExprOp::kAggSum;
  } else if (IsWord(RW::kAvg)) {
    op = TKestrelExprOp::kAggAvg;
  } else if (IsWord(RW::kMin)) {
    op = TKestrelExprOp::kAggMin;
  } else if (IsWord(RW::kMax)) {
    op = TKestrelExprOp::kAggMax;
  } else {
    return nullptr;
  }
  // The word's text and position are kept for the error messages raised after the cursor has moved
  // on.
  const std::string name(ReservedWordText(token_.ReservedWord));
  const TToken nameToken = token_;
  NextRequired();
  // "*" arrives as a string token. COUNT(*) gets no argument child and no DISTINCT.
  if (op == TKestrelExprOp::kAggCount && Is(TT::tktLeftParenthesis)) {
    const TToken next = PeekNext();
    if (next.TokenType == TT::tktString && next.Text == "*") {
      // These two steps move past "(" and "*", so Expect sees the token that should be ")".
      NextRequired();
      NextRequired();
      Expect(")", TT::tktRightParenthesis, 30073);
      Next();
      return std::make_unique<TKestrelExprNodeAggregated>(TKestrelExprOp::kAggCountAll, false,
                                                          expression_.TemporaryDatabase());
    }
  }
  // DISTINCT is accepted before the "(" or inside it: SUM DISTINCT (x) and SUM(DISTINCT x) give
  // the same node.
  bool distinct = IsWord(RW::kDistinct);
  if (distinct) {
    NextRequired();
  }
  Expect("(", TT::tktLeftParenthesis, 30074);
  NextRequired();
  if (IsWord(RW::kDistinct)) {
    distinct = true;
    NextRequired();
  }
  TKestrelExprNodePtr argument = Value();
  if (!argument) {
    // The position given is the token where the argument should have started.
    throw EKestrelException("Argument expected for function '%s' at line %d, column %d",
                            {name, token_.LineNum, token_.ColumnNum}, 30102);
  }
  // HasAggregate looks inside the argument, so SUM(x + MAX(y)) is refused too. The error points at
  // the outer function's name.
  if (argument->HasAggregate()) {
    // SUM(SUM(x)) has no meaning over the rows of one group.
    throw EKestrelException(
        "Aggregate function '%s' cannot hold another one, at line %d, column %d",
        {name, nameToken.LineNum, nameToken.ColumnNum}, 30424);
  }
  Expect(")", TT::tktRightParenthesis, 30075);
  Next();
  auto node =
      std::make_unique<TKestrelExprNodeAggregated>(op, distinct, expression_.TemporaryDatabase());
  node->AddChild(std::move(argument));
  return node;
}

// If no value follows "(", both tokens are given back. Once a value has been read, anything but
// ")" raises 30071 instead of backtracking.
TKestrelExprNodePtr TKestrelExpressionParser::ParenthesizedValue() {
  if (!Is(TT::tktLeftParenthesis)) {
    return nullptr;
  }
  const int32_t start = Mark();
  NextRequired();
  TKestrelExprNodePtr value = Value();
  if (!value) {
    Restore(start);
    return nullptr;
  }
  Expect(")", TT::tktRightParenthesis, 30071);
  Next();
  return value;
}

// The form is CAST ( operand AS type ), and a comma may stand for AS.
TKestrelExprNodePtr TKestrelExpressionParser::Cast() {
  NextRequired();
  if (!Is(TT::tktLeftParenthesis)) {
    FailUnexpected(kUnexpectedToken);
  }
  NextRequired();
  TKestrelExprNodePtr operand = Operand();
  if (!operand) {
    FailUnexpected(kUnexpectedToken);
  }
  if (!IsWord(RW::kAs) && !Is(TT::tktComma)) {
    FailExpected("AS", kUnexpectedToken);
  }
  NextRequired();
  // The type is looked up from the token text. A quoted string is refused even when its text names
  // a type.
  const TSQLFieldType* type = FindSQLFieldType(token_.Text);
  if (type == nullptr || Is(TT::tktQuotedString)) {
    throw EKestrelException("Cannot convert an expression to specified type: '%s'", {token_.Text},
                            30077);
  }
  // Only data type codes in the two ranges checked here are accepted. Any other type raises 30077
  // with the type's name.
  const auto code = static_cast<int>(type->dataType);
  if (!((code >= 1 && code <= 12) || (code >= 20 && code <= 28))) {
    throw EKestrelException("Cannot convert an expression to specified type: '%s'",
                            {DataTypeName(type->dataType)}, 30077);
  }
  NextRequired();
  Expect(")", TT::tktRightParenthesis, 30076);
  Next();
  auto node = std::make_unique<TKestrelExprNodeCast>(type->dataType);
  node->AddChild(std::move(operand));
  return node;
}

// Both POS(sub, text) and POS(sub IN text) give the children in the order substring, then text.
TKestrelExprNodePtr TKestrelExpressionParser::Pos() {
  NextRequired();
  Expect("(", TT::tktLeftParenthesis, 30078);
  NextRequired();
  TKestrelExprNodePtr sub = String();
  if (!sub) {
    FailExpected("string", 30079);
  }
  if (!Is(TT::tktComma) && !IsWord(RW::kIn)) {
    FailExpected(",' or 'IN", 30080);
  }
  NextRequired();
  TKestrelExprNodePtr text = String();
  if (!text) {
    FailExpected("string", 30081);
  }
  Expect(")", TT::tktRightParenthesis, 30082);
  Next();
  auto node = std::make_unique<TKestrelExprNodeStringFunction>(TKestrelExprOp::kPos);
  node->AddChild(std::move(sub));
  node->AddChild(std::move(text));
  return node;
}

// The argument must parse as a string value; a number literal also qualifies, since String accepts
// any basic operand.
TKestrelExprNodePtr TKestrelExpressionParser::Length() {
  NextRequired();
  Expect("(", TT::tktLeftParenthesis, 30083);
  NextRequired();
  TKestrelExprNodePtr text = String();
  if (!text) {
    FailExpected("string", 30085);
  }
  Expect(")", TT::tktRightParenthesis, 30084);
  Next();
  auto node = std::make_unique<TKestrelExprNodeStringFunction>(TKestrelExprOp::kLength);
  node->AddChild(std::move(text));
  return node;
}

// The table is opened read-only here, while parsing, and the node takes ownership of it. The
// cursor stays on ")" until the field is found, so errors from opening or lookup come before it is
// consumed.
TKestrelExprNodePtr TKestrelExpressionParser::LastAutoInc() {
  NextRequired();
  Expect("(", TT::tktLeftParenthesis, 30086);
  NextRequired();
  const bool memory = IsWord(RW::kMemory);
  if (memory) {
    NextRequired();
  }
  if (!IsNameToken(token_)) {
    FailUnexpected(kUnexpectedToken);
  }
  std::string tableName = token_.Text;
  NextRequired();
  Expect(",", TT::tktComma, 30334);
  NextRequired();
  if (!IsNameToken(token_)) {
    FailUnexpected(kUnexpectedToken);
  }
  std::string fieldName = token_.Text;
  NextRequired();
  Expect(")", TT::tktRightParenthesis, 30089);
  // Without an installed table opener, LASTAUTOINC cannot be parsed at all.
  TKestrelTableOpener* opener = expression_.TableOpener();
  if (opener == nullptr) {
    throw EKestrelException("LASTAUTOINC is not available: no table access is installed", 30336);
  }
  std::unique_ptr<TKestrelOpenedTable> table =
      opener->OpenReadOnly(expression_.DatabaseName(), expression_.SessionName(), tableName,
                           memory || expression_.InMemory());
  int32_t fieldNo = -1;
  TKestrelDataType dataType = TKestrelDataType::kNone;
  // FindField fills in the field number and data type that the node stores.
  if (!table->FindField(fieldName, fieldNo, dataType)) {
    throw EKestrelException("Field '%s' not found", {fieldName}, 30337);
  }
  Next();
  return std::make_unique<TKestrelExprNodeSystem>(std::move(tableName), std::move(fieldName),
                                                  std::move(table), fieldNo, dataType);
}

// Both "||" and "+" join operands into one flat concatenation: 'a' || x + 'b' gives Concat('a', x,
// 'b'). A single operand is returned without a wrapper.
TKestrelExprNodePtr TKestrelExpressionParser::String() {
  const NestingGuard guard(*this);
  const int32_t start = Mark();
  TKestrelExprNodePtr first = StringOperand();
  if (!first || (!IsSymbol("||") && !IsSymbol("+"))) {
    return first;
  }
  auto node = std::make_unique<TKestrelExprNodeStringFunction>(TKestrelExprOp::kConcat);
  node->AddChild(std::move(first));
  while (IsSymbol("||") || IsSymbol("+")) {
    NextRequired();
    TKestrelExprNodePtr operand = StringOperand();
    // When an operand is missing after an operator, everything from the start is given back,
    // including the first operand.
    if (!operand) {
      Restore(start);
      return nullptr;
    }
    node->AddChild(std::move(operand));
  }
  return node;
}

// Basic comes first, so numbers, columns and subqueries are string operands as well, and 1 || 2 is
// a concatenation.
TKestrelExprNodePtr TKestrelExpressionParser::StringOperand() {
  if (TKestrelExprNodePtr basic = Basic()) {
    return basic;
  }
  if (IsWord(RW::kUpper) || IsWord(RW::kLower) || IsWord(RW::kTrim) || IsWord(RW::kLTrim) ||
      IsWord(RW::kRTrim)) {
    return CaseFunction();
  }
  if (IsWord(RW::kSubstring)) {
    return Substring();
  }
  if (IsWord(RW::kToString)) {
    return ToString();
  }
  return nullptr;
}

TKestrelExprNodePtr TKestrelExpressionParser::CaseFunction() {
  // RTRIM is the default because it is the only case-function word the tests below leave.
  TKestrelExprOp op = TKestrelExprOp::kRTrim;
  if (IsWord(RW::kUpper)) {
    op = TKestrelExprOp::kUpper;
  } else if (IsWord(RW::kLower)) {
    op = TKestrelExprOp::kLower;
  } else if (IsWord(RW::kTrim)) {
    op = TKestrelExprOp::kTrim;
  } else if (IsWord(RW::kLTrim)) {
    op = TKestrelExprOp::kLTrim;
  }
  const std::string name(ReservedWordText(token_.ReservedWord));
  NextRequired();
  Expect("(", TT::tktLeftParenthesis, 30090);
  NextRequired();
  TKestrelExprNodePtr argument = String();
  if (!argument) {
    throw EKestrelException(
        "String argument expected for function '%s', but '%s' found at line %d, column %d",
        {name, token_.Text, token_.LineNum, token_.ColumnNum}, 30092);
  }
  Expect(")", TT::tktRightParenthesis, 30091);
  Next();
  auto node = std::make_unique<TKestrelExprNodeStringFunction>(op);
  node->AddChild(std::move(argument));
  return node;
}

// The children are text, start and, when given, length. Both the SQL form (FROM and FOR) and
// commas are accepted. Start and length go through Arithmetic, so a text start raises 30101.
TKestrelExprNodePtr TKestrelExpressionParser::Substring() {
  NextRequired();
  Expect("(", TT::tktLeftParenthesis, 30098);
  NextRequired();
  auto node = std::make_unique<TKestrelExprNodeStringFunction>(TKestrelExprOp::kSubstring);
  TKestrelExprNodePtr text = String();
  if (!text) {
    FailExpected("string", 30099);
  }
  node->AddChild(std::move(text));
  if (!Is(TT::tktComma) && !IsWord(RW::kFrom)) {
    FailExpected(",' or 'from", 30100);
  }
  NextRequired();
  TKestrelExprNodePtr start = Arithmetic();
  if (!start) {
    FailExpected("number", 30101);
  }
  node->AddChild(std::move(start));
  // With a length present, the closing ")" is required with code 30104. Without one, only ")" may
  // follow the start, otherwise 30103. The step after this branch consumes that ")".
  if (Is(TT::tktComma) || IsWord(RW::kFor)) {
    NextRequired();
    TKestrelExprNodePtr length = Arithmetic();
    if (!length) {
      FailExpected("number", 30101);
    }
    node->AddChild(std::move(length));
    Expect(")", TT::tktRightParenthesis, 30104);
  } else if (!Is(TT::tktRightParenthesis)) {
    FailExpected(")' or ',' or 'FOR", 30103);
  }
  Next();
  return node;
}

// The format must be a literal quoted string and is stored in the node. The value becomes the only
// child.
TKestrelExprNodePtr TKestrelExpressionParser::ToString() {
  NextRequired();
  Expect("(", TT::tktLeftParenthesis, 30093);
  NextRequired();
  TKestrelExprNodePtr value = Value();
  if (!value) {
    FailExpected("value", 30094);
  }
  Expect(",", TT::tktComma, 30095);
  NextRequired();
  if (!Is(TT::tktQuotedString)) {
    Fail("Const DateFormat string expected, but '%s' found at line %d, column %d", 30096);
  }
  auto node =
      std::make_unique<TKestrelExprNodeDateFunction>(TKestrelExprOp::kToString, token_.Text);
  NextRequired();
  Expect(")", TT::tktRightParenthesis, 30097);
  Next();
  node->AddChild(std::move(value));
  return node;
}

// SYSDATE, NOW and CURRENT_TIMESTAMP all give the same current date-time node. Anything else falls
// to the date-parameter test, which returns null without moving.
TKestrelExprNodePtr TKestrelExpressionParser::DateValue() {
  TKestrelExprOp op = TKestrelExprOp::kNone;
  if (IsWord(RW::kSysDate) || IsWord(RW::kNow) || IsWord(RW::kCurrentTimestamp)) {
    op = TKestrelExprOp::kCurrentDateTime;
  } else if (IsWord(RW::kCurrentDate)) {
    op = TKestrelExprOp::kCurrentDate;
  } else if (IsWord(RW::kCurrentTime)) {
    op = TKestrelExprOp::kCurrentTime;
  } else if (IsWord(RW::kToDate)) {
    return ToDate();
  } else {
    return ParameterConstant(ParamKind::kDate);
  }
  Next();
  return std::make_unique<TKestrelExprNodeDateFunction>(op, std::string_view());
}

// TODATE needs a string argument and a literal format string, as in TODATE('01.02.2003',
// 'DD.MM.YYYY').
TKestrelExprNodePtr TKestrelExpressionParser::ToDate() {
  NextRequired();
  Expect("(", TT::tktLeftParenthesis, 30105);
  NextRequired();
  TKestrelExprNodePtr text = String();
  if (!text) {
    throw EKestrelException("Argument expected for function '%s' at line %d, column %d",
                            {"ToDate", token_.LineNum, token_.ColumnNum}, 30107);
  }
  Expect(",", TT::tktComma, 30108);
  NextRequired();
  if (!Is(TT::tktQuotedString)) {
    Fail("Const DateFormat string expected, but '%s' found at line %d, column %d", 30109);
  }
  auto node = std::make_unique<TKestrelExprNodeDateFunction>(TKestrelExprOp::kToDate, token_.Text);
  NextRequired();
  Expect(")", TT::tktRightParenthesis, 30106);
  Next();
  node->AddChild(std::move(text));
  return node;
}

// The first argument must be a quoted-string constant. The format defaults to MIME64 when no
// second argument is given.
TKestrelExprNodePtr TKestrelExpressionParser::ToBlob() {
  NextRequired();
  Expect("(", TT::tktLeftParenthesis, 11345);
  NextRequired();
  if (!Is(TT::tktQuotedString)) {
    Fail("Const BLOB value as quoted string expected, but '%s' found at line %d, column %d", 11346);
  }
  const std::string text = token_.Text;
  NextRequired();
  int format = 0;  // 0 MIME64, 1 HEX
  if (Is(TT::tktComma)) {
    NextRequired();
    if (IsWord(RW::kHex)) {
      format = 1;
    } else if (!IsWord(RW::kMime64)) {
      Fail("BLOB value format expected, but '%s' found at line %d, column %d", 11347);
    }
    NextRequired();
  }
  // The closing ")" is checked before decoding, but the cursor passes it only after decoding has
  // succeeded.
  Expect(")", TT::tktRightParenthesis, 11348);
  TByteBuffer bytes;
  try {
    bytes = DecodeBlobLiteral(text, format == 1 ? kHexFormatId : kMime64FormatId);
  } catch (const EStringFormat&) {
    throw EKestrelException("Error - cannot convert BLOB value \"%s\", format = %d", {text, format},
                            11344);
  }
  Next();
  TKestrelVariant value(ST::kBlob);
  // Empty decoded bytes leave the variant as it was constructed, with the BLOB type and no data
  // set.
  if (!bytes.empty()) {
    value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), true, ST::kBlob);
  }
  return std::make_unique<TKestrelExprNodeBLOBFunction>(value);
}

}  // namespace kestrel
