#pragma once
// The relational operators a query statement is executed as.
//
// An operator has result columns (TKestrelFieldLink) and a list of the
// visible ones, which form its result. A table operator reads its base
// table's cursor; every other operator produces its rows by reading its
// inputs and materialises them into a temporary result table in the "TEMP"
// database (or into the INTO target). Materialisation is also where the
// operator's own condition, DISTINCT, the sort order and the row limit take
// effect: DISTINCT and ORDER BY share one index on the result table (unique
// when DISTINCT is set, so a duplicate is refused before it is stored), and
// a row limit with a sort order is applied after sorting, on the rows in
// index order.
//
// Invariants: a column's Owner is this operator (computed columns, a table
// operator's fields) or an input, whose column number FieldNo is; once
// materialised, every visible column is read from the result table's field
// ResultFieldNo and the inputs are no longer read.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/sql/expressions/column_source.h"
#include "kestrel/sql/expressions/expression.h"
#include "kestrel/sql/expressions/select_list.h"
#include "kestrel/storage/cursors/cursor.h"
#include "kestrel/storage/cursors/session.h"

namespace kestrel {

class TKestrelAO;
class TKestrelTopRows;

struct TKestrelFieldLink {
  std::string Name;         // unique among the visible columns of a result
  std::string DisplayName;  // the pseudonym, or the name
  std::string SourceName;
  std::string TableName;
  std::string TableAlias;
  TKestrelDataType DataType = TKestrelDataType::kNone;
  int32_t Size = 0;
  TKestrelAO* Owner = nullptr;
  bool Hidden = false;
  int32_t FieldNo = -1;  // in the owner (its column number, or a table's field)
  int32_t ResultFieldNo = -1;
  int32_t CopyOf = -1;  // a second visible copy of that column
  bool Computed = false;
  bool Aggregate = false;
  std::unique_ptr<TKestrelExpression> Expression;

  // A copy of a plain column (the expression is not copied).
  TKestrelFieldLink CopyPlain() const;
};

// Where an operator's tables live: the session cursors are opened for and
// the database of temporary results.
struct TKestrelAOContext {
  TKestrelBaseSession* Session = nullptr;
  TKestrelDatabaseData* TempDatabase = nullptr;
};

// Where a column's value lies as stored bytes: a field of a cursor's
// current record (Cursor null: the value must be read as a value).
struct TKestrelStoredField {
  TKestrelLocalCursor* Cursor = nullptr;
  int FieldNo = -1;
};

class TKestrelAO : public TKestrelExpressionOperator {
 public:
  TKestrelAO(const TKestrelAOContext& context, std::unique_ptr<TKestrelAO> left,
             std::unique_ptr<TKestrelAO> right);
  ~TKestrelAO() override;
  TKestrelAO(const TKestrelAO&) = delete;
  TKestrelAO& operator=(const TKestrelAO&) = delete;

  // TKestrelExpressionOperator: visible columns first; hidden ones answer
  // only when no visible column matches (aggregates over a group's input).
  int FindColumns(std::string_view tableName, std::string_view fieldName,
                  TKestrelColumnBinding* binding) const override;
  // FindColumns without the computed columns: what a computed column's own
  // expression may name (a select-list name is no column of the select
  // list: "- col0 AS col0" reads the input's col0, never itself).
  int FindSourceColumns(std::string_view tableName, std::string_view fieldName,
                        TKestrelColumnBinding* binding) const;
  void ReadColumn(int32_t columnNo, TKestrelVariant& value) override;
  TKestrelExpressionOperator* Left() override { return left_.get(); }
  TKestrelExpressionOperator* Right() override { return right_.get(); }
  TKestrelJoinKind JoinKind() const override { return TKestrelJoinKind::kNone; }
  void AttachCondition(std::unique_ptr<TKestrelExpression> condition) override;

  TKestrelAO* LeftAO() const { return left_.get(); }
  TKestrelAO* RightAO() const { return right_.get(); }
  std::vector<TKestrelFieldLink>& Columns() { return columns_; }
  const std::vector<TKestrelFieldLink>& Columns() const { return columns_; }
  const std::vector<int>& VisibleColumns() const { return visible_; }
  bool HasCondition() const { return condition_ != nullptr && !condition_->IsEmpty(); }

