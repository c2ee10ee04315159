/*
 * Evaluates comparisons and boolean operators with three truth values. At Prepare and at each
 * binding, a comparison picks a fast path from its children's static storage types: native numbers
 * through EvaluateNumber, stored integers, doubles, or none. When no fast path applies, the
 * variant's general Compare decides. Boolean nodes combine their children's truths for NOT, AND,
 * OR, IN, BETWEEN, LIKE and the IS tests, and each negated form applies Negated to the positive
 * result. LIKE matches narrow text directly and otherwise converts both sides into UTF-16 buffers
 * kept as members, reused on every row.
 */
#include "kestrel/sql/expressions/nodes_boolean.h"

#include <cstring>

#include "kestrel/sql/expressions/like_match.h"
#include "kestrel/sql/expressions/nodes_basic.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {
namespace {

using ST = TKestrelStorageType;
using Code = TKestrelCompareCode;

// REQUIRES: the type is FLOAT or an integer type.
double LoadDouble(const uint8_t* data, ST type) {
  // An integer above 2^53 in magnitude rounds to the nearest double here.
  if (type != ST::kFloat) {
    return static_cast<double>(ReadStoredInteger(data, type));
  }
  double value = 0;
  // FLOAT is stored as 8 raw bytes; memcpy reads them whatever their alignment.
  std::memcpy(&value, data, 8);
  return value;
}

template <typename T>
int Order(T left, T right) {
  // For example, NaN against 1.0 gives 0, so = holds and < does not.
  return left < right ? -1 : left > right ? 1 : 0;  // unordered values are equal
}

// Turns the sign of an order into a truth. For example, kGreaterOrEqual with order 0 is true.
// Operators other than the six comparisons throw with code 30117.
TKestrelTruth TruthOfOrder(TKestrelExprOp op, int order) {
  switch (op) {
    case TKestrelExprOp::kEqual:
      return TruthOf(order == 0);
    case TKestrelExprOp::kNotEqual:
      return TruthOf(order != 0);
    case TKestrelExprOp::kGreater:
      return TruthOf(order > 0);
    case TKestrelExprOp::kLess:
      return TruthOf(order < 0);
    case TKestrelExprOp::kGreaterOrEqual:
      return TruthOf(order >= 0);
    case TKestrelExprOp::kLessOrEqual:
      return TruthOf(order <= 0);
    default:
      ThrowUnknownOperator(op, 30117);
  }
}

bool Equal(const TKestrelVariant& left, const TKestrelVariant& right, bool caseInsensitive) {
  // IN passes false for partial comparison, unlike a comparison node, which passes its
  // PartialCompare setting.
  return left.Compare(right, false, false, caseInsensitive) == Code::kEqual;
}

std::string_view NarrowView(const TKestrelVariant& value) {
  const auto* chars = reinterpret_cast<const char*>(value.Data());
  // The text ends at the first zero byte, or at Size when there is none.
  return {chars, strnlen(chars, static_cast<std::size_t>(value.Size()))};
}

// The value's text as UTF-16 into buffer (record bytes need not be aligned
// for char16_t, so wide text is copied).
std::u16string_view WideView(const TKestrelVariant& value, std::u16string& buffer) {
  // Narrow text and memo are read as UTF-8 and converted. Any other type is copied as raw UTF-16
  // units, cut at the first zero unit.
  if (IsNarrowTextType(value.DataType()) || value.DataType() == ST::kMemo) {
    buffer = platform::Utf8ToUtf16(NarrowView(value));
    return buffer;
  }
  buffer.resize(static_cast<std::size_t>(value.Size() / 2));
  std::memcpy(buffer.data(), value.Data(), buffer.size() * 2);
  const std::size_t end = buffer.find(u'\0');
  if (end != std::u16string::npos) {
    buffer.resize(end);
  }
  return buffer;
}

void CheckLikeArgument(const TKestrelVariant& value) {
  // A value of type kNone passes, so an untyped NULL reaches the NULL test. Any other non-text
  // type is refused, even when it is NULL.
  if (value.DataType() != ST::kNone && !IsTextOrMemoType(value.DataType())) {
    throw EKestrelException("Not string argument in function '%s'", {"LIKE"}, 30120);
  }
}

}  // namespace

// Comparison.

