/*
 * Wraps a node tree as a parsed condition or value and manages it over its life: filling it by
 * parsing a lexer or a filter text or by building key-lookup comparisons, binding it to a cursor
 * or an operator, evaluating it row by row, and reshaping it for statement planning. Each method
 * that replaces or edits the tree calls TreeChanged first, so SetRecordBuffer gathers its cached
 * record readers again from the new tree. The parser reads the options and services when it builds
 * nodes, so CopySettings or the setters must run before a parse. WithRoot carries the same
 * settings into the expressions that DistributeTo splits off.
 */
#include "kestrel/sql/expressions/expression.h"

#include <algorithm>

#include "kestrel/sql/expressions/expression_parser.h"
#include "kestrel/sql/expressions/nodes_basic.h"
#include "kestrel/sql/expressions/nodes_boolean.h"
#include "kestrel/sql/expressions/nodes_subquery.h"
#include "kestrel/sql/expressions/select_list.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {
namespace {

// The operator alone does not decide: the node must also be a TKestrelExprNodeBoolean, whose
// Children DistributeTo, ExtractJoinTerms and AndWith treat as the AND's terms.
bool IsAnd(const TKestrelExprNode* node) {
  return node != nullptr && node->Operator == TKestrelExprOp::kAnd &&
         dynamic_cast<const TKestrelExprNodeBoolean*>(node) != nullptr;
}

// "Unexpected end of SQL command" at the last token of the statement, for a
// parse that starts with no token left.
[[noreturn]] void ThrowNothingToParse(const TKestrelLexer& lexer, int code) {
  const std::vector<TToken>& tokens = lexer.Command().Tokens;
  const int32_t line = tokens.empty() ? 0 : tokens.back().LineNum;
  const int32_t column = tokens.empty() ? 0 : tokens.back().ColumnNum;
  throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                          {line, column}, code);
}

[[noreturn]] void ThrowUnexpectedToken(const TToken& token) {
  throw EKestrelException("Unexpected token '%s' found at line %d, column %d",
                          {token.Text, token.LineNum, token.ColumnNum}, 30064);
}

}  // namespace

TKestrelExpression::TKestrelExpression() {
  // falseValue_ is the boolean FALSE that Evaluate hands out in place of a NULL result.
  falseValue_.SetAsBoolean(false);
}

TKestrelExpression::~TKestrelExpression() = default;

// Copies options and services but not the tree, the cursor or the cached readers, so the receiver
// keeps its own parse and binding.
void TKestrelExpression::CopySettings(const TKestrelExpression& other) {
  caseInsensitive_ = other.caseInsensitive_;
  partialCompare_ = other.partialCompare_;
  sqlNulls_ = other.sqlNulls_;
  inMemory_ = other.inMemory_;
  databaseName_ = other.databaseName_;
  sessionName_ = other.sessionName_;
  queryParams_ = other.queryParams_;
  subQueryRunner_ = other.subQueryRunner_;
  tableOpener_ = other.tableOpener_;
  temporaryDatabase_ = other.temporaryDatabase_;
}

// Used by Clone and by DistributeTo, whose split-off conditions need the same options and services
// as the expression they came from.
std::unique_ptr<TKestrelExpression> TKestrelExpression::WithRoot(TKestrelExprNodePtr root) const {
  auto expression = std::make_unique<TKestrelExpression>();
  expression->CopySettings(*this);
  expression->root_ = std::move(root);
  return expression;
}

void TKestrelExpression::BindAndPrepare() {
  TreeChanged();
  // Needs both a cursor and a tree: after BindToOperator, or with an empty tree, only the readers
  // are invalidated.
  if (cursor_ != nullptr && root_ != nullptr) {
    root_->BindToCursor(*cursor_);
    root_->Prepare();
  }
}

