#pragma once
// Expressions as the filters of cursors. A cursor knows filters only as
// TKestrelRecordFilter (storage/cursors/record_filter.h); this is the SQL
// side of that seam:
// - TKestrelCursorColumnSource answers column references from the cursor's
//   table fields and reads BLOB fields through the table;
// - TKestrelExpressionFilter evaluates a parsed condition on a record and
//   lists its "field <comparison> constant" terms (those of a top-level
//   AND) so that a scan can drive through an index;
// - TKestrelExpressionFilterServices makes them from a filter text or a key
//   lookup; a cursor that is given it accepts SetFilter(text) and Locate.

#include <memory>

#include "kestrel/sql/expressions/column_source.h"
#include "kestrel/sql/expressions/expression.h"
#include "kestrel/storage/cursors/cursor.h"

namespace kestrel {

class TKestrelCursorColumnSource : public TKestrelColumnSource {
 public:
  explicit TKestrelCursorColumnSource(TKestrelLocalCursor& cursor) : cursor_(cursor) {}

  int FindColumns(std::string_view tableName, std::string_view fieldName,
                  TKestrelColumnBinding* binding) const override;
  // Every column is read from the record buffer.
  void ReadColumn(int32_t columnNo, TKestrelVariant& value) override;
  void ReadBlob(const uint8_t* record, const TKestrelColumnBinding& binding,
                TKestrelVariant& value) override;

 private:
  TKestrelLocalCursor& cursor_;
};

class TKestrelExpressionFilter : public TKestrelRecordFilter {
 public:
  // The expression is bound to source, which the filter keeps alive.
  TKestrelExpressionFilter(std::unique_ptr<TKestrelCursorColumnSource> source,
                           std::unique_ptr<TKestrelExpression> expression);

  bool Matches(const uint8_t* record) override;
  void FieldConditions(std::vector<TKestrelFieldCondition>& conditions) const override;
  bool OpensTables() const override { return expression_->OpensTables(); }
  TKestrelExpression& Expression() const { return *expression_; }

 private:
  std::unique_ptr<TKestrelCursorColumnSource> source_;
  std::unique_ptr<TKestrelExpression> expression_;
};

class TKestrelExpressionFilterServices : public TKestrelFilterServices {
 public:
  // Expressions made here copy settings's options and services
  // (subqueries, LASTAUTOINC), when given.
  explicit TKestrelExpressionFilterServices(const TKestrelExpression* settings = nullptr)
      : settings_(settings) {}

  std::unique_ptr<TKestrelRecordFilter> ParseFilter(TKestrelLocalCursor& cursor,
                                                    std::string_view text, bool partialCompare,
                                                    bool caseInsensitive) override;
  std::unique_ptr<TKestrelRecordFilter> BuildLookup(TKestrelLocalCursor& cursor,
                                                    std::string_view fieldNames,
                                                    std::span<const TKestrelVariant> keyValues,
                                                    bool partialCompare,
                                                    bool caseInsensitive) override;

 private:
  const TKestrelExpression* settings_;
};

}  // namespace kestrel