void TKestrelExprNodeComparison::Prepare() {
  TKestrelExprNode::Prepare();
  // Both orders are checked: field against constant and constant against field.
  for (int side = 0; side < 2; ++side) {
    auto* field = dynamic_cast<TKestrelExprNodeField*>(Children[side].get());
    auto* constant = dynamic_cast<TKestrelExprNodeConst*>(Children[1 - side].get());
    if (field != nullptr && constant != nullptr && field->IsBound() &&
        IsNarrowTextType(field->Binding().StorageType) &&
        IsWideTextType(constant->Value.DataType())) {
      // A wide text constant facing a narrow text column is converted to kString once, so each row
      // compares narrow with narrow. The constant's static type changes, which is why
      // ChooseFastPath runs afterwards.
      constant->Value.ConvertTo(ST::kString);
    }
  }
  ChooseFastPath();
}

void TKestrelExprNodeComparison::BindToOperator(TKestrelExpressionOperator& op) {
  TKestrelExprNode::BindToOperator(op);
  // Binding gives children their static types, so the path is chosen again after every bind.
  ChooseFastPath();
}

void TKestrelExprNodeComparison::BindToCursor(TKestrelColumnSource& cursor) {
  TKestrelExprNode::BindToCursor(cursor);
  ChooseFastPath();
}

void TKestrelExprNodeComparison::ChooseFastPath() {
  leftType_ = Child(0).StaticStorageType();
  rightType_ = Child(1).StaticStorageType();
  const bool leftInteger = IsIntegerStorageType(leftType_);
  const bool rightInteger = IsIntegerStorageType(rightType_);
  // This test comes first; the integer and double branches apply only when it fails.
  if (IsNumberType(leftType_) && IsNumberType(rightType_)) {
    fastPath_ = FastPath::kNumber;
  } else if (leftInteger && rightInteger) {
    // The common type of two integer types holds both exactly.
    fastPath_ = FastPath::kInteger;
  } else if ((leftType_ == ST::kFloat || leftInteger) &&
             (rightType_ == ST::kFloat || rightInteger)) {
    // Integers meet a FLOAT as doubles, as the conversion would make them.
    fastPath_ = FastPath::kDouble;
  } else {
    fastPath_ = FastPath::kNone;
  }
}

const TKestrelVariant& TKestrelExprNodeComparison::Evaluate() {
  StoreTruth(Value, EvaluateTruth());
  return Value;
}

TKestrelTruth TKestrelExprNodeComparison::NullTruth(bool leftNull, bool rightNull) const {
  if (SqlNulls) {
    // Only the range kEqual through kLessOrEqual is accepted; TruthOfOrder enforces the same in
    // the other branch.
    if (Operator < TKestrelExprOp::kEqual || Operator > TKestrelExprOp::kLessOrEqual) {
      ThrowUnknownOperator(Operator, 30117);
    }
    // SQL's three values: nothing is known of a comparison with NULL, so
    // NOT of it is no more true than it is.
    return TKestrelTruth::kNull;
  }
  // With SqlNulls off, NULL orders below every value and equals another NULL. For example, NULL <
  // 5 is true and NULL = NULL is true.
  return TruthOfOrder(Operator, leftNull == rightNull ? 0 : leftNull ? -1 : 1);
}

TKestrelTruth TKestrelExprNodeComparison::EvaluateTruth() {
  if (fastPath_ == FastPath::kNumber) {
    TKestrelNumber left;
    TKestrelNumber right;
    // Both sides are evaluated before NULL is tested; false from EvaluateNumber means NULL.
    const bool hasLeft = Child(0).EvaluateNumber(left);
    const bool hasRight = Child(1).EvaluateNumber(right);
    if (!hasLeft || !hasRight) {
      return NullTruth(!hasLeft, !hasRight);
    }
    // Two integers compare exactly in 64 bits, while a FLOAT on either side makes both doubles. So
    // 9007199254740993 and 9007199254740992 stay distinct only when both are integers.
    const bool integers = left.Type != ST::kFloat && right.Type != ST::kFloat;
    const double leftReal = left.Type == ST::kFloat ? left.Real : static_cast<double>(left.Integer);
    const double rightReal =
        right.Type == ST::kFloat ? right.Real : static_cast<double>(right.Integer);
    return TruthOfOrder(Operator,
                        integers ? Order(left.Integer, right.Integer) : Order(leftReal, rightReal));
  }
  const TKestrelVariant& left = Child(0).Evaluate();
  const TKestrelVariant& right = Child(1).Evaluate();
  if (left.IsNull() || right.IsNull()) {
    return NullTruth(left.IsNull(), right.IsNull());
  }
  int order = 0;
  // A path chosen from static types applies only when the run-time types still match them;
  // otherwise the general Compare decides.
  if (fastPath_ != FastPath::kNone && left.DataType() == leftType_ &&
      right.DataType() == rightType_) {
    order = fastPath_ == FastPath::kInteger
                ? Order(ReadStoredInteger(left.Data(), leftType_),
                        ReadStoredInteger(right.Data(), rightType_))
                : Order(LoadDouble(left.Data(), leftType_), LoadDouble(right.Data(), rightType_));
  } else {
    order = CompareCodeOrder(left.Compare(right, true, PartialCompare, CaseInsensitive));
  }
  return TruthOfOrder(Operator, order);
}

