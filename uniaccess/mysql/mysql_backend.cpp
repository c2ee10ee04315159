#include "uniaccess/mysql/mysql_backend.h"

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/enclosed_text.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "uniaccess/mysql/mysql_values.h"
#include "uniaccess/record_layout.h"
#include "uniaccess/sql_literals.h"

namespace uniaccess::mysql {
namespace {

constexpr unsigned kConnectTimeoutSeconds = 15;
// An UPDATE reports the rows it matched, not only those whose values
// changed: the table component tells "no such row" from "same values".
constexpr unsigned long kConnectFlags = CLIENT_FOUND_ROWS;

st_mysql* MysqlOf(BackendConnection* handle) {
  auto* connection = dynamic_cast<MysqlConnection*>(handle);
  return connection != nullptr ? connection->Handle() : nullptr;
}

// The errors a statement or a fetch ends with when KILL QUERY stopped it:
// the interruption itself, or the connection cut while rows were sent.
bool IsInterruption(unsigned error) {
  constexpr unsigned kQueryInterrupted = 1317;  // ER_QUERY_INTERRUPTED
  constexpr unsigned kConnectionKilled = 1927;  // ER_CONNECTION_KILLED
  constexpr unsigned kServerLost = 2013;        // CR_SERVER_LOST
  return error == kQueryInterrupted || error == kConnectionKilled || error == kServerLost;
}

void EnsureLibraryInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// A fresh connection object set up the way every attempt needs it.
st_mysql* NewConnectionObject() {
  st_mysql* mysql = mysql_init(nullptr);
  if (mysql != nullptr) {
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutSeconds);
  }
  return mysql;
}

}  // namespace

MysqlConnection::MysqlConnection(st_mysql* mysql, ConnectParams params)
    : mysql_(mysql), params_(std::move(params)), port_(ConnectPort(params_.port)) {
  if (mysql_ == nullptr)
    return;
  threadId_ = mysql_thread_id(mysql_);
  unsigned int used = 0;
  if (mariadb_get_infov(mysql_, MARIADB_CONNECTION_PORT, &used) == 0 && used != 0)
    port_ = used;
}

MysqlConnection::~MysqlConnection() {
  // A result still streaming stops its statement through the connection.
  results_.DetachAll();
  if (killer_ != nullptr)
    mysql_close(killer_);
  if (mysql_ != nullptr) {
    mysql_close(mysql_);
  }
}

void MysqlConnection::BeginRun() {
  // A KILL on its way was meant for the run before: it reaches the server
  // before this run's statement is sent.
  std::lock_guard lock(killerMutex_);
  cancelRequested_.store(false, std::memory_order_relaxed);
  lastRunCancelled_.store(false, std::memory_order_relaxed);
  running_.store(true, std::memory_order_release);
}

void MysqlConnection::EndRun(bool failed) {
  if (!running_.exchange(false, std::memory_order_acq_rel))
    return;
  const bool requested = cancelRequested_.exchange(false, std::memory_order_acq_rel);
  lastRunCancelled_.store(
      failed && requested && mysql_ != nullptr && IsInterruption(mysql_errno(mysql_)),
      std::memory_order_release);
}

void MysqlConnection::Cancel() {
  // Held until the server has done the KILL, so that no new run starts in
  // between: the run seen here is the one stopped, or none when it ended
  // meanwhile (a KILL QUERY of an idle connection does nothing).
  std::lock_guard lock(killerMutex_);
  if (!running_.load(std::memory_order_acquire) || threadId_ == 0)
    return;
  cancelRequested_.store(true, std::memory_order_release);
  const std::string kill = "KILL QUERY " + std::to_string(threadId_);
  // The kept connection may have been dropped by the server since: one
  // fresh attempt then.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (killer_ == nullptr) {
      killer_ = NewConnectionObject();
      if (killer_ == nullptr)
        return;
      if (mysql_real_connect(killer_, params_.host.c_str(), params_.user.c_str(),
                             params_.password.c_str(), nullptr, port_, nullptr, 0) == nullptr) {
        mysql_close(killer_);
        killer_ = nullptr;
        return;
      }
    }
    if (mysql_real_query(killer_, kill.data(), static_cast<unsigned long>(kill.size())) == 0)
      return;
    mysql_close(killer_);
    killer_ = nullptr;
  }
}

