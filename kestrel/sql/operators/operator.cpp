/*
 * Implements the base query operator. Each operator owns up to two inputs and a list of column
 * links. A column is read by following a copy to its original, from the operator's result table
 * once materialised, by evaluating its expression, or from the input that owns it. Execute runs
 * the inputs, binds the condition and calls Materialize. Materialize creates a result table (or
 * the target table), passes each row ProduceRows offers through the condition, DISTINCT, row limit
 * and TOP into it, and sets its order; parents then read it through RowCursor or OpenResultCursor.
 * The select-list, sort and limit setters only record settings that DefineResult and Materialize
 * apply later.
 */
#include "kestrel/sql/operators/operator.h"

#include <algorithm>
#include <cstring>

#include "kestrel/engine/engine.h"
#include "kestrel/sql/expressions/cursor_filter.h"
#include "kestrel/sql/operators/top_rows.h"
#include "kestrel/storage/cursors/session.h"
#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/streams/kestrel_stream.h"
#include "platform/text.h"

namespace kestrel {

// Copies the descriptive members plus Owner and FieldNo. CopyOf, Computed, Expression and
// ResultFieldNo keep a default link's values, so the copy carries no expression and is neither a
// copy nor a stored field until the caller makes it one.
TKestrelFieldLink TKestrelFieldLink::CopyPlain() const {
  TKestrelFieldLink copy;
  copy.Name = Name;
  copy.DisplayName = DisplayName;
  copy.SourceName = SourceName;
  copy.TableName = TableName;
  copy.TableAlias = TableAlias;
  copy.DataType = DataType;
  copy.Size = Size;
  copy.Owner = Owner;
  copy.Hidden = Hidden;
  copy.FieldNo = FieldNo;
  return copy;
}

// Links every shown column of the left input, numbered by its position in the input's full column
// list. With hide set they are all hidden, so only lookups that include hidden columns find them.
void TKestrelAO::LinkInputColumns(bool hide) {
  const std::vector<TKestrelFieldLink>& inputColumns = left_->Columns();
  for (int i = 0; i < static_cast<int>(inputColumns.size()); ++i) {
    if (inputColumns[static_cast<std::size_t>(i)].Hidden) {
      continue;
    }
    TKestrelFieldLink link = inputColumns[static_cast<std::size_t>(i)].CopyPlain();
    link.Owner = left_.get();
    link.FieldNo = i;
    link.Hidden = hide;
    link.Computed = false;
    columns_.push_back(std::move(link));
  }
}

// Splits on semicolons, trims and upper-cases each part, and drops empty parts: "a; b;;c " gives
// A, B, C, and an empty string gives nothing. When no semicolon remains, find returns npos and min
// clamps the end to the length; from then passes the length and the loop ends.
std::vector<std::string> SplitFieldList(const std::string& list) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= list.size()) {
    const std::size_t to = std::min(list.find(';', from), list.size());
    const std::string_view part = platform::Trim(std::string_view(list).substr(from, to - from));
    if (!part.empty()) {
      parts.push_back(platform::UpperCase(part));
    }
    from = to + 1;
  }
  return parts;
}

// Non-BLOB fields are read straight from the cursor. A BLOB field's record bytes only refer to its
// data, so a non-NULL one is read through a column source; a NULL one becomes a NULL of its
// storage type.
void ReadCursorField(TKestrelLocalCursor& cursor, int fieldNo, TKestrelVariant& value) {
  const TKestrelFieldDef& field = *cursor.TableFields().Items(fieldNo);
  if (!IsBlobStorageType(field.StorageType())) {
    value = cursor.FieldValue(fieldNo);
    return;
  }
  if (IsFieldNull(cursor.RecordBuffer(), fieldNo)) {
    value.Clear(field.StorageType());
    return;
  }
  TKestrelCursorColumnSource source(cursor);
  TKestrelColumnBinding binding;
  binding.FieldNo = fieldNo;
  binding.StorageType = field.StorageType();
  binding.DataType = field.DataType();
  source.ReadBlob(cursor.RecordBuffer(), binding, value);
}

// BLOB values go through a write stream opened on the current record; any other value is set in
// the record buffer. A failed write closes the cursor's BLOB streams before the exception passes
// on, and a successful one closes the field's stream.
void WriteCursorField(TKestrelLocalCursor& cursor, int fieldNo, const TKestrelVariant& value) {
  const TKestrelFieldDef& field = *cursor.TableFields().Items(fieldNo);
  if (!IsBlobStorageType(field.StorageType())) {
    SetFieldValue(cursor.RecordBuffer(), fieldNo, field, value);
    return;
  }
  if (value.IsNull() || value.Size() == 0) {
    return;  // a new record's BLOB field starts NULL
  }
  TKestrelVariant converted;
  const TKestrelVariant* stored = &value;
  if (!IsBlobStorageType(value.DataType())) {
    // A text (or any value) shown in a memo: its text without the zero.
    converted.Clear(field.StorageType());
    const std::string text = value.AsString();
    converted.SetData(reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<int32_t>(text.size()), true, field.StorageType());
    stored = &converted;
  }
  TKestrelLocalBLOBStream& stream = cursor.OpenBlob(fieldNo, TKestrelBlobOpenMode::Write);
  try {
    WriteStreamBuffer(stream, stored->Data(), stored->Size(), 10942);
  } catch (...) {
    cursor.CloseBlobStreams(false);
    throw;
  }
  cursor.CloseBlob(fieldNo);
}