void TKestrelExpression::ParseCondition(TKestrelLexer& lexer) {
  TreeChanged();
  // The old tree goes first, so a parse that throws leaves the expression empty rather than
  // holding the previous condition.
  root_.reset();
  TToken token;
  if (!lexer.GetCurrentToken(token)) {
    ThrowNothingToParse(lexer, 30118);
  }
  TKestrelExpressionParser parser(*this, lexer);
  root_ = parser.ParseCondition();
  BindAndPrepare();
}

void TKestrelExpression::ParseValue(TKestrelLexer& lexer) {
  TreeChanged();
  root_.reset();
  TToken token;
  if (!lexer.GetCurrentToken(token)) {
    ThrowNothingToParse(lexer, 30136);
  }
  TKestrelExpressionParser parser(*this, lexer);
  // The parser may return null here; the expression then stays empty and BindAndPrepare skips it.
  root_ = parser.ParseValue();
  BindAndPrepare();
}

void TKestrelExpression::ParseFilter(TKestrelColumnSource* cursor, std::string_view text,
                                     bool partialCompare, bool caseInsensitive) {
  TreeChanged();
  // Binding before parsing lets ParseCondition's BindAndPrepare bind the new tree to this cursor.
  // The options are set before parsing because the parser reads them when it builds comparisons.
  BindToCursor(cursor);
  partialCompare_ = partialCompare;
  caseInsensitive_ = caseInsensitive;
  TKestrelLexer lexer{std::string(text), nullptr};
  if (!lexer.NextStatement()) {
    throw EKestrelException("Blank SQL command", 30119);
  }
  ParseCondition(lexer);
  // A filter is one condition: what follows it would silently be dropped.
  TToken rest;
  // Trailing text counts whether it is a token left in the first statement, as in "a = 1 b", or a
  // token in a following statement.
  if (lexer.GetCurrentToken(rest) || (lexer.NextStatement() && lexer.GetCurrentToken(rest))) {
    // The tree is dropped before throwing, so a refused filter leaves no condition behind.
    root_.reset();
    ThrowUnexpectedToken(rest);
  }
}

void TKestrelExpression::BuildLookup(TKestrelColumnSource* cursor, std::string_view fieldNames,
                                     std::span<const TKestrelVariant> keyValues,
                                     bool partialCompare, bool caseInsensitive) {
  TreeChanged();
  // Resetting the tree before BindToCursor keeps that call's BindAndPrepare from binding the
  // previous tree to the new cursor.
  root_.reset();
  BindToCursor(cursor);
  sqlNulls_ = false;
  partialCompare_ = partialCompare;
  caseInsensitive_ = caseInsensitive;
  std::vector<std::string> names;
  std::size_t from = 0;
  // Empty pieces are skipped: "A; b;" gives "A" and "B". A blank fieldNames gives no names; that
  // passes only with no key values, and the expression then stays empty.
  while (from <= fieldNames.size()) {
    const std::size_t to = std::min(fieldNames.find(';', from), fieldNames.size());
    const std::string_view name = platform::Trim(fieldNames.substr(from, to - from));
    if (!name.empty()) {
      names.push_back(platform::UpperCase(name));
    }
    from = to + 1;
  }
  if (names.size() != keyValues.size()) {
    throw EKestrelException(
        "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
        {static_cast<int64_t>(names.size()), static_cast<int64_t>(keyValues.size())}, 30112);
  }
  std::vector<TKestrelExprNodePtr> comparisons;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto field = std::make_unique<TKestrelExprNodeField>(std::string(), names[i]);
    // cursor_ was set by BindToCursor above, so each field takes its StorageType from the cursor's
    // columns.
    field->BindToCursor(*cursor_);
    auto key = std::make_unique<TKestrelExprNodeConst>(keyValues[i]);
    // The key in the field's own type, when it converts: "1.5" finds 1.5.
    const TKestrelStorageType fieldType = field->Binding().StorageType;
    // NULL keys, keys already of the field's type, and keys for blob fields stay as given. The
    // conversion runs on a copy, so a failed ConvertTo leaves the key's original value in place.
    if (!key->Value.IsNull() && key->Value.DataType() != fieldType &&
        !IsBlobStorageType(fieldType)) {
      TKestrelVariant converted = key->Value;
      try {
        converted.ConvertTo(fieldType);
        key->Value = std::move(converted);
      } catch (const std::exception&) {
        // Compared as it is, in the two types' common type.
      }
    }
    auto comparison = std::make_unique<TKestrelExprNodeComparison>(
        TKestrelExprOp::kEqual, caseInsensitive, partialCompare, false);
    comparison->AddChild(std::move(field));
    comparison->AddChild(std::move(key));
    comparisons.push_back(std::move(comparison));
  }
  // One field gives the bare comparison. Several give one flat AND in field order, the shape
  // DistributeTo and ExtractJoinTerms split term by term.
  if (comparisons.size() == 1) {
    root_ = std::move(comparisons.front());
  } else if (!comparisons.empty()) {
    auto node = std::make_unique<TKestrelExprNodeBoolean>(TKestrelExprOp::kAnd);
    node->Children = std::move(comparisons);
    root_ = std::move(node);
  }
  BindAndPrepare();
}

