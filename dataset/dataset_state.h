#pragma once
// The dataset's own state helpers, shared by the files that implement
// TDataSet (dataset.cpp, dataset_buffers.cpp, dataset_search.cpp).

#include "dataset/dataset.h"

namespace dataset::detail {

inline bool IsEditState(TDataSetState state) {
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

// A transient state (computing fields, filtering) that ends with the scope.
class TempState {
 public:
  TempState(TDataSetState& state, TDataSetState temp) : state_(state), saved_(state) {
    state_ = temp;
  }
  ~TempState() { state_ = saved_; }
  TempState(const TempState&) = delete;
  TempState& operator=(const TempState&) = delete;

 private:
  TDataSetState& state_;
  TDataSetState saved_;
};

}  // namespace dataset::detail