TKestrelAO::TKestrelAO(const TKestrelAOContext& context, std::unique_ptr<TKestrelAO> left,
                       std::unique_ptr<TKestrelAO> right)
    : context_(context), left_(std::move(left)), right_(std::move(right)) {}

TKestrelAO::~TKestrelAO() {
  DropResultTable();
}

// Deletes a result table this operator created, or only closes a target table it wrote into.
// Afterwards resultCursor_ is empty, so a second call does nothing.
void TKestrelAO::DropResultTable() {
  if (resultCursor_ == nullptr) {
    return;
  }
  try {
    if (ownsResultTable_) {
      resultCursor_->DeleteTable();
    } else {
      resultCursor_->CloseTable();
    }
  } catch (const std::exception&) {
    // A result still open elsewhere stays in the temporary database; it
    // holds nobody's data and its name is never drawn again while it exists.
  }
  resultCursor_.reset();
}

// Each match goes into bucket (byName ? 0 : 2) plus one if hidden, and the first non-empty bucket
// is the answer. For example, a hidden column matched only by display name lands in bucket 3 and
// is returned only when nothing else matched. Copies made by MakeVisible are never returned, so a
// name shown twice still resolves to its original column.
int TKestrelAO::FindColumnNumbers(std::string_view fieldName, std::string_view tableName,
                                  bool includeHidden, std::vector<int>& numbers,
                                  bool includeComputed) const {
  numbers.clear();
  // A column's own name comes before a name an alias gave another column
  // (in "SELECT col0 AS col2, col2 …" the second item is the column col2),
  // and a shown column before a hidden one: the first of these that finds
  // any is the answer.
  std::vector<int> found[4];  // by name shown, hidden; by alias shown, hidden
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
    const TKestrelFieldLink& column = columns_[i];
    if (column.CopyOf >= 0 || (column.Hidden && !includeHidden) ||
        (column.Computed && !includeComputed)) {
      continue;
    }
    // A qualified name also finds a column renamed in a join (b.id as id_1).
    const bool byName = fieldName == "*" || platform::SameText(column.Name, fieldName) ||
                        (!tableName.empty() && platform::SameText(column.SourceName, fieldName));
    if (!byName && !platform::SameText(column.DisplayName, fieldName)) {
      continue;
    }
    // An alias hides the table's own name: in "FROM t1 AS x", t1.b is no
    // column of x (it may be the outer query's).
    const std::string& knownAs = column.TableAlias.empty() ? column.TableName : column.TableAlias;
    // The table name is compared with the column's alias when it has one, otherwise with its table
    // name.
    if (!tableName.empty() && !platform::SameText(knownAs, tableName)) {
      continue;
    }
    found[(byName ? 0 : 2) + (column.Hidden ? 1 : 0)].push_back(i);
  }
  for (std::vector<int>& bucket : found) {
    if (!bucket.empty()) {
      numbers = std::move(bucket);
      break;
    }
  }
  return static_cast<int>(numbers.size());
}

int TKestrelAO::FindColumns(std::string_view tableName, std::string_view fieldName,
                            TKestrelColumnBinding* binding) const {
  return FindBoundColumns(tableName, fieldName, binding, true);
}

int TKestrelAO::FindSourceColumns(std::string_view tableName, std::string_view fieldName,
                                  TKestrelColumnBinding* binding) const {
  return FindBoundColumns(tableName, fieldName, binding, false);
}

// Hidden columns are included. When several match, the binding describes the first, and the return
// value is the number of matches.
int TKestrelAO::FindBoundColumns(std::string_view tableName, std::string_view fieldName,
                                 TKestrelColumnBinding* binding, bool includeComputed) const {
  std::vector<int> numbers;
  FindColumnNumbers(fieldName, tableName, true, numbers, includeComputed);
  if (!numbers.empty() && binding != nullptr) {
    const TKestrelFieldLink& column = columns_[numbers.front()];
    *binding = TKestrelColumnBinding();
    binding->ColumnNo = numbers.front();
    binding->DataType = column.DataType;
    binding->StorageType = DataTypeToStorageType(column.DataType);
    binding->Size = column.Size;
  }
  return static_cast<int>(numbers.size());
}

// The order of the tests matters. An unmaterialised copy defers to its original. Once
// materialised, a column with a result field is read from the result table even if it is computed.
// A column without a result field is still evaluated or read from its owner.
void TKestrelAO::ReadColumn(int32_t columnNo, TKestrelVariant& value) {
  const TKestrelFieldLink& column = columns_[static_cast<std::size_t>(columnNo)];
  if (!materialized_ && column.CopyOf >= 0) {
    ReadColumn(column.CopyOf, value);
  } else if (materialized_ && column.ResultFieldNo >= 0) {
    ReadCursorField(*resultCursor_, column.ResultFieldNo, value);
  } else if (column.Computed) {
    value.Assign(*column.Expression->Evaluate(true), false);
  } else if (column.Owner == this) {
    ReadOwnColumn(column, value);
  } else {
    column.Owner->ReadColumn(column.FieldNo, value);
  }
}

// Mirrors ReadColumn, answering where a column's value lies in some cursor's record. A computed
// column that is not stored has none, which makes Materialize write it as a value.
TKestrelStoredField TKestrelAO::StoredSource(int32_t columnNo) {
  const TKestrelFieldLink& column = columns_[static_cast<std::size_t>(columnNo)];
  if (!materialized_ && column.CopyOf >= 0) {
    return StoredSource(column.CopyOf);
  }
  if (materialized_ && column.ResultFieldNo >= 0) {
    return {resultCursor_.get(), column.ResultFieldNo};
  }
  if (column.Computed) {
    return {};
  }
  if (column.Owner == this) {
    return OwnStoredSource(column);
  }
  return column.Owner->StoredSource(column.FieldNo);
}

