#pragma once
// The SQL Server backend ("ADO", SQL mode 3) over the ADO-shaped objects of
// this folder. Statements are rewritten from the client's MySQL flavour
// (dialect/mssql_rewrite.h); failures read "ADO SQL ERROR " and the
// descriptions of the connection's error collection. Results are held whole
// by their query and reached by stepping it to the row asked for; a
// streaming result reads its rows in steps (SQLFetch) into a RowStore.
//
// A statement that returns rows runs from Execute until its last row has
// been read (OpenResult, or a streaming result's last fetch): a Cancel
// until then stops it, and the call reading the rows fails.
//
// The provider comes from "ADO.INI" (ado_ini.h); the SQL Server providers
// go through FreeTDS, any other names an ODBC driver, which is how the
// tests run every path of this backend on SQLite's driver.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "uniaccess/ado/ado_connection.h"
#include "uniaccess/ado/ado_query.h"
#include "uniaccess/backend.h"
#include "uniaccess/open_results.h"
#include "uniaccess/row_store.h"

namespace uniaccess::ado {

class AdoConnectionHandle : public BackendConnection {
 public:
  TADOConnection connection;
  // Whether the provider is SQL Server's: its strings take the N prefix.
  bool sqlServer = true;
  // The rows of the last statement that returned some, until OpenResult.
  std::unique_ptr<TADOQuery> pending;
  int64_t affectedRows = -1;
  // Whether the last call failed because Cancel stopped it.
  std::atomic<bool> lastRunCancelled{false};
  // The text of the connection's last failure, which LastError reads: each
  // connection its own, so that a fetch running in the background and a
  // tree command on another connection never show each other's error.
  std::string errorText;
  // The streaming results still reading through the connection; they are
  // detached before it closes.
  OpenResults results;

  ~AdoConnectionHandle() override;
};

class AdoResult : public BackendResult, public DetachableResult {
 public:
  explicit AdoResult(std::unique_ptr<TADOQuery> query) : query_(std::move(query)) {}
  // A result whose rows are still with the driver, read by FetchMoreRows.
  AdoResult(std::unique_ptr<TADOQuery> query, AdoConnectionHandle& connection);
  ~AdoResult() override;
  AdoResult(const AdoResult&) = delete;
  AdoResult& operator=(const AdoResult&) = delete;
  TADOQuery& Query() { return *query_; }
  // Steps the query to the row (0-based); false when there is no such row.
  bool MoveTo(int64_t row);
  // The query column of each dataset field.
  std::vector<int> sources;
  // The columns as the query described them (kept for a streaming result
  // whose query went with its connection).
  const std::vector<TAdoField>& Fields() const { return fields_; }

  // Of a streaming result: the rows that arrived, the connection they
  // come through (null once detached), whether the last one has arrived.
  RowStore* Store() const { return store_.get(); }
  AdoConnectionHandle* Connection() const { return connection_; }
  std::atomic<bool> complete{true};
  bool fetchEnded = false;  // the fetching thread's

  // The connection closes first: the statement goes (stopped when its rows
  // were still coming), the rows that arrived stay.
  void DetachFromConnection() override { EndFetch(); }
  // Ends the fetch: frees the driver's statement, keeps the rows.
  void EndFetch();

 private:
  std::unique_ptr<TADOQuery> query_;
  std::vector<TAdoField> fields_;
  int64_t position_ = 0;  // the row the query stands on
  AdoConnectionHandle* connection_ = nullptr;
  std::unique_ptr<RowStore> store_;
  std::unique_ptr<OpenResults::Link> link_;
};

// "ADO SQL ERROR " + CR LF, then each description followed by CR LF.
std::string AdoErrorText(const std::vector<std::string>& errors);

class AdoBackend : public Backend {
 public:
  std::string Name() const override { return "ADO"; }
  bool Connect(std::unique_ptr<BackendConnection>& handle, const ConnectParams& params) override;
  void Disconnect(std::unique_ptr<BackendConnection> handle) override;
  platform::StringList ListDatabases(BackendConnection* handle) override;
  platform::StringList ListTables(BackendConnection* handle) override;
  // From the index and primary-key schemas, so that the data editor names
  // a row by its key.
  std::vector<IndexInfo> ListIndexDetails(BackendConnection* handle,
                                          std::string_view table) override;
  // From the column schema: the server's type names with their sizes
  // ("nvarchar(20)", "decimal(12,2)", "datetime2(7)"), so a dump re-creates
  // the columns as they were.
  std::vector<ColumnType> ColumnTypes(BackendConnection* handle, std::string_view table) override;
  bool Execute(BackendConnection* handle, std::string_view statement) override;
  int64_t AffectedRows(BackendConnection* handle) override;
  void DiscardPendingRows(BackendConnection* handle) override;
  std::unique_ptr<BackendResult> OpenResult(BackendConnection* handle) override;
  // SQLCancel on the statement running on the connection (its rows are read
  // whole while it runs, so a cancel stops the fetch too).
  void Cancel(BackendConnection* handle) override;
  bool LastRunCancelled(BackendConnection* handle) override;
  std::unique_ptr<BackendResult> OpenStreamingResult(BackendConnection* handle) override;
  int64_t FetchMoreRows(BackendResult& result, int64_t maxRows) override;
  bool ResultComplete(BackendResult& result) override;
  int64_t ResultBytes(BackendResult& result) override;
  int64_t RowCount(BackendResult& result) override;
  std::vector<UniFieldDesc> DescribeFields(BackendResult& result) override;
  bool FetchRow(BackendResult& result, int64_t row, const RecordLayout& layout, uint8_t* image,
                std::string& problem) override;
  bool BlobBytes(BackendResult& result, int64_t row, int field, std::string& bytes) override;
  // NULL comes from the driver; an empty text is a value.
  bool IsNullString(std::string_view) const override { return false; }
  std::string LastError(BackendConnection* handle) override;
  // 'YYYYMMDD' and 'YYYY-MM-DDThh:mm:ss': read the same whatever the
  // session's language and date format.
  std::string FormatDate(platform::DateTime date) const override;
  std::string FormatDateTime(platform::DateTime value) const override;
  // '…' with an inner quote doubled; N'…' on SQL Server, so characters
  // outside the database's code page survive.
  std::string QuoteString(BackendConnection* handle, std::string_view text) override;
  // 0x… (0x alone when empty).
  std::string BytesLiteral(std::string_view bytes) const override;
  std::string QuoteName(std::string_view name) const override;
  // A REAL column holds single precision, which no double literal equals:
  // the literal is made single precision too.
  std::string EqualsCondition(std::string_view quotedName, std::string_view literal,
                              const UniFieldDesc& column) const override;

 private:
  // Records why reading a result's rows failed (a cancel or an error).
  void RowsFailed(AdoConnectionHandle& ado);
  // Records a failure as the connection's, or as the backend's where
  // there is no connection (a connect that failed).
  void Fail(BackendConnection* handle, std::string text);
  // What OpenResult says when there are no rows to open: the statement's
  // failure, or that it returned none.
  std::string NoRowsText(BackendConnection* handle);

  // Why the last connect failed, or why a call without a connection did.
  std::string connectError_;
};

std::unique_ptr<Backend> CreateAdoBackend();
// Makes SQL mode 3 connect through this backend.
void RegisterAdoBackend();

}  // namespace uniaccess::ado
