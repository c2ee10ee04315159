#pragma once
// A dataset over every record of one table, as the table operations read
// and write them when they copy records: no index order, no filter, no
// master range, no events.

#include <memory>

#include "kestrel/engine/kestrel_dataset.h"
#include "kestrel/engine/table_place.h"

namespace kestrel {

class TKestrelTableRows : public TKestrelDataSet {
 public:
  explicit TKestrelTableRows(TKestrelTablePlace place);
  ~TKestrelTableRows() override;

  const TKestrelTablePlace& Place() const { return place_; }
  // Another cursor on the table, not opened.
  std::unique_ptr<TKestrelLocalCursor> NewCursor() const { return TableCursor(place_); }

 protected:
  std::unique_ptr<TKestrelLocalCursor> CreateCursor() override { return NewCursor(); }
  void CursorOpened() override;

 private:
  TKestrelTablePlace place_;
};

}  // namespace kestrel
