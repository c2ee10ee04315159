#pragma once
// The set operators: UNION, INTERSECT and EXCEPT, with ALL or distinct,
// pairing the inputs' result columns by position, by name (CORRESPONDING)
// or by a list of names (CORRESPONDING BY). The result columns are the left
// input's paired columns.
//
// UNION produces the left rows, then the right rows mapped onto the pairs.
// EXCEPT and INTERSECT scan the left input and look each row's paired values
// up in the right input (NULL finding NULL), keeping the rows found
// (INTERSECT) or not found (EXCEPT).

#include <memory>
#include <string>
#include <vector>

#include "kestrel/sql/operators/operator.h"

namespace kestrel {

enum class TKestrelSetOperation : uint8_t { kUnion = 0, kIntersect = 1, kExcept = 2 };

class TKestrelAOUnion : public TKestrelAO {
 public:
  // No pair: "Empty field list, item count = %d" (10337, 10339); pair lists
  // of different lengths: "Error - different lists length. L1 = %d, L2 =
  // %d" (10338).
  TKestrelAOUnion(const TKestrelAOContext& context, std::unique_ptr<TKestrelAO> left,
                  const std::vector<std::string>& correspondingColumns, bool distinct,
                  bool corresponding, TKestrelSetOperation operation,
                  std::unique_ptr<TKestrelAO> right);

  void ReadColumn(int32_t columnNo, TKestrelVariant& value) override;
  // A union reads its left input and then its right one: its columns have
  // no one stored source while it produces rows.
  TKestrelStoredField StoredSource(int32_t columnNo) override {
    return materialized_ ? TKestrelAO::StoredSource(columnNo) : TKestrelStoredField();
  }

 protected:
  void ProduceRows(const TRowSink& sink) override;

 private:
  TKestrelSetOperation operation_;
  std::vector<int> rightColumns_;  // per result column, the right input's column
  bool readingRight_ = false;
};

}  // namespace kestrel
