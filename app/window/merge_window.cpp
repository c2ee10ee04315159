/*
 * Builds the Merge Tables dialog and serves as MergeHost to its MergeCommands. Commands read the
 * typed connection, databases, tables, keys and output name through Fields(). They report counts
 * through ShowCount and progress through StartProgress. Every command call from a widget goes
 * through Guarded. Combo lists are filled only when dropped down or when focus leaves a field,
 * from the commands' name lookups. The four result grids each show one of the commands' queries
 * through a MergeGrid model over a data source. Link labels and tabs select the same pages, and
 * the current page's link is shown red.
 */
#include "app/window/merge_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/window/transfer_progress.h"
#include "dataset/qt/dataset_table_model.h"
#include "platform/qt/qt_text.h"
#include "translation/qt/translate_form.h"

namespace app {

using platform::qt::QText;
using platform::qt::StdText;

namespace {

// An editable combo box that reports its drop-down (before the list shows,
// so the list can be filled) and the focus leaving it.
class HookedCombo : public QComboBox {
 public:
  // Editable so names can be typed; NoInsert keeps typed text out of the item list.
  explicit HookedCombo(const char* name) {
    setObjectName(name);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMinimumWidth(150);
  }
  std::function<void()> OnDropDown;
  std::function<void()> OnExit;

  // The hook runs before the base popup, so the list is refilled before it shows.
  void showPopup() override {
    if (OnDropDown)
      OnDropDown();
    QComboBox::showPopup();
  }

