/*
 * Decides, from the types of a sum's signed terms, whether a moment sum is a shift, a date plus a
 * time, or a day count, and then evaluates it on actual values. PlanMomentSum is the single
 * decision point: MomentSumDataType asks it for the declared type, and EvaluateMomentSum asks it
 * again from the runtime types before computing. Evaluation converts every moment to milliseconds
 * since the start of day 0 and keeps the number terms as days. It then builds a DATE, a DATETIME,
 * an integer day count or a floating day count, throwing when the result falls outside the
 * calendar.
 */
#include "kestrel/sql/expressions/date_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kestrel/sql/expressions/expr_node.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/date_time.h"
#include "platform/text.h"

namespace kestrel {
namespace {

using ST = TKestrelStorageType;
using DT = TKestrelDataType;

constexpr long double kMSecsPerDay = platform::kMSecsPerDay;

// The day number of 9999-12-31, the calendar's last day (day 1 is
// 0001-01-01).
int32_t LastDayNumber() {
  // Computed once, on first use, and reused by every range check.
  static const int32_t last =
      static_cast<int32_t>(platform::EncodeDate(platform::kMaxYear, 12, 31)) + platform::kDateDelta;
  return last;
}

bool IsTextDataType(DT type) {
  return IsStringDataType(type) || IsWideStringDataType(type);
}

// A type as an operation's description writes it: "INTEGER", "DATE".
std::string TypeWord(DT type) {
  // kNone stands for a NULL literal, so it is shown as "NULL" rather than as a type name.
  return type == DT::kNone ? "NULL" : platform::UpperCase(DataTypeDisplayName(type));
}

std::string DescribeSum(std::span<const TSignedType> terms) {
  std::string text;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i > 0) {
      // Only a leading negative term gets a bare minus; later terms get a spaced sign, e.g. "-DATE
      // + INTEGER" or "DATE - DATE + INTEGER".
      text += terms[i].Negative ? " - " : " + ";
    } else if (terms[i].Negative) {
      text += "-";
    }
    text += TypeWord(terms[i].Type);
  }
  return text;
}

// What a sum with a moment computes.
enum class TMomentSum {
  kShift,        // one moment + or - days: a moment of its type
  kDateAndTime,  // a DATE + a TIME (+ or - days): a DATETIME
  kDayCount,     // a moment - a moment: days
};

struct TMomentPlan {
  TMomentSum Kind = TMomentSum::kShift;
  ST Positive = ST::kNone;   // the added moment (the DATE of date + time)
  ST Negative = ST::kNone;   // the subtracted moment of a day count
  ST TextAs = ST::kNone;     // the type a text term is read as
  bool WholeNumbers = true;  // every number term an integer type
  DT Result = DT::kNone;
};

// The rule of date_arithmetic.h over the terms' types; refuses what it does
// not allow.
TMomentPlan PlanMomentSum(std::span<const TSignedType> terms) {
  // The first moment term in the list decides how every text term is read, so in TIME +
  // '2020-01-01' the text is read as a TIME. With no moment term, TextAs stays kNone.
  TMomentPlan plan;
  for (const TSignedType& term : terms) {
    const ST storage = DataTypeToStorageType(term.Type);
    if (IsMomentStorageType(storage)) {
      plan.TextAs = storage;
      break;
    }
  }
  // Each moment or text term's storage type is collected by sign, and its count and type pick the
  // kind of sum. Number terms only feed WholeNumbers.
  std::vector<ST> positives;
  std::vector<ST> negatives;
  for (const TSignedType& term : terms) {
    const ST storage = DataTypeToStorageType(term.Type);
    if (term.Type == DT::kNone) {
      continue;  // a NULL literal: the sum is NULL whatever it is
    }
    // A text term counts as a moment of the TextAs type, so DATE - '2020-01-01' is a day count
    // between two DATEs.
    if (IsMomentStorageType(storage) || IsTextDataType(term.Type)) {
      (term.Negative ? negatives : positives)
          .push_back(IsMomentStorageType(storage) ? storage : plan.TextAs);
    } else if (IsNumericStorageType(storage)) {
      // A single non-integer term, e.g. a FLOAT 1.0, makes a date - date count a DOUBLE even when
      // the value is whole.
      plan.WholeNumbers = plan.WholeNumbers && IsIntegerStorageType(storage);
    } else {
      RefuseMomentArithmetic(DescribeSum(terms));
    }
  }
  const auto has = [](const std::vector<ST>& moments, ST type) {
    return std::find(moments.begin(), moments.end(), type) != moments.end();
  };
  // A single added moment that is not a TIME is a shift. Its result is DATE only for a DATE; a
  // DATETIME or TIMESTAMP shifts to DATETIME.
  if (negatives.empty() && positives.size() == 1 && positives[0] != ST::kTime) {
    plan.Kind = TMomentSum::kShift;
    plan.Positive = positives[0];
    plan.Result = positives[0] == ST::kDate ? DT::kDate : DT::kDateTime;
  } else if (negatives.empty() && positives.size() == 2 && has(positives, ST::kDate) &&
             has(positives, ST::kTime)) {
    plan.Kind = TMomentSum::kDateAndTime;
    plan.Positive = ST::kDate;
    plan.Result = DT::kDateTime;
  } else if (negatives.size() == 1 && positives.size() == 1 && positives[0] != ST::kTime &&
             negatives[0] != ST::kTime) {
    // Example: DATE - DATE + INTEGER gives LARGEINT, DATE - DATE + 0.5 gives DOUBLE, and DATETIME
    // - DATE always gives DOUBLE.
    plan.Kind = TMomentSum::kDayCount;
    plan.Positive = positives[0];
    plan.Negative = negatives[0];
    plan.Result = positives[0] == ST::kDate && negatives[0] == ST::kDate && plan.WholeNumbers
                      ? DT::kLargeInt
                      : DT::kDouble;
  } else {
    // This refuses, among others, DATE + DATE, a sum whose moments are all subtracted (e.g.
    // INTEGER - DATE), TIME alone, and two subtracted moments.
    RefuseMomentArithmetic(DescribeSum(terms));
  }
  return plan;
}

