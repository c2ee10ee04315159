/*
 * Holds the shared operator names, three-valued truth helpers, number load and store, and
 * overflow-checked integer arithmetic. It also holds the default behaviour of every expression
 * node. By default, each tree walk (prepare, aggregate reset and accumulate, binding, record
 * buffer, reader collection, pseudonym resolution) forwards to the children in order, so a
 * subclass overrides only where it does its own work. EvaluateNumber and EvaluateTruth build typed
 * and Boolean reads on top of the subclass's Evaluate.
 */
#include "kestrel/sql/expressions/expr_node.h"

#include <cstring>

#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

using ST = TKestrelStorageType;

const char* OperatorName(TKestrelExprOp op) {
  switch (op) {
    case TKestrelExprOp::kEqual:
      return "=";
    case TKestrelExprOp::kNotEqual:
      return "<>";
    case TKestrelExprOp::kGreater:
      return ">";
    case TKestrelExprOp::kLess:
      return "<";
    case TKestrelExprOp::kGreaterOrEqual:
      return ">=";
    case TKestrelExprOp::kLessOrEqual:
      return "<=";
    case TKestrelExprOp::kNot:
      return "NOT";
    case TKestrelExprOp::kAnd:
      return "AND";
    case TKestrelExprOp::kOr:
      return "OR";
    case TKestrelExprOp::kLike:
      return "LIKE";
    case TKestrelExprOp::kNotLike:
      return "NOT LIKE";
    case TKestrelExprOp::kIsNull:
      return "IS NULL";
    case TKestrelExprOp::kIsNotNull:
      return "IS NOT NULL";
    case TKestrelExprOp::kIsTrue:
      return "IS TRUE";
    case TKestrelExprOp::kIsNotTrue:
      return "IS NOT TRUE";
    case TKestrelExprOp::kIsFalse:
      return "IS FALSE";
    case TKestrelExprOp::kIsNotFalse:
      return "IS NOT FALSE";
    case TKestrelExprOp::kSum:
      return "+";
    case TKestrelExprOp::kNegate:
      return "-";
    case TKestrelExprOp::kMultiply:
      return "*";
    case TKestrelExprOp::kDivide:
      return "/";
    case TKestrelExprOp::kConcat:
      return "||";
    case TKestrelExprOp::kUpper:
      return "UPPER";
    case TKestrelExprOp::kLower:
      return "LOWER";
    case TKestrelExprOp::kTrim:
      return "TRIM";
    case TKestrelExprOp::kLTrim:
      return "LTRIM";
    case TKestrelExprOp::kRTrim:
      return "RTRIM";
    case TKestrelExprOp::kAggSum:
      return "SUM";
    case TKestrelExprOp::kAggAvg:
      return "AVG";
    case TKestrelExprOp::kAggMin:
      return "MIN";
    case TKestrelExprOp::kAggMax:
      return "MAX";
    case TKestrelExprOp::kAggCount:
      return "COUNT";
    case TKestrelExprOp::kAggCountAll:
      return "COUNT(*)";
    // IN, NOT IN, BETWEEN, NOT BETWEEN, the string functions after RTRIM, the date functions,
    // CAST, LASTAUTOINC and TOBLOB all fall here and are named "unknown".
    default:
      return "unknown";
  }
}

TKestrelTruth Negated(TKestrelTruth truth) {
  switch (truth) {
    case TKestrelTruth::kFalse:
      return TKestrelTruth::kTrue;
    case TKestrelTruth::kTrue:
      return TKestrelTruth::kFalse;
    // An unknown truth stays unknown under NOT.
    default:
      return TKestrelTruth::kNull;
  }
}

void StoreTruth(TKestrelVariant& value, TKestrelTruth truth) {
  // Clear runs only when the type changes, so a value that is already LOGICAL keeps its buffer
  // across rows.
  if (value.DataType() != ST::kLogical) {
    value.Clear(ST::kLogical);
  }
  if (truth == TKestrelTruth::kNull) {
    value.SetNull();
  } else {
    value.SetAsBoolean(truth == TKestrelTruth::kTrue);  // in place once the buffer exists
  }
}

void ThrowUnknownOperator(TKestrelExprOp op, int nativeError) {
  throw EKestrelException("Unknown operator: '%s'", {OperatorName(op)}, nativeError);
}

bool IsNarrowTextType(TKestrelStorageType type) {
  return type == ST::kChar || type == ST::kString;
}

bool IsWideTextType(TKestrelStorageType type) {
  return type == ST::kWideChar || type == ST::kWideString;
}

bool IsTextOrMemoType(TKestrelStorageType type) {
  return IsNarrowTextType(type) || IsWideTextType(type) || type == ST::kMemo ||
         type == ST::kWideMemo;
}

int32_t SizeOrDefault(int32_t size) {
  return size <= 0 ? 255 : size;
}

// memcpy reads the bytes with no alignment requirement on data. An INT32 is widened into Integer,
// and every type other than the two integers is read as an 8-byte double.
void LoadNumber(const uint8_t* data, TKestrelStorageType type, TKestrelNumber& number) {
  number.Type = type;
  if (type == ST::kSignedInt32) {
    int32_t value = 0;
    std::memcpy(&value, data, 4);
    number.Integer = value;
  } else if (type == ST::kSignedInt64) {
    std::memcpy(&number.Integer, data, 8);
  } else {
    std::memcpy(&number.Real, data, 8);
  }
}

