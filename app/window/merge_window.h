#pragma once
// TFormMerge, the "Merge Tables" window: the connection fields, the two
// tables and their databases, five link (key) fields, the merged table's
// name, the counts with their link labels, and the pages "Merged",
// "Paired", "Odd 1" and "Odd 2" with a grid each. Widgets and wiring only:
// what the buttons and lists do lives in app/commands/merge_commands, which
// reaches the window through MergeHost. Every handler runs through the
// window's command guard.

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

#include "app/commands/command_guard.h"
#include "app/commands/merge_commands.h"
#include "dataset/data_source.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace app {

class MergeGrid;

class TFormMerge : public QDialog, private MergeHost {
 public:
  explicit TFormMerge(QWidget* parent = nullptr);
  ~TFormMerge() override;

  MergeCommands& Commands() { return *commands_; }

  // "OK": the merge, then the link labels coloured and the pages focused.
  void BtnOKClick();
  // A link label or a page change: the page shown, its label red.
  void ShowPage(int page);
  // A click on a grid title: the grid's query ordered by that column.
  void OrderGrid(int page, int column);
  // Whether a grid title is drawn bold (the column its query is ordered by).
  bool TitleBold(int page, int column) const;

  // Widgets, named as their objectName.
  QLineEdit* EditHost = nullptr;
  QLineEdit* EditPort = nullptr;
  QLineEdit* EditUser = nullptr;
  QLineEdit* EditPsw = nullptr;
  QComboBox* CBDB1 = nullptr;
  QComboBox* CBTable1 = nullptr;
  QComboBox* CBDB2 = nullptr;
  QComboBox* CBtable2 = nullptr;
  QLabel* Label1cc = nullptr;
  QLabel* Label2cc = nullptr;
  std::array<QComboBox*, kMergeKeyFields> CBkey{};
  QLabel* Lbdb1 = nullptr;
  QLineEdit* EditOuttabla = nullptr;
  QCheckBox* CBnotNULL = nullptr;
  QPushButton* BtnOK = nullptr;
  QPushButton* BtnCancel = nullptr;
  // "Summa", "Paired", "Odd 1", "Odd 2", and the counts under them.
  std::array<QLabel*, 4> LinkLabels{};
  QLabel* Label11 = nullptr;
  QLabel* LabelParos = nullptr;
  QLabel* LabelParatlan1 = nullptr;
  QLabel* LabelParatlan2 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  std::array<QTableView*, 4> Grids{};

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  MergeFields Fields() const override;
  void ShowCount(MergeCount which, std::string_view text) override;
  std::unique_ptr<ProgressView> StartProgress(std::string_view title) override;

  void BuildFields();
  void BuildResults();
  void Guarded(const std::function<void()>& command);
  void ColourLinkLabels();
  void ClearCounts();
  QLabel* CountLabel(MergeCount which) const;

  std::unique_ptr<MergeCommands> commands_;
  CommandGuard guard_{nullptr};
  std::array<dataset::TDataSource, 4> sources_;
  std::array<MergeGrid*, 4> models_{};
};

}  // namespace app