void TKestrelAO::ReadOwnColumn(const TKestrelFieldLink& column, TKestrelVariant& value) {
  (void)column;
  value.SetNull();
}

// Later conditions are ANDed into the first one.
void TKestrelAO::AttachCondition(std::unique_ptr<TKestrelExpression> condition) {
  if (condition_ == nullptr) {
    condition_ = std::move(condition);
  } else {
    condition_->AndWith(std::move(condition));
  }
}

// n is 1-based over the shown columns, as in ORDER BY 2, which names visible_[1]. Any n outside 1
// to the shown count throws 11395.
std::string TKestrelAO::ColumnName(int n) const {
  if (n < 1 || n > static_cast<int>(visible_.size())) {
    throw EKestrelException("Invalid column number in ORDER BY clause = %d", {n}, 11395);
  }
  return columns_[static_cast<std::size_t>(visible_[static_cast<std::size_t>(n - 1)])].Name;
}

// The name is the alias, else a free variant of the item's text, else a generated Expr name.
// SourceName equals the name, so lookups by source name find the column. The expression moves into
// the column and is bound to sourceColumns_. Returns the new column's number.
int TKestrelAO::AddComputedColumn(TKestrelSelectListItem& item) {
  TKestrelFieldLink link;
  link.Name = !item.Pseudonym.empty() ? item.Pseudonym
              : !item.Text.empty()    ? UnusedTitle(item.Text)
                                      : "Expr" + RandomComponentNumber();
  link.DisplayName = link.Name;
  link.SourceName = link.Name;
  link.Owner = this;
  link.Computed = true;
  link.Expression = std::move(item.Expression);
  link.Expression->BindToOperator(sourceColumns_);
  link.Aggregate = link.Expression->HasAggregate();
  try {
    link.DataType = link.Expression->GetDataType();
    link.Size = link.Expression->GetDataSize();
  } catch (const EKestrelException&) {
    link.DataType = TKestrelDataType::kNone;  // a NULL constant: stored as text
  }
  columns_.push_back(std::move(link));
  return static_cast<int>(columns_.size()) - 1;
}

// Tries text, then text_1, text_2 and so on, until no column's name or display name equals it,
// ignoring case.
std::string TKestrelAO::UnusedTitle(const std::string& text) const {
  const auto used = [&](const std::string& title) {
    return std::any_of(columns_.begin(), columns_.end(), [&](const TKestrelFieldLink& column) {
      return platform::SameText(column.Name, title) ||
             platform::SameText(column.DisplayName, title);
    });
  };
  std::string title = text;
  for (int suffix = 1; used(title); ++suffix) {
    title = text + "_" + std::to_string(suffix);
  }
  return title;
}

// Adds a hidden computed column for a sort expression and returns its name for the sort field
// list. Candidate numbers start at the column count and rise until no column, hidden ones
// included, has the name: with five columns, the first try is "(sort key 5)".
std::string TKestrelAO::AddSortColumn(std::unique_ptr<TKestrelExpression> expression) {
  TKestrelSelectListItem item;
  item.IsExpression = true;
  item.Expression = std::move(expression);
  // A name a select list cannot give without quotes.
  std::string name;
  std::vector<int> numbers;
  for (std::size_t n = columns_.size();; ++n) {
    name = "(sort key " + std::to_string(n) + ")";
    if (FindColumnNumbers(name, "", true, numbers) == 0) {
      break;
    }
  }
  item.Pseudonym = name;
  const int column = AddComputedColumn(item);
  columns_[static_cast<std::size_t>(column)].Hidden = true;
  return name;
}

// A column shown for the first time is unhidden and given the display name. Showing it again
// appends a copy with CopyOf set, so each shown position has its own column and display name while
// the value comes from the original.
void TKestrelAO::MakeVisible(int columnNo, const std::string& displayName) {
  const bool shown = std::find(visible_.begin(), visible_.end(), columnNo) != visible_.end();
  if (!shown) {
    TKestrelFieldLink& column = columns_[static_cast<std::size_t>(columnNo)];
    column.Hidden = false;
    column.DisplayName = displayName;
    visible_.push_back(columnNo);
    return;
  }
  // A second copy reads its value through the first one.
  TKestrelFieldLink copy = columns_[static_cast<std::size_t>(columnNo)].CopyPlain();
  copy.CopyOf = columnNo;
  copy.Hidden = false;
  copy.DisplayName = displayName;
  columns_.push_back(std::move(copy));
  visible_.push_back(static_cast<int>(columns_.size()) - 1);
}