MysqlResult::MysqlResult(st_mysql_res* result, MysqlConnection* connection, unsigned columns)
    : result_(result),
      connection_(connection),
      store_(std::make_unique<RowStore>(columns)),
      link_(std::make_unique<OpenResults::Link>(connection->Results(), *this)) {
  complete.store(false, std::memory_order_relaxed);
}

MysqlResult::~MysqlResult() {
  if (link_)
    link_->Leave([this] { EndStreaming(); });
  if (result_ != nullptr) {
    mysql_free_result(result_);
  }
}

void MysqlResult::EndStreaming() {
  // Freeing an unfinished streaming result reads out every row still to
  // come; the statement is stopped first, so that a result closed early
  // does not wait for the rest of a large one.
  if (!fetchEnded)
    connection_->Cancel();
  if (result_ != nullptr) {
    mysql_free_result(result_);
    result_ = nullptr;
  }
  if (!fetchEnded)
    connection_->EndRun(true);
  fetchEnded = true;
  connection_ = nullptr;
}

unsigned ConnectPort(const std::string& portText) {
  int32_t port = 0;
  if (platform::TryStrToInt(platform::Trim(portText), port) && port > 0 && port <= 65535) {
    return static_cast<unsigned>(port);
  }
  return kDefaultMysqlPort;
}

std::string QuoteMysqlString(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    switch (c) {
      case '\0':
        quoted += "\\0";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\x1A':
        quoted += "\\Z";
        break;
      case '\\':
      case '\'':
      case '"':
        quoted += '\\';
        quoted += c;
        break;
      default:
        quoted += c;
        break;
    }
  }
  return quoted + "'";
}

std::string QuoteMysqlName(std::string_view name) {
  return platform::Enclosed(name, '`', '`');
}

bool MysqlBackend::Connect(std::unique_ptr<BackendConnection>& handle,
                           const ConnectParams& params) {
  EnsureLibraryInitialised();
  handle.reset();
  lastConnectError_.clear();

  st_mysql* mysql = NewConnectionObject();
  if (mysql == nullptr) {
    lastConnectError_ = "out of memory";
    return false;
  }
  // The port asked for and no other: a server that does not answer there
  // is a failure to show, never a reason to try the default port, where
  // another server may answer.
  if (mysql_real_connect(mysql, params.host.c_str(), params.user.c_str(), params.password.c_str(),
                         "", ConnectPort(params.port), nullptr, kConnectFlags) == nullptr) {
    lastConnectError_ = mysql_error(mysql);
    mysql_close(mysql);
    return false;
  }
  handle = std::make_unique<MysqlConnection>(mysql, params);
  if (!params.database.empty() && mysql_select_db(mysql, params.database.c_str()) != 0) {
    return false;
  }
  return true;
}

void MysqlBackend::Disconnect(std::unique_ptr<BackendConnection> handle) {
  handle.reset();
}

platform::StringList MysqlBackend::FirstColumnOf(BackendConnection* handle,
                                                 std::string_view statement) {
  platform::StringList names;
  st_mysql* mysql = MysqlOf(handle);
  if (mysql == nullptr || !Execute(handle, statement)) {
    return names;
  }
  MysqlResult result(StoreResult(handle));
  if (result.Handle() == nullptr) {
    return names;
  }
  while (MYSQL_ROW row = mysql_fetch_row(result.Handle())) {
    names.Add(row[0] != nullptr ? row[0] : "");
  }
  return names;
}

platform::StringList MysqlBackend::ListDatabases(BackendConnection* handle) {
  return FirstColumnOf(handle, "show databases");
}

platform::StringList MysqlBackend::ListTables(BackendConnection* handle) {
  return FirstColumnOf(handle, "show tables");
}

