#pragma once
// The Kestrel backend: the embedded engine, its databases kept as
// directories under the data directory (kestrel_catalogue.h).
//
// A statement is rewritten from the client's MySQL flavour (dialect/) and
// run on a fresh engine query; a SELECT (or SHOW) keeps that query open as
// the pending result, whose rows the dataset reads by number. CREATE and
// DROP DATABASE act on the data directory; tables a statement creates,
// drops or renames are followed in the catalogue and its files.
//
// Each connection runs its statements in an engine session of its own,
// which holds its transaction (START TRANSACTION / BEGIN ... COMMIT or
// ROLLBACK). Connections to the same directory share its tables, and a
// change made inside a transaction is applied at once: another connection
// sees it before COMMIT, and sees it go again at ROLLBACK. A connection
// that ends with a transaction open rolls it back before the catalogue
// saves.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uniaccess/backend.h"
#include "uniaccess/kestrel/kestrel_catalogue.h"

namespace kestrel {
class TKestrelQuery;
class TKestrelSession;
}  // namespace kestrel

namespace uniaccess::kestrelbackend {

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

 private:
  std::string objectName_;
  std::string databaseName_;
  std::string dataDirectory_;
  KestrelCatalogue* catalogue_;
  std::unique_ptr<kestrel::TKestrelSession> session_;
  bool released_ = false;
};

class KestrelResult : public BackendResult {
 public:
  explicit KestrelResult(std::unique_ptr<kestrel::TKestrelQuery> query);
  ~KestrelResult() override;
  kestrel::TKestrelQuery& Query() const { return *query_; }
  // For each dataset field, the query field it reads (filled by DescribeFields).
  std::vector<int> sources;

 private:
  std::unique_ptr<kestrel::TKestrelQuery> query_;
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
  void OnInstall() override;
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
  void DiscardPendingRows(BackendConnection* handle) override;
  std::unique_ptr<BackendResult> OpenResult(BackendConnection* handle) override;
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
