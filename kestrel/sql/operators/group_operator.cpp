/*
 * Implements GROUP BY over input that it asks to be sorted by the group columns. The constructor
 * resolves the group columns and sets that sort order, SetSelectList checks that plain items are
 * grouped, and Execute first narrows a join input to the columns read. ProduceRows binds the
 * computed columns to the input cursor's record, walks the sorted rows as runs of equal keys,
 * resets and accumulates aggregates for each run, and hands each run to the sink while the cursor
 * stands on its last row. ResolveStoredKeys sets keyCursor_ and storedKeys_, which StoreKeyBytes
 * and SameGroup then read.
 */
#include "kestrel/sql/operators/group_operator.h"

#include <algorithm>
#include <cstring>

#include "kestrel/sql/expressions/nodes_basic.h"
#include "kestrel/sql/expressions/nodes_subquery.h"
#include "kestrel/sql/operators/join_operator.h"
#include "kestrel/sql/operators/key_probe.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

TKestrelAOGroupBy::TKestrelAOGroupBy(const TKestrelAOContext& context,
                                     std::unique_ptr<TKestrelAO> input,
                                     const TKestrelFields& groupColumns)
    : TKestrelAO(context, std::move(input), nullptr) {
  LinkInputColumns(true);
  std::vector<int> numbers;
  std::vector<std::string> sortNames;
  for (std::size_t i = 0; i < groupColumns.size(); ++i) {
    const TKestrelSelectListItem& item = groupColumns[i];
    // The count must be exactly one, so an unknown name (zero) and an ambiguous one (more than
    // one) both throw 10343.
    const int count = FindColumnNumbers(item.FieldName, item.TableName, true, numbers);
    if (count != 1) {
      throw EKestrelException(
          "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
          "FieldExists = %d",
          {item.TableName, item.FieldName, static_cast<int>(i), count}, 10343);
    }
    groupColumns_.push_back(numbers.front());
    const TKestrelFieldLink& column = columns_[static_cast<std::size_t>(numbers.front())];
    // The sort names come from the input operator's own column list through the linked column's
    // FieldNo, so the input sorts by the same columns the groups are read from.
    sortNames.push_back(left_->Columns()[static_cast<std::size_t>(column.FieldNo)].Name);
  }
  if (!sortNames.empty()) {
    // With no GROUP BY columns no sort is requested; ProduceRows then treats all rows as one
    // group.
    left_->SetSortOrder(sortNames, {}, {}, "");
  }
}

void TKestrelAOGroupBy::SetSelectList(TKestrelFields& selectList, bool distinct) {
  std::vector<int> numbers;
  for (const TKestrelSelectListItem& item : selectList) {
    if (item.IsExpression) {
      continue;
    }
    // For "t.*" every column of t must be grouped, since each number found is checked below.
    const std::string name = item.AllTableFields ? "*" : item.FieldName;
    if (FindColumnNumbers(name, item.TableName, true, numbers) == 0) {
      throw EKestrelException("Cannot find field %s in table %s", {item.FieldName, item.TableName},
                              10341);
    }
    for (int number : numbers) {
      // Example: GROUP BY a with SELECT a, b finds b's number missing from groupColumns_ and
      // throws 10342; expressions were skipped above, so an aggregate over b passes.
      if (std::find(groupColumns_.begin(), groupColumns_.end(), number) == groupColumns_.end()) {
        throw EKestrelException(
            "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', "
            "FieldNo = %d, Found field name = '%s'",
            {item.TableName, item.FieldName, number,
             columns_[static_cast<std::size_t>(number)].Name},
            10342);
      }
    }
  }
  if (selectList.empty()) {
    // SELECT * of a grouped query shows the group columns, in the order of
    // the columns of the input (as "*" lists them), not of GROUP BY.
    std::vector<int> shown = groupColumns_;
    // Example: GROUP BY c, a, where a is column 0 and c is column 2, shows column 0 and then
    // column 2.
    std::sort(shown.begin(), shown.end());
    for (int number : shown) {
      MakeVisible(number, columns_[static_cast<std::size_t>(number)].DisplayName);
    }
    return;
  }
  TKestrelAO::SetSelectList(selectList, distinct);
}

