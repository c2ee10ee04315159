#pragma once
// Grouping over sorted input: the input is asked for the GROUP BY columns'
// order, and a group is a run of rows with equal group values (NULL equals
// NULL). The produced row reads its plain columns from the group's last row
// and its aggregates from the accumulators; HAVING is the operator's
// condition, evaluated on the produced rows.
//
// Accumulating reads every input row: once the input is ready, the
// computed columns' references to plain input columns are bound to the
// input cursor's record layout, so a value is read from the record itself
// rather than through the input operator (same values, same types). In the
// same way a group column stored in the input record is compared by its
// bytes first: equal bytes are equal values, and only a row whose bytes
// differ is compared as values.

#include <memory>
#include <vector>

#include "kestrel/sql/operators/operator.h"

namespace kestrel {

class TKestrelAOGroupBy : public TKestrelAO {
 public:
  // Each group column must match exactly one input column ("Invalid field
  // for join operation. ...", 10343).
  TKestrelAOGroupBy(const TKestrelAOContext& context, std::unique_ptr<TKestrelAO> input,
                    const TKestrelFields& groupColumns);

  // Plain items must be input columns ("Cannot find field %s in table %s",
  // 10341) that are grouped by ("Field is not included in GROUP BY list.
  // ...", 10342).
  void SetSelectList(TKestrelFields& selectList, bool distinct) override;
  // A join input materialises only the columns this operator reads.
  void Execute(bool fetchResult) override;

 protected:
  void ProduceRows(const TRowSink& sink) override;

 private:
  // Narrows a join input's result to the input columns the group columns,
  // the select list and the condition name (nothing when an expression
  // holds a subquery, whose references cannot be told).
  void NarrowInput();
  // Binds the computed columns to the input cursor's record layout.
  void BindToInputRecords(TKestrelLocalCursor& input);
  void ResetAggregates();
  void Accumulate();
  bool SameGroup(std::vector<TKestrelVariant>& stored, TKestrelVariant& scratch);
  // The group columns' fields in the input record, where they have one.
  void ResolveStoredKeys(TKestrelLocalCursor& input);
  // Keeps the current row's bytes of those fields as the group's.
  void StoreKeyBytes();

  // A group column read from a field of the input cursor's record.
  struct TStoredKey {
    const TKestrelFieldDef* Field = nullptr;  // null: compared as a value
    int FieldNo = -1;
    bool Null = false;
    std::vector<uint8_t> Bytes;
  };

  std::vector<int> groupColumns_;
  std::vector<TStoredKey> storedKeys_;
  const TKestrelLocalCursor* keyCursor_ = nullptr;
  std::unique_ptr<TKestrelExpressionOperator> inputLayout_;
};

}  // namespace kestrel