std::vector<Backend::ColumnType> MysqlBackend::ColumnTypes(BackendConnection* handle,
                                                           std::string_view table) {
  std::vector<ColumnType> columns;
  st_mysql* mysql = MysqlOf(handle);
  if (mysql == nullptr || !Execute(handle, "show columns from " + QuoteMysqlName(table))) {
    return columns;
  }
  MysqlResult result(StoreResult(handle));
  if (result.Handle() == nullptr || mysql_num_fields(result.Handle()) < 2) {
    return columns;
  }
  const unsigned fields = mysql_num_fields(result.Handle());
  while (MYSQL_ROW row = mysql_fetch_row(result.Handle())) {
    ColumnType column{row[0] != nullptr ? row[0] : "", row[1] != nullptr ? row[1] : ""};
    // Extra says "VIRTUAL GENERATED" or "STORED GENERATED" (older servers
    // "VIRTUAL" or "PERSISTENT"); "DEFAULT_GENERATED" is a plain column
    // with an expression default.
    const std::string_view extra = fields > 5 && row[5] != nullptr ? row[5] : "";
    column.generated = extra.find("STORED GENERATED") != std::string_view::npos ||
                       extra.find("VIRTUAL") != std::string_view::npos ||
                       extra.find("PERSISTENT") != std::string_view::npos;
    columns.push_back(std::move(column));
  }
  return columns;
}

std::vector<IndexInfo> MysqlBackend::ListIndexDetails(BackendConnection* handle,
                                                      std::string_view table) {
  // One row per index column, in index order and then column order.
  std::vector<IndexInfo> indexes;
  st_mysql* mysql = MysqlOf(handle);
  if (mysql == nullptr || !Execute(handle, "show indexes from " + QuoteMysqlName(table))) {
    return indexes;
  }
  MysqlResult result(StoreResult(handle));
  if (result.Handle() == nullptr) {
    return indexes;
  }
  int keyNameColumn = -1;
  int columnNameColumn = -1;
  int nonUniqueColumn = -1;
  int nullColumn = -1;
  const unsigned columns = mysql_num_fields(result.Handle());
  MYSQL_FIELD* fields = mysql_fetch_fields(result.Handle());
  for (unsigned i = 0; i < columns; ++i) {
    const auto column = static_cast<int>(i);
    if (platform::SameText(fields[i].name, "Key_name")) {
      keyNameColumn = column;
    } else if (platform::SameText(fields[i].name, "Column_name")) {
      columnNameColumn = column;
    } else if (platform::SameText(fields[i].name, "Non_unique")) {
      nonUniqueColumn = column;
    } else if (platform::SameText(fields[i].name, "Null")) {
      nullColumn = column;
    }
  }
  if (keyNameColumn < 0 || columnNameColumn < 0) {
    return indexes;
  }
  auto text = [](MYSQL_ROW row, int column) -> std::string {
    return column >= 0 && row[column] != nullptr ? row[column] : "";
  };
  while (MYSQL_ROW row = mysql_fetch_row(result.Handle())) {
    const std::string key = text(row, keyNameColumn);
    if (indexes.empty() || indexes.back().name != key) {
      IndexInfo index;
      index.name = key;
      index.primary = key == "PRIMARY";
      index.unique = nonUniqueColumn >= 0 && text(row, nonUniqueColumn) == "0";
      index.columnsNotNull = true;
      indexes.push_back(std::move(index));
    }
    indexes.back().columns.push_back(text(row, columnNameColumn));
    // The column's nullability: "YES" when it takes NULL; unknown counts as such.
    if (nullColumn < 0 || text(row, nullColumn) == "YES")
      indexes.back().columnsNotNull = false;
  }
  return indexes;
}

bool MysqlBackend::Send(BackendConnection* handle, std::string_view statement) {
  st_mysql* mysql = MysqlOf(handle);
  return mysql != nullptr && mysql_real_query(mysql, statement.data(),
                                              static_cast<unsigned long>(statement.size())) == 0;
}

st_mysql_res* MysqlBackend::StoreResult(BackendConnection* handle) {
  auto* connection = dynamic_cast<MysqlConnection*>(handle);
  if (connection == nullptr || connection->Handle() == nullptr)
    return nullptr;
  st_mysql_res* result = mysql_store_result(connection->Handle());
  connection->EndRun(result == nullptr);
  return result;
}

