#include "kestrel/sql/expressions/nodes_arithmetic.h"

#include <cmath>
#include <cstring>

#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {
namespace {

using ST = TKestrelStorageType;

bool IsFastType(ST type) {
  return IsNumberType(type);
}

// The type two number types combine into: FLOAT with a FLOAT, else the
// 64-bit integer.
ST FastCommon(ST a, ST b) {
  return a == ST::kFloat || b == ST::kFloat ? ST::kFloat : ST::kSignedInt64;
}

// A value as a native number: the number types as they are, the other
// integer types (8 and 16 bits, unsigned) as 64-bit integers. False for
// any other type.
bool LoadOperand(const TKestrelVariant& value, TKestrelNumber& number) {
  const ST type = value.DataType();
  if (IsFastType(type)) {
    LoadNumber(value.Data(), type, number);
    return true;
  }
  if (!IsIntegerStorageType(type)) {
    return false;
  }
  number.Type = ST::kSignedInt64;
  number.Integer = ReadStoredInteger(value.Data(), type);
  return true;
}

bool IsIntegerDataType(TKestrelDataType type) {
  return IsIntegerStorageType(DataTypeToStorageType(type));
}

double AsDouble(const TKestrelNumber& number) {
  return number.Type == ST::kFloat ? number.Real : static_cast<double>(number.Integer);
}

// The double operation as the value layer does it: in long double, rounded
// to double, with its overflow and invalid-operation faults.
double FloatResult(double a, double b, char op) {
  const long double wide =
      op == '+' ? static_cast<long double>(a) + b : static_cast<long double>(a) * b;
  const auto result = static_cast<double>(wide);
  if (std::isinf(result) && std::isfinite(a) && std::isfinite(b)) {
    throw EOverflow();
  }
  if (std::isnan(result) && !std::isnan(a) && !std::isnan(b)) {
    throw EInvalidOp();
  }
  return result;
}

void Combine(TKestrelNumber& acc, const TKestrelNumber& other, char op) {
  const ST common = FastCommon(acc.Type, other.Type);
  if (common == ST::kFloat) {
    acc.Real = FloatResult(AsDouble(acc), AsDouble(other), op);
  } else {
    acc.Integer = CheckedInteger(acc.Integer, other.Integer, op);
  }
  acc.Type = common;
}

// Negation of a number type; the lowest integers overflow.
void Negate(TKestrelNumber& number) {
  if (number.Type == ST::kFloat) {
    number.Real = -number.Real;
  } else if ((number.Type == ST::kSignedInt32 && number.Integer == INT32_MIN) ||
             (number.Type == ST::kSignedInt64 && number.Integer == INT64_MIN)) {
    ThrowIntegerOverflow();
  } else {
    number.Integer = -number.Integer;
  }
}

// The signed type an unsigned value is widened to before it is negated.
ST WidenedForNegation(ST type) {
  switch (type) {
    case ST::kUnsignedInt8:
      return ST::kSignedInt16;
    case ST::kUnsignedInt16:
      return ST::kSignedInt32;
    case ST::kUnsignedInt32:
      return ST::kSignedInt64;
    default:
      return type;
  }
}

// The operator as written in an operation's description.
char OperatorChar(TKestrelExprOp op) {
  return op == TKestrelExprOp::kMultiply ? '*' : op == TKestrelExprOp::kDivide ? '/' : '-';
}

}  // namespace

void TKestrelExprNodeArithmetic::BindToOperator(TKestrelExpressionOperator& op) {
  TKestrelExprNode::BindToOperator(op);
  typed_ = IsNumberType(StaticStorageType());
  declared_ = ST::kNone;
}

void TKestrelExprNodeArithmetic::BindToCursor(TKestrelColumnSource& cursor) {
  TKestrelExprNode::BindToCursor(cursor);
  typed_ = IsNumberType(StaticStorageType());
  declared_ = ST::kNone;
}

bool TKestrelExprNodeArithmetic::EvaluateNumber(TKestrelNumber& number) {
  if (!typed_) {
    return TKestrelExprNode::EvaluateNumber(number);
  }
  if (Operator == TKestrelExprOp::kNegate) {
    if (!Child(0).EvaluateNumber(number)) {
      return false;
    }
    Negate(number);
    return true;
  }
  const char op = Operator == TKestrelExprOp::kSum ? '+' : '*';
  if (!Child(0).EvaluateNumber(number)) {
    return false;
  }
  TKestrelNumber operand;
  for (std::size_t i = 1; i < Children.size(); ++i) {
    if (!Child(i).EvaluateNumber(operand)) {
      return false;
    }
    Combine(number, operand, op);
  }
  return true;
}

