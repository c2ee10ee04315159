#include "app/window/result_page.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "dataset/qt/dataset_table_model.h"

namespace app {
namespace {

const QColor kOrderedTitleColor(255, 0, 0);

}  // namespace

ResultPage::ResultPage(std::unique_ptr<ResultSlot> result, QWidget* parent)
    : QWidget(parent), owned_(std::move(result)), result_(owned_.get()) {
  Build();
}

ResultPage::ResultPage(ResultSlot& result, QWidget* parent) : QWidget(parent), result_(&result) {
  Build();
}

void ResultPage::Build() {
  setObjectName("ResultPage");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Grid = new QTableView(this);
  Grid->setObjectName("DBGrid");
  Model = new dataset::qt::DatasetTableModel(Grid);
  Grid->setModel(Model);
  Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
  Model->SetDataSource(&result_->Source());
  layout->addWidget(Grid);
}

ResultPage::~ResultPage() {
  ReleaseResult();
}

void ResultPage::ReleaseResult() {
  // The model reads the data source until it is told to stop.
  Model->SetDataSource(nullptr);
  owned_.reset();
}

void ResultPage::MarkOrderedColumn(int column) {
  Model->ClearTitleColors();
  if (column >= 0)
    Model->SetTitleColor(column, kOrderedTitleColor);
  orderedColumn_ = column;
}

}  // namespace app
