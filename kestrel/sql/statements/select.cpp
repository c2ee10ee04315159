#include "kestrel/sql/statements/select.h"

#include <cctype>

#include "kestrel/sql/operators/union_operator.h"
#include "kestrel/storage/kestrel_exception.h"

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
  const auto first = static_cast<unsigned char>(token.Text.front());
  return std::isalpha(first) != 0 || first == '_' || first >= 0x80;
}

// Where a select-list item ends: a comma, FROM, INTO or the statement's end.
bool EndsItem(const std::vector<TToken>& tokens, std::size_t at) {
  return at >= tokens.size() || tokens[at].TokenType == TT::tktComma ||
         IsReservedWord(tokens[at], RW::kFrom) || IsReservedWord(tokens[at], RW::kInto);
}

}  // namespace

TKestrelSQLSelect::TKestrelSQLSelect(TKestrelLexer& lexer, const TKestrelStatementContext& context)
    : TKestrelSQLCursorCommand(lexer, context) {
  Parse();
}

std::unique_ptr<TKestrelExpression> TKestrelSQLSelect::ParseCondition() {
  std::unique_ptr<TKestrelExpression> condition = context_.NewExpression();
  condition->ParseCondition(lexer_);
  ReadCurrent();
  return condition;
}

void TKestrelSQLSelect::Parse() {
  if (!IsWord(RW::kSelect)) {
    FailExpected("SELECT", 30194);
  }
  ReadNext();
  if (IsWord(RW::kAll)) {
    ReadNext();
  } else if (IsWord(RW::kDistinct)) {
    Distinct = true;
    ReadNext();
  }
  if (IsWord(RW::kTop)) {
    ExpectNext({TT::tktInt}, 30158, "Integer expected, but '%s' found at line %d, column %d");
    TopCount = static_cast<int32_t>(std::stol(Token.Text));
    ReadNext();
    if (Token.TokenType == TT::tktComma) {
      ExpectNext({TT::tktInt}, 30159, "Integer expected, but '%s' found at line %d, column %d");
      TopFirst = static_cast<int32_t>(std::stol(Token.Text));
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
  if (!IsWord(RW::kFrom)) {
    FailExpected("FROM", 30184);
  }
  int nameCode = 30180;
  do {
    ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString, TT::tktReservedWord,
                TT::tktLeftParenthesis},
               nameCode, "Table name expected, but '%s' found at line %d, column %d");
    TableRefs.push_back(ParseTableReference(nameCode));
    nameCode = 30181;
  } while (Token.TokenType == TT::tktComma);
  if (IsWord(RW::kWhere)) {
    ReadNext();
    Where = ParseCondition();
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
    ReadNext();
    Having = ParseCondition();
  }
  if (IsWord(RW::kOrder)) {
    ParseOrderBy();
  }
  if (IsWord(RW::kInto)) {
    throw EKestrelException("INTO clause should be before FROM, line %d, column %d",
                            {Token.LineNum, Token.ColumnNum}, 11337);
  }
}