const TKestrelVariant& TKestrelExprNodeArithmetic::Evaluate() {
  if (typed_) {
    TKestrelNumber number;
    if (EvaluateNumber(number)) {
      StoreNumber(number, Value);
    } else {
      StoreNull(Value, StaticStorageType());
    }
    return Value;
  }
  switch (Operator) {
    case TKestrelExprOp::kSum:
      EvaluateSum();
      break;
    case TKestrelExprOp::kMultiply:
      EvaluateProduct();
      break;
    case TKestrelExprOp::kNegate:
      EvaluateNegation();
      break;
    case TKestrelExprOp::kDivide:
      EvaluateQuotient();
      break;
    default:
      ThrowUnknownOperator(Operator, 30121);
  }
  return Value;
}

void TKestrelExprNodeArithmetic::EvaluateSum() {
  // A negated term is evaluated without its negation first, so that a
  // subtracted date is seen as one rather than as a negative date.
  terms_.clear();
  bool moment = false;
  for (std::size_t i = 0; i < Children.size(); ++i) {
    TKestrelExprNode& child = Child(i);
    const bool negative = child.Operator == TKestrelExprOp::kNegate;
    const TKestrelVariant& operand = negative ? child.Child(0).Evaluate() : child.Evaluate();
    moment = moment || IsMomentStorageType(operand.DataType());
    if (operand.IsNull()) {
      StoreNull(Value, moment     ? DeclaredStorage()
                       : negative ? WidenedForNegation(operand.DataType())
                                  : operand.DataType());
      return;
    }
    terms_.push_back({&operand, negative});
  }
  if (moment) {
    EvaluateMomentSum(terms_, Value);
    const ST declared = DeclaredStorage();
    if (declared != ST::kNone && Value.DataType() != declared) {
      Value.ConvertTo(declared);
    }
    return;
  }
  operands_.clear();
  for (std::size_t i = 0; i < terms_.size(); ++i) {
    // Only arithmetic nodes carry the negation operator.
    operands_.push_back(
        terms_[i].Negative
            ? &static_cast<TKestrelExprNodeArithmetic&>(Child(i)).Negated(*terms_[i].Value)
            : terms_[i].Value);
  }
  AccumulateOperands(operands_, '+');
}

void TKestrelExprNodeArithmetic::EvaluateProduct() {
  operands_.clear();
  for (std::size_t i = 0; i < Children.size(); ++i) {
    const TKestrelVariant& operand = Child(i).Evaluate();
    operands_.push_back(&operand);
    if (IsMomentStorageType(operand.DataType())) {
      RefuseMoments(operands_);
    }
    if (operand.IsNull()) {
      break;
    }
  }
  AccumulateOperands(operands_, '*');
}

void TKestrelExprNodeArithmetic::AccumulateOperands(
    std::span<const TKestrelVariant* const> operands, char op) {
  TKestrelNumber acc;
  bool fast = false;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const TKestrelVariant& operand = *operands[i];
    if (operand.IsNull()) {
      StoreNull(Value, operand.DataType());
      return;
    }
    if (i == 0) {
      fast = LoadOperand(operand, acc);
      if (!fast) {
        Value.Assign(operand, true);
      }
      continue;
    }
    TKestrelNumber number;
    if (fast && LoadOperand(operand, number)) {
      Combine(acc, number, op);
      continue;
    }
    if (fast) {
      StoreNumber(acc, Value);
      fast = false;
    }
    if (op == '+') {
      Value.Add(operand);
    } else {
      Value.Multiply(operand);
    }
  }
  if (fast) {
    StoreNumber(acc, Value);
  }
}

void TKestrelExprNodeArithmetic::EvaluateNegation() {
  Negated(Child(0).Evaluate());
}

const TKestrelVariant& TKestrelExprNodeArithmetic::Negated(const TKestrelVariant& operand) {
  const ST type = operand.DataType();
  if (IsMomentStorageType(type)) {
    const TKestrelVariant* operands[] = {&operand};
    RefuseMoments(operands);
  }
  if (operand.IsNull()) {
    StoreNull(Value, WidenedForNegation(type));
    return Value;
  }
  if (IsFastType(type)) {
    TKestrelNumber number;
    LoadNumber(operand.Data(), type, number);
    Negate(number);
    StoreNumber(number, Value);
    return Value;
  }
  Value.Assign(operand, true);
  Value.ConvertTo(WidenedForNegation(type));
  Value.Negate();
  return Value;
}