namespace {

// After the server answered a statement: the run ends now, unless rows
// follow, which end it as they are read.
void AnswerArrived(MysqlConnection& connection, bool succeeded) {
  if (!succeeded)
    connection.EndRun(true);
  else if (mysql_field_count(connection.Handle()) == 0)
    connection.EndRun(false);
}

}  // namespace

bool MysqlBackend::Execute(BackendConnection* handle, std::string_view statement) {
  auto* connection = dynamic_cast<MysqlConnection*>(handle);
  if (connection == nullptr || connection->Handle() == nullptr)
    return false;
  DiscardPendingRows(handle);
  connection->BeginRun();
  const bool sent = Send(handle, statement);
  AnswerArrived(*connection, sent);
  return sent;
}

bool MysqlBackend::StartStatement(BackendConnection* handle, std::string_view statement) {
  auto* connection = dynamic_cast<MysqlConnection*>(handle);
  if (connection == nullptr || connection->Handle() == nullptr)
    return false;
  st_mysql* mysql = connection->Handle();
  DiscardPendingRows(handle);
  // The run lasts until FinishStatement has the server's answer.
  connection->BeginRun();
  if (mysql_send_query(mysql, statement.data(), static_cast<unsigned long>(statement.size())) == 0)
    return true;
  connection->EndRun(true);
  return false;
}

bool MysqlBackend::FinishStatement(BackendConnection* handle) {
  auto* connection = dynamic_cast<MysqlConnection*>(handle);
  if (connection == nullptr || connection->Handle() == nullptr)
    return false;
  const bool finished = mysql_read_query_result(connection->Handle()) == 0;
  AnswerArrived(*connection, finished);
  return finished;
}

int64_t MysqlBackend::AffectedRows(BackendConnection* handle) {
  st_mysql* mysql = MysqlOf(handle);
  if (mysql == nullptr) {
    return 0;
  }
  const my_ulonglong rows = mysql_affected_rows(mysql);
  // (my_ulonglong)-1: the statement failed or returned rows.
  return rows == static_cast<my_ulonglong>(-1) ? -1 : static_cast<int64_t>(rows);
}

bool MysqlBackend::TransactionOpen(BackendConnection* handle) {
  const st_mysql* mysql = MysqlOf(handle);
  // The status the server sent with its last answer.
  return mysql != nullptr && (mysql->server_status & SERVER_STATUS_IN_TRANS) != 0;
}

std::optional<bool> MysqlBackend::TableIsTransactional(BackendConnection* handle,
                                                       std::string_view table) {
  // The table's storage engine says (InnoDB YES, MyISAM NO).
  if (MysqlOf(handle) == nullptr ||
      !Execute(handle,
               "SELECT e.TRANSACTIONS FROM information_schema.TABLES t JOIN "
               "information_schema.ENGINES e ON e.ENGINE = t.ENGINE WHERE t.TABLE_SCHEMA = "
               "DATABASE() AND t.TABLE_NAME = " +
                   QuoteString(handle, table))) {
    return std::nullopt;
  }
  MysqlResult result(StoreResult(handle));
  MYSQL_ROW row = result.Handle() != nullptr ? mysql_fetch_row(result.Handle()) : nullptr;
  if (row == nullptr || row[0] == nullptr) {
    return std::nullopt;
  }
  return std::string_view(row[0]) == "YES";
}

void MysqlBackend::DiscardPendingRows(BackendConnection* handle) {
  st_mysql* mysql = MysqlOf(handle);
  if (mysql == nullptr) {
    return;
  }
  // A statement whose rows nobody read would make the next one fail with
  // "Commands out of sync".
  if (mysql->status == MYSQL_STATUS_GET_RESULT) {
    if (MYSQL_RES* pending = mysql_use_result(mysql)) {
      mysql_free_result(pending);
    }
  }
  while (mysql_more_results(mysql) && mysql_next_result(mysql) == 0) {
    if (MYSQL_RES* pending = mysql_use_result(mysql)) {
      mysql_free_result(pending);
    }
  }
  // The rows were the statement's last work: its run ends here.
  dynamic_cast<MysqlConnection&>(*handle).EndRun(mysql_errno(mysql) != 0);
}

