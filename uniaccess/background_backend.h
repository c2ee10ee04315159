#pragma once
// A backend around another one whose calls that may run long (connecting,
// statements, opening and fetching results, listings, dumps' streams) go
// through platform::RunBlockingCall, with the inner backend's Cancel as the
// way to stop them. The window installs a runner that moves such calls off
// its event thread; without one they run as before. The calls that only
// read what a result or connection already holds (rows, fields, quoting,
// the last error) go straight to the inner backend: the grid reads rows of
// a result while the rest of it arrives.

#include <map>
#include <memory>
#include <mutex>

#include "uniaccess/backend.h"

namespace uniaccess {

class BackgroundBackend : public Backend {
 public:
  // The inner backend outlives this one.
  explicit BackgroundBackend(Backend& inner) : inner_(inner) {}

  Backend& Inner() const { return inner_; }

  std::string Name() const override { return inner_.Name(); }
  void OnInstall() override { inner_.OnInstall(); }

  bool Connect(std::unique_ptr<BackendConnection>& handle, const ConnectParams& params) override;
  void Disconnect(std::unique_ptr<BackendConnection> handle) override;
  platform::StringList ListDatabases(BackendConnection* handle) override;
  platform::StringList ListTables(BackendConnection* handle) override;
  platform::StringList ListIndexes(BackendConnection* handle, std::string_view table) override;
  std::vector<IndexInfo> ListIndexDetails(BackendConnection* handle,
                                          std::string_view table) override;
  std::vector<ColumnType> ColumnTypes(BackendConnection* handle, std::string_view table) override;

  bool Execute(BackendConnection* handle, std::string_view statement) override;
  bool StartStatement(BackendConnection* handle, std::string_view statement) override;
  bool FinishStatement(BackendConnection* handle) override;
  int64_t AffectedRows(BackendConnection* handle) override { return inner_.AffectedRows(handle); }
  bool TransactionOpen(BackendConnection* handle) override {
    return inner_.TransactionOpen(handle);
  }
  std::optional<bool> TableIsTransactional(BackendConnection* handle,
                                           std::string_view table) override;
  void DiscardPendingRows(BackendConnection* handle) override;
  std::unique_ptr<BackendResult> OpenResult(BackendConnection* handle) override;

  void Cancel(BackendConnection* handle) override { inner_.Cancel(handle); }
  bool LastRunCancelled(BackendConnection* handle) override {
    return inner_.LastRunCancelled(handle);
  }
  std::unique_ptr<BackendResult> OpenStreamingResult(BackendConnection* handle) override;
  // Cancel stops a fetch on the connection that opened the result.
  int64_t FetchMoreRows(BackendResult& result, int64_t maxRows) override;
  bool ResultComplete(BackendResult& result) override { return inner_.ResultComplete(result); }
  int64_t ResultBytes(BackendResult& result) override { return inner_.ResultBytes(result); }

  int64_t RowCount(BackendResult& result) override { return inner_.RowCount(result); }
  std::vector<UniFieldDesc> DescribeFields(BackendResult& result) override {
    return inner_.DescribeFields(result);
  }
  int RecordSize(const RecordLayout& layout) override { return inner_.RecordSize(layout); }
  bool FetchRow(BackendResult& result, int64_t row, const RecordLayout& layout, uint8_t* image,
                std::string& problem) override {
    return inner_.FetchRow(result, row, layout, image, problem);
  }
  bool BlobBytes(BackendResult& result, int64_t row, int field, std::string& bytes) override {
    return inner_.BlobBytes(result, row, field, bytes);
  }
  bool IsNullString(std::string_view text) const override { return inner_.IsNullString(text); }

  std::string LastError(BackendConnection* handle) override { return inner_.LastError(handle); }
  std::string FormatDate(platform::DateTime date) const override { return inner_.FormatDate(date); }
  std::string FormatDateTime(platform::DateTime value) const override {
    return inner_.FormatDateTime(value);
  }
  std::string QuoteString(BackendConnection* handle, std::string_view text) override {
    return inner_.QuoteString(handle, text);
  }
  std::string BytesLiteral(std::string_view bytes) const override {
    return inner_.BytesLiteral(bytes);
  }
  std::string QuoteName(std::string_view name) const override { return inner_.QuoteName(name); }
  std::string EqualsCondition(std::string_view quotedName, std::string_view literal,
                              const UniFieldDesc& column) const override {
    return inner_.EqualsCondition(quotedName, literal, column);
  }
  std::string OneRowLimit() const override { return inner_.OneRowLimit(); }

  bool DumpsFromServer() const override { return inner_.DumpsFromServer(); }
  CreateStatement ServerCreateStatement(BackendConnection* handle, std::string_view table) override;
  platform::StringList ListViews(BackendConnection* handle) override;
  platform::StringList ListObjects(BackendConnection* handle, ObjectKind kind) override;
  platform::StringList ListTableTriggers(BackendConnection* handle,
                                         std::string_view table) override;
  ObjectDefinition ShowObject(BackendConnection* handle, ObjectKind kind,
                              std::string_view name) override;
  std::string WithoutDefiner(std::string_view create) const override {
    return inner_.WithoutDefiner(create);
  }
  bool DumpsObjects() const override { return inner_.DumpsObjects(); }
  ScriptDialect StatementDialect() const override { return inner_.StatementDialect(); }
  std::vector<std::string> DumpSessionSettings(bool closing) const override {
    return inner_.DumpSessionSettings(closing);
  }
  std::vector<std::string> DumpReadSettings(bool after) const override {
    return inner_.DumpReadSettings(after);
  }
  std::string DumpColumnExpression(const ColumnType& column) const override {
    return inner_.DumpColumnExpression(column);
  }
  std::vector<std::string> BulkInsertSessionSettings(bool ending) const override {
    return inner_.BulkInsertSessionSettings(ending);
  }
  bool InsertsSeveralRows() const override { return inner_.InsertsSeveralRows(); }
  StreamOutcome StreamRowLiterals(BackendConnection* handle, std::string_view statement,
                                  const RowLiteralsSink& row) override;
  StreamOutcome StreamRowTexts(BackendConnection* handle, std::string_view statement,
                               const RowTextsSink& sink) override;

 private:
  // Runs the call through the installed runner; Cancel stops it on the
  // handle's connection (nothing to stop without one).
  template <typename Call>
  auto Long(BackendConnection* handle, Call&& call) -> decltype(call());

  // The connection of each streaming result, for cancelling its fetches.
  BackendConnection* ConnectionOf(const BackendResult& result);

  Backend& inner_;
  std::mutex streamingMutex_;
  std::map<const BackendResult*, BackendConnection*> streamingConnections_;
};

}  // namespace uniaccess