// The third SetData argument is true for every number stored, while StoreNull passes false.
void StoreNumber(const TKestrelNumber& number, TKestrelVariant& value) {
  if (number.Type == ST::kSignedInt32) {
    const auto narrow = static_cast<int32_t>(number.Integer);
    value.SetData(&narrow, 4, true, ST::kSignedInt32);
  } else if (number.Type == ST::kSignedInt64) {
    value.SetData(&number.Integer, 8, true, ST::kSignedInt64);
  } else {
    value.SetData(&number.Real, 8, true, ST::kFloat);
  }
}

int64_t CheckedInteger(int64_t a, int64_t b, char op) {
  int64_t result = 0;
  // Any op other than '+' is multiplied. For example, INT64_MAX + 1 sets overflow and throws 30400
  // instead of returning a wrapped value.
  const bool overflow =
      op == '+' ? __builtin_add_overflow(a, b, &result) : __builtin_mul_overflow(a, b, &result);
  if (overflow) {
    ThrowIntegerOverflow();
  }
  return result;
}

void ThrowIntegerOverflow() {
  throw EKestrelException("Integer overflow", 30400);
}

// This returns false only for NULL, and number is then left untouched.
bool TKestrelExprNode::EvaluateNumber(TKestrelNumber& number) {
  const TKestrelVariant& value = Evaluate();
  if (value.IsNull()) {
    return false;
  }
  // A value already of a number type is read from its bytes with no conversion.
  if (IsNumberType(value.DataType())) {
    LoadNumber(value.Data(), value.DataType(), number);
    return true;
  }
  // Other types are converted on a copy, so the node's own Value keeps its original type for later
  // Evaluate callers. The target is the node's static number type if it has one, otherwise FLOAT.
  TKestrelVariant converted = value;
  const ST type = StaticStorageType();
  converted.ConvertTo(IsNumberType(type) ? type : ST::kFloat);
  LoadNumber(converted.Data(), converted.DataType(), number);
  return true;
}

void TKestrelExprNode::Prepare() {
  for (const auto& child : Children) {
    child->Prepare();
  }
}

TKestrelTruth TKestrelExprNode::EvaluateTruth() {
  const TKestrelVariant& value = Evaluate();
  if (value.IsNull()) {
    return TKestrelTruth::kNull;
  }
  return TruthOf(value.AsBoolean());
}

// True if any descendant reports an aggregate; a node with no children reports none.
bool TKestrelExprNode::HasAggregate() const {
  for (const auto& child : Children) {
    if (child->HasAggregate()) {
      return true;
    }
  }
  return false;
}

void TKestrelExprNode::ResetAggregate() {
  for (const auto& child : Children) {
    child->ResetAggregate();
  }
}

void TKestrelExprNode::Accumulate() {
  for (const auto& child : Children) {
    child->Accumulate();
  }
}

void TKestrelExprNode::BindToOperator(TKestrelExpressionOperator& op) {
  for (const auto& child : Children) {
    child->BindToOperator(op);
  }
}

void TKestrelExprNode::BindToCursor(TKestrelColumnSource& cursor) {
  for (const auto& child : Children) {
    child->BindToCursor(cursor);
  }
}

void TKestrelExprNode::SetRecordBuffer(const uint8_t* buffer) {
  for (const auto& child : Children) {
    child->SetRecordBuffer(buffer);
  }
}

void TKestrelExprNode::CollectRecordReaders(std::vector<TKestrelExprNode*>& readers) {
  for (const auto& child : Children) {
    child->CollectRecordReaders(readers);
  }
}

TKestrelDataType TKestrelExprNode::GetDataType() const {
  TKestrelDataType type = TKestrelDataType::kNone;
  for (std::size_t i = 0; i < Children.size(); ++i) {
    const TKestrelDataType childType = Children[i]->GetDataType();
    // The first child's type starts the fold, and each later one is merged with CommonDataType. A
    // node with no children keeps kNone and so throws 30283.
    type = i == 0 ? childType : CommonDataType(type, childType);
  }
  if (type == TKestrelDataType::kNone) {
    throw EKestrelException("Cannot determine expression type", 30283);
  }
  return type;
}

// Other operators, and non-string results, report 0, which a parent's sum then counts as 255.
int32_t TKestrelExprNode::GetDataSize() const {
  if (Operator != TKestrelExprOp::kSum && Operator != TKestrelExprOp::kConcat &&
      Operator != TKestrelExprOp::kCast) {
    return 0;
  }
  if (!IsStringDataType(GetDataType())) {
    return 0;
  }
  int32_t size = 0;
  for (const auto& child : Children) {
    // Example: for a STRING || with child sizes 10 and 0, the size is 10 + 255 = 265.
    size += SizeOrDefault(child->GetDataSize());
  }
  return size;
}

// Requires every child to be evaluable on op; a node with no children is vacuously evaluable.
bool TKestrelExprNode::CanEvaluateOn(const TKestrelExpressionOperator& op) const {
  for (const auto& child : Children) {
    if (!child->CanEvaluateOn(op)) {
      return false;
    }
  }
  return true;
}

// The base never forms a join term; only overriding nodes can.
bool TKestrelExprNode::IsJoinTerm(const TKestrelExpressionOperator&,
                                  const TKestrelExpressionOperator&) const {
  return false;
}

void TKestrelExprNode::ResolvePseudonyms(const std::vector<TKestrelSelectListItem>& selectList,
                                         const TKestrelExpressionOperator* sources) {
  for (const auto& child : Children) {
    child->ResolvePseudonyms(selectList, sources);
  }
}

}  // namespace kestrel
