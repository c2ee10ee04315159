/*
 * Evaluates the leaves of an expression tree: constants, which return their stored value and load
 * number types straight into a native number, and column references. A column node first binds to
 * an operator or a cursor, keeping that source and the column binding it reports. Evaluate then
 * either asks the source for the value, when the binding has no record layout, or decodes the
 * column from the record buffer set through SetRecordBuffer, pointing into its bytes. Blobs and
 * memos are the exception and are read by the source. ResolvePseudonyms can rewrite an unqualified
 * field to the column a select-list alias names.
 */
#include "kestrel/sql/expressions/nodes_basic.h"

#include <cstring>

#include "kestrel/sql/expressions/select_list.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

using ST = TKestrelStorageType;

TKestrelDataType TKestrelExprNodeConst::GetDataType() const {
  return StorageTypeToDataType(Value.DataType());
}

int32_t TKestrelExprNodeConst::GetDataSize() const {
  // Only text and memo constants report a size: the text length, clamped so a negative length
  // gives 0. Every other type reports 0.
  return IsTextOrMemoType(Value.DataType()) ? std::max(Value.TextLength(), 0) : 0;
}

bool TKestrelExprNodeConst::EvaluateNumber(TKestrelNumber& number) {
  // A NULL constant, or one of a type that does not load into a number, takes the base class's
  // path.
  if (Value.IsNull() || !IsNumberType(Value.DataType())) {
    return TKestrelExprNode::EvaluateNumber(number);
  }
  LoadNumber(Value.Data(), Value.DataType(), number);
  return true;
}

std::unique_ptr<TKestrelExprNodeConst> MakeTextConst(std::string_view text) {
  auto node = std::make_unique<TKestrelExprNodeConst>();
  if (text.empty()) {
    // '' is an empty text, not NULL: '' LIKE '%' holds.
    const char zero = 0;
    node->Value.SetData(&zero, 1, true, ST::kString);
  } else {
    node->Value.Clear(ST::kString);
    node->Value.SetAsString(text);
  }
  return node;
}

std::string TKestrelExprNodeField::QualifiedName() const {
  return TableName.empty() ? FieldName : TableName + "." + FieldName;
}

void TKestrelExprNodeField::Bind(TKestrelColumnSource& source,
                                 const TKestrelColumnBinding& binding) {
  source_ = &source;
  binding_ = binding;
  Value.Clear(binding.StorageType);
}

void TKestrelExprNodeField::BindToOperator(TKestrelExpressionOperator& op) {
  TKestrelColumnBinding binding;
  // An operator needs exactly one match. Zero matches and several ambiguous matches give the same
  // error, naming the qualified field.
  if (op.FindColumns(TableName, FieldName, &binding) != 1) {
    throw EKestrelException("Field '%s' not found", {QualifiedName()}, 30197);
  }
  Bind(op, binding);
}

void TKestrelExprNodeField::BindToCursor(TKestrelColumnSource& cursor) {
  TKestrelColumnBinding binding;
  // A cursor accepts any positive match count; only zero fails, and the message names the field
  // alone.
  if (cursor.FindColumns(TableName, FieldName, &binding) < 1) {
    throw EKestrelException("Field '%s' not found", {FieldName}, 30115);
  }
  Bind(cursor, binding);
}