// Rebuilds visible_ from scratch; an empty list shows every non-hidden column. Expression items
// become computed columns. A "*" item shows every match, limited to its table when it names one. A
// single found column shows under the alias, else under the item's own spelling when it equals the
// column's name ignoring case, else under the column's name (when found by source or display
// name).
void TKestrelAO::SetSelectList(TKestrelFields& selectList, bool distinct) {
  visible_.clear();
  if (selectList.empty()) {
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
      if (!columns_[static_cast<std::size_t>(i)].Hidden) {
        visible_.push_back(i);
      }
    }
  }
  std::vector<int> numbers;
  for (TKestrelSelectListItem& item : selectList) {
    if (item.IsExpression) {
      const int column = AddComputedColumn(item);
      MakeVisible(column, columns_[static_cast<std::size_t>(column)].DisplayName);
      continue;
    }
    const std::string name = item.AllTableFields ? "*" : item.FieldName;
    // A column item names a source column before a computed one ("SELECT
    // 79 AS col2, col2" shows the column col2 second).
    if (FindColumnNumbers(name, item.TableName, true, numbers, false) == 0 &&
        FindColumnNumbers(name, item.TableName, true, numbers) == 0) {
      throw EKestrelException("Cannot find field %s", {item.FieldName}, 10305);
    }
    if (item.AllTableFields) {
      for (int number : numbers) {
        MakeVisible(number, columns_[static_cast<std::size_t>(number)].DisplayName);
      }
      continue;
    }
    const TKestrelFieldLink& column = columns_[static_cast<std::size_t>(numbers.front())];
    std::string display = item.Pseudonym;
    if (display.empty()) {
      display = platform::SameText(item.FieldName, column.Name) ? item.FieldName : column.Name;
    }
    MakeVisible(numbers.front(), display);
  }
  // DISTINCT is keyed on the upper-cased names of all shown columns.
  if (distinct) {
    std::vector<std::string> names;
    for (int number : visible_) {
      names.push_back(platform::UpperCase(columns_[static_cast<std::size_t>(number)].Name));
    }
    SetDistinct(names);
  }
}

void TKestrelAO::SetRowLimit(int64_t first, int64_t count) {
  rowLimit_ = count;
  // first is 1-based; a negative first means starting from the first row.
  firstRow_ = first < 0 ? 1 : first;
}

void TKestrelAO::SetDistinct(const std::vector<std::string>& fields) {
  distinctFields_ = fields;
  distinct_ = !fields.empty();
}

// Builds three parallel lists with one entry per field: the upper-cased name, DESC or ASC, and
// NO_CASE or CASE. A field is descending or case-insensitive when its name appears in that list,
// ignoring case.
void TKestrelAO::SetSortOrder(const std::vector<std::string>& fields,
                              const std::vector<std::string>& descending,
                              const std::vector<std::string>& caseInsensitive,
                              const std::string& indexName) {
  sortFields_.clear();
  sortDirections_.clear();
  sortCases_.clear();
  sortIndexName_ = indexName;
  const auto contains = [](const std::vector<std::string>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& item) { return platform::SameText(item, name); });
  };
  for (const std::string& field : fields) {
    sortFields_.push_back(platform::UpperCase(field));
    sortDirections_.push_back(contains(descending, field) ? "DESC" : "ASC");
    sortCases_.push_back(contains(caseInsensitive, field) ? "NO_CASE" : "CASE");
  }
}

void TKestrelAO::SetResultTarget(TKestrelDatabaseData* database, const std::string& tableName) {
  targetDatabase_ = database;
  targetTable_ = tableName;
}

// Keeps the shown columns whose numbers are in keep, in their shown order. If none would be left,
// the first shown column stays, so the result keeps at least one column. An unset visible_ is
// first filled with every non-hidden column.
void TKestrelAO::NarrowVisible(const std::vector<int>& keep) {
  if (visible_.empty()) {
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
      if (!columns_[static_cast<std::size_t>(i)].Hidden) {
        visible_.push_back(i);
      }
    }
  }
  std::vector<int> narrowed;
  for (int number : visible_) {
    if (std::find(keep.begin(), keep.end(), number) != keep.end()) {
      narrowed.push_back(number);
    }
  }
  if (narrowed.empty() && !visible_.empty()) {
    narrowed.push_back(visible_.front());
  }
  visible_ = std::move(narrowed);
}

void TKestrelAO::Prepare() {
  if (left_ != nullptr) {
    left_->Prepare();
  }
  if (right_ != nullptr) {
    right_->Prepare();
  }
}

// Inputs are executed without fetching their results. InputsExecuted lets a subclass act on the
// executed inputs before the condition is bound. With sortAllColumns_, the sort order becomes
// every shown column, ascending and case-sensitive. Materialize then builds the result.
void TKestrelAO::Execute(bool fetchResult) {
  fetchResult_ = fetchResult;
  if (left_ != nullptr) {
    left_->Execute(false);
  }
  if (right_ != nullptr) {
    right_->Execute(false);
  }
  InputsExecuted();
  if (condition_ != nullptr) {
    condition_->BindToOperator(*this);
  }
  if (sortAllColumns_) {
    std::vector<std::string> names;
    for (int number : visible_) {
      names.push_back(columns_[static_cast<std::size_t>(number)].Name);
    }
    SetSortOrder(names, {}, {}, "");
  }
  Materialize();
}

bool TKestrelAO::ConditionHolds() {
  // No condition, or an empty one, admits every row.
  return condition_ == nullptr || condition_->IsEmpty() || condition_->EvaluateCondition();
}

// Walks the input's result cursor, checking for cancellation on each row, until the rows end or
// the sink returns false.
void TKestrelAO::ScanInput(TKestrelAO& input, const TRowSink& sink) const {
  TKestrelLocalCursor& cursor = input.RowCursor();
  for (TKestrelNavigationResult found = cursor.First(); found == TKestrelNavigationResult::kFound;
       found = cursor.Next()) {
    CheckCancelled();
    if (!sink()) {
      return;
    }
  }
}

