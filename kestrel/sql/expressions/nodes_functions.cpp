/*
 * Evaluates the built-in string and date functions, LASTAUTOINC and TOBLOB; each node writes its
 * result into its own Value and returns a reference to it. The string node's Evaluate sends each
 * operator to one helper per group. Each helper reads its arguments as UTF-8 text through TextOf,
 * works on them by character with the helpers in the anonymous namespace, and writes back through
 * StoreText, which picks a narrow or wide string type. text_ and scratch_ are per-node buffers
 * reused on every evaluation. The date node parses and formats through formater_, LASTAUTOINC asks
 * its opened table on each call, and TOBLOB returns the bytes it was built with.
 */
#include "kestrel/sql/expressions/nodes_functions.h"

#include <cstring>

#include "kestrel/storage/kestrel_exception.h"
#include "platform/date_time.h"
#include "platform/text.h"

namespace kestrel {
namespace {

using ST = TKestrelStorageType;

// Counts characters rather than bytes through platform::Utf8Length, so LENGTH and POS count a
// multi-byte character once.
int64_t CodePoints(std::string_view text) {
  return static_cast<int64_t>(platform::Utf8Length(text));
}

// The byte offset of the character with 0-based number index, or the
// text's size when it has fewer characters.
std::size_t OffsetOfChar(std::string_view text, int64_t index) {
  std::size_t at = 0;
  // Steps over one UTF-8 sequence per character: in "héllo", index 2 moves 1 byte for h and 2 for
  // é, giving offset 3. An index of 0 or less returns 0, and running off the end stops at
  // text.size().
  for (; at < text.size() && index > 0; --index) {
    at += platform::Utf8SequenceLength(text, at);
  }
  return at;
}

bool IsWideValue(const TKestrelVariant& value) {
  // A wide memo counts as wide along with the wide text types, so results built from it are
  // kWideString.
  return IsWideTextType(value.DataType()) || value.DataType() == ST::kWideMemo;
}

// A value as a date-time number: a TIME is a time of day on day 0, a DATE
// midnight of its day; other values convert.
platform::DateTime MomentOf(const TKestrelVariant& value) {
  switch (value.DataType()) {
    case ST::kTime:
      return value.AsTime();
    case ST::kDate:
      return value.AsDate();
    default:
      return value.AsDateTime();
  }
}

void StoreInteger(TKestrelVariant& value, int64_t number) {
  // Results are kept as a 4-byte signed integer, and the cast narrows the 64-bit count to fit.
  const auto v = static_cast<int32_t>(number);
  value.SetData(&v, 4, true, ST::kSignedInt32);
}

}  // namespace

// String functions.

std::string_view TKestrelExprNodeStringFunction::TextOf(const TKestrelVariant& value,
                                                        std::string& scratch) const {
  // Narrow text and memo are viewed in place without a copy, ending at the first NUL byte or at
  // Size(), whichever comes first.
  if (IsNarrowTextType(value.DataType()) || value.DataType() == ST::kMemo) {
    const auto* chars = reinterpret_cast<const char*>(value.Data());
    return {chars, strnlen(chars, static_cast<std::size_t>(value.Size()))};
  }
  // Every other type, wide text included, is converted by AsString into the caller's scratch. The
  // view points into that buffer, so it is invalidated by the next use of the same scratch.
  scratch = value.AsString();
  return scratch;
}

void TKestrelExprNodeStringFunction::StoreText(std::string_view text, bool wide) {
  const ST type = wide ? ST::kWideString : ST::kString;
  // Clear runs only when the storage type changes, so repeated evaluations of the same kind reuse
  // Value as it is.
  if (Value.DataType() != type) {
    Value.Clear(type);
  }
  if (wide) {
    // Wide results are rebuilt as UTF-16 from the UTF-8 working text.
    Value.SetAsWideString(platform::Utf8ToUtf16(text));
  } else {
    Value.SetAsString(text);
  }
}

const TKestrelVariant& TKestrelExprNodeStringFunction::Evaluate() {
  switch (Operator) {
    case TKestrelExprOp::kConcat:
      EvaluateConcatenation();
      break;
    case TKestrelExprOp::kUpper:
    case TKestrelExprOp::kLower:
    case TKestrelExprOp::kTrim:
    case TKestrelExprOp::kLTrim:
    case TKestrelExprOp::kRTrim:
      EvaluateCase();
      break;
    case TKestrelExprOp::kLength:
      EvaluateLength();
      break;
    case TKestrelExprOp::kPos:
      EvaluatePos();
      break;
    case TKestrelExprOp::kSubstring:
      EvaluateSubstring();
      break;
    default:
      ThrowUnknownOperator(Operator, 30131);
  }
  return Value;
}

void TKestrelExprNodeStringFunction::EvaluateConcatenation() {
  // Any NULL operand makes the whole text unknown, as in arithmetic: '!' ||
  // NULL is NULL, not '!'.
  text_.clear();
  // Once any operand seen so far is wide, the result is wide, and this includes the NULL result.
  bool wide = false;
  for (const auto& child : Children) {
    const TKestrelVariant& operand = child->Evaluate();
    wide = wide || IsWideValue(operand);
    if (operand.IsNull()) {
      StoreNull(Value, wide ? ST::kWideString : ST::kString);
      return;
    }
    // Each view is appended before the next operand's TextOf can reuse scratch_.
    text_ += TextOf(operand, scratch_);
  }
  StoreText(text_, wide);
}

void TKestrelExprNodeStringFunction::EvaluateCase() {
  const TKestrelVariant& argument = Child(0).Evaluate();
  const bool wide = IsWideValue(argument);
  if (argument.IsNull()) {
    StoreNull(Value, wide ? ST::kWideString : ST::kString);
    return;
  }
  const std::string_view text = TextOf(argument, scratch_);
  // The default branch is RTRIM, because Evaluate routes only the five case and trim operators
  // here.
  switch (Operator) {
    case TKestrelExprOp::kUpper:
      text_ = platform::UpperCase(text);
      break;
    case TKestrelExprOp::kLower:
      text_ = platform::LowerCase(text);
      break;
    case TKestrelExprOp::kTrim:
      text_ = platform::Trim(text);
      break;
    case TKestrelExprOp::kLTrim:
      text_ = platform::TrimLeft(text);
      break;
    default:
      text_ = platform::TrimRight(text);
      break;
  }
  StoreText(text_, wide);
}

void TKestrelExprNodeStringFunction::EvaluateLength() {
  const TKestrelVariant& argument = Child(0).Evaluate();
  // A NULL argument gives length 0, not NULL.
  StoreInteger(Value, argument.IsNull() ? 0 : CodePoints(TextOf(argument, scratch_)));
}

void TKestrelExprNodeStringFunction::EvaluatePos() {
  const TKestrelVariant& sub = Child(0).Evaluate();
  const TKestrelVariant& text = Child(1).Evaluate();
  if (sub.IsNull() || text.IsNull()) {
    StoreInteger(Value, 0);
    return;
  }
  // The needle gets its own buffer because both views must stay valid at the same time; if both
  // used scratch_, the haystack's AsString would overwrite the needle.
  std::string subScratch;
  const std::string_view needle = TextOf(sub, subScratch);
  const std::string_view haystack = TextOf(text, scratch_);
  // An empty needle and a needle that is not found both give 0. The byte offset of a match becomes
  // a 1-based character position: POS('lo', 'héllo') finds byte 4, 'héll' is 4 characters long, so
  // the result is 5.
  const std::size_t at = needle.empty() ? std::string_view::npos : haystack.find(needle);
  StoreInteger(Value, at == std::string_view::npos ? 0 : CodePoints(haystack.substr(0, at)) + 1);
}

void TKestrelExprNodeStringFunction::EvaluateSubstring() {
  const TKestrelVariant& argument = Child(0).Evaluate();
  const bool wide = IsWideValue(argument);
  const TKestrelVariant& start = Child(1).Evaluate();
  const bool hasLength = Children.size() > 2;
  const TKestrelVariant* length = hasLength ? &Child(2).Evaluate() : nullptr;
  // A NULL text, a NULL start or a NULL explicit length gives a NULL with the argument's width.
  if (argument.IsNull() || start.IsNull() || (length != nullptr && length->IsNull())) {
    StoreNull(Value, wide ? ST::kWideString : ST::kString);
    return;
  }
  const std::string_view text = TextOf(argument, scratch_);
  // The start is 1-based and clamped, so 0 or a negative start acts as 1.
  const int64_t from = std::max<int64_t>(start.AsLargeInt(), 1) - 1;
  const std::size_t begin = OffsetOfChar(text, from);
  std::size_t end = text.size();
  if (length != nullptr) {
    // A negative length counts as 0 and gives empty text. The end is measured from begin:
    // SUBSTRING('héllo', 2, 3) spans bytes 1 to 5 and yields 'éll'. A start or length past the end
    // is cut to the text's size by OffsetOfChar.
    const int64_t count = std::max<int64_t>(length->AsLargeInt(), 0);
    end = begin + OffsetOfChar(text.substr(begin), count);
  }
  StoreText(text.substr(begin, end - begin), wide);
}

TKestrelDataType TKestrelExprNodeStringFunction::GetDataType() const {
  if (Operator == TKestrelExprOp::kLength || Operator == TKestrelExprOp::kPos) {
    return TKestrelDataType::kInteger;
  }
  // Only concatenation looks past the first argument; the type of the other operators follows
  // their first child alone.
  const std::size_t count = Operator == TKestrelExprOp::kConcat ? Children.size() : 1;
  TKestrelDataType common = TKestrelDataType::kNone;
  bool wide = false;
  for (std::size_t i = 0; i < count; ++i) {
    const TKestrelDataType type = Child(i).GetDataType();
    wide = wide || IsWideStringDataType(type);
    common = i == 0 ? type : CommonDataType(common, type);
  }
  // A common type that is not a string falls back to Varchar, or to WideVarchar when any inspected
  // child had a wide string type.
  if (IsStringDataType(common)) {
    return common;
  }
  return wide ? TKestrelDataType::kWideVarchar : TKestrelDataType::kVarchar;
}

int32_t TKestrelExprNodeStringFunction::GetDataSize() const {
  switch (Operator) {
    case TKestrelExprOp::kConcat: {
      int32_t size = 0;
      for (const auto& child : Children) {
        size += SizeOrDefault(child->GetDataSize());
      }
      return size;
    }
    case TKestrelExprOp::kLength:
    case TKestrelExprOp::kPos:
      // The integer results report size 0.
      return 0;
    default:
      return SizeOrDefault(Child(0).GetDataSize());
  }
}

// Date functions.

TKestrelExprNodeDateFunction::TKestrelExprNodeDateFunction(TKestrelExprOp op,
                                                           std::string_view format)
    : TKestrelExprNode(op), formater_(format) {}

const TKestrelVariant& TKestrelExprNodeDateFunction::Evaluate() {
  switch (Operator) {
    case TKestrelExprOp::kCurrentDateTime:
      Value.Clear(ST::kDateTime);
      Value.SetAsDateTime(platform::Now());
      break;
    case TKestrelExprOp::kCurrentDate:
      Value.Clear(ST::kDate);
      Value.SetAsDate(platform::Today());
      break;
    case TKestrelExprOp::kCurrentTime:
      Value.Clear(ST::kTime);
      // Only the time-of-day part of the current moment is kept.
      Value.SetAsTime(platform::TimeOf(platform::Now()));
      break;
    case TKestrelExprOp::kToDate: {
      const TKestrelVariant& text = Child(0).Evaluate();
      if (text.IsNull()) {
        StoreNull(Value, ST::kDateTime);
        break;
      }
      const platform::DateTime moment = formater_.ParseDate(text.AsString());
      // The parsed moment's parts choose the storage type: no date part gives a Time, a date at
      // midnight gives a Date, and anything else gives a DateTime. Because the date test comes
      // first, a moment with both parts 0 becomes a Time. GetDataType still reports DateTime for
      // all three.
      if (platform::DateOf(moment) == 0) {
        Value.Clear(ST::kTime);
        Value.SetAsTime(moment);
      } else if (platform::TimeOf(moment) == 0) {
        Value.Clear(ST::kDate);
        Value.SetAsDate(moment);
      } else {
        Value.Clear(ST::kDateTime);
        Value.SetAsDateTime(moment);
      }
      break;
    }
    case TKestrelExprOp::kToString: {
      const TKestrelVariant& moment = Child(0).Evaluate();
      if (moment.IsNull()) {
        StoreNull(Value, ST::kString);
        break;
      }
      // MomentOf lets a DATE or TIME value reach the formater as its own day or time of day.
      scratch_ = formater_.FormatDate(MomentOf(moment));
      if (Value.DataType() != ST::kString) {
        Value.Clear(ST::kString);
      }
      Value.SetAsString(scratch_);
      break;
    }
    default:
      ThrowUnknownOperator(Operator, 30130);
  }
  return Value;
}

TKestrelDataType TKestrelExprNodeDateFunction::GetDataType() const {
  switch (Operator) {
    case TKestrelExprOp::kCurrentDate:
      return TKestrelDataType::kDate;
    case TKestrelExprOp::kCurrentTime:
      return TKestrelDataType::kTime;
    case TKestrelExprOp::kCurrentDateTime:
    case TKestrelExprOp::kToDate:  // a date, a time or both, as the text holds
      return TKestrelDataType::kDateTime;
    case TKestrelExprOp::kToString:
      return TKestrelDataType::kVarchar;
    default:
      ThrowUnknownOperator(Operator, 30287);
  }
}

int32_t TKestrelExprNodeDateFunction::GetDataSize() const {
  // Only TOSTRING has a size, the formater's longest output; every other date function reports 0.
  return Operator == TKestrelExprOp::kToString ? formater_.MaxFormattedLength() : 0;
}

// LASTAUTOINC.

TKestrelExprNodeSystem::TKestrelExprNodeSystem(std::string tableName, std::string fieldName,
                                               std::shared_ptr<TKestrelOpenedTable> table,
                                               int32_t fieldNo, TKestrelDataType dataType)
    : TKestrelExprNode(TKestrelExprOp::kLastAutoInc),
      TableName(std::move(tableName)),
      FieldName(std::move(fieldName)),
      FieldDataType(dataType),
      table_(std::move(table)),
      fieldNo_(fieldNo) {
  // Value takes the storage type of the field's declared type once, here; Evaluate then only
  // writes the number.
  Value.Clear(DataTypeToStorageType(dataType));
}

const TKestrelVariant& TKestrelExprNodeSystem::Evaluate() {
  if (Operator != TKestrelExprOp::kLastAutoInc) {
    ThrowUnknownOperator(Operator, 30338);
  }
  // The value is read from the table on every evaluation and not cached, so each call sees the
  // table's current answer.
  Value.SetAsLargeInt(table_->LastAutoIncValue(fieldNo_));
  return Value;
}

// TOBLOB.

TKestrelExprNodeBLOBFunction::TKestrelExprNodeBLOBFunction(const TKestrelVariant& value)
    : TKestrelExprNode(TKestrelExprOp::kToBlob) {
  // The bytes are fixed at construction: Evaluate returns them unchanged, and Clone hands them to
  // the new node.
  Value.Assign(value, true);
}

const TKestrelVariant& TKestrelExprNodeBLOBFunction::Evaluate() {
  if (Operator != TKestrelExprOp::kToBlob) {
    ThrowUnknownOperator(Operator, 11343);
  }
  return Value;
}

}  // namespace kestrel