const TKestrelVariant* TKestrelExpression::Evaluate(bool keepNull) {
  if (root_ == nullptr) {
    return nullptr;
  }
  // The pointer returned is the address of the value the root's Evaluate returned, not a copy of
  // it.
  const TKestrelVariant& value = root_->Evaluate();
  if (value.IsNull() && !keepNull) {
    return &falseValue_;
  }
  return &value;
}

bool TKestrelExpression::EvaluateCondition() {
  if (root_ == nullptr) {
    throw EKestrelException("Value is Null", 30110);
  }
  // Only kTrue gives true; FALSE and an unknown result both give false.
  return root_->EvaluateTruth() == TKestrelTruth::kTrue;
}

bool TKestrelExpression::IsSingleField() const {
  return dynamic_cast<const TKestrelExprNodeField*>(root_.get()) != nullptr;
}

void TKestrelExpression::GetFieldName(std::string& tableName, std::string& fieldName) const {
  const auto* field = dynamic_cast<const TKestrelExprNodeField*>(root_.get());
  if (field == nullptr) {
    throw EKestrelException("Node is not field", 30198);
  }
  tableName = field->TableName;
  fieldName = field->FieldName;
}

bool TKestrelExpression::HasAggregate() const {
  return root_ != nullptr && root_->HasAggregate();
}

namespace {

// Searches depth first and stops at the first node that is LASTAUTOINC or a subquery node.
bool NodeOpensTables(const TKestrelExprNode& node) {
  if (node.Operator == TKestrelExprOp::kLastAutoInc ||
      dynamic_cast<const TKestrelExprNodeSubQuery*>(&node) != nullptr) {
    return true;
  }
  return std::any_of(node.Children.begin(), node.Children.end(),
                     [](const TKestrelExprNodePtr& child) { return NodeOpensTables(*child); });
}

}  // namespace

bool TKestrelExpression::OpensTables() const {
  return root_ != nullptr && NodeOpensTables(*root_);
}

void TKestrelExpression::ResetAggregate() {
  if (root_ != nullptr) {
    root_->ResetAggregate();
  }
}

void TKestrelExpression::Accumulate() {
  if (root_ != nullptr) {
    root_->Accumulate();
  }
}

TKestrelDataType TKestrelExpression::GetDataType() const {
  return root_ != nullptr ? root_->GetDataType() : TKestrelDataType::kNone;
}

int32_t TKestrelExpression::GetDataSize() const {
  return root_ != nullptr ? root_->GetDataSize() : 0;
}

void TKestrelExpression::BindToOperator(TKestrelExpressionOperator& op) {
  TreeChanged();
  // Clearing the cursor stops a later parse's BindAndPrepare from binding the tree to a cursor it
  // no longer reads from.
  cursor_ = nullptr;
  if (root_ != nullptr) {
    root_->BindToOperator(op);
  }
}