 protected:
  // The base handler runs first; OnExit is then called for any focus loss except to the popup.
  void focusOutEvent(QFocusEvent* event) override {
    QComboBox::focusOutEvent(event);
    // Its own list taking the focus is no leaving.
    if (event->reason() != Qt::PopupFocusReason && OnExit)
      OnExit();
  }
};

// An underlined label that answers a click.
class LinkLabel : public QLabel {
 public:
  LinkLabel(const char* name, const char* caption) : QLabel(caption) {
    setObjectName(name);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> OnClick;

 protected:
  // Any mouse button pressed on the label counts as a click.
  void mousePressEvent(QMouseEvent*) override {
    if (OnClick)
      OnClick();
  }
};

// The items of a list replaced; the text typed in the box stays.
void FillList(QComboBox& box, const platform::StringList& names) {
  // clear() would reset the current text, so it is saved and put back. A typed "sales" stays even
  // when the new list lacks it.
  const QString text = box.currentText();
  box.clear();
  for (const std::string& name : names)
    box.addItem(QText(name));
  box.setCurrentText(text);
}

QLabel* Caption(const char* name, const char* text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  // The buddy lets the label's mnemonic focus the field; the keys caption has none.
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// One grid's model: the dataset's rows, with the title of the column its
// query is ordered by in bold.
class MergeGrid : public QIdentityProxyModel {
 public:
  explicit MergeGrid(QObject* parent) : QIdentityProxyModel(parent) {
    // The dataset model is a child of the proxy, so it is deleted with it.
    rows_ = new dataset::qt::DatasetTableModel(this);
    setSourceModel(rows_);
  }
  dataset::qt::DatasetTableModel& Rows() { return *rows_; }
  int BoldColumn() const { return boldColumn_; }
  void SetBoldColumn(int column) {
    boldColumn_ = column;
    // Every header section is reported changed, so both the old and the new bold column repaint.
    // An empty model is skipped because the range 0 to -1 is not valid.
    if (columnCount() > 0)
      emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // A bold column of -1 matches no section, so no title is bold.
    if (role == Qt::FontRole && orientation == Qt::Horizontal && section == boldColumn_) {
      QFont bold;
      bold.setBold(true);
      return bold;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
  }

 private:
  dataset::qt::DatasetTableModel* rows_ = nullptr;
  int boldColumn_ = -1;
};

TFormMerge::TFormMerge(QWidget* parent)
    : QDialog(parent), commands_(std::make_unique<MergeCommands>(static_cast<MergeHost&>(*this))) {
  setObjectName("FormMerge");
  setWindowTitle("Merge Tables");
  resize(760, 620);
  // This layout becomes the dialog's; the Build methods fetch it back with layout().
  new QVBoxLayout(this);
  BuildFields();
  BuildResults();
  // Needs LinkLabels and PageControl1, so it must follow BuildResults.
  ColourLinkLabels();
  // Runs after every widget has its object name and caption.
  translation::TranslateForm(*this);
}

TFormMerge::~TFormMerge() {
  // The models are children of the grid views and are destroyed with the dialog base, after this
  // body and the members. Each is detached first so none points at a destroyed data source.
  for (MergeGrid* model : models_)
    model->Rows().SetDataSource(nullptr);
}

void TFormMerge::BuildFields() {
  auto* grid = new QGridLayout;
  static_cast<QVBoxLayout*>(layout())->addLayout(grid);

  EditHost = new QLineEdit("Localhost");
  EditHost->setObjectName("EditHost");
  EditPort = new QLineEdit("3306");
  EditPort->setObjectName("EditPort");
  EditUser = new QLineEdit("root");
  EditUser->setObjectName("EditUser");
  EditPsw = new QLineEdit;
  EditPsw->setObjectName("EditPsw");
  EditPsw->setEchoMode(QLineEdit::Password);
  auto* connection = new QHBoxLayout;
  connection->addWidget(Caption("LabelHost", "Host:", EditHost));
  connection->addWidget(EditHost, 2);
  connection->addWidget(Caption("LabelPort", "Port:", EditPort));
  connection->addWidget(EditPort, 1);
  connection->addWidget(Caption("LabelUser", "User:", EditUser));
  connection->addWidget(EditUser, 1);
  connection->addWidget(Caption("LabelPsw", "Password:", EditPsw));
  connection->addWidget(EditPsw, 1);
  // The connection row spans all five grid columns.
  grid->addLayout(connection, 0, 0, 1, 5);

  auto* db1 = new HookedCombo("CBDB1");
  auto* table1 = new HookedCombo("CBTable1");
  auto* db2 = new HookedCombo("CBDB2");
  auto* table2 = new HookedCombo("CBtable2");
  // The locals keep the HookedCombo type so their hooks can be set below.
  CBDB1 = db1;
  CBTable1 = table1;
  CBDB2 = db2;
  CBtable2 = table2;
  Label1cc = new QLabel;
  Label1cc->setObjectName("Label1cc");
  Label2cc = new QLabel;
  Label2cc->setObjectName("Label2cc");
  for (QLabel* count : {Label1cc, Label2cc})
    count->setMinimumWidth(70);
  grid->addWidget(Caption("LabelDB1", "Database1:", CBDB1), 1, 0);
  grid->addWidget(CBDB1, 1, 1);
  grid->addWidget(Caption("LabelTable1", "Table1:", CBTable1), 1, 2);
  grid->addWidget(CBTable1, 1, 3);
  grid->addWidget(Label1cc, 1, 4);
  grid->addWidget(Caption("LabelDB2", "Database2:", CBDB2), 2, 0);
  grid->addWidget(CBDB2, 2, 1);
  grid->addWidget(Caption("LabelTable2", "Table2:", CBtable2), 2, 2);
  grid->addWidget(CBtable2, 2, 3);
  grid->addWidget(Label2cc, 2, 4);

  // The same database-name filler serves both database boxes.
  auto fillDatabases = [this](QComboBox* box) {
    Guarded([this, box] { FillList(*box, commands_->DatabaseNames()); });
  };
  db1->OnDropDown = [fillDatabases, this] { fillDatabases(CBDB1); };
  db2->OnDropDown = [fillDatabases, this] { fillDatabases(CBDB2); };
  // The table list uses whatever database name is in the paired box when the list drops down.
  table1->OnDropDown = [this] {
    Guarded([this] { FillList(*CBTable1, commands_->TableNames(StdText(CBDB1->currentText()))); });
  };
  table2->OnDropDown = [this] {
    Guarded([this] { FillList(*CBtable2, commands_->TableNames(StdText(CBDB2->currentText()))); });
  };
  db1->OnExit = [this] { Lbdb1->setText(CBDB1->currentText() + "."); };
  // Also as it is typed or chosen: the label never names another database.
  connect(CBDB1, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { Lbdb1->setText(text + "."); });
  // Leaving Table1 refills every key box with the key field names; the text already typed in each
  // stays.
  table1->OnExit = [this] {
    Guarded([this] {
      const platform::StringList names = commands_->KeyFieldNames();
      for (QComboBox* key : CBkey)
        FillList(*key, names);
    });
  };

  auto* keys = new QHBoxLayout;
  keys->addWidget(Caption("LabelKeys", "Link (key) fields:", nullptr));
  // Creates kMergeKeyFields key boxes named CBkey1 upward; they have no hooks.
  for (int index = 0; index < kMergeKeyFields; ++index) {
    const std::string name = "CBkey" + std::to_string(index + 1);
    CBkey[static_cast<size_t>(index)] = new HookedCombo(name.c_str());
    CBkey[static_cast<size_t>(index)]->setMinimumWidth(100);
    keys->addWidget(CBkey[static_cast<size_t>(index)], 1);
  }
  grid->addLayout(keys, 3, 0, 1, 5);

  // Lbdb1 shows database 1's name and a dot before the merged table's name.
  Lbdb1 = new QLabel("Database1.");
  Lbdb1->setObjectName("Lbdb1");
  EditOuttabla = new QLineEdit("WTMP");
  EditOuttabla->setObjectName("EditOuttabla");
  CBnotNULL = new QCheckBox("Repare NULL value");
  CBnotNULL->setObjectName("CBnotNULL");
  CBnotNULL->setChecked(true);
  BtnOK = new QPushButton("OK");
  BtnOK->setObjectName("BtnOK");
  BtnOK->setDefault(true);
  BtnCancel = new QPushButton("Cancel");
  BtnCancel->setObjectName("BtnCancel");
  connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
  // Cancel rejects, which still goes through done() and Close.
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* output = new QHBoxLayout;
  output->addWidget(Caption("LabelOut", "Name of merged table:", EditOuttabla));
  output->addWidget(Lbdb1);
  output->addWidget(EditOuttabla, 1);
  output->addSpacing(12);
  output->addWidget(CBnotNULL);
  output->addStretch();
  output->addWidget(BtnOK);
  output->addWidget(BtnCancel);
  grid->addLayout(output, 4, 0, 1, 5);
  // Only the combo columns, 1 and 3, take extra width.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
}

void TFormMerge::BuildResults() {
  auto* links = new QGridLayout;
  static_cast<QVBoxLayout*>(layout())->addLayout(links);
  // Link and count labels per page, in the same order as the tab pages below, so index i means the
  // same page in both loops.
  const struct {
    const char* name;
    const char* caption;
    const char* countName;
    QLabel** count;
  } items[] = {{"LinkSumma", "Summa", "Label11", &Label11},
               {"LinkParos", "Paired", "LabelParos", &LabelParos},
               {"LinkParatlan1", "Odd 1", "LabelParatlan1", &LabelParatlan1},
               {"LinkParatlan2", "Odd 2", "LabelParatlan2", &LabelParatlan2}};
  for (int page = 0; page < 4; ++page) {
    const auto& item = items[page];
    auto* link = new LinkLabel(item.name, item.caption);
    link->OnClick = [this, page] { ShowPage(page); };
    LinkLabels[static_cast<size_t>(page)] = link;
    *item.count = new QLabel;
    (*item.count)->setObjectName(item.countName);
    links->addWidget(link, 0, page);
    links->addWidget(*item.count, 1, page);
    links->setColumnStretch(page, 1);
  }

  PageControl1 = new QTabWidget;
  PageControl1->setObjectName("PageControl1");
  static_cast<QVBoxLayout*>(layout())->addWidget(PageControl1, 1);
  const struct {
    const char* page;
    const char* caption;
    const char* grid;
    uniaccess::TUniSQLQuery* query;
  } pages[] = {{"TabMerged", "Merged", "DBGridOut", &commands_->Qout},
               {"TabParos", "Paired", "DBGridParos", &commands_->Qparoscc},
               {"TabParatlan1", "Odd 1", "DBGridParatlan1", &commands_->Qparatlan1cc},
               {"TabParatlan2", "Odd 2", "DBGridParatlan2", &commands_->Qparatlan2cc}};
  // The bound 4 matches both tables, LinkLabels, sources_, models_ and Grids.
  for (int page = 0; page < 4; ++page) {
    const size_t at = static_cast<size_t>(page);
    // Each source reads its query; the model reads its rows through the source.
    sources_[at].SetDataSet(pages[page].query);
    auto* view = new QTableView;
    view->setObjectName(pages[page].grid);
    models_[at] = new MergeGrid(view);
    models_[at]->Rows().SetDataSource(&sources_[at]);
    view->setModel(models_[at]);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are the font's height plus 6 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, page](int column) { OrderGrid(page, column); });
    Grids[at] = view;
    auto* holder = new QWidget;
    holder->setObjectName(pages[page].page);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(view);
    PageControl1->addTab(holder, pages[page].caption);
  }
  // Tab changes from a link or a tab click both recolour the links.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    ColourLinkLabels();
    PageControl1->setFocus();
  });
}

// Every command call from the dialog passes through guard_.
void TFormMerge::Guarded(const std::function<void()>& command) {
  guard_.Run(command);
}

void TFormMerge::BtnOKClick() {
  Guarded([this] {
    // No grid keeps an ordered-column mark from before the new merge.
    for (MergeGrid* model : models_)
      model->SetBoldColumn(-1);
    commands_->Merge();
  });
  ColourLinkLabels();
  PageControl1->setFocus();
}

void TFormMerge::ShowPage(int page) {
  PageControl1->setCurrentIndex(page);
  ColourLinkLabels();
  PageControl1->setFocus();
}

void TFormMerge::ColourLinkLabels() {
  for (size_t page = 0; page < LinkLabels.size(); ++page) {
    const bool active = static_cast<int>(page) == PageControl1->currentIndex();
    // Only the current page's link is red; the rest are blue.
    LinkLabels[page]->setStyleSheet(active ? "color: red" : "color: blue");
  }
}

void TFormMerge::OrderGrid(int page, int column) {
  const size_t at = static_cast<size_t>(page);
  Guarded([this, at, column] {
    // The source's dataset is the query set in BuildResults, so it is cast back.
    auto* query = static_cast<uniaccess::TUniSQLQuery*>(sources_[at].DataSet());
    // The title turns bold only when OrderBy reports success; otherwise -1 clears the mark.
    // Clicking column 2 with success bolds column 2.
    models_[at]->SetBoldColumn(commands_->OrderBy(*query, column) ? column : -1);
  });
}

bool TFormMerge::TitleBold(int page, int column) const {
  const QVariant font =
      models_[static_cast<size_t>(page)]->headerData(column, Qt::Horizontal, Qt::FontRole);
  // True only for the section headerData reports in a bold font.
  return font.isValid() && font.value<QFont>().bold();
}

void TFormMerge::ClearCounts() {
  // Clears all six count labels, the two table counts included.
  for (QLabel* count : {Label1cc, Label2cc, Label11, LabelParos, LabelParatlan1, LabelParatlan2})
    count->clear();
}

void TFormMerge::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // On showing only: a message box or the progress display closing gives
  // the window back its activation, and the counts just made would go.
  ClearCounts();
  // Each showing starts with the cursor in the host field.
  EditHost->setFocus();
}

void TFormMerge::done(int result) {
  // Close runs before the dialog finishes, for OK, Cancel or Escape alike.
  Guarded([this] { commands_->Close(); });
  QDialog::done(result);
}

MergeFields TFormMerge::Fields() const {
  MergeFields fields;
  fields.host = StdText(EditHost->text());
  fields.port = StdText(EditPort->text());
  fields.user = StdText(EditUser->text());
  fields.password = StdText(EditPsw->text());
  // Combo text is read as typed, so names need not come from the lists.
  fields.database1 = StdText(CBDB1->currentText());
  fields.table1 = StdText(CBTable1->currentText());
  fields.database2 = StdText(CBDB2->currentText());
  fields.table2 = StdText(CBtable2->currentText());
  for (size_t key = 0; key < CBkey.size(); ++key)
    fields.keys[key] = StdText(CBkey[key]->currentText());
  fields.mergedTable = StdText(EditOuttabla->text());
  fields.repairNulls = CBnotNULL->isChecked();
  return fields;
}

QLabel* TFormMerge::CountLabel(MergeCount which) const {
  switch (which) {
    case MergeCount::kTable1:
      return Label1cc;
    case MergeCount::kTable2:
      return Label2cc;
    case MergeCount::kPaired:
      return LabelParos;
    case MergeCount::kOdd1:
      return LabelParatlan1;
    case MergeCount::kOdd2:
      return LabelParatlan2;
    case MergeCount::kSumma:
      break;
  }
  // kSumma, and any value not named above, gives Label11.
  return Label11;
}

void TFormMerge::ShowCount(MergeCount which, std::string_view text) {
  CountLabel(which)->setText(QText(text));
}

std::unique_ptr<ProgressView> TFormMerge::StartProgress(std::string_view title) {
  // The progress view is built from the dialog and the title only.
  return std::make_unique<TransferProgress>(this, QText(title));
}

}  // namespace app