  // The column numbers whose Name or DisplayName (and, when given, table
  // name or alias) equal the names, all without regard to case.
  int FindColumnNumbers(std::string_view fieldName, std::string_view tableName, bool includeHidden,
                        std::vector<int>& numbers, bool includeComputed = true) const;
  // The name of the n-th visible column, 1-based ("Invalid column number in
  // ORDER BY clause = %d", 11395).
  std::string ColumnName(int n) const;

  // The projection: an empty list shows every column.
  virtual void SetSelectList(TKestrelFields& selectList, bool distinct);
  void SetRowLimit(int64_t first, int64_t count);
  void SetDistinct(const std::vector<std::string>& fields);
  // Fields with directions and case words; useIndex with indexName sorts by
  // that index of a table operator.
  void SetSortOrder(const std::vector<std::string>& fields,
                    const std::vector<std::string>& descending,
                    const std::vector<std::string>& caseInsensitive, const std::string& indexName);
  void SetResultTarget(TKestrelDatabaseData* database, const std::string& tableName);
  // A hidden column computed from the expression for the sort order to
  // name; returns its name, which no other column has.
  std::string AddSortColumn(std::unique_ptr<TKestrelExpression> expression);
  bool HasSortOrder() const { return !sortFields_.empty() || !sortIndexName_.empty(); }
  bool Distinct() const { return distinct_; }
  bool HasRowLimit() const { return rowLimit_ >= 0 || firstRow_ > 1; }

  // Keeps among the visible columns only those in keep (at least one), in
  // their order: a parent that reads only some columns of this operator's
  // materialised result has no others stored. REQUIRES: not materialised.
  void NarrowVisible(const std::vector<int>& keep);

  virtual void Prepare();
  // Executes the inputs (without fetching) and materialises.
  virtual void Execute(bool fetchResult);
  // Whether the result is the base table itself (a live table operator).
  virtual bool IsLive() const { return false; }

  // The result: iteration for a parent, and a fresh cursor on the result
  // table for the query component (opened, ordered, filtered and projected
  // to the visible columns under their display names).

  virtual TKestrelLocalCursor& RowCursor();
  virtual std::unique_ptr<TKestrelLocalCursor> OpenResultCursor();
  const std::string& ResultTableName() const { return resultTableName_; }
  // Materialises a result that would otherwise be read live.
  virtual void MaterializeNow() { Materialize(); }
  bool Materialized() const { return materialized_; }

 protected:
  using TRowSink = std::function<bool()>;
  // Produces the operator's rows: each row is current (readable through
  // ReadColumn) while sink runs; sink answers false to stop.
  virtual void ProduceRows(const TRowSink& sink) = 0;
  // Called by Execute once the inputs are executed, before this operator's
  // condition is bound and it materialises.
  virtual void InputsExecuted() {}
  // The value of a column this operator owns and that is not computed.
  virtual void ReadOwnColumn(const TKestrelFieldLink& column, TKestrelVariant& value);
  // Materialises the produced rows into the result table.
  virtual void Materialize();
  // Asks an input for its rows, in its result's order.
  void ScanInput(TKestrelAO& input, const TRowSink& sink) const;
  // Stops the statement when its session was asked to cancel it; called
  // for every row an operator steps over.
  void CheckCancelled() const {
    if (context_.Session != nullptr)
      context_.Session->CheckCancelled();
  }
  // Adds the left input's visible columns as plain columns read from it by
  // number; hidden here when hide is set.
  void LinkInputColumns(bool hide);
  // The stored field ReadColumn would read the column's value from, for
  // every row from the current one on until the sources change; none when
  // the value is computed or may be NULL-extended.
  virtual TKestrelStoredField StoredSource(int32_t columnNo);
  virtual TKestrelStoredField OwnStoredSource(const TKestrelFieldLink&) { return {}; }
  // Evaluates the condition on the current row (none: true).
  bool ConditionHolds();
  // Appends a computed column for an expression item, its expression bound
  // to the source columns (FindSourceColumns); returns its number.
  int AddComputedColumn(TKestrelSelectListItem& item);
  // An expression's text as a column title no column of this operator has
  // yet: the text, or the text with "_1", "_2", …
  std::string UnusedTitle(const std::string& text) const;