void TKestrelExpression::BindToCursor(TKestrelColumnSource* cursor) {
  TreeChanged();
  if (cursor == nullptr) {
    throw EKestrelException("Value is Null", 30202);
  }
  cursor_ = cursor;
  BindAndPrepare();
}

void TKestrelExpression::SetRecordBuffer(const uint8_t* buffer) {
  if (root_ == nullptr) {
    return;
  }
  // The readers are gathered on the first call after any tree change and reused after that. Each
  // record then costs one SetRecordBuffer per reader rather than a tree walk.
  if (!readersValid_) {
    readers_.clear();
    root_->CollectRecordReaders(readers_);
    readersValid_ = true;
  }
  for (TKestrelExprNode* reader : readers_) {
    reader->SetRecordBuffer(buffer);
  }
}

void TKestrelExpression::DistributeTo(TKestrelExpressionOperator& op, bool havingPass) {
  TreeChanged();
  if (root_ == nullptr) {
    return;
  }
  // Pushing into the inputs first lets each condition land on the lowest operator that can
  // evaluate it. The having pass works on this operator alone.
  if (!havingPass) {
    const TKestrelJoinKind kind = op.JoinKind();
    // A LEFT OUTER join gives intoLeft true and intoRight false. Filtering the right input before
    // the join would change which left rows get NULL-extended, so conditions on that side stay at
    // this level.
    const bool intoLeft =
        kind != TKestrelJoinKind::kRightOuter && kind != TKestrelJoinKind::kFullOuter;
    const bool intoRight =
        kind != TKestrelJoinKind::kLeftOuter && kind != TKestrelJoinKind::kFullOuter;
    if (TKestrelExpressionOperator* left = op.Left(); left != nullptr && intoLeft) {
      DistributeTo(*left, false);
    }
    if (TKestrelExpressionOperator* right = op.Right(); right != nullptr && intoRight) {
      DistributeTo(*right, false);
    }
    // A recursive call can move a non-AND root out whole, leaving nothing for this operator.
    if (root_ == nullptr) {
      return;
    }
  }
  // A root that is not an AND moves only as a whole; if the operator takes it, root_ is left
  // empty.
  if (!IsAnd(root_.get())) {
    if (root_->CanEvaluateOn(op)) {
      op.AttachCondition(WithRoot(std::move(root_)));
    }
    return;
  }
  std::vector<TKestrelExprNodePtr> taken;
  std::vector<TKestrelExprNodePtr> kept;
  // Terms are sorted one by one: for AND(a, b, c), where the operator can evaluate a and c, the
  // operator gets AND(a, c) and b stays here.
  for (TKestrelExprNodePtr& term : root_->Children) {
    (term->CanEvaluateOn(op) ? taken : kept).push_back(std::move(term));
  }
  root_->Children = std::move(kept);
  if (!taken.empty()) {
    TKestrelExprNodePtr condition;
    if (taken.size() == 1) {
      condition = std::move(taken.front());
    } else {
      condition = std::make_unique<TKestrelExprNodeBoolean>(TKestrelExprOp::kAnd);
      condition->Children = std::move(taken);
    }
    op.AttachCondition(WithRoot(std::move(condition)));
  }
  // An emptied AND is dropped so that IsEmpty reports it.
  if (root_->Children.empty()) {
    root_.reset();
  }
}