TKestrelLocalCursor& TKestrelAO::RowCursor() {
  // Throws 10933 while no result cursor exists, as before CreateResultTable.
  if (resultCursor_ == nullptr) {
    throw EKestrelException("Nil pointer occured", 10933);
  }
  return *resultCursor_;
}

// Draws random names with the prefix until one is unused in the database.
std::string TKestrelAO::TemporaryName(TKestrelDatabaseData& database, const char* prefix) {
  std::string name;
  do {
    name = prefix + RandomComponentNumber();
  } while (database.TableExists(name));
  return name;
}

namespace {

// A type a result table can store for a column.
void StoredType(TKestrelDataType& type, int32_t& size) {
  // An unknown type becomes Varchar(255), an auto-increment type becomes the data type of its
  // storage type, and a string type without a size gets 255.
  if (type == TKestrelDataType::kNone) {
    type = TKestrelDataType::kVarchar;
    size = 255;
  }
  if (IsAutoIncDataType(type)) {
    type = StorageTypeToDataType(DataTypeToStorageType(type));
  }
  if ((IsStringDataType(type) || IsWideStringDataType(type)) && size <= 0) {
    size = 255;
  }
}

bool NameTaken(const TKestrelFieldDefs& fields, const std::string& name) {
  return fields.Find(name) != nullptr;
}

}  // namespace

// Lays out the result table: one field per shown column, then fields for sort columns that are not
// shown, and one index built from the sort keys followed, under DISTINCT, by every shown column
// not already a key. Each stored column gets its result field number and, when renamed, its new
// Name; materializedColumns_ lists them in field order.
void TKestrelAO::DefineResult(TKestrelFieldDefs& fields, TKestrelIndexDefs& indexes) {
  materializedColumns_.clear();
  const auto addField = [&](int number) {
    TKestrelFieldLink& column = columns_[static_cast<std::size_t>(number)];
    // A column both hidden and listed in visible_ is refused with 10312. Hidden sort columns reach
    // here from the sort loop, where they are not in visible_.
    if (column.Hidden && std::find(visible_.begin(), visible_.end(), number) != visible_.end()) {
      throw EKestrelException(
          "Cannot access hidden field: table name = %s, field name = %s, display name = %s, "
          "FieldNo = %d",
          {column.TableName, column.Name, column.DisplayName, column.FieldNo}, 10312);
    }
    std::string name = column.Name.empty() ? "Expr" + RandomComponentNumber() : column.Name;
    const std::string base = name;
    // A second copy of a column is renamed; the new name must not be one
    // another column still goes by (a join's id_1), or that column could no
    // longer be found by it.
    const auto otherColumnNamed = [&](const std::string& candidate) {
      for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
        if (i != number &&
            platform::SameText(columns_[static_cast<std::size_t>(i)].Name, candidate)) {
          return true;
        }
      }
      return false;
    };
    // Given a field id already in the result and a join column named id_1, a second id tries id_1,
    // which belongs to another column, and settles on id_2.
    for (int suffix = 1; NameTaken(fields, name) || (name != base && otherColumnNamed(name));
         ++suffix) {
      name = base + "_" + std::to_string(suffix);
    }
    column.Name = name;
    TKestrelDataType type = column.DataType;
    int32_t size = column.Size;
    StoredType(type, size);
    fields.AddField(name, type, size);
    column.ResultFieldNo = fields.Count() - 1;
    materializedColumns_.push_back(number);
  };
  for (int number : visible_) {
    addField(number);
  }
  std::vector<int> numbers;
  std::vector<std::string> keyFields;
  std::vector<bool> keyDescending;
  std::vector<bool> keyNoCase;
  for (std::size_t i = 0; i < sortFields_.size(); ++i) {
    // A sort field is looked up among non-hidden columns first, then hidden ones, which is where
    // sort expression columns sit. A match that is already stored is preferred, so it is not
    // stored twice.
    if (FindColumnNumbers(sortFields_[i], "", false, numbers) == 0 &&
        FindColumnNumbers(sortFields_[i], "", true, numbers) == 0) {
      throw EKestrelException("Column '%s' from ORDER BY clause not found", {sortFields_[i]},
                              30195);
    }
    int number = numbers.front();
    for (int candidate : numbers) {
      if (columns_[static_cast<std::size_t>(candidate)].ResultFieldNo >= 0) {
        number = candidate;
        break;
      }
    }
    if (columns_[static_cast<std::size_t>(number)].ResultFieldNo < 0) {
      addField(number);  // sorted by, not shown
    }
    keyFields.push_back(columns_[static_cast<std::size_t>(number)].Name);
    keyDescending.push_back(sortDirections_[i] == "DESC");
    keyNoCase.push_back(sortCases_[i] == "NO_CASE");
  }
  // Under DISTINCT the index covers every shown column, so it is unique over the whole row; the
  // sort keys stay in front, which keeps the order.
  if (distinct_) {
    for (int number : visible_) {
      const std::string& name = columns_[static_cast<std::size_t>(number)].Name;
      if (std::none_of(keyFields.begin(), keyFields.end(),
                       [&](const std::string& key) { return platform::SameText(key, name); })) {
        keyFields.push_back(name);
        keyDescending.push_back(false);
        keyNoCase.push_back(false);
      }
    }
  }
  if (keyFields.empty()) {
    return;
  }
  auto* index = static_cast<TKestrelIndexDef*>(indexes.AddCreated());
  index->Name = "TEMPORARY_TABLE_INDEX_" + RandomComponentNumber();
  // Unique only for DISTINCT: Materialize asks this index whether a row's key is new.
  index->Unique = distinct_;
  index->Temporary = true;
  for (std::size_t i = 0; i < keyFields.size(); ++i) {
    auto column = std::make_unique<TKestrelIndexColumn>();
    column->FieldName = keyFields[i];
    column->Descending = keyDescending[i];
    column->CaseInsensitive = keyNoCase[i];
    index->Columns.push_back(std::move(column));
  }
}

