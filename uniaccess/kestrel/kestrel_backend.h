#pragma once
// The Kestrel backend: the embedded engine, its databases kept as
// directories under the data directory (kestrel_catalogue.h).
//
// A statement is rewritten from the client's MySQL flavour (dialect/) and
// run on a fresh engine query; a SELECT (or SHOW) keeps that query open as
// the pending result. CREATE and DROP DATABASE act on the data directory;
// tables a statement creates, drops or renames are followed in the
// catalogue and its files.
//
// A result copies the engine's rows into a RowStore of its own (all at
// once, or in steps for a streaming result) and then lets the engine query
// go: reading rows (FetchRow, BlobBytes, RowCount) never touches the
// engine, so a window reads a result of one connection while a statement of
// another runs in the engine on another thread. The engine materialises a
// query's result when it opens, so the copy is a plain walk over it.
//
// Each connection runs its statements in an engine session of its own, so
// that its cancel flag (and the session's sequence values) are its own.
// Connections to the same directory share its tables.
//
// Cancel raises the engine session's cancel flag while a call runs, and
// while a streaming result is read (from its open to its last row): the
// running statement stops with "Statement cancelled", a copy in steps
// stops between two rows and keeps the rows copied before.
//
// Each connection runs its statements in an engine session of its own,
// which holds its transaction (START TRANSACTION / BEGIN ... COMMIT or
// ROLLBACK). Connections to the same directory share its tables, and a
// change made inside a transaction is applied at once: another connection
// sees it before COMMIT, and sees it go again at ROLLBACK. Until the
// transaction ends, another connection cannot UPDATE or DELETE the rows it
// inserted or updated, nor redefine a table it changed. A connection that
// ends with a transaction open rolls it back before the catalogue saves.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/directory/kestrel_catalogue.h"
#include "uniaccess/backend.h"
#include "uniaccess/open_results.h"
#include "uniaccess/row_store.h"

namespace kestrel {
class TKestrelQuery;
class TKestrelBaseSession;
class TKestrelSession;
}  // namespace kestrel

namespace uniaccess::kestrelbackend {

// The engine's database directories, as this backend's connections use them.
using kestrel::CheckSafeName;
using kestrel::DescribeProblems;
using kestrel::kCatalogueFileName;
using kestrel::KestrelCatalogue;
using kestrel::TableProblem;

class KestrelConnection : public BackendConnection {
 public:
  KestrelConnection(std::string objectName, std::string databaseName, std::string dataDirectory,
                    KestrelCatalogue& catalogue);
  ~KestrelConnection() override;
  KestrelConnection(const KestrelConnection&) = delete;
  KestrelConnection& operator=(const KestrelConnection&) = delete;

  // "Database" and the name counter.
  const std::string& ObjectName() const { return objectName_; }
  const std::string& DatabaseName() const { return databaseName_; }
  const std::string& DataDirectory() const { return dataDirectory_; }
  KestrelCatalogue& Catalogue() const { return *catalogue_; }
  // The engine session the connection's statements run in.
  const std::string& SessionName() const;
  // Rolls back the connection's open transaction, then gives up its hold
  // on its catalogue (the last one saves and unloads it); what could not
  // be undone or saved goes to problems. Once only:
  // a connection destroyed without it (closed by another backend after a
  // mode change) gives it up then, unreported.
  void Release(std::vector<TableProblem>& problems);

  std::string errorText;
  int64_t affectedRows = 0;
  std::unique_ptr<kestrel::TKestrelQuery> pending;

  // A call on the connection marks itself running with the engine session
  // its statement uses, then ends; Cancel (any thread) raises that
  // session's flag while it runs.
  void BeginRun(kestrel::TKestrelBaseSession& session);
  // Whether the call was stopped by Cancel; clears the flag.
  bool EndRun(bool failed);
  void Cancel();
  bool LastRunCancelled() const { return lastRunCancelled_.load(std::memory_order_acquire); }
  bool CancelRequested() const;

  // The results still holding an engine query of this connection; Release
  // detaches them.
  OpenResults& Results() { return results_; }

