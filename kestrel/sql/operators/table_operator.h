#pragma once
// The table operator and the two pass-through operators over it.
//
// A table operator reads one base table through its own cursor; the
// condition distributed to it becomes that cursor's statement filter, so a
// scan uses an index range for the comparisons it can. It materialises only
// when it must (the result is fetched and no live result was asked for,
// DISTINCT, a row limit, a sort no index of the table gives); otherwise the
// filtered, ordered cursor is the result, and a query that asked for a live
// result may edit it. An INTO target does not force a copy: the statement
// imports a live result's rows into it.

#include <memory>
#include <string>

#include "kestrel/sql/expressions/cursor_filter.h"
#include "kestrel/sql/operators/operator.h"

namespace kestrel {

class TKestrelAOTable : public TKestrelAO {
 public:
  // "Cannot open table %s, InMemory = %d" (10303) when the database has no
  // such table.
  TKestrelAOTable(const TKestrelAOContext& context, TKestrelDatabaseData& database,
                  bool requestLive, bool inMemory, const std::string& alias,
                  const std::string& tableName);

  const std::string& TableName() const { return tableName_; }
  const std::string& TableAlias() const { return alias_; }
  TKestrelDatabaseData& Database() const { return database_; }
  // The base table's cursor (its current index, its record count).
  TKestrelLocalCursor& BaseCursor() { return *cursor_; }

  void Execute(bool fetchResult) override;
  bool IsLive() const override { return live_; }
  void MaterializeNow() override;
  TKestrelLocalCursor& RowCursor() override;
  std::unique_ptr<TKestrelLocalCursor> OpenResultCursor() override;
  // Forces a copy even when the result is not fetched (a pass-through's
  // TOP or computed columns are applied in that copy instead).
  void SetMustCopy() { mustCopy_ = true; }
  // Without a live result asked for, the fetched result may still be the
  // base table's cursor (read-only) when an index serves every term of the
  // condition: a point or range lookup then copies nothing.
  void AllowReadOnlyLive() { readOnlyLive_ = true; }
  // The filter of the distributed condition on the base cursor, or null.
  TKestrelRecordFilter* StatementFilter() const { return filter_.get(); }

 protected:
  void ProduceRows(const TRowSink& sink) override;
  void ReadOwnColumn(const TKestrelFieldLink& column, TKestrelVariant& value) override;
  TKestrelStoredField OwnStoredSource(const TKestrelFieldLink& column) override {
    return {cursor_.get(), column.FieldNo};
  }

 private:
  // Whether every term of the condition compares a field with a constant
  // and an index of the table leads with that field.
  bool IndexServesFilter() const;

  TKestrelDatabaseData& database_;
  std::string tableName_;
  std::string alias_;
  bool requestLive_;
  bool mustCopy_ = false;
  bool readOnlyLive_ = false;
  bool live_ = false;
  int32_t sortIndexID_ = -1;
  std::unique_ptr<TKestrelLocalCursor> cursor_;
  std::unique_ptr<TKestrelExpressionFilter> filter_;
};

// Passes its input's rows through: computed columns over a single table
// (the input's columns hidden) or TOP over a table that would be live.
class TKestrelAOPassThrough : public TKestrelAO {
 public:
  TKestrelAOPassThrough(const TKestrelAOContext& context, std::unique_ptr<TKestrelAO> input,
                        bool hideInput);

 protected:
  void ProduceRows(const TRowSink& sink) override { ScanInput(*left_, sink); }
};

class TKestrelAOTableExpr : public TKestrelAOPassThrough {
 public:
  TKestrelAOTableExpr(const TKestrelAOContext& context, std::unique_ptr<TKestrelAO> input)
      : TKestrelAOPassThrough(context, std::move(input), true) {}
};

class TKestrelAOSQLTopRowCount : public TKestrelAOPassThrough {
 public:
  TKestrelAOSQLTopRowCount(const TKestrelAOContext& context, std::unique_ptr<TKestrelAO> input)
      : TKestrelAOPassThrough(context, std::move(input), false) {}
};

// The source of a query without FROM: one row without columns.
class TKestrelAOSingleRow : public TKestrelAO {
 public:
  explicit TKestrelAOSingleRow(const TKestrelAOContext& context)
      : TKestrelAO(context, nullptr, nullptr) {}

 protected:
  void ProduceRows(const TRowSink& sink) override { sink(); }
};

}  // namespace kestrel