bool TKestrelAO::SortsInMemory() const {
  return !fetchResult_ && !sortFields_.empty() && sortIndexName_.empty() && !distinct_ &&
         !sortAllColumns_ && !HasRowLimit() && targetDatabase_ == nullptr;
}

// Creates and opens the result table from DefineResult's layout. A result is owned, and dropped
// with the operator, only when it is temporary. resultIndexID_ is the object ID of the created
// index, found by name, or -1 when no index was created, including when its order moved to
// memorySortIndex_.
void TKestrelAO::CreateResultTable() {
  TKestrelFieldDefs fields;
  TKestrelIndexDefs indexes;
  DefineResult(fields, indexes);
  memorySortIndex_.reset();
  if (indexes.Count() > 0 && SortsInMemory()) {
    // Only the parent reads this result, in order: the rows are sorted in
    // memory once they are all stored instead of entering an index one by
    // one. The order is the one the index would give.
    memorySortIndex_ = std::make_unique<TKestrelIndexDef>();
    memorySortIndex_->Assign(*indexes.Items(0));
    indexes.Clear();
  }
  // A row limit applied after sorting copies into the target at the end.
  const bool intoTarget = targetDatabase_ != nullptr && !(HasRowLimit() && HasSortOrder());
  resultDatabase_ = intoTarget ? targetDatabase_ : context_.TempDatabase;
  resultTableName_ =
      intoTarget ? targetTable_ : TemporaryName(*resultDatabase_, "TEMPORARY_TABLE_");
  auto cursor =
      std::make_unique<TKestrelLocalCursor>(*resultDatabase_, *context_.Session, resultTableName_);
  cursor->CreateTable(fields, indexes, TKestrelConstraintDefs());
  ownsResultTable_ = !intoTarget;
  cursor->SetTemporary(!intoTarget);
  cursor->OpenTable();
  resultIndexID_ = -1;
  if (indexes.Count() > 0) {
    const TKestrelIndexDef* index = cursor->IndexDefs().Find(indexes.Items(0)->Name);
    if (index == nullptr) {
      throw EKestrelException("Invalid index count = %d", {0}, 11388);
    }
    resultIndexID_ = index->ObjectID;
  }
  resultCursor_ = std::move(cursor);
}

namespace {

// Copies a stored field into a record's field of the same storage type and
// size, as reading it as a value and writing that value would: an empty
// text reads as NULL.
void CopyStoredField(const uint8_t* source, int sourceNo, const TKestrelFieldDef& sourceField,
                     uint8_t* target, int targetNo, const TKestrelFieldDef& targetField) {
  // resolveStored has already checked that the sizes are equal, so the target's size in bytes can
  // be copied. A text whose first character is zero (one byte, or two for wide types) counts as
  // NULL; the target then gets zero bytes and the NULL flag.
  const uint8_t* from = source + sourceField.DataOffset();
  uint8_t* to = target + targetField.DataOffset();
  const auto size = static_cast<std::size_t>(targetField.DataSize());
  bool isNull = IsFieldNull(source, sourceNo);
  switch (sourceField.StorageType()) {
    case TKestrelStorageType::kChar:
    case TKestrelStorageType::kString:
      isNull = isNull || from[0] == 0;
      break;
    case TKestrelStorageType::kWideChar:
    case TKestrelStorageType::kWideString:
      isNull = isNull || (from[0] | from[1]) == 0;
      break;
    default:
      break;
  }
  if (isNull) {
    std::memset(to, 0, size);
    SetFieldNull(target, targetNo, true);
    return;
  }
  std::memcpy(to, from, size);
  SetFieldNull(target, targetNo, false);
}

}  // namespace

