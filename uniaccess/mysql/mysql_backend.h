#pragma once
// The MySQL/MariaDB backend over MariaDB Connector/C. Results are stored
// whole on the client (mysql_store_result) and read by random row access;
// streaming results read the server's rows one by one (mysql_use_result)
// into a RowStore. Cancel sends KILL QUERY on a second connection.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "uniaccess/backend.h"
#include "uniaccess/open_results.h"
#include "uniaccess/row_store.h"

struct st_mysql;
struct st_mysql_res;

namespace uniaccess::mysql {

class MysqlConnection : public BackendConnection {
 public:
  explicit MysqlConnection(st_mysql* mysql, ConnectParams params = {});
  ~MysqlConnection() override;
  MysqlConnection(const MysqlConnection&) = delete;
  MysqlConnection& operator=(const MysqlConnection&) = delete;
  st_mysql* Handle() const { return mysql_; }

  // ---- Cancel (see Backend::Cancel)
  //
  // The running call is stopped by KILL QUERY with this connection's thread
  // id, sent on a second connection opened with the same parameters the
  // first time it is needed and kept until this one closes (a cancel then
  // costs one round trip). A call on the connection brackets itself with
  // BeginRun and EndRun: a cancel counts only while a call runs, and the
  // call counts as cancelled only when the server reported the
  // interruption after the cancel. A statement that returns rows runs on
  // until its rows are read (stored, streamed to the end or discarded):
  // the server is still working while they come.

  void BeginRun();
  // Records the outcome of the run BeginRun started; `failed` when it
  // failed or a fetch ended early. Nothing when no run is on.
  void EndRun(bool failed);
  // Any thread. Returns at once when nothing runs.
  void Cancel();
  bool LastRunCancelled() const { return lastRunCancelled_.load(std::memory_order_acquire); }
  // The port the connection was made on, as the connector reports it, which
  // the cancel connection dials too.
  unsigned Port() const { return port_; }

  // The streaming results reading through this connection; the connection
  // detaches them before it closes.
  OpenResults& Results() { return results_; }

  // BeginRun now, EndRun when it goes: failed unless Succeeded was called.
  class RunScope {
   public:
    explicit RunScope(MysqlConnection& connection) : connection_(connection) {
      connection_.BeginRun();
    }
    ~RunScope() { connection_.EndRun(failed_); }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    void Succeeded() { failed_ = false; }

   private:
    MysqlConnection& connection_;
    bool failed_ = true;
  };

 private:
  st_mysql* mysql_;
  ConnectParams params_;
  unsigned port_ = 0;
  unsigned long threadId_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancelRequested_{false};
  std::atomic<bool> lastRunCancelled_{false};
  std::mutex killerMutex_;
  st_mysql* killer_ = nullptr;  // guarded by killerMutex_
  OpenResults results_;
};

class MysqlResult : public BackendResult, public DetachableResult {
 public:
  explicit MysqlResult(st_mysql_res* result) : result_(result) {}
  // A result whose rows arrive through FetchMoreRows from an unbuffered
  // connector result of this connection.
  MysqlResult(st_mysql_res* result, MysqlConnection* connection, unsigned columns);
  ~MysqlResult() override;
  MysqlResult(const MysqlResult&) = delete;
  MysqlResult& operator=(const MysqlResult&) = delete;
  st_mysql_res* Handle() const { return result_; }

  // For each dataset field, the result column it comes from and that
  // column's type code (filled by DescribeFields).
  struct Source {
    unsigned column;
    int type;
  };
  std::vector<Source> sources;
  // Where each stored row starts, so that any row is reached at once.
  std::vector<void*> rowOffsets;
  // The values of a row (0-based) of the stored result, its lengths from
  // mysql_fetch_lengths; null past the end.
  char** SeekRow(int64_t row);

  // Of a streaming result: its rows, the connection that sends them, and
  // whether the server has sent the last one.
  RowStore* Store() const { return store_.get(); }
  MysqlConnection* Connection() const { return connection_; }
  std::atomic<bool> complete{true};
  bool fetchEnded = false;  // the worker's: no more fetching

  // Of a streaming result: the statement is stopped if its rows are still
  // coming and the connector result freed; the rows that arrived stay.
  void DetachFromConnection() override { EndStreaming(); }

 private:
  void EndStreaming();

