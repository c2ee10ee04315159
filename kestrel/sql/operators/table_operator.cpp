/*
 * Scans one base table for a query. The constructor opens a cursor on the table and records one
 * column link per table field. Execute turns the distributed condition into that cursor's
 * statement filter and picks a sort index or an in-memory sort order. It then either keeps the
 * filtered, ordered cursor as the live result or materialises a copy. RowCursor, ProduceRows and
 * ReadOwnColumn read the base cursor until a copy exists. OpenResultCursor gives a live result a
 * fresh cursor on the same table, sharing filter_ and sortIndexID_, so it is only meaningful after
 * Execute.
 */
#include "kestrel/sql/operators/table_operator.h"

#include <algorithm>

#include "kestrel/sql/expressions/expr_node.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

TKestrelAOTable::TKestrelAOTable(const TKestrelAOContext& context, TKestrelDatabaseData& database,
                                 bool requestLive, bool inMemory, const std::string& alias,
                                 const std::string& tableName)
    : TKestrelAO(context, nullptr, nullptr),
      database_(database),
      tableName_(tableName),
      alias_(alias),
      requestLive_(requestLive) {
  // The table is checked before any cursor is made; the error shows the InMemory flag as 1 or 0.
  if (!database.TableExists(tableName)) {
    throw EKestrelException("Cannot open table %s, InMemory = %d", {tableName, inMemory ? 1 : 0},
                            10303);
  }
  cursor_ = std::make_unique<TKestrelLocalCursor>(database, *context.Session, tableName);
  cursor_->OpenTable();
  const TKestrelFieldDefs& fields = cursor_->TableFields();
  columns_.reserve(static_cast<std::size_t>(fields.Count()));
  // Column i is the field's position in TableFields, and ReadOwnColumn and OwnStoredSource hand
  // FieldNo straight to the cursor, so columns_ must stay in field order.
  for (int i = 0; i < fields.Count(); ++i) {
    const TKestrelFieldDef& field = *fields.Items(i);
    TKestrelFieldLink link;
    link.Name = field.Name;
    link.DisplayName = field.Name;
    link.SourceName = field.Name;
    link.TableName = tableName;
    link.TableAlias = alias;
    link.DataType = field.DataType();
    link.Size = field.Size();
    link.Owner = this;
    link.FieldNo = i;
    columns_.push_back(std::move(link));
  }
}

void TKestrelAOTable::Execute(bool fetchResult) {
  fetchResult_ = fetchResult;
  // The condition is bound to a column source over the base cursor, and both are moved into
  // filter_, which owns them; the cursor only gets a raw pointer, so filter_ must live as long as
  // the cursor uses it.
  if (condition_ != nullptr && !condition_->IsEmpty()) {
    auto source = std::make_unique<TKestrelCursorColumnSource>(*cursor_);
    condition_->BindToCursor(source.get());
    filter_ = std::make_unique<TKestrelExpressionFilter>(std::move(source), std::move(condition_));
    cursor_->SetStatementFilter(filter_.get());
  }
  // Runs in every case: a moved condition is already null, and an empty one is simply dropped.
  condition_.reset();
  const bool served = fetchResult && readOnlyLive_ && IndexServesFilter();
  // For example, a fetched result with requestLive_ false and no index serving the filter copies;
  // so does any DISTINCT or row limit, whatever was asked.
  bool copy = mustCopy_ || (fetchResult && !requestLive_ && !served) || distinct_ || HasRowLimit();
  // A visible column owned by another operator or computed cannot be read from the base cursor, so
  // it forces a copy.
  for (int number : visible_) {
    copy = copy || columns_[static_cast<std::size_t>(number)].Owner != this ||
           columns_[static_cast<std::size_t>(number)].Computed;
  }
  // Reset so that a repeated Execute does not keep an index chosen earlier.
  sortIndexID_ = -1;
  if (!sortIndexName_.empty()) {
    const TKestrelIndexDef* index = cursor_->IndexDefs().Find(sortIndexName_);
    if (index == nullptr) {
      throw EKestrelException("Index not found", 20018);
    }
    sortIndexID_ = index->ObjectID;
  } else if (!sortFields_.empty()) {
    std::vector<std::string> sources;
    std::vector<int> numbers;
    for (const std::string& name : sortFields_) {
      // Only the first column matching the ORDER BY name is used, through its table field name.
      if (FindColumnNumbers(name, "", true, numbers) == 0) {
        throw EKestrelException("Column '%s' from ORDER BY clause not found", {name}, 30195);
      }
      sources.push_back(columns_[static_cast<std::size_t>(numbers.front())].SourceName);
    }
    const std::string indexName = cursor_->FindIndex(sources, &sortDirections_, &sortCases_);
    if (!indexName.empty()) {
      // An empty name from FindIndex means no index gives this order with these directions and
      // cases.
      sortIndexID_ = cursor_->IndexDefs().Find(indexName)->ObjectID;
    } else if (!copy && !fetchResult) {
      // Only the parent reads the rows (grouping): the base cursor orders
      // them in memory as a copy with a sort index would.
      TKestrelIndexDef order;
      // sortDirections_ and sortCases_ are read per sort field, so each must hold at least as many
      // entries as sortFields_; only the exact strings "DESC" and "NO_CASE" switch a column.
      for (std::size_t i = 0; i < sources.size(); ++i) {
        auto column = std::make_unique<TKestrelIndexColumn>();
        column->FieldName = sources[i];
        column->Descending = sortDirections_[i] == "DESC";
        column->CaseInsensitive = sortCases_[i] == "NO_CASE";
        order.Columns.push_back(std::move(column));
      }
      cursor_->SetSortOrder(&order);
    } else {
      // A fetched or already copied result with no fitting index is ordered inside the copy
      // instead.
      copy = true;
    }
  }
  if (sortIndexID_ >= 0) {
    cursor_->SetIndex(sortIndexID_);
  }
  // live_ chooses the path later taken by IsLive, RowCursor and OpenResultCursor.
  if (!copy) {
    live_ = true;
    return;
  }
  live_ = false;
  Materialize();
}