void TKestrelExprNodeArithmetic::EvaluateQuotient() {
  const TKestrelVariant& dividend = Child(0).Evaluate();
  const TKestrelVariant& divisor = Child(1).Evaluate();
  if (IsMomentStorageType(dividend.DataType()) || IsMomentStorageType(divisor.DataType())) {
    const TKestrelVariant* operands[] = {&dividend, &divisor};
    RefuseMoments(operands);
  }
  if (dividend.IsNull() || divisor.IsNull()) {
    StoreNull(Value, dividend.IsNull() ? dividend.DataType() : divisor.DataType());
    return;
  }
  Value.Assign(dividend, true);
  Value.Divide(divisor);
}

void TKestrelExprNodeArithmetic::RefuseMoments(
    std::span<const TKestrelVariant* const> operands) const {
  GetDataType();  // refuses, naming the declared types, when they show the moment
  std::vector<TKestrelDataType> types;
  for (const TKestrelVariant* operand : operands) {
    types.push_back(StorageTypeToDataType(operand->DataType()));
  }
  RefuseMomentArithmetic(DescribeOperation(OperatorChar(Operator), types));
}

std::vector<TSignedType> TKestrelExprNodeArithmetic::SumTermTypes() const {
  std::vector<TSignedType> terms;
  for (const auto& child : Children) {
    const bool negative = child->Operator == TKestrelExprOp::kNegate;
    terms.push_back({negative ? child->Child(0).GetDataType() : child->GetDataType(), negative});
  }
  return terms;
}

ST TKestrelExprNodeArithmetic::DeclaredStorage() {
  if (declared_ == ST::kNone) {
    declared_ = DataTypeToStorageType(GetDataType());
  }
  return declared_;
}

TKestrelDataType TKestrelExprNodeArithmetic::GetDataType() const {
  if (Operator == TKestrelExprOp::kSum) {
    const std::vector<TSignedType> terms = SumTermTypes();
    if (HoldsMoment(terms)) {
      return MomentSumDataType(terms);
    }
  } else {
    std::vector<TKestrelDataType> types;
    bool moment = false;
    for (const auto& child : Children) {
      types.push_back(child->GetDataType());
      moment = moment || IsMomentDataType(types.back());
    }
    if (moment) {
      RefuseMomentArithmetic(DescribeOperation(OperatorChar(Operator), types));
    }
  }
  const TKestrelDataType type = TKestrelExprNode::GetDataType();
  if (Operator == TKestrelExprOp::kSum || Operator == TKestrelExprOp::kMultiply) {
    return IsIntegerDataType(type) ? TKestrelDataType::kLargeInt : type;
  }
  if (Operator != TKestrelExprOp::kNegate) {
    return type;
  }
  const ST storage = DataTypeToStorageType(type);
  const ST widened = WidenedForNegation(storage);
  return widened == storage ? type : StorageTypeToDataType(widened);
}

TKestrelStorageType TKestrelExprNodeArithmetic::StaticStorageType() const {
  if (Operator == TKestrelExprOp::kNegate) {
    const ST type = Child(0).StaticStorageType();
    return IsFastType(type) ? type : ST::kNone;
  }
  if (Operator != TKestrelExprOp::kSum && Operator != TKestrelExprOp::kMultiply) {
    return ST::kNone;
  }
  ST type = ST::kNone;
  for (std::size_t i = 0; i < Children.size(); ++i) {
    const ST childType = Child(i).StaticStorageType();
    if (!IsFastType(childType)) {
      return ST::kNone;
    }
    type = i == 0 ? childType : FastCommon(type, childType);
  }
  return type;
}

TKestrelExprNodeCast::TKestrelExprNodeCast(TKestrelDataType target)
    : TKestrelExprNode(TKestrelExprOp::kCast),
      Target(target),
      targetStorage_(DataTypeToStorageType(target)) {
  Value.Clear(targetStorage_);
}

const TKestrelVariant& TKestrelExprNodeCast::Evaluate() {
  const TKestrelVariant& operand = Child(0).Evaluate();
  if (operand.IsNull()) {
    StoreNull(Value, targetStorage_);
    return Value;
  }
  // Borrowing is enough: the conversion, when there is one, makes its own
  // buffer.
  Value.Assign(operand, false);
  Value.ConvertTo(targetStorage_);
  return Value;
}

}  // namespace kestrel