std::unique_ptr<BackendResult> MysqlBackend::OpenResult(BackendConnection* handle) {
  st_mysql* mysql = MysqlOf(handle);
  if (mysql == nullptr) {
    throw platform::Exception("Connection not defined");
  }
  // The rows arrive here: a cancel now stops their transfer.
  MYSQL_RES* result = StoreResult(handle);
  if (result == nullptr) {
    throw platform::Exception(mysql_error(mysql));
  }
  return std::make_unique<MysqlResult>(result);
}

void MysqlBackend::Cancel(BackendConnection* handle) {
  if (auto* connection = dynamic_cast<MysqlConnection*>(handle))
    connection->Cancel();
}

bool MysqlBackend::LastRunCancelled(BackendConnection* handle) {
  auto* connection = dynamic_cast<MysqlConnection*>(handle);
  return connection != nullptr && connection->LastRunCancelled();
}

std::unique_ptr<BackendResult> MysqlBackend::OpenStreamingResult(BackendConnection* handle) {
  auto* connection = dynamic_cast<MysqlConnection*>(handle);
  if (connection == nullptr || connection->Handle() == nullptr) {
    throw platform::Exception("Connection not defined");
  }
  st_mysql* mysql = connection->Handle();
  MYSQL_RES* result = mysql_use_result(mysql);
  if (result == nullptr) {
    connection->EndRun(true);
    throw platform::Exception(mysql_error(mysql));
  }
  // The statement's run goes on until the last row has arrived, the fetch
  // failed or the result is destroyed: a cancel between two fetches still
  // stops it.
  return std::make_unique<MysqlResult>(result, connection, mysql_num_fields(result));
}

int64_t MysqlBackend::FetchMoreRows(BackendResult& result, int64_t maxRows) {
  auto& mysqlResult = dynamic_cast<MysqlResult&>(result);
  RowStore* store = mysqlResult.Store();
  // Ended, or detached by its connection's closing.
  if (store == nullptr || mysqlResult.fetchEnded || mysqlResult.Handle() == nullptr)
    return 0;
  MYSQL_RES* res = mysqlResult.Handle();
  int64_t added = 0;
  while (added < maxRows) {
    MYSQL_ROW row = mysql_fetch_row(res);
    if (row == nullptr) {
      st_mysql* mysql = mysqlResult.Connection()->Handle();
      const bool failed = mysql_errno(mysql) != 0;
      mysqlResult.fetchEnded = true;
      mysqlResult.complete.store(!failed, std::memory_order_release);
      mysqlResult.Connection()->EndRun(failed);
      break;
    }
    store->AppendRow(row, mysql_fetch_lengths(res));
    ++added;
  }
  return added;
}

bool MysqlBackend::ResultComplete(BackendResult& result) {
  return dynamic_cast<MysqlResult&>(result).complete.load(std::memory_order_acquire);
}

int64_t MysqlBackend::ResultBytes(BackendResult& result) {
  const RowStore* store = dynamic_cast<MysqlResult&>(result).Store();
  return store != nullptr ? static_cast<int64_t>(store->BytesHeld()) : -1;
}

int64_t MysqlBackend::RowCount(BackendResult& result) {
  auto& mysqlResult = dynamic_cast<MysqlResult&>(result);
  if (const RowStore* store = mysqlResult.Store())
    return store->Count();
  return static_cast<int64_t>(mysql_num_rows(mysqlResult.Handle()));
}