  // The operator as a computed column's expression sees it: every column
  // but the computed ones; rows and conditions as the operator's own.
  class SourceColumns : public TKestrelExpressionOperator {
   public:
    explicit SourceColumns(TKestrelAO& op) : op_(op) {}
    int FindColumns(std::string_view tableName, std::string_view fieldName,
                    TKestrelColumnBinding* binding) const override {
      return op_.FindSourceColumns(tableName, fieldName, binding);
    }
    void ReadColumn(int32_t columnNo, TKestrelVariant& value) override {
      op_.ReadColumn(columnNo, value);
    }
    void ReadBlob(const uint8_t* record, const TKestrelColumnBinding& binding,
                  TKestrelVariant& value) override {
      op_.ReadBlob(record, binding, value);
    }
    TKestrelExpressionOperator* Left() override { return op_.Left(); }
    TKestrelExpressionOperator* Right() override { return op_.Right(); }
    TKestrelJoinKind JoinKind() const override { return op_.JoinKind(); }
    void AttachCondition(std::unique_ptr<TKestrelExpression> condition) override {
      op_.AttachCondition(std::move(condition));
    }

   private:
    TKestrelAO& op_;
  };
  void MakeVisible(int columnNo, const std::string& displayName);
  void ResetVisible() { visible_.clear(); }
  // A random name for a temporary table or index in the database.
  static std::string TemporaryName(TKestrelDatabaseData& database, const char* prefix);

  TKestrelAOContext context_;
  SourceColumns sourceColumns_{*this};
  std::unique_ptr<TKestrelAO> left_;
  std::unique_ptr<TKestrelAO> right_;
  std::vector<TKestrelFieldLink> columns_;
  std::vector<int> visible_;
  std::unique_ptr<TKestrelExpression> condition_;
  bool fetchResult_ = true;
  int64_t rowLimit_ = -1;
  int64_t firstRow_ = -1;
  bool distinct_ = false;
  std::vector<std::string> distinctFields_;
  std::vector<std::string> sortFields_;  // upper-cased
  std::vector<std::string> sortDirections_;
  std::vector<std::string> sortCases_;
  std::string sortIndexName_;
  bool sortAllColumns_ = false;
  TKestrelDatabaseData* targetDatabase_ = nullptr;
  std::string targetTable_;

  // The materialised result.
  bool materialized_ = false;
  TKestrelDatabaseData* resultDatabase_ = nullptr;
  std::string resultTableName_;
  bool ownsResultTable_ = false;
  int32_t resultIndexID_ = -1;
  std::unique_ptr<TKestrelLocalCursor> resultCursor_;

 private:
  int FindBoundColumns(std::string_view tableName, std::string_view fieldName,
                       TKestrelColumnBinding* binding, bool includeComputed) const;
  // The result table's fields: the visible columns, then the sort fields
  // that are not among them. The result field numbers are set.
  void DefineResult(TKestrelFieldDefs& fields, TKestrelIndexDefs& indexes);
  void CreateResultTable();
  // Keeps only the rows of the row limit, in index order.
  void ApplyRowLimitAfterSort();
  void DropResultTable();
  // Whether the result is sorted in memory rather than by an index: a
  // result only the parent operator reads, in its sort order.
  bool SortsInMemory() const;
  // The bounded collection of a TOP over a sort order, or null.
  std::unique_ptr<TKestrelTopRows> TopRowsOfSort();
  std::vector<int> materializedColumns_;
  std::unique_ptr<TKestrelIndexDef> memorySortIndex_;
};

// The value of a cursor's field in its current record; a BLOB, MEMO or
// WIDEMEMO field gives its decoded value (the record holds only a
// reference to its blocks).
void ReadCursorField(TKestrelLocalCursor& cursor, int fieldNo, TKestrelVariant& value);
// Stores a value into a field of the cursor's record buffer; a BLOB, MEMO or
// WIDEMEMO field gets blocks of its own in the cursor's table.
void WriteCursorField(TKestrelLocalCursor& cursor, int fieldNo, const TKestrelVariant& value);

// Upper-cased, ";"-separated list parts.
std::vector<std::string> SplitFieldList(const std::string& list);

}  // namespace kestrel