// Runs once; later calls return at once. The sink handed to ProduceRows writes each admitted row
// into the result record and posts it. The order set at the end, by index or by memory sort, is
// what parents read.
void TKestrelAO::Materialize() {
  if (materialized_) {
    return;
  }
  if (visible_.empty()) {
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
      if (!columns_[static_cast<std::size_t>(i)].Hidden) {
        visible_.push_back(i);
      }
    }
  }
  CreateResultTable();
  TKestrelLocalCursor& out = *resultCursor_;
  // Under DISTINCT the result index is unique, and IsKeyUnique decides whether the prepared row is
  // a duplicate.
  TKestrelTableIndex* unique =
      distinct_ ? &out.Table().IndexManager().IndexByID(resultIndexID_) : nullptr;
  const int32_t session = context_.Session->SessionID();
  // Without a sort, the limit and starting row apply as rows arrive; with one, they wait until the
  // rows are ordered.
  const bool limitNow = HasRowLimit() && !HasSortOrder();
  std::unique_ptr<TKestrelTopRows> top = TopRowsOfSort();
  // A TOP of zero rows makes the sink stop at the first row.
  const bool none = top != nullptr && rowLimit_ == 0;
  // With a TOP over a sort order the key columns are read first: most rows
  // end there, refused by the key alone.
  std::vector<int> firstColumns = materializedColumns_;
  std::vector<int> laterColumns;
  if (top != nullptr) {
    const TKestrelIndexDef& index = *out.IndexDefs().FindByID(resultIndexID_);
    const auto inKey = [&](int number) {
      const std::string& name =
          out.TableFields().Items(columns_[static_cast<std::size_t>(number)].ResultFieldNo)->Name;
      return std::any_of(index.Columns.begin(), index.Columns.end(), [&](const auto& column) {
        return platform::SameText(column->FieldName, name);
      });
    };
    firstColumns.clear();
    for (int number : materializedColumns_) {
      (inKey(number) ? firstColumns : laterColumns).push_back(number);
    }
  }
  // A column stored in a cursor's record with the result field's storage
  // type and size is copied as bytes, not read and written as a value. The
  // sources are resolved at the first row: producing rows may materialise
  // an input first (a join's inner side without an index).
  std::vector<TKestrelStoredField> stored;
  // Runs at the first written row. A column gets a byte copy only when its stored source lies in
  // another cursor with the same storage type and size and is not a BLOB. Otherwise its entry
  // stays empty and the column is read and written as a value.
  const auto resolveStored = [&] {
    stored.assign(columns_.size(), TKestrelStoredField());
    const TKestrelFieldDefs& outFields = out.TableFields();
    for (int number : materializedColumns_) {
      const TKestrelStoredField source = StoredSource(number);
      if (source.Cursor == nullptr || source.Cursor == &out) {
        continue;
      }
      const TKestrelFieldDef& from = *source.Cursor->TableFields().Items(source.FieldNo);
      const TKestrelFieldDef& to =
          *outFields.Items(columns_[static_cast<std::size_t>(number)].ResultFieldNo);
      if (from.StorageType() == to.StorageType() && from.DataSize() == to.DataSize() &&
          !IsBlobStorageType(from.StorageType())) {
        stored[static_cast<std::size_t>(number)] = source;
      }
    }
  };
  const auto writeColumns = [&](const std::vector<int>& numbers, TKestrelVariant& value) {
    if (stored.empty()) {
      resolveStored();
    }
    const TKestrelFieldDefs& outFields = out.TableFields();
    for (int number : numbers) {
      const int resultFieldNo = columns_[static_cast<std::size_t>(number)].ResultFieldNo;
      const TKestrelStoredField& source = stored[static_cast<std::size_t>(number)];
      if (source.Cursor != nullptr) {
        CopyStoredField(source.Cursor->RecordBuffer(), source.FieldNo,
                        *source.Cursor->TableFields().Items(source.FieldNo), out.RecordBuffer(),
                        resultFieldNo, *outFields.Items(resultFieldNo));
        continue;
      }
      ReadColumn(number, value);
      WriteCursorField(out, resultFieldNo, value);
    }
  };
  int64_t passed = 0;
  int64_t kept = 0;
  TKestrelVariant value;
  // A TOP over a sort order stores no row here: every column it keeps is
  // written in full before the image is offered, so the buffer is made a
  // new record once rather than for each row.
  bool initialised = false;
  ProduceRows([&] {
    CheckCancelled();
    // A false return stops ProduceRows, either once limitNow has kept rowLimit_ rows or for TOP 0.
    if ((limitNow && rowLimit_ >= 0 && kept >= rowLimit_) || none) {
      return false;
    }
    // Rows that fail the operator's condition are skipped, and production goes on.
    if (!ConditionHolds()) {
      return true;
    }
    if (top == nullptr || !initialised) {
      out.InitRecord(true);
      initialised = true;
    }
    uint8_t* record = out.RecordBuffer();
    writeColumns(firstColumns, value);
    // TOP tests the key columns first and writes the remaining columns only for a row it admits;
    // nothing is posted here.
    if (top != nullptr) {
      if (top->Admits(record)) {
        writeColumns(laterColumns, value);
        top->Offer(record);
      }
      return true;
    }
    // A duplicate under DISTINCT is dropped before it counts toward the starting row or the limit.
    if (unique != nullptr && !unique->IsKeyUnique(session, record)) {
      return true;
    }
    ++passed;
    // With first row 3, limit 2 and no sort, rows 1 and 2 pass without posting, rows 3 and 4 are
    // posted, and the next row stops production.
    if (limitNow && passed < firstRow_) {
      return true;
    }
    if (!out.Post(true)) {
      throw EKestrelException("Error - cannot copy records, error log: %s", {out.ErrorMessage()},
                              10851);
    }
    ++kept;
    return true;
  });
  // The rows TOP kept are posted from their images, each onto a fresh record.
  if (top != nullptr) {
    const std::size_t recordSize = static_cast<std::size_t>(out.Table().RecordSize());
    top->Emit([&](const uint8_t* image) {
      out.InitRecord(true);
      std::memcpy(out.RecordBuffer(), image, recordSize);
      if (!out.Post(true)) {
        throw EKestrelException("Error - cannot copy records, error log: %s", {out.ErrorMessage()},
                                10851);
      }
    });
  }
  // With a sort, the window is cut from the ordered rows; after TOP, this still skips the leading
  // rows TOP kept room for. With first 3 and limit 2, TOP keeps four rows and the window keeps the
  // third and fourth.
  if (HasRowLimit() && HasSortOrder()) {
    ApplyRowLimitAfterSort();
  }
  // The limit has been applied to this result, so it is cleared.
  rowLimit_ = -1;
  firstRow_ = -1;
  // Parents read in index order when a sort remains, otherwise in the memory sort order when one
  // was set.
  if (resultIndexID_ >= 0 && HasSortOrder()) {
    resultCursor_->SetIndex(resultIndexID_);
  } else if (memorySortIndex_ != nullptr) {
    resultCursor_->SetSortOrder(memorySortIndex_.get());
  }
  // From here on, ReadColumn and StoredSource use the result table for stored columns.
  materialized_ = true;
}