bool TKestrelExprNodeComparison::IsJoinTerm(const TKestrelExpressionOperator& left,
                                            const TKestrelExpressionOperator& right) const {
  // Only equality between two column references can be a join term.
  if (Operator != TKestrelExprOp::kEqual) {
    return false;
  }
  const auto* first = dynamic_cast<const TKestrelExprNodeField*>(Children[0].get());
  const auto* second = dynamic_cast<const TKestrelExprNodeField*>(Children[1].get());
  if (first == nullptr || second == nullptr) {
    return false;
  }
  // The side each column is found on: 0 left, 1 right, -1 neither.
  const auto side = [&](const TKestrelExprNodeField& field, int ambiguousCode) {
    const int inLeft = left.FindColumns(field.TableName, field.FieldName, nullptr);
    const int inRight = right.FindColumns(field.TableName, field.FieldName, nullptr);
    // More than one match across both inputs is ambiguous; code 10404 reports the first column and
    // 10405 the second.
    if (inLeft + inRight > 1) {
      throw EKestrelException("Ambiguous field reference to '%s'", {field.QualifiedName()},
                              ambiguousCode);
    }
    return inLeft == 1 ? 0 : inRight == 1 ? 1 : -1;
  };
  const int firstSide = side(*first, 10404);
  const int secondSide = side(*second, 10405);
  // The two columns must be found on opposite inputs; for example, two columns of the left input
  // give false.
  return firstSide >= 0 && secondSide >= 0 && firstSide != secondSide;
}

// Boolean.

const TKestrelVariant& TKestrelExprNodeBoolean::Evaluate() {
  StoreTruth(Value, EvaluateTruth());
  return Value;
}

TKestrelTruth TKestrelExprNodeBoolean::EvaluateTruth() {
  switch (Operator) {
    case TKestrelExprOp::kNot:
      // NOT of unknown stays unknown.
      return Negated(Child(0).EvaluateTruth());
    case TKestrelExprOp::kAnd: {
      // A false child ends the loop at once, so later children are not evaluated. For example,
      // NULL AND FALSE is false, while NULL AND TRUE is NULL.
      bool sawNull = false;
      for (const auto& child : Children) {
        const TKestrelTruth truth = child->EvaluateTruth();
        if (truth == TKestrelTruth::kFalse) {
          return truth;
        }
        sawNull = sawNull || truth == TKestrelTruth::kNull;
      }
      return sawNull ? TKestrelTruth::kNull : TKestrelTruth::kTrue;
    }
    case TKestrelExprOp::kOr: {
      // Mirrors AND: a true child returns at once. For example, NULL OR FALSE is NULL.
      bool sawNull = false;
      for (const auto& child : Children) {
        const TKestrelTruth truth = child->EvaluateTruth();
        if (truth == TKestrelTruth::kTrue) {
          return truth;
        }
        sawNull = sawNull || truth == TKestrelTruth::kNull;
      }
      return sawNull ? TKestrelTruth::kNull : TKestrelTruth::kFalse;
    }
    case TKestrelExprOp::kIn:
      return EvaluateIn();
    case TKestrelExprOp::kNotIn:
      // A list holding NULL with no match gives NULL, so NOT IN is NULL rather than true.
      return Negated(EvaluateIn());
    case TKestrelExprOp::kBetween:
      return EvaluateBetween();
    case TKestrelExprOp::kNotBetween:
      return Negated(EvaluateBetween());
    case TKestrelExprOp::kLike:
      return EvaluateLike();
    case TKestrelExprOp::kNotLike:
      return Negated(EvaluateLike());
    case TKestrelExprOp::kIsNull:
      // IS NULL is never unknown; it tests the value itself.
      return TruthOf(Child(0).Evaluate().IsNull());
    case TKestrelExprOp::kIsNotNull:
      return TruthOf(!Child(0).Evaluate().IsNull());
    case TKestrelExprOp::kIsTrue:
      // The IS tests turn unknown into a definite answer; for example, NULL IS NOT TRUE is true.
      return TruthOf(Child(0).EvaluateTruth() == TKestrelTruth::kTrue);
    case TKestrelExprOp::kIsNotTrue:
      return TruthOf(Child(0).EvaluateTruth() != TKestrelTruth::kTrue);
    case TKestrelExprOp::kIsFalse:
      return TruthOf(Child(0).EvaluateTruth() == TKestrelTruth::kFalse);
    case TKestrelExprOp::kIsNotFalse:
      return TruthOf(Child(0).EvaluateTruth() != TKestrelTruth::kFalse);
    default:
      ThrowUnknownOperator(Operator, 30116);
  }
}

