/*
 * Runs SQL text given as lines through a local statement processor and shows the result as a
 * dataset. Prepare parses the text into processor_. ExecSQL and CreateCursor each prepare, copy
 * the parameters into the processor and then execute. InternalClose unprepares, so every open
 * parses the text again. A master link closes and reopens the query when the master's record
 * changes, and on each run FillProcessorParams gives unbound parameters the values of the master's
 * fields with the same names.
 */
#include "kestrel/components/kestrel_query.h"

#include "kestrel/engine/component_errors.h"
#include "kestrel/sql/lexer/kestrel_lexer.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

// Re-runs the query when the master's current record changes.
class TKestrelQuery::MasterLink : public dataset::TDataLink {
 public:
  explicit MasterLink(TKestrelQuery& query) : query_(query) {}

 protected:
  void DataSetChanged() override { query_.MasterChanged(); }
  // Only whole-record changes (a null field) rerun the query; a change to a single field does not.
  void RecordChanged(dataset::TField* field) override {
    if (field == nullptr) {
      query_.MasterChanged();
    }
  }

 private:
  TKestrelQuery& query_;
};

TKestrelQuery::TKestrelQuery() {
  SetFilterServices(&filterServices_);
}

TKestrelQuery::~TKestrelQuery() {
  // The master link is dropped first so that closing raises no master notifications; processor_ is
  // released last, after closing.
  masterLink_.reset();
  CloseForDestruction();
  processor_.reset();
}

// Each line is followed by "\n", so {"select *", "from t"} becomes "select *\nfrom t\n".
std::string TKestrelQuery::Text() const {
  std::string text;
  for (const std::string& line : sql_) {
    text += line;
    text += "\n";
  }
  return text;
}

void TKestrelQuery::SetSQL(const std::vector<std::string>& lines) {
  CheckInactive();
  if (lines == sql_) {
    return;
  }
  Unprepare();
  sql_ = lines;
  if (!paramCheck_) {
    return;
  }
  std::vector<TKestrelQueryParam> rebuilt;
  for (const std::string& name : ScanParameterNames(Text())) {
    bool seen = false;
    for (const TKestrelQueryParam& param : rebuilt) {
      // Names are compared case-insensitively, so a name used several times yields a single
      // parameter, spelled as it first appears.
      seen = seen || platform::SameText(param.Name, name);
    }
    if (seen) {
      continue;
    }
    TKestrelQueryParam param;
    param.Name = name;
    if (const TKestrelQueryParam* old = FindParam(name)) {
      // A surviving parameter keeps its type and value but takes the new spelling, so an old "Id"
      // becomes "ID" if the text now says ":ID".
      param = *old;
      param.Name = name;
    }
    rebuilt.push_back(std::move(param));
  }
  params_ = std::move(rebuilt);
}

TKestrelQueryParam* TKestrelQuery::FindParam(std::string_view name) {
  for (TKestrelQueryParam& param : params_) {
    if (platform::SameText(param.Name, name)) {
      return &param;
    }
  }
  return nullptr;
}

dataset::TDataSource* TKestrelQuery::DataSource() const {
  return masterLink_ != nullptr ? masterLink_->DataSource() : nullptr;
}

void TKestrelQuery::SetDataSource(dataset::TDataSource* source) {
  // Only a direct link to itself is refused here.
  if (source != nullptr && source->DataSet() == this) {
    throw EKestrelException(kCircularDataLink, kErrCircularDataLink);
  }
  if (source == nullptr) {
    masterLink_.reset();
    return;
  }
  if (masterLink_ == nullptr) {
    masterLink_ = std::make_unique<MasterLink>(*this);
  }
  masterLink_->SetDataSource(source);
}

void TKestrelQuery::MasterChanged() {
  dataset::TDataSet* master = masterLink_ != nullptr ? masterLink_->DataSet() : nullptr;
  // The query reruns only when both datasets are active and the master is not in dsSetKey state.
  if (!Active() || master == nullptr || !master->Active() ||
      master->State() == dataset::TDataSetState::dsSetKey) {
    return;
  }
  Close();
  Open();
}

void TKestrelQuery::Prepare() {
  if (Cursor() != nullptr) {
    throw EKestrelException(kDataSetIsOpen, kErrQueryOpen);
  }
  if (processor_ != nullptr) {
    return;
  }
  rowsAffected_ = -1;
  const std::string text = Text();
  // A text with fewer than two characters besides blanks counts as no statement.
  if (platform::Trim(text).size() < 2) {
    throw EKestrelException(kNoSQLStatement, kErrNoSQLPrepare);
  }
  auto processor = std::make_unique<TKestrelLocalSQLProcessor>(DatabaseName(), SessionName(),
                                                               requestLive_, true);
  processor->Parse(text);
  // processor_ is set only after Parse succeeds, so a parse error leaves the query unprepared.
  processor_ = std::move(processor);
}

void TKestrelQuery::Unprepare() {
  if (processor_ == nullptr) {
    return;
  }
  if (!lastHadResult_) {
    // The row count of the last statement that returned no result set is kept, so RowsAffected
    // still answers after the processor is gone. Prepare resets it to -1.
    rowsAffected_ = processor_->RowsAffected();
  }
  processor_.reset();
}

int64_t TKestrelQuery::RowsAffected() const {
  return processor_ != nullptr ? processor_->RowsAffected() : rowsAffected_;
}

void TKestrelQuery::FillProcessorParams() {
  dataset::TDataSet* master = masterLink_ != nullptr ? masterLink_->DataSet() : nullptr;
  // processor_ must already exist; ExecSQL and CreateCursor call Prepare first.
  TKestrelSQLParams& target = processor_->Params();
  target.Clear();
  for (const TKestrelQueryParam& param : params_) {
    dataset::Variant value = param.Value;
    if (!param.Bound() && master != nullptr && master->Active()) {
      if (dataset::TField* field = master->FindField(param.Name)) {
        value = field->AsVariant();
      }
    }
    TKestrelSQLParam& added = target.AddParam();
    added.Name = param.Name;
    // A clear value leaves the added parameter without a value.
    if (!value.IsClear()) {
      added.FromPlatformVariant(value);
    }
  }
}

void TKestrelQuery::ExecSQL() {
  if (sql_.empty()) {
    throw EKestrelException(kNoSQLStatement, kErrNoSQLExecute);
  }
  Prepare();
  FillProcessorParams();
  lastHadResult_ = false;
  processor_->Execute(false);
}

std::unique_ptr<TKestrelLocalCursor> TKestrelQuery::CreateCursor() {
  if (sql_.empty()) {
    throw EKestrelException(kNoSQLStatement, kErrNoSQLExecute);
  }
  Prepare();
  FillProcessorParams();
  processor_->Execute(true);
  bool readOnly = true;
  std::unique_ptr<TKestrelLocalCursor> cursor = processor_->ResultCursor(readOnly);
  // Recording whether a cursor came back stops Unprepare from replacing rowsAffected_ with the
  // count of a query that returned rows.
  lastHadResult_ = cursor != nullptr;
  SetReadOnly(readOnly);
  return cursor;
}

void TKestrelQuery::InternalClose() {
  TKestrelDataSet::InternalClose();
  Unprepare();
}

}  // namespace kestrel