void TKestrelSQLSelect::ParseSelectList() {
  if (IsSymbol("*")) {
    AllFields = true;
    ReadNext();
    return;
  }
  for (;;) {
    TKestrelSelectListItem item;
    TToken next;
    TToken afterNext;
    const int32_t here = lexer_.GetCurrentTokenNo();
    if (IsName() && lexer_.LookAhead(next) && next.TokenType == TT::tktDot) {
      // t.* : every column of one table.
      lexer_.SetCurrentTokenNo(here + 2, afterNext);
      if (afterNext.TokenType == TT::tktString && afterNext.Text == "*") {
        item.TableName = Token.Text;
        item.FieldName.push_back(*afterNext.Text.data());
        item.AllTableFields = true;
        ReadNext();
      } else {
        lexer_.SetCurrentTokenNo(here, afterNext);
      }
    }
    if (!item.AllTableFields && !ReadPlainColumn(item)) {
      if (!HasToken()) {
        Fail("Expression expected, but '%s' found at line %d, column %d", 30160);
      }
      std::unique_ptr<TKestrelExpression> expression = context_.NewExpression();
      expression->ParseValue(lexer_);
      if (expression->IsEmpty()) {
        Fail("Expression expected, but '%s' found at line %d, column %d", 30160);
      }
      ReadCurrent();
      if (expression->IsSingleField()) {
        expression->GetFieldName(item.TableName, item.FieldName);
      } else {
        item.IsExpression = true;
        item.Expression = std::move(expression);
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
  if (current < 0) {
    return false;
  }
  auto at = static_cast<std::size_t>(current);
  std::string tableName;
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
  const bool plain =
      EndsItem(tokens, next) || IsReservedWord(tokens[next], RW::kAs) ||
      ((IsColumnWord(tokens[next]) || tokens[next].TokenType == TT::tktQuotedString) &&
       EndsItem(tokens, next + 1));
  if (!plain) {
    return false;
  }
  item.TableName = std::move(tableName);
  item.FieldName = tokens[at].Text;
  lexer_.SetCurrentTokenNo(static_cast<int32_t>(next), Token);
  ReadCurrent();
  return true;
}

void TKestrelSQLSelect::ParseInto() {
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
  while (AtJoin()) {
    reference = ParseJoin(std::move(reference));
  }
  return reference;
}

std::unique_ptr<TKestrelTableReference> TKestrelSQLSelect::ParseTablePrimary(int nameCode) {
  if (Token.TokenType == TT::tktLeftParenthesis) {
    ReadNext();
    if (!(IsName() || Token.TokenType == TT::tktReservedWord ||
          Token.TokenType == TT::tktLeftParenthesis)) {
      Fail("Field name expected, but '%s' found at line %d, column %d", 30179);
    }
    std::unique_ptr<TKestrelTableReference> inner = ParseTableReference(nameCode);
    if (Token.TokenType == TT::tktRightParenthesis) {
      ReadNext();
    }
    return inner;
  }
  auto reference = std::make_unique<TKestrelTableReference>();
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
      ExpectNext({TT::tktReservedWord}, IsWord(RW::kLeft) ? 30171 : 30172, unexpected);
      if (IsWord(RW::kOuter)) {
        ExpectNext({TT::tktReservedWord}, 30173, unexpected);
      }
      prefix = true;
    }
  }
  if (!IsWord(RW::kJoin)) {
    FailExpected("JOIN", prefix ? 30175 : 30174);
  }
  ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString, TT::tktReservedWord,
              TT::tktLeftParenthesis},
             30176, "Table name expected, but '%s' found at line %d, column %d");
  join->Left = std::move(left);
  join->Right = ParseTableReference(30176);
  if (IsWord(RW::kOn)) {
    ReadNext();
    join->OnCondition = ParseCondition();
  } else if (IsWord(RW::kUsing)) {
    ExpectNext({}, 30167, "");
    if (Token.TokenType != TT::tktLeftParenthesis) {
      FailExpected("(", 30167);
    }
    ParseNameList(join->UsingColumns);
    if (Token.TokenType == TT::tktRightParenthesis) {
      ReadNext();
    }
  }
  return join;
}

void TKestrelSQLSelect::ParseOrderBy() {
  ExpectNext({}, 30188, "");
  if (!IsWord(RW::kBy)) {
    FailExpected("BY", 30188);
  }
  ReadNext();
  if (IsWord(RW::kIndex)) {
    ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString}, 11244,
               "Index name expected, but '%s' found at line %d, column %d");
    OrderByIndex = Token.Text;
    ReadNext();
    return;
  }
  for (;;) {
    TKestrelSortSpecification sort;
    if (Token.TokenType == TT::tktInt) {
      sort.FieldNo = static_cast<int32_t>(std::stol(Token.Text));
    } else if (IsName() || Token.TokenType == TT::tktReservedWord) {
      sort.FieldName = Token.Text;
    } else {
      Fail("Field name expected, but '%s' found at line %d, column %d", 30187);
    }
    ReadNext();
    if (Token.TokenType == TT::tktDot && sort.FieldNo < 0) {
      sort.TableName = sort.FieldName;
      ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString, TT::tktReservedWord},
                 30186, "Unexpected token '%s' found at line %d, column %d");
      sort.FieldName = Token.Text;
      ReadNext();
    }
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
    OrderBy.push_back(std::move(sort));
    if (Token.TokenType != TT::tktComma) {
      return;
    }
    ExpectNext({TT::tktString, TT::tktQuotedString, TT::tktBracketedString, TT::tktReservedWord,
                TT::tktInt},
               30189, "Unexpected token '%s' found at line %d, column %d");
  }
}