std::vector<UniFieldDesc> MysqlBackend::DescribeFields(BackendResult& result) {
  auto& mysqlResult = dynamic_cast<MysqlResult&>(result);
  MYSQL_RES* res = mysqlResult.Handle();
  if (res == nullptr)
    throw platform::Exception("Connection not defined");
  const unsigned count = mysql_num_fields(res);
  MYSQL_FIELD* fields = mysql_fetch_fields(res);
  std::vector<UniFieldDesc> descs;
  mysqlResult.sources.clear();
  for (unsigned i = 0; i < count; ++i) {
    MysqlColumnFacts facts;
    facts.name = fields[i].name;
    facts.type = static_cast<int>(fields[i].type);
    facts.isUnsigned = (fields[i].flags & UNSIGNED_FLAG) != 0;
    facts.length = fields[i].length;
    facts.maxLength = fields[i].max_length;
    if (const MARIADB_CHARSET_INFO* charset = mariadb_get_charset_by_nr(fields[i].charsetnr)) {
      facts.charMaxLen = charset->char_maxlen;
    }
    facts.isBinary = fields[i].charsetnr == kBinaryCharset;
    facts.decimals = fields[i].decimals;
    UniFieldDesc desc = DescribeMysqlColumn(facts);
    if (desc.type == dataset::TFieldType::ftUnknown)
      continue;
    descs.push_back(std::move(desc));
    mysqlResult.sources.push_back({i, facts.type});
  }
  return descs;
}

MYSQL_ROW MysqlResult::SeekRow(int64_t row) {
  MYSQL_RES* res = result_;
  const auto rows = static_cast<int64_t>(mysql_num_rows(res));
  if (row < 0 || row >= rows)
    return nullptr;
  if (rowOffsets.empty()) {
    // One pass over the stored rows; mysql_data_seek would walk them all
    // again for every read.
    rowOffsets.reserve(static_cast<size_t>(rows));
    mysql_data_seek(res, 0);
    for (int64_t i = 0; i < rows; ++i) {
      rowOffsets.push_back(mysql_row_tell(res));
      if (mysql_fetch_row(res) == nullptr)
        break;
    }
  }
  if (static_cast<size_t>(row) >= rowOffsets.size())
    return nullptr;
  mysql_row_seek(res, static_cast<MYSQL_ROW_OFFSET>(rowOffsets[static_cast<size_t>(row)]));
  return mysql_fetch_row(res);
}

bool MysqlBackend::BlobBytes(BackendResult& result, int64_t row, int field, std::string& bytes) {
  auto& mysqlResult = dynamic_cast<MysqlResult&>(result);
  if (field < 0 || static_cast<size_t>(field) >= mysqlResult.sources.size())
    return false;
  const unsigned column = mysqlResult.sources[static_cast<size_t>(field)].column;
  if (const RowStore* store = mysqlResult.Store()) {
    const uint8_t* stored = store->Row(row);
    if (stored == nullptr)
      return false;
    std::string_view text;
    RowStore::Cursor cursor(stored, store->Columns());
    if (cursor.Value(column, text))
      bytes.assign(text);
    else
      bytes.clear();
    return true;
  }
  MYSQL_ROW values = mysqlResult.SeekRow(row);
  unsigned long* lengths = mysql_fetch_lengths(mysqlResult.Handle());
  if (values == nullptr || lengths == nullptr)
    return false;
  if (values[column] == nullptr)
    bytes.clear();
  else
    bytes.assign(values[column], lengths[column]);
  return true;
}

namespace {

// Converts one row into the record image; `valueOf(column, text)` gives a
// column's text (columns asked in ascending order) and answers false for
// NULL.
template <typename ValueOf>
void ConvertRow(const std::vector<MysqlResult::Source>& sources, const RecordLayout& layout,
                uint8_t* image, std::string& problem, ValueOf&& valueOf) {
  layout.Clear(image);
  const int count = std::min(layout.FieldCount(), static_cast<int>(sources.size()));
  for (int i = 0; i < count; ++i) {
    const MysqlResult::Source& source = sources[static_cast<size_t>(i)];
    std::string_view text;
    if (!valueOf(source.column, text))
      continue;  // NULL: 0, empty text, no date
    const FieldSlot& slot = layout.Slot(i);
    if (slot.IsBlob()) {
      layout.PutBlobReference(image, i, kBlobInResult);
      continue;
    }
    if (source.type == MYSQL_TYPE_BIT) {
      // Bits arrive as raw bytes, most significant first.
      const uint64_t bits = MysqlBits(text);
      if (slot.desc.numberAsText)
        layout.PutText(image, i, std::to_string(bits));
      else
        layout.PutInteger(image, i, static_cast<int64_t>(bits));
      continue;
    }
    switch (slot.desc.type) {
      case dataset::TFieldType::ftFloat: {
        std::string cleaned;
        if (const std::optional<double> number = MysqlFloat(text, cleaned)) {
          layout.PutFloat(image, i, *number);
        } else {
          problem = "UniSQLerror StrToFloat " + cleaned;
        }
        break;
      }
      case dataset::TFieldType::ftInteger:
      case dataset::TFieldType::ftLargeint: {
        int64_t number = 0;
        if (platform::TryStrToInt64(text, number))
          layout.PutInteger(image, i, number);
        break;
      }
      default:
        layout.PutText(image, i, text);
        break;
    }
  }
}

}  // namespace

