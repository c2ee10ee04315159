#pragma once
// One result tab: a grid over a result's data source. A run's result page
// owns its result (its query closes with the page); the page of "View
// data" shows Q1 and is moved between the query tabs as the window needs.
// The page keeps which column its result is ordered by (the red title).

#include <QWidget>
#include <memory>

#include "app/commands/result_slot.h"

class QTableView;

namespace dataset::qt {
class DatasetTableModel;
}

namespace app {

class ResultPage : public QWidget {
 public:
  // A run's result, owned by the page.
  ResultPage(std::unique_ptr<ResultSlot> result, QWidget* parent = nullptr);
  // A result that lives elsewhere (Q1's).
  ResultPage(ResultSlot& result, QWidget* parent = nullptr);
  ~ResultPage() override;

  ResultSlot& Result() const { return *result_; }
  bool OwnsResult() const { return owned_ != nullptr; }
  // Lets the result go at once (its query closed) while the page waits to
  // be deleted; the grid shows nothing from then on.
  void ReleaseResult();

  int OrderedColumn() const { return orderedColumn_; }
  void MarkOrderedColumn(int column);

  QTableView* Grid = nullptr;
  dataset::qt::DatasetTableModel* Model = nullptr;

 private:
  void Build();

  std::unique_ptr<ResultSlot> owned_;
  ResultSlot* result_;
  int orderedColumn_ = -1;
};

}  // namespace app
