#pragma once
// The dataset the CSV and XML import targets fill: the interchange tests'
// dataset of every field type the files carry, and a walk that reads every
// value back.

#include "interchange/tests/interchange_fixture.h"

namespace fuzz {

using interchange::testing::EveryTypeDataSet;

inline void ReadEveryValue(dataset::TDataSet& dataSet) {
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
      dataSet.Fields(i).AsString();
    }
  }
}

}  // namespace fuzz