TKestrelTruth TKestrelExprNodeBoolean::EvaluateIn() {
  // True when an item equals the value; otherwise unknown when the value or
  // an item is NULL (it might have been equal), else false.
  const TKestrelVariant& left = Child(0).Evaluate();
  if (left.IsNull()) {
    return TKestrelTruth::kNull;
  }
  bool nullItem = false;
  // Items start at child 1, and items after the first match are not evaluated.
  for (std::size_t i = 1; i < Children.size(); ++i) {
    const TKestrelVariant& item = Child(i).Evaluate();
    if (item.IsNull()) {
      nullItem = true;
    } else if (Equal(left, item, CaseInsensitive)) {
      return TKestrelTruth::kTrue;
    }
  }
  return nullItem ? TKestrelTruth::kNull : TKestrelTruth::kFalse;
}

TKestrelTruth TKestrelExprNodeBoolean::EvaluateBetween() {
  // value >= low AND value <= high, each side unknown when a NULL is in it:
  // a known false side makes the whole false.
  const TKestrelVariant& value = Child(0).Evaluate();
  if (value.IsNull()) {
    return TKestrelTruth::kNull;
  }
  const TKestrelVariant& low = Child(1).Evaluate();
  const TKestrelTruth aboveLow =
      low.IsNull() ? TKestrelTruth::kNull
                   : TruthOf(value.Compare(low, false, false, CaseInsensitive) != Code::kLess);
  // The upper bound is not evaluated once the lower side is false. For example, 5 BETWEEN NULL AND
  // 3 is false from the upper side alone.
  if (aboveLow == TKestrelTruth::kFalse) {
    return TKestrelTruth::kFalse;
  }
  const TKestrelVariant& high = Child(2).Evaluate();
  const TKestrelTruth belowHigh =
      high.IsNull() ? TKestrelTruth::kNull
                    : TruthOf(value.Compare(high, false, false, CaseInsensitive) != Code::kGreater);
  if (belowHigh == TKestrelTruth::kFalse) {
    return TKestrelTruth::kFalse;
  }
  // For example, 5 BETWEEN NULL AND 10 is NULL.
  return aboveLow == TKestrelTruth::kTrue && belowHigh == TKestrelTruth::kTrue
             ? TKestrelTruth::kTrue
             : TKestrelTruth::kNull;
}

TKestrelTruth TKestrelExprNodeBoolean::EvaluateLike() {
  const TKestrelVariant& value = Child(0).Evaluate();
  const TKestrelVariant& pattern = Child(1).Evaluate();
  // Both arguments are type-checked before the NULL test, so a typed non-text argument fails even
  // when it is NULL.
  CheckLikeArgument(value);
  CheckLikeArgument(pattern);
  if (value.IsNull() || pattern.IsNull()) {
    return TKestrelTruth::kNull;
  }
  // LIKE … ESCAPE e: e is one character.
  std::string_view escape;
  if (Children.size() > 2) {
    const TKestrelVariant& escapeValue = Child(2).Evaluate();
    if (escapeValue.IsNull()) {
      return TKestrelTruth::kNull;
    }
    CheckLikeArgument(escapeValue);
    // escapeText_ is a member so the view in escape stays valid for the match below.
    escapeText_ = escapeValue.AsString();
    escape = escapeText_;
    // The first UTF-8 sequence must span the whole text, so one character of any byte length is
    // allowed.
    if (escape.empty() || platform::Utf8SequenceLength(escape, 0) != escape.size()) {
      throw EKestrelException("ESCAPE expression must be a single character, but '%s' found",
                              {escapeText_}, 30421);
    }
  }
  // The narrow matcher is used only when both sides are narrow; a mixed pair is compared in
  // UTF-16.
  const bool narrow = (IsNarrowTextType(value.DataType()) || value.DataType() == ST::kMemo) &&
                      (IsNarrowTextType(pattern.DataType()) || pattern.DataType() == ST::kMemo);
  if (narrow) {
    return TruthOf(LikeMatch(NarrowView(value), NarrowView(pattern), escape));
  }
  // The escape is converted too, so value, pattern and escape all share one encoding.
  const std::u16string wideEscape = platform::Utf8ToUtf16(escape);
  return TruthOf(
      LikeMatch(WideView(value, wideValue_), WideView(pattern, widePattern_), wideEscape));
}

}  // namespace kestrel
