#pragma once
// The join operator: nested loops over its two inputs, the inner side
// probed once per outer row through a filter on its cursor that gives the
// scan "key = value" terms, so an index on the inner key turns each probe
// into an index range.
//
// Columns: every column of the left input, then every column of the right;
// a name already taken by an earlier column gets "_1" appended (id, id_1,
// then id_12). Keys pair a left and a right column. An outer join tests
// what is left of its ON condition while matching an outer row, before a
// row is NULL-extended; the operator's own condition (WHERE terms it was
// given) applies to the joined rows, NULL-extended ones included.

#include <memory>
#include <set>
#include <vector>

#include "kestrel/sql/operators/key_probe.h"
#include "kestrel/sql/operators/operator.h"

namespace kestrel {

class TKestrelAOJoin : public TKestrelAO {
 public:
  // Key errors: "Error - different lists length. L1 = %d, L2 = %d" (10330);
  // a key that does not name exactly one column (10331 left, 10332 right);
  // no key for an inner or outer join, "Empty field list, item count = %d"
  // (10333); both keys of a pair on one side (10334).
  TKestrelAOJoin(const TKestrelAOContext& context, std::unique_ptr<TKestrelAO> left,
                 const TKestrelFields& leftKeys, const TKestrelFields& rightKeys, bool natural,
                 TKestrelJoinKind kind, std::unique_ptr<TKestrelAO> right);
  ~TKestrelAOJoin() override;

  TKestrelJoinKind JoinKind() const override { return kind_; }
  void ReadColumn(int32_t columnNo, TKestrelVariant& value) override;
  // An outer join's input columns may read as NULL for a row: no stored
  // source for them.
  TKestrelStoredField StoredSource(int32_t columnNo) override;
  // What is left of the ON condition.
  void SetOnCondition(std::unique_ptr<TKestrelExpression> condition);

 protected:
  void ProduceRows(const TRowSink& sink) override;
  void InputsExecuted() override;

 private:
  // The key column number on the requested side, or -1.
  int ResolveKey(const TKestrelSelectListItem& key, bool leftSide, int errorCode, int i) const;
  void ChooseInnerSide();
  bool IsLeftColumn(int columnNo) const { return columnNo < leftCount_; }

  TKestrelJoinKind kind_;
  int leftCount_ = 0;
  int inputCount_ = 0;
  // Key pairs as column numbers of this operator (left, right).
  std::vector<std::pair<int, int>> keys_;
  std::unique_ptr<TKestrelExpression> onCondition_;
  bool innerIsLeft_ = false;
  bool nullInner_ = false;
  bool nullOuter_ = false;
  std::unique_ptr<TKestrelKeyProbe> probe_;
};

// What a side weighs in the choice of the inner side when the indexes do
// not decide (the heavier side is probed, the right one on a tie): its row
// count, five times over for a table of a database kept on disk (neither
// the memory database nor a temporary result) with a Varchar or
// WideVarchar field, whose rows cost the most to read one after another.
int64_t JoinSideWeight(TKestrelLocalCursor& cursor);

}  // namespace kestrel