bool TKestrelAOTable::IndexServesFilter() const {
  if (filter_ == nullptr) {
    return false;
  }
  const TKestrelExprNode* root = filter_->Expression().Root();
  if (root == nullptr) {
    return false;
  }
  // A top-level AND counts one term per child, anything else counts as one. For "a = 1 AND b > c",
  // FieldConditions may yield only the a term; 1 differs from 2, so the index is not trusted.
  const std::size_t terms = root->Operator == TKestrelExprOp::kAnd ? root->Children.size() : 1;
  std::vector<TKestrelFieldCondition> conditions;
  filter_->FieldConditions(conditions);
  if (conditions.size() != terms) {
    return false;
  }
  const TKestrelFieldDefs& fields = cursor_->TableFields();
  const TKestrelIndexDefs& indexes = cursor_->IndexDefs();
  return std::all_of(conditions.begin(), conditions.end(), [&](const TKestrelFieldCondition& term) {
    // A term is served when its field number is in range, its value is not null, its comparison is
    // known, and some index leads with that field (by SameText) with the same case sensitivity.
    if (term.FieldNo < 0 || term.FieldNo >= fields.Count() || term.Value.IsNull() ||
        term.Comparison == TKestrelKeyComparison::kNone) {
      return false;
    }
    const std::string& name = fields.Items(term.FieldNo)->Name;
    for (int i = 0; i < indexes.Count(); ++i) {
      const TKestrelIndexDef& index = *indexes.Items(i);
      if (index.ColumnCount() > 0 && platform::SameText(index.Columns[0]->FieldName, name) &&
          index.Columns[0]->CaseInsensitive == term.CaseInsensitive) {
        return true;
      }
    }
    return false;
  });
}

void TKestrelAOTable::MaterializeNow() {
  live_ = false;
  Materialize();
}

TKestrelLocalCursor& TKestrelAOTable::RowCursor() {
  return materialized_ ? TKestrelAO::RowCursor() : *cursor_;
}

void TKestrelAOTable::ProduceRows(const TRowSink& sink) {
  // Walks the base cursor with its filter and index from First while rows are found, and stops as
  // soon as the sink returns false.
  for (TKestrelNavigationResult found = cursor_->First(); found == TKestrelNavigationResult::kFound;
       found = cursor_->Next()) {
    if (!sink()) {
      return;
    }
  }
}

void TKestrelAOTable::ReadOwnColumn(const TKestrelFieldLink& column, TKestrelVariant& value) {
  ReadCursorField(*cursor_, column.FieldNo, value);
}

std::unique_ptr<TKestrelLocalCursor> TKestrelAOTable::OpenResultCursor() {
  if (!live_) {
    return TKestrelAO::OpenResultCursor();
  }
  // A separate cursor lets the caller move or edit without disturbing cursor_.
  auto cursor = std::make_unique<TKestrelLocalCursor>(database_, *context_.Session, tableName_);
  cursor->OpenTable();
  if (filter_ != nullptr) {
    cursor->SetStatementFilter(filter_.get());
  }
  if (sortIndexID_ >= 0) {
    cursor->SetIndex(sortIndexID_);
  }
  std::vector<std::string> names;
  std::vector<std::string> displayNames;
  for (int number : visible_) {
    names.push_back(columns_[static_cast<std::size_t>(number)].SourceName);
    displayNames.push_back(columns_[static_cast<std::size_t>(number)].DisplayName);
  }
  // With no visible columns no projection is set, so the cursor keeps all table fields.
  if (!names.empty()) {
    cursor->SetProjection(names, displayNames);
  }
  return cursor;
}

TKestrelAOPassThrough::TKestrelAOPassThrough(const TKestrelAOContext& context,
                                             std::unique_ptr<TKestrelAO> input, bool hideInput)
    : TKestrelAO(context, std::move(input), nullptr) {
  // TKestrelAOTableExpr passes true and TKestrelAOSQLTopRowCount passes false.
  LinkInputColumns(hideInput);
}

}  // namespace kestrel
