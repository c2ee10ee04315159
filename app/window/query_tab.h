#pragma once
// One query tab: the state of its connection on a line above its editor,
// the SQL editor, its find bar, and the tab's own result tabs (shown under
// the editors while the tab is current). A tab has an id of its own (the
// name of its saved text), a title, the SQL file it was opened from or
// saved to, and the database it works in.

#include <QWidget>
#include <string>

class QLabel;
class QTabWidget;

namespace app {

class FindBar;
class ResultPage;
class SqlEditor;

class QueryTab : public QWidget {
 public:
  // results: the tab's result tabs, which live in the window's result area.
  QueryTab(std::string id, QString title, QTabWidget* results, QWidget* parent = nullptr);
  ~QueryTab() override;

  const std::string& Id() const { return id_; }
  const QString& Title() const { return title_; }
  void SetTitle(QString title) { title_ = std::move(title); }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }
  const std::string& Database() const { return database_; }
  void SetDatabase(std::string database) { database_ = std::move(database); }
  // Changed since it was read, saved or made.
  bool Modified() const;
  void SetModified(bool modified);
  // The title as its tab shows it: an asterisk when modified.
  QString Caption() const;

  // The result tabs' pages in order.
  int ResultCount() const;
  ResultPage* ResultAt(int index) const;
  ResultPage* CurrentResult() const;

  QLabel* LabelConnection = nullptr;
  SqlEditor* Editor = nullptr;
  FindBar* Finder = nullptr;
  QTabWidget* Results = nullptr;

 private:
  std::string id_;
  QString title_;
  std::string fileName_;
  std::string database_;
};

}  // namespace app