  st_mysql_res* result_;
  MysqlConnection* connection_ = nullptr;
  std::unique_ptr<RowStore> store_;
  std::unique_ptr<OpenResults::Link> link_;
};

inline constexpr unsigned kDefaultMysqlPort = 3306;

// The port Connect dials, and no other: the component's Port when it is a valid port
// number, 3306 otherwise.
unsigned ConnectPort(const std::string& portText);

// A MySQL string literal of text, escaped without a connection (for the
// character sets where backslash escaping is enough: UTF-8 and single-byte).
std::string QuoteMysqlString(std::string_view text);
// A MySQL identifier: the name in backquotes, an inner backquote doubled.
std::string QuoteMysqlName(std::string_view name);
// A CREATE statement as SHOW CREATE writes it, without its
// DEFINER=user@host clause (SQL SECURITY DEFINER stays).
std::string RemoveDefinerClause(std::string_view create);

class MysqlBackend : public Backend {
 public:
  std::string Name() const override { return "MySQL"; }
  bool Connect(std::unique_ptr<BackendConnection>& handle, const ConnectParams& params) override;
  void Disconnect(std::unique_ptr<BackendConnection> handle) override;
  platform::StringList ListDatabases(BackendConnection* handle) override;
  platform::StringList ListTables(BackendConnection* handle) override;
  std::vector<IndexInfo> ListIndexDetails(BackendConnection* handle,
                                          std::string_view table) override;
  std::vector<ColumnType> ColumnTypes(BackendConnection* handle, std::string_view table) override;
  bool Execute(BackendConnection* handle, std::string_view statement) override;
  bool StartStatement(BackendConnection* handle, std::string_view statement) override;
  bool FinishStatement(BackendConnection* handle) override;
  int64_t AffectedRows(BackendConnection* handle) override;
  bool TransactionOpen(BackendConnection* handle) override;
  std::optional<bool> TableIsTransactional(BackendConnection* handle,
                                           std::string_view table) override;
  void DiscardPendingRows(BackendConnection* handle) override;
  std::unique_ptr<BackendResult> OpenResult(BackendConnection* handle) override;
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
  // NULL is known from the protocol; an empty text is a value.
  bool IsNullString(std::string_view) const override { return false; }
  std::string LastError(BackendConnection* handle) override;
  std::string FormatDate(platform::DateTime date) const override;
  std::string FormatDateTime(platform::DateTime value) const override;
  std::string QuoteString(BackendConnection* handle, std::string_view text) override;
  std::string QuoteName(std::string_view name) const override { return QuoteMysqlName(name); }
  // Texts compare byte for byte (no case folding, trailing blanks count);
  // FLOAT columns by the text the server reads them out as.
  std::string EqualsCondition(std::string_view quotedName, std::string_view literal,
                              const UniFieldDesc& column) const override;
  std::string OneRowLimit() const override { return " LIMIT 1"; }
  bool DumpsFromServer() const override { return true; }
  CreateStatement ServerCreateStatement(BackendConnection* handle, std::string_view table) override;
  platform::StringList ListViews(BackendConnection* handle) override;
  platform::StringList ListObjects(BackendConnection* handle, ObjectKind kind) override;
  platform::StringList ListTableTriggers(BackendConnection* handle,
                                         std::string_view table) override;
  ObjectDefinition ShowObject(BackendConnection* handle, ObjectKind kind,
                              std::string_view name) override;
  std::string WithoutDefiner(std::string_view create) const override;
  bool DumpsObjects() const override { return true; }
  ScriptDialect StatementDialect() const override { return ScriptDialect::kMySql; }
  std::vector<std::string> BulkInsertSessionSettings(bool restore) const override;
  std::vector<std::string> DumpSessionSettings(bool restore) const override;
  std::vector<std::string> DumpReadSettings(bool restore) const override;
  std::string DumpColumnExpression(const ColumnType& column) const override;
  StreamOutcome StreamRowLiterals(BackendConnection* handle, std::string_view statement,
                                  const RowLiteralsSink& row) override;
  StreamOutcome StreamRowTexts(BackendConnection* handle, std::string_view statement,
                               const RowTextsSink& sink) override;

 private:
  // Sends a statement without marking a run (the caller marks it and
  // discards the rows a statement before left pending).
  bool Send(BackendConnection* handle, std::string_view statement);
  // mysql_store_result, which ends the run of the statement whose rows
  // these are.
  st_mysql_res* StoreResult(BackendConnection* handle);
  // Rows of a listing query, the first column of each; empty when it fails.
  platform::StringList FirstColumnOf(BackendConnection* handle, std::string_view statement);
  // The same, raising the server's error when it fails: an object listing
  // that fails must not pass for a database without such objects.
  platform::StringList FirstColumnOrRaise(BackendConnection* handle, std::string_view statement);

  std::string lastConnectError_;
};

std::unique_ptr<Backend> CreateMysqlBackend();

}  // namespace uniaccess::mysql
