#pragma once
// Arithmetic with moments (DATE, TIME, DATETIME and TIMESTAMP values): the
// one rule for what it means, used both for the declared type of an
// expression and for its value on each row.
//
// A sum of signed terms holding a moment is one of:
//   date + days, date - days      a DATE (whole days only)
//   stamp + days, stamp - days    a DATETIME (days may have a fraction)
//   date + time                   a DATETIME (and then + or - days)
//   date - date                   a number of days: LARGEINT, or FLOAT
//                                 when a number term has a fraction
//   stamp - stamp, stamp - date   a FLOAT number of days with its fraction
// where "days" is any sum of number terms. A text term is read as a
// literal of the sum's first moment's type ('2020-01-01'). Everything else
// is refused (30440): a product, a quotient or a negation of a moment, a
// sum of two dates, a date subtracted from a number, and any arithmetic on
// a TIME but date + time (a time of day has no day to count from). A
// result outside the years 1 to 9999 is refused (30441), never a wrapped
// date.

#include <span>
#include <string>

#include "kestrel/storage/values/data_types.h"
#include "kestrel/storage/values/variant.h"

namespace kestrel {

inline constexpr int kMomentArithmeticRefused = 30440;
inline constexpr int kMomentOutOfRange = 30441;
inline constexpr int kDateFractionRefused = 30442;

// A term of a sum: its declared type, or its value, and its sign.
struct TSignedType {
  TKestrelDataType Type = TKestrelDataType::kNone;
  bool Negative = false;
};
struct TSignedValue {
  const TKestrelVariant* Value = nullptr;
  bool Negative = false;
};

bool IsMomentStorageType(TKestrelStorageType type);
bool IsMomentDataType(TKestrelDataType type);

// True when the sum's terms hold a moment, so that the rule above applies.
bool HoldsMoment(std::span<const TSignedType> terms);
// The declared type of a sum that holds a moment; throws 30440 for a sum
// the rule refuses.
TKestrelDataType MomentSumDataType(std::span<const TSignedType> terms);
// The value of a sum that holds a moment and no NULL, into result.
void EvaluateMomentSum(std::span<const TSignedValue> terms, TKestrelVariant& result);

// "Date arithmetic '%s' is not allowed..." (30440) for an operation written
// out from its operand types ("DATE * INTEGER", "-DATE").
[[noreturn]] void RefuseMomentArithmetic(const std::string& operation);
// A product or quotient (op '*' or '/') of operands of these types, or a
// negation (op '-', one operand), written out for the refusal.
std::string DescribeOperation(char op, std::span<const TKestrelDataType> operands);

}  // namespace kestrel