int TKestrelExpression::ExtractJoinTerms(const TKestrelExpressionOperator& left,
                                         const TKestrelExpressionOperator& right,
                                         TKestrelFields& leftKeys, TKestrelFields& rightKeys) {
  TreeChanged();
  if (root_ == nullptr) {
    return 0;
  }
  const auto take = [&](const TKestrelExprNode& term) {
    // The casts assume IsJoinTerm accepts only terms whose two children are field nodes. Pushing
    // one key onto each list per term keeps key i of leftKeys paired with key i of rightKeys.
    const auto& first = static_cast<const TKestrelExprNodeField&>(term.Child(0));
    const auto& second = static_cast<const TKestrelExprNodeField&>(term.Child(1));
    rightKeys.push_back(ColumnItem(first.TableName, first.FieldName));
    leftKeys.push_back(ColumnItem(second.TableName, second.FieldName));
  };
  if (!IsAnd(root_.get())) {
    // A single-term root that qualifies is taken whole and leaves the expression empty.
    if (root_->IsJoinTerm(left, right)) {
      take(*root_);
      root_.reset();
      return 1;
    }
    return 0;
  }
  int count = 0;
  std::vector<TKestrelExprNodePtr> kept;
  // If only the first term of AND(l.id = r.id, r.x > 1) qualifies, this returns 1 and leaves
  // AND(r.x > 1); a single remaining term stays wrapped in its AND.
  for (TKestrelExprNodePtr& term : root_->Children) {
    if (term->IsJoinTerm(left, right)) {
      take(*term);
      ++count;
    } else {
      kept.push_back(std::move(term));
    }
  }
  root_->Children = std::move(kept);
  if (root_->Children.empty()) {
    root_.reset();
  }
  return count;
}

void TKestrelExpression::ResolvePseudonyms(const TKestrelFields& selectList,
                                           const TKestrelExpressionOperator* sources) {
  TreeChanged();
  if (root_ != nullptr) {
    root_->ResolvePseudonyms(selectList, sources);
  }
}

bool TKestrelExpression::CanEvaluateOn(const TKestrelExpressionOperator& op) const {
  return root_ == nullptr || root_->CanEvaluateOn(op);
}

void TKestrelExpression::AndWith(std::unique_ptr<TKestrelExpression> other) {
  TreeChanged();
  // A null or empty other leaves this expression unchanged. Only the other's tree is taken; this
  // expression keeps its own settings and binding.
  if (other == nullptr || other->IsEmpty()) {
    return;
  }
  TKestrelExprNodePtr added = other->ReleaseRoot();
  if (root_ == nullptr) {
    root_ = std::move(added);
    return;
  }
  // Flattens one level on each side: a AND (b AND c) gives AND(a, b, c). New terms go at the end
  // of the AND, keeping their order.
  if (!IsAnd(root_.get())) {
    auto node = std::make_unique<TKestrelExprNodeBoolean>(TKestrelExprOp::kAnd);
    node->AddChild(std::move(root_));
    root_ = std::move(node);
  }
  if (IsAnd(added.get())) {
    for (TKestrelExprNodePtr& term : added->Children) {
      root_->AddChild(std::move(term));
    }
  } else {
    root_->AddChild(std::move(added));
  }
}

TKestrelSelectListItem ColumnItem(std::string tableName, std::string fieldName) {
  TKestrelSelectListItem item;
  item.TableName = std::move(tableName);
  item.FieldName = std::move(fieldName);
  return item;
}

TKestrelSelectListItem CloneItem(const TKestrelSelectListItem& item) {
  TKestrelSelectListItem copy;
  copy.FieldName = item.FieldName;
  copy.AllTableFields = item.AllTableFields;
  copy.TableName = item.TableName;
  copy.IsExpression = item.IsExpression;
  // The copy gets its own clone of the item's expression, so the two items do not share a tree.
  copy.Expression = item.Expression != nullptr ? item.Expression->Clone() : nullptr;
  copy.Pseudonym = item.Pseudonym;
  copy.Text = item.Text;
  return copy;
}

TKestrelFields CloneFields(const TKestrelFields& fields) {
  TKestrelFields copies;
  copies.reserve(fields.size());
  // Item by item in order, each through CloneItem.
  for (const TKestrelSelectListItem& item : fields) {
    copies.push_back(CloneItem(item));
  }
  return copies;
}

}  // namespace kestrel