[[noreturn]] void RefuseOutOfRange() {
  throw EKestrelException("Date arithmetic gives a moment out of range (years 1 to 9999)",
                          kMomentOutOfRange);
}

// A moment as milliseconds since the start of day 0; a TIME is a time of
// day on day 0.
long double MomentMSecs(const TKestrelVariant& value) {
  // For a DATE this uses the day number alone, for a TIME only the milliseconds into the day, and
  // for any other moment the day number and the milliseconds together.
  switch (value.DataType()) {
    case ST::kDate:
      return value.AsDateNumber() * kMSecsPerDay;
    case ST::kTime:
      return value.AsTimeNumber();
    default: {
      const platform::TimeStamp stamp = value.AsDateTimePair();
      return stamp.date * kMSecsPerDay + stamp.time;
    }
  }
}

void StoreDateTime(long double msecs, TKestrelVariant& result) {
  // Fractional days can leave fractional milliseconds; these are rounded to the nearest
  // millisecond before the split, so that the time part is a whole number.
  const long double rounded = std::nearbyint(msecs);
  const long double day = std::floor(rounded / kMSecsPerDay);
  // The range check is written as a negation so that a NaN day also fails it and is refused.
  if (!(day >= 1 && day <= LastDayNumber())) {
    RefuseOutOfRange();
  }
  platform::TimeStamp stamp;
  stamp.date = static_cast<int32_t>(day);
  // Flooring the day keeps the time part in [0, one day). For example, 2.5 days' worth of
  // milliseconds becomes day 2 plus half a day.
  stamp.time = static_cast<int32_t>(rounded - day * kMSecsPerDay);
  result.Clear(ST::kDateTime);
  result.SetAsDateTimePair(stamp);
}

// The number terms' sum in days: exact while every term is an integer.
struct TDays {
  // Whole sums only the integer terms, with an overflow check, while Any sums every number term.
  // Whole is used only for an all-integer DATE - DATE count, where it avoids rounding through long
  // double.
  int64_t Whole = 0;
  long double Any = 0;
};

}  // namespace

bool IsMomentStorageType(TKestrelStorageType type) {
  return type == ST::kDate || type == ST::kTime || type == ST::kDateTime;
}

bool IsMomentDataType(TKestrelDataType type) {
  return IsMomentStorageType(DataTypeToStorageType(type));
}

bool HoldsMoment(std::span<const TSignedType> terms) {
  for (const TSignedType& term : terms) {
    if (IsMomentDataType(term.Type)) {
      return true;
    }
  }
  return false;
}

TKestrelDataType MomentSumDataType(std::span<const TSignedType> terms) {
  return PlanMomentSum(terms).Result;
}

