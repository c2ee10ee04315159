#pragma once
// The query component: SQL text with parameters, run by the engine's
// statement processor (sql/statements/sql_processor.h), whose last result
// set the dataset shows. Its filters and Locate are the SQL engine's
// expressions.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/data_source.h"
#include "kestrel/engine/kestrel_dataset.h"
#include "kestrel/sql/expressions/cursor_filter.h"
#include "kestrel/sql/lexer/sql_params.h"
#include "kestrel/sql/statements/sql_processor.h"

namespace kestrel {

struct TKestrelQueryParam {
  std::string Name;
  dataset::TFieldType DataType = dataset::TFieldType::ftUnknown;
  dataset::Variant Value;  // empty: not bound by the user
  bool Bound() const { return !Value.IsEmpty(); }
};

class TKestrelQuery : public TKestrelDataSet {
 public:
  TKestrelQuery();
  ~TKestrelQuery() override;

  const std::vector<std::string>& SQL() const { return sql_; }
  // Refused while open; a different text unprepares the query and, with
  // ParamCheck, rebuilds Params from its ":name" references, keeping the
  // values of the names that survive.
  void SetSQL(const std::vector<std::string>& lines);
  std::vector<TKestrelQueryParam>& Params() { return params_; }
  // "Field '%s' not found" style lookup of a parameter; null when absent.
  TKestrelQueryParam* FindParam(std::string_view name);
  dataset::TDataSource* DataSource() const;
  void SetDataSource(dataset::TDataSource* source);
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool value) { paramCheck_ = value; }
  bool RequestLive() const { return requestLive_; }
  void SetRequestLive(bool value) { requestLive_ = value; }

  bool Prepared() const { return processor_ != nullptr; }
  void Prepare();
  void Unprepare();
  void ExecSQL();
  int64_t RowsAffected() const;

 protected:
  std::unique_ptr<TKestrelLocalCursor> CreateCursor() override;
  void InternalClose() override;

 private:
  class MasterLink;
  std::string Text() const;
  void FillProcessorParams();
  void MasterChanged();

  std::vector<std::string> sql_;
  std::vector<TKestrelQueryParam> params_;
  std::unique_ptr<MasterLink> masterLink_;
  bool paramCheck_ = true;
  bool requestLive_ = false;
  TKestrelExpressionFilterServices filterServices_;
  std::unique_ptr<TKestrelLocalSQLProcessor> processor_;
  bool lastHadResult_ = false;
  int64_t rowsAffected_ = -1;
};

}  // namespace kestrel
