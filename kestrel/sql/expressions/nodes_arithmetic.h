#pragma once
// Arithmetic (operators 20 to 23) and CAST (44).
//
// A sum holds signed terms: a - b - c is the sum of a, -b and -c, each
// negative term wrapped in a negation node; * and / are binary and nest to
// the left. Every operation has the value layer's type promotion and errors,
// with two differences: any NULL operand makes the result NULL (the value
// layer's Add starts a NULL accumulator from the right operand, which SUM
// relies on but which would make NULL + 5 equal 5 here), and integers of
// every width are added and multiplied in 64 bits (LARGEINT), a result
// beyond 64 bits being an error (CheckedInteger), never a wrapped number.
//
// Negating an unsigned value first widens it to the next signed type
// (UNSIGNEDINT8 to SIGNEDINT16, UNSIGNEDINT16 to SIGNEDINT32, UNSIGNEDINT32
// to SIGNEDINT64), so that 10 - b works for a Byte, Word or Cardinal b.
//
// A sum, product, quotient or negation with a moment (DATE, TIME,
// DATETIME) follows the rule of date_arithmetic.h instead: the sum reads
// its negated terms as subtractions (d - e is a number of days, not d plus
// a negative date), and everything else is refused.
//
// Fast path: while the operands are integers or FLOAT values, + and * and
// negation work on native numbers in a local accumulator (the double sum
// rounded as the value layer rounds it, with its overflow errors); the first
// operand of another type hands the rest of the work to the value
// operations.

#include <vector>

#include "kestrel/sql/expressions/date_arithmetic.h"
#include "kestrel/sql/expressions/expr_node.h"

namespace kestrel {

class TKestrelExprNodeArithmetic : public TKestrelExprNode {
 public:
  explicit TKestrelExprNodeArithmetic(TKestrelExprOp op) : TKestrelExprNode(op) {}
  std::unique_ptr<TKestrelExprNode> Clone() const override {
    return WithClonedChildren(std::make_unique<TKestrelExprNodeArithmetic>(Operator));
  }

  // "Unknown operator: '%s'" (30121) outside 20 to 23.
  const TKestrelVariant& Evaluate() override;
  // A negated unsigned type is its widened signed type; with a moment, the
  // type date_arithmetic.h gives (or its refusal).
  TKestrelDataType GetDataType() const override;
  TKestrelStorageType StaticStorageType() const override;
  void BindToOperator(TKestrelExpressionOperator& op) override;
  void BindToCursor(TKestrelColumnSource& cursor) override;
  // With every operand of a number type known at binding, works on native
  // numbers throughout.
  bool EvaluateNumber(TKestrelNumber& number) override;

 private:
  void EvaluateSum();
  void EvaluateProduct();
  // The sum or product of values in order, NULL when one is.
  void AccumulateOperands(std::span<const TKestrelVariant* const> operands, char op);
  void EvaluateNegation();
  // This negation's value for a given operand.
  const TKestrelVariant& Negated(const TKestrelVariant& operand);
  void EvaluateQuotient();
  // Refuses at run time a moment in a product, quotient or negation, with
  // the operation written from the declared types when they already show
  // it.
  [[noreturn]] void RefuseMoments(std::span<const TKestrelVariant* const> operands) const;
  // The sum's terms' declared types, negations read as subtractions.
  std::vector<TSignedType> SumTermTypes() const;
  TKestrelStorageType DeclaredStorage();

  bool typed_ = false;
  // The declared result's storage, found on the first moment a sum meets.
  TKestrelStorageType declared_ = TKestrelStorageType::kNone;
  // Reused for every row: no allocation per row.
  std::vector<TSignedValue> terms_;
  std::vector<const TKestrelVariant*> operands_;
};

class TKestrelExprNodeCast : public TKestrelExprNode {
 public:
  explicit TKestrelExprNodeCast(TKestrelDataType target);
  std::unique_ptr<TKestrelExprNode> Clone() const override {
    return WithClonedChildren(std::make_unique<TKestrelExprNodeCast>(Target));
  }

  const TKestrelVariant& Evaluate() override;
  TKestrelDataType GetDataType() const override { return Target; }
  TKestrelStorageType StaticStorageType() const override { return targetStorage_; }

  TKestrelDataType Target;

 private:
  TKestrelStorageType targetStorage_;
};

}  // namespace kestrel