// The plan is made again from the values' runtime types, so a sum can be refused here even if its
// declared types passed. Terms must be non-null; each Value is dereferenced.
void EvaluateMomentSum(std::span<const TSignedValue> terms, TKestrelVariant& result) {
  std::vector<TSignedType> types;
  types.reserve(terms.size());
  for (const TSignedValue& term : terms) {
    types.push_back({StorageTypeToDataType(term.Value->DataType()), term.Negative});
  }
  const TMomentPlan plan = PlanMomentSum(types);
  TDays days;
  long double positive = 0;
  long double negative = 0;
  for (const TSignedValue& term : terms) {
    const TKestrelVariant& value = *term.Value;
    const ST type = value.DataType();
    // Text and memo terms join the moment side: they are converted into a temporary of the TextAs
    // type and never changed in place.
    if (IsMomentStorageType(type) || IsTextOrMemoType(type)) {
      TKestrelVariant read;
      const TKestrelVariant* moment = &value;
      if (!IsMomentStorageType(type)) {
        read.Assign(value, true);
        read.ConvertTo(plan.TextAs);
        moment = &read;
      }
      (term.Negative ? negative : positive) += MomentMSecs(*moment);
      continue;
    }
    const long double number = IsIntegerStorageType(type)
                                   ? static_cast<long double>(value.AsLargeInt())
                                   : value.AsDouble();
    // Integer terms are added to both sums, while FLOAT terms go to Any only.
    if (IsIntegerStorageType(type)) {
      days.Whole =
          CheckedInteger(days.Whole, term.Negative ? -value.AsLargeInt() : value.AsLargeInt(), '+');
    }
    days.Any += term.Negative ? -number : number;
  }
  // A FLOAT term of infinity or NaN would give a meaningless moment, so it is refused before any
  // case is built.
  if (!std::isfinite(days.Any)) {
    RefuseOutOfRange();
  }
  switch (plan.Kind) {
    case TMomentSum::kShift:
      if (plan.Positive == ST::kDate) {
        // Only the value counts, not the type: DATE + 1.0 is accepted, but DATE + 1.5 throws
        // 30442.
        if (std::trunc(days.Any) != days.Any) {
          char text[64];
          std::snprintf(text, sizeof text, "%.15Lg", days.Any);
          throw EKestrelException("A DATE moves by whole days only, not by %s days",
                                  {std::string(text)}, kDateFractionRefused);
        }
        // positive is an exact multiple of a day here, so the division gives back the DATE's day
        // number; DATE + 3 becomes day + 3.
        const long double day = positive / kMSecsPerDay + days.Any;
        if (!(day >= 1 && day <= LastDayNumber())) {
          RefuseOutOfRange();
        }
        result.Clear(ST::kDate);
        result.SetAsDateNumber(static_cast<int32_t>(day));
        return;
      }
      StoreDateTime(positive + days.Any * kMSecsPerDay, result);
      return;
    case TMomentSum::kDateAndTime:
      // positive already holds the DATE's milliseconds plus the TIME's milliseconds into the day;
      // negative is always zero in this case.
      StoreDateTime(positive + days.Any * kMSecsPerDay, result);
      return;
    case TMomentSum::kDayCount:
      if (plan.Result == DT::kLargeInt) {
        // Both moments are DATEs, so the difference is a whole number of days. Whole then adds the
        // number terms with an overflow check.
        const auto count = static_cast<int64_t>((positive - negative) / kMSecsPerDay);
        result.Clear(ST::kSignedInt64);
        result.SetAsLargeInt(CheckedInteger(count, days.Whole, '+'));
        return;
      }
      // Here any time parts remain as a fraction; e.g. noon minus midnight of the same day gives
      // 0.5.
      result.Clear(ST::kFloat);
      result.SetAsDouble(static_cast<double>((positive - negative) / kMSecsPerDay + days.Any));
      return;
  }
}

void RefuseMomentArithmetic(const std::string& operation) {
  throw EKestrelException(
      "Date arithmetic '%s' is not allowed: a date takes + or - a number of days, - another date, "
      "or + a time",
      {operation}, kMomentArithmeticRefused);
}

std::string DescribeOperation(char op, std::span<const TKestrelDataType> operands) {
  std::vector<TSignedType> terms;
  // A negation describes only its first operand, with a leading minus, e.g. "-TIME".
  if (op == '-') {
    terms.push_back({operands.front(), true});
    return DescribeSum(terms);
  }
  std::string text;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (i > 0) {
      // Any op other than '*' is written as a division: "DATE / INTEGER".
      text += op == '*' ? " * " : " / ";
    }
    text += TypeWord(operands[i]);
  }
  return text;
}

}  // namespace kestrel