const TKestrelVariant& TKestrelExprNodeField::Evaluate() {
  if (source_ == nullptr) {
    throw EKestrelException("Dataset and AO not assigned", 30196);
  }
  // Without a record layout the source produces the value itself, so no record buffer is needed on
  // this path.
  if (!binding_.HasRecordLayout()) {
    source_->ReadColumn(binding_.ColumnNo, Value);
    return Value;
  }
  // A layout binding reads from the row buffer, so SetRecordBuffer must have been called before
  // evaluating.
  if (record_ == nullptr) {
    throw EKestrelException("Dataset and AO not assigned", 30196);
  }
  const ST type = binding_.StorageType;
  if (IsFieldNull(record_, binding_.FieldNo)) {
    // NULL keeps the column's storage type, so a NULL value is still typed.
    Value.SetData(nullptr, 0, false, type);
    return Value;
  }
  const uint8_t* data = record_ + binding_.DataOffset;
  int32_t size = binding_.DataSize;
  switch (type) {
    case ST::kChar:
    case ST::kString: {
      // The scan is bounded to size - 1 bytes so a field with no zero byte still stops. For
      // example, DataSize 11 holding "abc" gives length 3 and size 4, the terminator included.
      const auto length = static_cast<int32_t>(
          strnlen(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size - 1)));
      size = length == 0 ? 0 : length + 1;  // an empty text is NULL, as in stored records
      break;
    }
    case ST::kWideChar:
    case ST::kWideString: {
      int32_t units = 0;
      // Counts two-byte units up to the first zero unit, at most size / 2 - 1 of them. For
      // example, DataSize 10 holding two units gives size (2 + 1) * 2 = 6.
      while (units < size / 2 - 1 && (data[units * 2] | data[units * 2 + 1]) != 0) {
        ++units;
      }
      size = units == 0 ? 0 : (units + 1) * 2;
      break;
    }
    case ST::kBlob:
    case ST::kMemo:
    case ST::kWideMemo:
      // Blob and memo contents are not inline in the record, so the source fills Value from the
      // record and binding.
      source_->ReadBlob(record_, binding_, Value);
      return Value;
    default:
      break;
  }
  // A non-empty value points into the record buffer, so it reflects whatever row that buffer
  // holds.
  Value.SetData(size > 0 ? data : nullptr, size, false, type);
  return Value;
}

bool TKestrelExprNodeField::EvaluateNumber(TKestrelNumber& number) {
  // The direct read needs a bound record layout and a number type. Operator-bound or other columns
  // fall back to the base class.
  if (source_ == nullptr || record_ == nullptr || !binding_.HasRecordLayout() ||
      !IsNumberType(binding_.StorageType)) {
    return TKestrelExprNode::EvaluateNumber(number);
  }
  if (IsFieldNull(record_, binding_.FieldNo)) {
    // Returning false tells the caller the value is NULL.
    return false;
  }
  LoadNumber(record_ + binding_.DataOffset, binding_.StorageType, number);
  return true;
}

TKestrelDataType TKestrelExprNodeField::GetDataType() const {
  if (source_ == nullptr || binding_.DataType == TKestrelDataType::kNone) {
    throw EKestrelException("Cannot determine expression type", 30284);
  }
  return binding_.DataType;
}

int32_t TKestrelExprNodeField::GetDataSize() const {
  return binding_.Size;
}

bool TKestrelExprNodeField::CanEvaluateOn(const TKestrelExpressionOperator& op) const {
  // Uses the same exactly-one-match rule as BindToOperator, so the answer matches whether binding
  // would succeed.
  return op.FindColumns(TableName, FieldName, nullptr) == 1;
}

void TKestrelExprNodeField::ResolvePseudonyms(const std::vector<TKestrelSelectListItem>& selectList,
                                              const TKestrelExpressionOperator* sources) {
  // A qualified name, or one a source column already answers, is left alone, so a real column
  // always wins over an alias.
  if (!TableName.empty() ||
      (sources != nullptr && sources->FindColumns(TableName, FieldName, nullptr) > 0)) {
    return;
  }
  for (const TKestrelSelectListItem& item : selectList) {
    // Only plain column items with an alias count, compared without regard to case. The first
    // match rewrites both table and field.
    if (!item.IsExpression && !item.AllTableFields && !item.Pseudonym.empty() &&
        platform::SameText(item.Pseudonym, FieldName)) {
      FieldName = item.FieldName;
      TableName = item.TableName;
      return;
    }
  }
}

TKestrelStorageType TKestrelExprNodeField::StaticStorageType() const {
  // An unbound node or a blob column reports kNone, so no fast path is chosen on its static type.
  return source_ != nullptr && !IsBlobStorageType(binding_.StorageType) ? binding_.StorageType
                                                                        : ST::kNone;
}

}  // namespace kestrel
