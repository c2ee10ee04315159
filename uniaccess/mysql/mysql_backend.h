#pragma once
// The MySQL/MariaDB backend over MariaDB Connector/C. Results are stored
// whole on the client (mysql_store_result) and read by random row access.

#include <memory>
#include <string>
#include <vector>

#include "uniaccess/backend.h"

struct st_mysql;
struct st_mysql_res;

namespace uniaccess::mysql {

class MysqlConnection : public BackendConnection {
 public:
  explicit MysqlConnection(st_mysql* mysql) : mysql_(mysql) {}
  ~MysqlConnection() override;
  MysqlConnection(const MysqlConnection&) = delete;
  MysqlConnection& operator=(const MysqlConnection&) = delete;
  st_mysql* Handle() const { return mysql_; }

 private:
  st_mysql* mysql_;
};

class MysqlResult : public BackendResult {
 public:
  explicit MysqlResult(st_mysql_res* result) : result_(result) {}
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

 private:
  st_mysql_res* result_;
};

inline constexpr unsigned kDefaultMysqlPort = 3306;

// The port to dial first: the component's Port when it is a valid port
// number, 3306 otherwise.
unsigned ConnectPort(const std::string& portText);

// A MySQL string literal of text, escaped without a connection (for the
// character sets where backslash escaping is enough: UTF-8 and single-byte).
std::string QuoteMysqlString(std::string_view text);
// A MySQL identifier: the name in backquotes, an inner backquote doubled.
std::string QuoteMysqlName(std::string_view name);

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
  void DiscardPendingRows(BackendConnection* handle) override;
  std::unique_ptr<BackendResult> OpenResult(BackendConnection* handle) override;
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
  std::vector<std::string> BulkInsertSessionSettings(bool restore) const override;
  std::vector<std::string> DumpSessionSettings(bool restore) const override;
  std::vector<std::string> DumpReadSettings(bool restore) const override;
  std::string DumpColumnExpression(const ColumnType& column) const override;
  StreamOutcome StreamRowLiterals(BackendConnection* handle, std::string_view statement,
                                  const RowLiteralsSink& row) override;
  StreamOutcome StreamRowTexts(BackendConnection* handle, std::string_view statement,
                               const RowTextsSink& sink) override;

 private:
  // Rows of a listing query, the first column of each; empty when it fails.
  platform::StringList FirstColumnOf(BackendConnection* handle, std::string_view statement);

  std::string lastConnectError_;
};

std::unique_ptr<Backend> CreateMysqlBackend();

}  // namespace uniaccess::mysql