namespace {

// Adds the column numbers of op that the fields under node name; false
// when the node holds a subquery.
bool CollectFieldColumns(const TKestrelExprNode& node, const TKestrelAO& op,
                         std::vector<int>& columns) {
  // A subquery fails the whole walk, so the caller gives up narrowing rather than miss columns the
  // subquery reads.
  if (dynamic_cast<const TKestrelExprNodeSubQuery*>(&node) != nullptr) {
    return false;
  }
  if (const auto* field = dynamic_cast<const TKestrelExprNodeField*>(&node)) {
    TKestrelColumnBinding binding;
    // A field that matches no column adds nothing; otherwise the column the binding reports is
    // added.
    if (op.FindColumns(field->TableName, field->FieldName, &binding) >= 1) {
      columns.push_back(binding.ColumnNo);
    }
  }
  for (const auto& child : node.Children) {
    if (child != nullptr && !CollectFieldColumns(*child, op, columns)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void TKestrelAOGroupBy::Execute(bool fetchResult) {
  // Narrowing is done before the base Execute, so the join materialises the reduced column set.
  NarrowInput();
  TKestrelAO::Execute(fetchResult);
}

void TKestrelAOGroupBy::NarrowInput() {
  // Only a join input is narrowed; any other input keeps all its columns.
  if (dynamic_cast<TKestrelAOJoin*>(left_.get()) == nullptr) {
    return;
  }
  std::vector<int> own = groupColumns_;
  own.insert(own.end(), visible_.begin(), visible_.end());
  const auto collect = [&](const TKestrelExpression* expression) {
    return expression == nullptr || expression->Root() == nullptr ||
           CollectFieldColumns(*expression->Root(), *this, own);
  };
  for (const TKestrelFieldLink& column : columns_) {
    // Every computed column is scanned, visible or not, and a subquery in any of them or in HAVING
    // cancels narrowing.
    if (column.Computed && !collect(column.Expression.get())) {
      return;
    }
  }
  if (!collect(condition_.get())) {
    return;
  }
  std::vector<int> inputColumns;
  for (int number : own) {
    const TKestrelFieldLink& column = columns_[static_cast<std::size_t>(number)];
    // Computed columns and columns of another owner have no input field to keep.
    if (!column.Computed && column.Owner == left_.get()) {
      inputColumns.push_back(column.FieldNo);
    }
  }
  left_->NarrowVisible(inputColumns);
}

namespace {

// The grouping operator's columns as its expressions see them, with the
// record layout of the input cursor's field for a plain input column.
class TInputLayout : public TKestrelExpressionOperator {
 public:
  TInputLayout(TKestrelAO& group, TKestrelLocalCursor& input) : group_(group), input_(input) {}

  int FindColumns(std::string_view tableName, std::string_view fieldName,
                  TKestrelColumnBinding* binding) const override {
    // Computed columns' own expressions are bound here: they see the
    // source columns only.
    const int count = group_.FindSourceColumns(tableName, fieldName, binding);
    // Only an unambiguous match with a binding to fill is re-laid; otherwise the binding stays as
    // FindSourceColumns set it and the value is read through ReadColumn.
    if (count == 1 && binding != nullptr) {
      AddLayout(*binding);
    }
    return count;
  }
  void ReadColumn(int32_t columnNo, TKestrelVariant& value) override {
    group_.ReadColumn(columnNo, value);
  }
  TKestrelExpressionOperator* Left() override { return group_.Left(); }
  TKestrelExpressionOperator* Right() override { return group_.Right(); }
  TKestrelJoinKind JoinKind() const override { return group_.JoinKind(); }
  void AttachCondition(std::unique_ptr<TKestrelExpression> condition) override {
    group_.AttachCondition(std::move(condition));
  }

 private:
  void AddLayout(TKestrelColumnBinding& binding) const {
    const TKestrelFieldLink& column = group_.Columns()[static_cast<std::size_t>(binding.ColumnNo)];
    TKestrelAO* input = group_.LeftAO();
    // Computed columns, copies of another column and columns of another operator have no field of
    // their own in the input record.
    if (column.Computed || column.CopyOf >= 0 || column.Owner != input) {
      return;
    }
    const int fieldNo = InputFieldNo(*input, column.FieldNo);
    // A negative field number or one outside the cursor's field list leaves the binding as it is.
    if (fieldNo < 0 || fieldNo >= input_.TableFields().Count()) {
      return;
    }
    const TKestrelFieldDef& field = *input_.TableFields().Items(fieldNo);
    // What ReadColumn would read: the field's value as stored. BLOB fields
    // are decoded through the table and keep that path.
    if (IsBlobStorageType(field.StorageType()) || field.StorageType() != binding.StorageType) {
      return;
    }
    const TKestrelColumnBinding layout = TKestrelColumnBinding::ForField(fieldNo, field);
    // Only the field number, offset and size are replaced; the rest of the binding keeps what
    // FindSourceColumns set.
    binding.FieldNo = layout.FieldNo;
    binding.DataOffset = layout.DataOffset;
    binding.DataSize = layout.DataSize;
  }

  TKestrelAO& group_;
  TKestrelLocalCursor& input_;
};

}  // namespace

void TKestrelAOGroupBy::BindToInputRecords(TKestrelLocalCursor& input) {
  inputLayout_ = std::make_unique<TInputLayout>(*this, input);
  for (TKestrelFieldLink& column : columns_) {
    if (column.Computed && column.Expression != nullptr) {
      column.Expression->BindToOperator(*inputLayout_);
      // The buffer is the input cursor's, so the bound offsets read whichever row the cursor
      // stands on.
      column.Expression->SetRecordBuffer(input.RecordBuffer());
    }
  }
}

void TKestrelAOGroupBy::ResetAggregates() {
  for (TKestrelFieldLink& column : columns_) {
    if (column.Computed) {
      column.Expression->ResetAggregate();
    }
  }
  // HAVING is reset and fed with the same rows, so its aggregates cover the same group as the
  // columns'.
  if (condition_ != nullptr) {
    condition_->ResetAggregate();
  }
}

void TKestrelAOGroupBy::Accumulate() {
  for (TKestrelFieldLink& column : columns_) {
    if (column.Computed) {
      column.Expression->Accumulate();
    }
  }
  if (condition_ != nullptr) {
    condition_->Accumulate();
  }
}

void TKestrelAOGroupBy::ResolveStoredKeys(TKestrelLocalCursor& input) {
  keyCursor_ = &input;
  // Every key starts unresolved (Field null), so a group column with no field in this cursor, or a
  // BLOB one, is always compared as a value.
  storedKeys_.assign(groupColumns_.size(), TStoredKey());
  for (std::size_t i = 0; i < groupColumns_.size(); ++i) {
    const TKestrelStoredField source = StoredSource(groupColumns_[i]);
    // A column whose stored source lies in another cursor cannot be read from this record.
    if (source.Cursor != &input) {
      continue;
    }
    const TKestrelFieldDef& field = *input.TableFields().Items(source.FieldNo);
    if (IsBlobStorageType(field.StorageType())) {
      continue;
    }
    storedKeys_[i].Field = &field;
    storedKeys_[i].FieldNo = source.FieldNo;
    // Bytes is sized to the field's data size once here; StoreKeyBytes reuses it for every group.
    storedKeys_[i].Bytes.assign(static_cast<std::size_t>(field.DataSize()), 0);
  }
}

void TKestrelAOGroupBy::StoreKeyBytes() {
  const uint8_t* record = keyCursor_->RecordBuffer();
  for (TStoredKey& key : storedKeys_) {
    if (key.Field == nullptr) {
      continue;
    }
    // The null flag is kept apart from the bytes, since a null field's bytes are never compared.
    key.Null = IsFieldNull(record, key.FieldNo);
    std::memcpy(key.Bytes.data(), record + key.Field->DataOffset(), key.Bytes.size());
  }
}

bool TKestrelAOGroupBy::SameGroup(std::vector<TKestrelVariant>& stored, TKestrelVariant& scratch) {
  const uint8_t* record = keyCursor_->RecordBuffer();
  for (std::size_t i = 0; i < groupColumns_.size(); ++i) {
    const TStoredKey& key = storedKeys_[i];
    // Fast path: the same null state, and either both null or identical bytes, means this column
    // matches without reading a value.
    if (key.Field != nullptr && IsFieldNull(record, key.FieldNo) == key.Null &&
        (key.Null ||
         std::memcmp(record + key.Field->DataOffset(), key.Bytes.data(), key.Bytes.size()) == 0)) {
      continue;
    }
    // Otherwise, including a resolved key whose null state or bytes differ, the column is read as
    // a value and compared with the group's stored value; kBothNull counts as equal, so NULL
    // groups with NULL.
    ReadColumn(groupColumns_[i], scratch);
    const TKestrelCompareCode code = scratch.Compare(stored[i], true, false, false);
    if (code != TKestrelCompareCode::kEqual && code != TKestrelCompareCode::kBothNull) {
      return false;
    }
  }
  return true;
}

void TKestrelAOGroupBy::ProduceRows(const TRowSink& sink) {
  TKestrelLocalCursor& input = left_->RowCursor();
  BindToInputRecords(input);
  // With no group columns all rows form one group.
  if (groupColumns_.empty()) {
    ResetAggregates();
    bool any = false;
    for (TKestrelNavigationResult found = input.First(); found == TKestrelNavigationResult::kFound;
         found = input.Next()) {
      CheckCancelled();
      any = true;
      Accumulate();
    }
    const bool aggregates = std::any_of(columns_.begin(), columns_.end(),
                                        [](const TKestrelFieldLink& c) { return c.Aggregate; });
    // Example: an empty input with COUNT(*) still gives one row, while an empty input with no
    // aggregate column gives none.
    if (any || aggregates) {
      sink();
    }
    return;
  }
  // stored keeps the group's values for SameGroup's value path; scratch is reused for every read.
  std::vector<TKestrelVariant> stored(groupColumns_.size());
  TKestrelVariant scratch;
  ResolveStoredKeys(input);
  TKestrelNavigationResult found = input.First();
  while (found == TKestrelNavigationResult::kFound) {
    ResetAggregates();
    for (std::size_t i = 0; i < groupColumns_.size(); ++i) {
      ReadColumn(groupColumns_[i], scratch);
      // Values are copied out of scratch, which the next read overwrites.
      stored[i].Assign(scratch, true);
    }
    StoreKeyBytes();
    Accumulate();
    // The loop stops on the first row of the next group or at the end; a group's rows are adjacent
    // only because of the sort order the constructor set.
    while ((found = input.Next()) == TKestrelNavigationResult::kFound &&
           SameGroup(stored, scratch)) {
      CheckCancelled();
      Accumulate();
    }
    // Back onto the group's last row, which the produced row reads.
    if (found == TKestrelNavigationResult::kFound) {
      // Example: with keys A, A, B the run ends with the cursor on the B row; Prior returns to the
      // second A row, the sink reads it, and Next moves back onto B to start its group.
      input.Prior();
    } else {
      // At the end the cursor is past the last row, so Last puts it back on the final group's last
      // row.
      input.Last();
    }
    // A false from the sink stops producing rows.
    if (!sink()) {
      return;
    }
    found = input.Next();
  }
}

}  // namespace kestrel