 private:
  std::string objectName_;
  std::string databaseName_;
  std::string dataDirectory_;
  KestrelCatalogue* catalogue_;
  bool released_ = false;
  std::atomic<kestrel::TKestrelBaseSession*> running_{nullptr};
  std::atomic<bool> lastRunCancelled_{false};
  OpenResults results_;
  std::unique_ptr<kestrel::TKestrelSession> session_;
};

class KestrelResult : public BackendResult, public DetachableResult {
 public:
  // Describes the query's fields; no row is copied yet.
  KestrelResult(std::unique_ptr<kestrel::TKestrelQuery> query, KestrelConnection* connection);
  ~KestrelResult() override;
  KestrelConnection* Connection() const { return connection_; }

  const std::vector<UniFieldDesc>& Fields() const { return fields_; }
  // Copies up to maxRows more rows of the engine query (every row when
  // negative); once the last is copied the query is let go. Answers the
  // rows copied. `stop` answering true ends the copy early.
  int64_t CopyRows(int64_t maxRows, const std::function<bool()>& stop);
  // The query, while rows remain to be copied.
  kestrel::TKestrelQuery* Query() const { return query_.get(); }
  bool Complete() const { return complete_.load(std::memory_order_acquire); }
  // The fetching thread's: whether the copy has ended (every row copied,
  // cancelled or failed) and the statement's run with it.
  bool FetchEnded() const { return fetchEnded_; }
  void EndFetch() { fetchEnded_ = true; }
  const RowStore& Store() const { return *store_; }
  // The connection closes first: the engine query goes with the rows not
  // yet copied; the rows copied stay.
  void DetachFromConnection() override { LetQueryGo(); }

  // Each value is stored as bytes: integers as int64_t, floats, dates and
  // times as double, texts and BLOBs as they are. A value the engine could
  // not convert is stored as NULL and its message in the last column.
  static constexpr size_t kNumberBytes = 8;

 private:
  std::unique_ptr<kestrel::TKestrelQuery> query_;
  std::vector<UniFieldDesc> fields_;
  std::vector<int> sources_;  // for each field, the query field it reads
  KestrelConnection* connection_;
  std::unique_ptr<RowStore> store_;
  bool started_ = false;
  bool fetchEnded_ = false;
  std::atomic<bool> complete_{false};
  // Last: leaves the connection's list before the members above go.
  std::unique_ptr<OpenResults::Link> link_;

  void LetQueryGo();
};

// A Kestrel string literal: in single quotes, an inner one doubled.
std::string QuoteKestrelString(std::string_view text);
// A Kestrel name: as it stands when it is a plain word (a letter or "_",
// then letters, digits and "_") and no reserved word; otherwise in
// brackets, an inner "]" doubled.
std::string QuoteKestrelName(std::string_view name);

class KestrelBackend : public Backend {
 public:
  std::string Name() const override { return "KestrelTable"; }
  bool Connect(std::unique_ptr<BackendConnection>& handle, const ConnectParams& params) override;
  void Disconnect(std::unique_ptr<BackendConnection> handle) override;
  platform::StringList ListDatabases(BackendConnection* handle) override;
  platform::StringList ListTables(BackendConnection* handle) override;
  std::vector<IndexInfo> ListIndexDetails(BackendConnection* handle,
                                          std::string_view table) override;
  // In MySQL's spelling (PortableTypeName): dumps carry the declared types.
  std::vector<ColumnType> ColumnTypes(BackendConnection* handle, std::string_view table) override;
  bool Execute(BackendConnection* handle, std::string_view statement) override;
  int64_t AffectedRows(BackendConnection* handle) override;
  bool TransactionOpen(BackendConnection* handle) override;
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
  // The engine's INSERT takes one row of VALUES.
  bool InsertsSeveralRows() const override { return false; }
  // The engine knows NULL; an empty text is a value.
  bool IsNullString(std::string_view) const override { return false; }
  std::string LastError(BackendConnection* handle) override;
  std::string FormatDate(platform::DateTime date) const override;
  std::string FormatDateTime(platform::DateTime value) const override;
  std::string QuoteString(BackendConnection*, std::string_view text) override {
    return QuoteKestrelString(text);
  }
  std::string QuoteName(std::string_view name) const override { return QuoteKestrelName(name); }
  // TOBLOB('hexadecimal digits', HEX): the engine has no X'…' literal.
  std::string BytesLiteral(std::string_view bytes) const override;

 private:
  // Why the last Connect failed, for LastError without a handle.
  std::string connectError_;
};

std::unique_ptr<Backend> CreateKestrelBackend();

}  // namespace uniaccess::kestrelbackend
