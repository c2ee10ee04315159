#include "kestrel/sql/statements/table_opener.h"

#include "kestrel/sql/statements/statement_context.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {
namespace {

class TOpenedTable : public TKestrelOpenedTable {
 public:
  // The cursor closes its table when it goes.
  explicit TOpenedTable(std::unique_ptr<TKestrelLocalCursor> cursor) : cursor_(std::move(cursor)) {}

  bool FindField(std::string_view fieldName, int32_t& fieldNo,
                 TKestrelDataType& dataType) const override {
    const TKestrelFieldDefs& fields = cursor_->TableFields();
    fieldNo = fields.IndexOf(fieldName);
    if (fieldNo < 0) {
      return false;
    }
    dataType = fields.Items(fieldNo)->DataType();
    return true;
  }

  int64_t LastAutoIncValue(int32_t fieldNo) override {
    return cursor_->GetAutoincLastValue(fieldNo);
  }

 private:
  std::unique_ptr<TKestrelLocalCursor> cursor_;
};

}  // namespace

std::unique_ptr<TKestrelOpenedTable> TKestrelStatementTableOpener::OpenReadOnly(
    std::string_view databaseName, std::string_view sessionName, std::string_view tableName,
    bool inMemory) {
  const TKestrelStatementContext context = MakeStatementContext(
      std::string(databaseName), std::string(sessionName), inMemory, false, nullptr, nullptr);
  auto cursor = std::make_unique<TKestrelLocalCursor>(
      context.Database("", inMemory), *context.Operators.Session, std::string(tableName));
  cursor->SetReadOnly(true);
  cursor->OpenTable();
  return std::make_unique<TOpenedTable>(std::move(cursor));
}

TKestrelStatementTableOpener& TKestrelStatementTableOpener::Instance() {
  static TKestrelStatementTableOpener opener;
  return opener;
}

}  // namespace kestrel