// ---- set operators

TKestrelSQLUnion::TKestrelSQLUnion(TKestrelLexer& lexer, const TKestrelStatementContext& context)
    : TKestrelSQLCursorCommand(lexer, context) {
  root_ = ParseExpression();
  if (root_->Kind == 0) {
    IntoDatabase = root_->Select->IntoDatabase;
    IntoTable = root_->Select->IntoTable;
    IntoMemory = root_->Select->IntoMemory;
  }
}

std::unique_ptr<TKestrelQueryExprNode> TKestrelSQLUnion::ParseExpression() {
  std::unique_ptr<TKestrelQueryExprNode> node = ParseTerm();
  while (IsWord(RW::kUnion) || IsWord(RW::kExcept) || IsWord(RW::kMinus)) {
    node =
        ParseSetOperator(IsWord(RW::kUnion) ? 1 : 2, std::move(node), &TKestrelSQLUnion::ParseTerm);
  }
  return node;
}

std::unique_ptr<TKestrelQueryExprNode> TKestrelSQLUnion::ParseTerm() {
  std::unique_ptr<TKestrelQueryExprNode> node = ParsePrimary();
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
  ReadNext();
  if (IsWord(RW::kAll)) {
    combined->All = true;
    ReadNext();
  }
  ParseCorresponding(*combined);
  combined->Left = std::move(left);
  combined->Right = (this->*operand)();
  return combined;
}

std::unique_ptr<TKestrelQueryExprNode> TKestrelSQLUnion::ParsePrimary() {
  if (Token.TokenType == TT::tktLeftParenthesis) {
    ReadNext();
    std::unique_ptr<TKestrelQueryExprNode> node = ParseExpression();
    if (Token.TokenType == TT::tktRightParenthesis) {
      ReadNext();
    }
    return node;
  }
  auto node = std::make_unique<TKestrelQueryExprNode>();
  node->Select = std::make_unique<TKestrelSQLSelect>(lexer_, context_);
  ReadCurrent();
  return node;
}

void TKestrelSQLUnion::ParseCorresponding(TKestrelQueryExprNode& node) {
  if (!IsWord(RW::kCorresponding)) {
    return;
  }
  node.Corresponding = true;
  ReadNext();
  if (!IsWord(RW::kBy)) {
    return;
  }
  ExpectNext({}, 30193, "");
  if (Token.TokenType != TT::tktLeftParenthesis) {
    FailExpected("(", 30193);
  }
  ParseNameList(node.CorrespondingColumns);
  if (Token.TokenType == TT::tktRightParenthesis) {
    ReadNext();
  }
}

void TKestrelSQLUnion::Execute(bool fetchResult, bool& readOnly, bool requestLive) {
  TKestrelSQLCursorCommand::Execute(fetchResult, readOnly, requestLive);
}

std::unique_ptr<TKestrelAO> TKestrelSQLUnion::BuildOperatorTree() {
  return BuildNode(*root_);
}

std::unique_ptr<TKestrelAO> TKestrelSQLUnion::BuildNode(TKestrelQueryExprNode& node) {
  if (node.Kind == 0) {
    node.Select->SetRequestLive(requestLive_ && root_->Kind == 0);
    return node.Select->BuildOperatorTree();
  }
  std::unique_ptr<TKestrelAO> left = BuildNode(*node.Left);
  std::unique_ptr<TKestrelAO> right = BuildNode(*node.Right);
  const TKestrelSetOperation operation = node.Kind == 1   ? TKestrelSetOperation::kUnion
                                         : node.Kind == 3 ? TKestrelSetOperation::kIntersect
                                                          : TKestrelSetOperation::kExcept;
  return std::make_unique<TKestrelAOUnion>(context_.Operators, std::move(left),
                                           node.CorrespondingColumns, !node.All, node.Corresponding,
                                           operation, std::move(right));
}

}  // namespace kestrel