// Capacity is the limit plus the skipped leading rows, and at least one: first row 11 with limit
// 10 keeps 20 rows.
std::unique_ptr<TKestrelTopRows> TKestrelAO::TopRowsOfSort() {
  // TOP n over a sort order (without DISTINCT, whose index must see every
  // row) needs only the rows that can still be among the first n. BLOB
  // values live in blocks of the result table, which a dropped row would
  // leave behind: such results take the sort of every row.
  if (!HasRowLimit() || !HasSortOrder() || rowLimit_ < 0 || distinct_ || resultIndexID_ < 0) {
    return nullptr;
  }
  const TKestrelFieldDefs& fields = resultCursor_->TableFields();
  for (int fieldNo = 0; fieldNo < fields.Count(); ++fieldNo) {
    if (IsBlobStorageType(fields.Items(fieldNo)->StorageType())) {
      return nullptr;
    }
  }
  const int64_t skipped = std::max<int64_t>(firstRow_ - 1, 0);
  return std::make_unique<TKestrelTopRows>(
      resultCursor_->Table().IndexManager().IndexByID(resultIndexID_),
      resultCursor_->Table().RecordSize(), std::max<int64_t>(rowLimit_ + skipped, 1));
}

// Copies positions firstRow_ through firstRow_ + rowLimit_ - 1 of the sorted result into a new
// unindexed table (the target, when there is one). It then drops the sorted table and makes the
// copy the result. Without BLOB fields, whole record images are copied.
void TKestrelAO::ApplyRowLimitAfterSort() {
  TKestrelLocalCursor& sorted = *resultCursor_;
  TKestrelFieldDefs fields;
  fields.Assign(sorted.TableFields());
  const bool intoTarget = targetDatabase_ != nullptr;
  TKestrelDatabaseData& database = intoTarget ? *targetDatabase_ : *context_.TempDatabase;
  const std::string name = intoTarget ? targetTable_ : TemporaryName(database, "TEMPORARY_TABLE_");
  auto window = std::make_unique<TKestrelLocalCursor>(database, *context_.Session, name);
  window->CreateTable(fields, TKestrelIndexDefs(), TKestrelConstraintDefs());
  window->SetTemporary(!intoTarget);
  window->OpenTable();
  const std::size_t recordSize = static_cast<std::size_t>(sorted.Table().RecordSize());
  bool withBlobs = false;
  for (int fieldNo = 0; fieldNo < fields.Count(); ++fieldNo) {
    withBlobs = withBlobs || IsBlobStorageType(fields.Items(fieldNo)->StorageType());
  }
  TKestrelVariant value;
  sorted.SetIndex(resultIndexID_);
  int64_t position = 0;
  int64_t kept = 0;
  for (TKestrelNavigationResult found = sorted.First(); found == TKestrelNavigationResult::kFound;
       found = sorted.Next()) {
    ++position;
    // The limit is tested after the position is counted, so the walk ends at the first row past
    // the window.
    if (rowLimit_ >= 0 && kept >= rowLimit_) {
      break;
    }
    if (position < firstRow_) {
      continue;
    }
    window->InitRecord(true);
    if (!withBlobs) {
      std::memcpy(window->RecordBuffer(), sorted.RecordBuffer(), recordSize);
    } else {
      // A BLOB field's record bytes refer to blocks of the sorted table,
      // which goes away: every value is copied on its own.
      for (int fieldNo = 0; fieldNo < fields.Count(); ++fieldNo) {
        ReadCursorField(sorted, fieldNo, value);
        WriteCursorField(*window, fieldNo, value);
      }
    }
    if (!window->Post(true)) {
      throw EKestrelException("Error - cannot copy records, error log: %s",
                              {window->ErrorMessage()}, 10851);
    }
    ++kept;
  }
  DropResultTable();
  resultCursor_ = std::move(window);
  resultDatabase_ = &database;
  resultTableName_ = name;
  ownsResultTable_ = !intoTarget;
  // The window has no index, so the sort settings are cleared along with resultIndexID_.
  resultIndexID_ = -1;
  sortFields_.clear();
  sortIndexName_.clear();
}

// Returns null before materialisation. Otherwise it opens a separate cursor on the result table,
// in the same order as the result cursor, projected to the shown columns under their display
// names; the caller owns it.
std::unique_ptr<TKestrelLocalCursor> TKestrelAO::OpenResultCursor() {
  if (!materialized_) {
    return nullptr;
  }
  auto cursor =
      std::make_unique<TKestrelLocalCursor>(*resultDatabase_, *context_.Session, resultTableName_);
  cursor->OpenTable();
  if (resultIndexID_ >= 0 && HasSortOrder()) {
    cursor->SetIndex(resultIndexID_);
  } else if (memorySortIndex_ != nullptr) {
    cursor->SetSortOrder(memorySortIndex_.get());
  }
  std::vector<std::string> names;
  std::vector<std::string> displayNames;
  for (int number : visible_) {
    names.push_back(columns_[static_cast<std::size_t>(number)].Name);
    displayNames.push_back(columns_[static_cast<std::size_t>(number)].DisplayName);
  }
  if (!names.empty()) {
    cursor->SetProjection(names, displayNames);
  }
  return cursor;
}

}  // namespace kestrel
