#include "app/window/query_tab.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/window/find_bar.h"
#include "app/window/result_page.h"
#include "app/window/sql_editor.h"

namespace app {

QueryTab::QueryTab(std::string id, QString title, QTabWidget* results, QWidget* parent)
    : QWidget(parent), Results(results), id_(std::move(id)), title_(std::move(title)) {
  setObjectName("QueryTab");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  LabelConnection = new QLabel(this);
  LabelConnection->setObjectName("LabelConnection");
  LabelConnection->setContentsMargins(4, 1, 4, 1);
  Editor = new SqlEditor(this);
  Editor->setObjectName("MemoSQL");
  Finder = new FindBar(*Editor, this);
  layout->addWidget(LabelConnection);
  layout->addWidget(Editor, 1);
  layout->addWidget(Finder);
}

QueryTab::~QueryTab() = default;

bool QueryTab::Modified() const {
  return Editor->document()->isModified();
}

void QueryTab::SetModified(bool modified) {
  Editor->document()->setModified(modified);
}

QString QueryTab::Caption() const {
  return Modified() ? title_ + " *" : title_;
}

int QueryTab::ResultCount() const {
  return Results->count();
}

ResultPage* QueryTab::ResultAt(int index) const {
  return static_cast<ResultPage*>(Results->widget(index));
}

ResultPage* QueryTab::CurrentResult() const {
  return static_cast<ResultPage*>(Results->currentWidget());
}

}  // namespace app