bool MysqlBackend::FetchRow(BackendResult& result, int64_t row, const RecordLayout& layout,
                            uint8_t* image, std::string& problem) {
  auto& mysqlResult = dynamic_cast<MysqlResult&>(result);
  if (const RowStore* store = mysqlResult.Store()) {
    const uint8_t* stored = store->Row(row);
    if (stored == nullptr)
      return false;
    RowStore::Cursor cursor(stored, store->Columns());
    ConvertRow(
        mysqlResult.sources, layout, image, problem,
        [&cursor](unsigned column, std::string_view& text) { return cursor.Value(column, text); });
    return true;
  }
  MYSQL_ROW values = mysqlResult.SeekRow(row);
  unsigned long* lengths = mysql_fetch_lengths(mysqlResult.Handle());
  if (values == nullptr || lengths == nullptr)
    return false;
  ConvertRow(mysqlResult.sources, layout, image, problem,
             [values, lengths](unsigned column, std::string_view& text) {
               if (values[column] == nullptr)
                 return false;
               text = std::string_view(values[column], lengths[column]);
               return true;
             });
  return true;
}

std::string MysqlBackend::LastError(BackendConnection* handle) {
  st_mysql* mysql = MysqlOf(handle);
  std::string message = mysql != nullptr ? mysql_error(mysql) : lastConnectError_;
  if (message.empty() && mysql == nullptr) {
    message = "Connection not defined";
  }
  return "MySQL Error /" + message + "/";
}

std::string MysqlBackend::FormatDate(platform::DateTime date) const {
  return SqlIsoDate(date);
}

std::string MysqlBackend::FormatDateTime(platform::DateTime value) const {
  return SqlIsoDateTime(value);
}

std::string MysqlBackend::QuoteString(BackendConnection* handle, std::string_view text) {
  st_mysql* mysql = MysqlOf(handle);
  if (mysql == nullptr) {
    return QuoteMysqlString(text);
  }
  std::string escaped(text.size() * 2 + 1, '\0');
  const unsigned long length = mysql_real_escape_string(mysql, escaped.data(), text.data(),
                                                        static_cast<unsigned long>(text.size()));
  escaped.resize(length);
  return "'" + escaped + "'";
}

std::string MysqlBackend::EqualsCondition(std::string_view quotedName, std::string_view literal,
                                          const UniFieldDesc& column) const {
  const std::string name(quotedName);
  const bool text = (column.type == dataset::TFieldType::ftString ||
                     column.type == dataset::TFieldType::ftMemo) &&
                    !column.numberAsText && !column.isBinary;
  if (text) {
    // The column's own collation may fold case and ignore trailing blanks,
    // which would make two different rows one. A NO PAD binary collation
    // compares the characters exactly, and the column's text converts to it
    // from any character set.
    return name + "=" + std::string(literal) + " COLLATE utf8mb4_nopad_bin";
  }
  if (column.nativeType == MYSQL_TYPE_FLOAT) {
    // A FLOAT column holds single precision and is read out as text of six
    // digits (1.2345678 reads as 1.23457), which is what the literal holds:
    // neither the stored value nor that text cast back to single precision
    // equals it, so the column's own text is compared, as a number.
    return "CONCAT(" + name + ")+0=" + std::string(literal);
  }
  return name + "=" + std::string(literal);
}

std::unique_ptr<Backend> CreateMysqlBackend() {
  return std::make_unique<MysqlBackend>();
}

}  // namespace uniaccess::mysql
