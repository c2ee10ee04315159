#include "uniaccess/ado/ado_backend.h"

#include <sql.h>

#include <cstdio>

#include "platform/enclosed_text.h"
#include "uniaccess/ado/ado_connection_string.h"
#include "uniaccess/ado/ado_ini.h"
#include "uniaccess/ado/ado_values.h"
#include "uniaccess/dialect/mssql_rewrite.h"
#include "uniaccess/record_layout.h"
#include "uniaccess/sql_mode.h"

namespace uniaccess::ado {
namespace {

constexpr const char* kSystemDatabases = "select * from sysdatabases";

AdoConnectionHandle* AdoOf(BackendConnection* handle) {
  return dynamic_cast<AdoConnectionHandle*>(handle);
}

// The first column of every row of a query; empty when it fails.
platform::StringList FirstColumnOf(TADOConnection& connection, const std::string& sql) {
  platform::StringList values;
  TADOQuery query(connection);
  query.SetSQL(sql);
  try {
    query.Open();
  } catch (const EAdoError&) {
    return values;
  }
  if (query.Fields().empty())
    return values;
  for (query.First(); !query.Eof(); query.Next())
    values.Add(query.Value(0).value_or(""));
  return values;
}

}  // namespace

AdoConnectionHandle::~AdoConnectionHandle() {
  // Before the connection's handle goes with its member.
  results.DetachAll();
}

AdoResult::AdoResult(std::unique_ptr<TADOQuery> query, AdoConnectionHandle& connection)
    : query_(std::move(query)),
      fields_(query_->Fields()),
      connection_(&connection),
      store_(std::make_unique<RowStore>(static_cast<unsigned>(fields_.size()))),
      link_(std::make_unique<OpenResults::Link>(connection.results, *this)) {
  complete.store(!query_->Fetching(), std::memory_order_relaxed);
  fetchEnded = !query_->Fetching();
}

AdoResult::~AdoResult() {
  if (link_)
    link_->Leave([this] { EndFetch(); });
}

void AdoResult::EndFetch() {
  if (query_ && connection_ != nullptr) {
    // A statement whose rows are still coming is stopped rather than read
    // out: SQLFreeHandle waits for nothing then.
    if (query_->Fetching())
      connection_->connection.Cancel();
    query_->Close();
  }
  fetchEnded = true;
  connection_ = nullptr;
}

bool AdoResult::MoveTo(int64_t row) {
  TADOQuery& query = *query_;
  const int64_t count = query.RecordCount();
  if (count == 0 || row < 0 || row >= count)
    return false;
  if (position_ < row && row == count - 1) {
    query.Last();
    position_ = row;
  }
  while (position_ < row && !query.Eof()) {
    query.Next();
    ++position_;
  }
  while (position_ > row && !query.Bof()) {
    query.Prior();
    --position_;
  }
  return position_ == row && !query.Eof() && !query.Bof();
}

std::string AdoErrorText(const std::vector<std::string>& errors) {
  std::string text = "ADO SQL ERROR \r\n";
  for (const std::string& error : errors)
    text += error + "\r\n";
  return text;
}

void AdoBackend::Fail(BackendConnection* handle, std::string text) {
  if (AdoConnectionHandle* ado = AdoOf(handle))
    ado->errorText = std::move(text);
  else
    connectError_ = std::move(text);
}

bool AdoBackend::Connect(std::unique_ptr<BackendConnection>& handle, const ConnectParams& params) {
  handle.reset();
  connectError_.clear();
  const std::string provider = ReadAdoProvider(AdoIniPathForReading());
  auto connection = std::make_unique<AdoConnectionHandle>();
  TADOConnection& ado = connection->connection;
  ado.SetConnectionString(BuildAdoConnectionString(provider, params.user, params.password,
                                                   params.database, params.host));
  try {
    ado.Open();
  } catch (const EAdoError&) {
    try {
      ado.EditConnectionString();
    } catch (const EAdoError&) {
      connectError_ = AdoErrorText(ado.Errors());
      return false;
    }
    // The provider of the string that connected, so the next start uses
    // it; only its name goes into the file.
    const std::string confirmed =
        ConnectionValue(ParseConnectionString(ado.ConnectionString()), "Provider");
    WriteAdoProvider(AdoIniPath(), confirmed.empty() ? provider : confirmed);
  }
  connection->sqlServer = IsSqlServerProvider(
      ConnectionValue(ParseConnectionString(ado.ConnectionString()), "Provider"));
  handle = std::move(connection);
  return true;
}

void AdoBackend::Disconnect(std::unique_ptr<BackendConnection> handle) {
  try {
    handle.reset();
  } catch (...) {
    // Closing never fails the caller.
  }
}

platform::StringList AdoBackend::ListDatabases(BackendConnection* handle) {
  AdoConnectionHandle* ado = AdoOf(handle);
  return ado != nullptr ? FirstColumnOf(ado->connection, kSystemDatabases) : platform::StringList();
}

platform::StringList AdoBackend::ListTables(BackendConnection* handle) {
  platform::StringList names;
  AdoConnectionHandle* ado = AdoOf(handle);
  if (ado == nullptr)
    return names;
  try {
    for (const TableSchemaRow& row : ado->connection.OpenTableSchema()) {
      if (row.type == "TABLE")
        names.Add(row.name);
    }
  } catch (const EAdoError&) {
    names.Clear();
  }
  return names;
}

std::vector<IndexInfo> AdoBackend::ListIndexDetails(BackendConnection* handle,
                                                    std::string_view table) {
  AdoConnectionHandle* ado = AdoOf(handle);
  if (ado == nullptr)
    return {};
  try {
    TADOConnection& connection = ado->connection;
    return IndexesFromSchema(connection.OpenIndexSchema(table),
                             connection.OpenPrimaryKeySchema(table),
                             connection.OpenColumnSchema(table));
  } catch (const EAdoError&) {
    return {};
  }
}

std::vector<Backend::ColumnType> AdoBackend::ColumnTypes(BackendConnection* handle,
                                                         std::string_view table) {
  std::vector<ColumnType> columns;
  AdoConnectionHandle* ado = AdoOf(handle);
  if (ado == nullptr)
    return columns;
  try {
    for (const ColumnSchemaRow& row : ado->connection.OpenColumnSchema(table))
      columns.push_back({row.name, DeclaredType(row)});
  } catch (const EAdoError&) {
    columns.clear();
  }
  return columns;
}

bool AdoBackend::Execute(BackendConnection* handle, std::string_view statement) {
  AdoConnectionHandle* ado = AdoOf(handle);
  if (ado == nullptr) {
    Fail(handle, AdoErrorText({"Connection not open"}));
    return false;
  }
  ado->errorText.clear();
  ado->pending.reset();
  ado->affectedRows = -1;
  ado->lastRunCancelled = false;
  dialect::MssqlStatement rewritten;
  try {
    rewritten = dialect::RewriteForMssql(statement);
  } catch (const platform::Exception& error) {
    ado->errorText = AdoErrorText({error.Message()});
    return false;
  }
  if (rewritten.tokens.empty() || rewritten.noOp) {
    ado->affectedRows = 0;
    return true;
  }
  TADOConnection& connection = ado->connection;
  if (!rewritten.createTable.empty()) {
    // The new table takes the columns of the query; when that fails the
    // INSERT below says why.
    try {
      TADOQuery probe(connection);
      probe.SetSQL(rewritten.probeQuery);
      probe.Open();
      connection.Execute(CreateTableForColumns(rewritten.createTable, probe.Fields()));
    } catch (const EAdoError&) {
    }
  }
  try {
    if (!rewritten.returnsRows) {
      connection.Execute(rewritten.text);
      ado->affectedRows = connection.RowsAffected();
      return true;
    }
    // The rows are read by OpenResult or a streaming result's fetches.
    auto query = std::make_unique<TADOQuery>(connection);
    query->SetSQL(rewritten.text);
    query->Start();
    ado->affectedRows = connection.RowsAffected();
    ado->pending = std::move(query);
    return true;
  } catch (const EAdoError&) {
    if (connection.CancelReachedLastStatement()) {
      ado->lastRunCancelled = true;
      ado->errorText = AdoErrorText(connection.Errors());
      return false;
    }
    if (rewritten.ignoreErrors && !rewritten.returnsRows)
      return true;
    ado->errorText = AdoErrorText(connection.Errors());
    return false;
  }
}

void AdoBackend::Cancel(BackendConnection* handle) {
  if (AdoConnectionHandle* ado = AdoOf(handle))
    ado->connection.Cancel();
}

bool AdoBackend::LastRunCancelled(BackendConnection* handle) {
  AdoConnectionHandle* ado = AdoOf(handle);
  return ado != nullptr && ado->lastRunCancelled;
}

int64_t AdoBackend::AffectedRows(BackendConnection* handle) {
  AdoConnectionHandle* ado = AdoOf(handle);
  return ado != nullptr ? ado->affectedRows : -1;
}

void AdoBackend::DiscardPendingRows(BackendConnection* handle) {
  if (AdoConnectionHandle* ado = AdoOf(handle))
    ado->pending.reset();
}

std::unique_ptr<BackendResult> AdoBackend::OpenResult(BackendConnection* handle) {
  AdoConnectionHandle* ado = AdoOf(handle);
  if (ado == nullptr || !ado->pending)
    throw platform::Exception(NoRowsText(handle));
  std::unique_ptr<TADOQuery> query = std::move(ado->pending);
  try {
    query->FetchAll();
  } catch (const EAdoError&) {
    RowsFailed(*ado);
    throw platform::Exception(ado->errorText);
  }
  query->First();
  return std::make_unique<AdoResult>(std::move(query));
}

void AdoBackend::RowsFailed(AdoConnectionHandle& ado) {
  ado.lastRunCancelled = ado.connection.CancelReachedLastStatement();
  ado.errorText = AdoErrorText(ado.connection.Errors());
}

std::string AdoBackend::NoRowsText(BackendConnection* handle) {
  // The statement's own failure, when it had one.
  std::string text = LastError(handle);
  if (text == AdoErrorText({})) {
    text = AdoErrorText({"The statement returned no rows"});
    Fail(handle, text);
  }
  return text;
}

std::unique_ptr<BackendResult> AdoBackend::OpenStreamingResult(BackendConnection* handle) {
  AdoConnectionHandle* ado = AdoOf(handle);
  if (ado == nullptr || !ado->pending)
    throw platform::Exception(NoRowsText(handle));
  ado->connection.SetStepping();
  return std::make_unique<AdoResult>(std::move(ado->pending), *ado);
}

int64_t AdoBackend::FetchMoreRows(BackendResult& result, int64_t maxRows) {
  auto& adoResult = dynamic_cast<AdoResult&>(result);
  RowStore* store = adoResult.Store();
  AdoConnectionHandle* ado = adoResult.Connection();
  if (store == nullptr || ado == nullptr || adoResult.fetchEnded)
    return 0;
  try {
    const int64_t read = adoResult.Query().FetchRows(
        maxRows, [store](const std::vector<std::optional<std::string>>& row) {
          store->BeginRow();
          for (const std::optional<std::string>& value : row) {
            if (value)
              store->AddValue(*value);
            else
              store->AddNull();
          }
          store->EndRow();
        });
    if (!adoResult.Query().Fetching()) {
      adoResult.complete.store(true, std::memory_order_release);
      adoResult.EndFetch();
    }
    return read;
  } catch (const EAdoError&) {
    // The rows that arrived before the failure (or the cancel) stay.
    RowsFailed(*ado);
    adoResult.EndFetch();
    return 0;
  }
}

bool AdoBackend::ResultComplete(BackendResult& result) {
  return dynamic_cast<AdoResult&>(result).complete.load(std::memory_order_acquire);
}

int64_t AdoBackend::ResultBytes(BackendResult& result) {
  const RowStore* store = dynamic_cast<AdoResult&>(result).Store();
  return store != nullptr ? static_cast<int64_t>(store->BytesHeld()) : -1;
}

int64_t AdoBackend::RowCount(BackendResult& result) {
  auto& adoResult = dynamic_cast<AdoResult&>(result);
  if (const RowStore* store = adoResult.Store())
    return store->Count();
  return adoResult.Query().RecordCount();
}

std::vector<UniFieldDesc> AdoBackend::DescribeFields(BackendResult& result) {
  auto& adoResult = dynamic_cast<AdoResult&>(result);
  std::vector<UniFieldDesc> descs;
  adoResult.sources.clear();
  const std::vector<TAdoField>& fields =
      adoResult.Store() != nullptr ? adoResult.Fields() : adoResult.Query().Fields();
  for (size_t index = 0; index < fields.size(); ++index) {
    descs.push_back(DescribeAdoField(fields[index]));
    adoResult.sources.push_back(static_cast<int>(index));
  }
  return descs;
}

bool AdoBackend::FetchRow(BackendResult& result, int64_t row, const RecordLayout& layout,
                          uint8_t* image, std::string& problem) {
  auto& adoResult = dynamic_cast<AdoResult&>(result);
  if (const RowStore* store = adoResult.Store()) {
    // Any thread, below the count it saw: the store alone.
    const uint8_t* stored = store->Row(row);
    if (stored == nullptr)
      return false;
    layout.Clear(image);
    RowStore::Cursor cursor(stored, store->Columns());
    const int count = std::min(layout.FieldCount(), static_cast<int>(adoResult.sources.size()));
    std::string_view value;
    for (int index = 0; index < count; ++index) {
      const auto column = static_cast<unsigned>(adoResult.sources[static_cast<size_t>(index)]);
      if (cursor.Value(column, value))
        PutAdoValue(layout, image, index, value, problem);
    }
    return true;
  }
  if (!adoResult.MoveTo(row)) {
    // The result's own problem: no connection's error to record it as.
    problem = AdoErrorText({"Row " + std::to_string(row + 1) + " is not in the result"});
    return false;
  }
  layout.Clear(image);
  const int count = std::min(layout.FieldCount(), static_cast<int>(adoResult.sources.size()));
  for (int index = 0; index < count; ++index) {
    const std::optional<std::string>& value =
        adoResult.Query().Value(adoResult.sources[static_cast<size_t>(index)]);
    if (value)
      PutAdoValue(layout, image, index, *value, problem);
  }
  return true;
}

bool AdoBackend::BlobBytes(BackendResult& result, int64_t row, int field, std::string& bytes) {
  auto& adoResult = dynamic_cast<AdoResult&>(result);
  if (field < 0 || static_cast<size_t>(field) >= adoResult.sources.size() ||
      (adoResult.Store() == nullptr && !adoResult.MoveTo(row))) {
    return false;
  }
  if (const RowStore* store = adoResult.Store()) {
    const uint8_t* stored = store->Row(row);
    if (stored == nullptr)
      return false;
    RowStore::Cursor cursor(stored, store->Columns());
    std::string_view value;
    if (cursor.Value(static_cast<unsigned>(adoResult.sources[static_cast<size_t>(field)]), value))
      bytes.assign(value);
    else
      bytes.clear();
    return true;
  }
  bytes = adoResult.Query().Value(adoResult.sources[static_cast<size_t>(field)]).value_or("");
  return true;
}

std::string AdoBackend::LastError(BackendConnection* handle) {
  const AdoConnectionHandle* ado = AdoOf(handle);
  const std::string& text = ado != nullptr ? ado->errorText : connectError_;
  return text.empty() ? AdoErrorText({}) : text;
}

std::string AdoBackend::FormatDate(platform::DateTime date) const {
  const platform::DateParts parts = platform::DecodeDate(date);
  char text[32];
  std::snprintf(text, sizeof text, "'%04d%02d%02d'", parts.year, parts.month, parts.day);
  return text;
}

std::string AdoBackend::FormatDateTime(platform::DateTime value) const {
  const platform::DateParts date = platform::DecodeDate(value);
  const platform::TimeParts time = platform::DecodeTime(value);
  char text[48];
  std::snprintf(text, sizeof text, "'%04d-%02d-%02dT%02d:%02d:%02d'", date.year, date.month,
                date.day, time.hour, time.minute, time.second);
  return text;
}

std::string AdoBackend::QuoteString(BackendConnection* handle, std::string_view text) {
  const AdoConnectionHandle* ado = AdoOf(handle);
  const std::string quoted = platform::Enclosed(text, '\'', '\'');
  return ado == nullptr || ado->sqlServer ? "N" + quoted : quoted;
}

std::string AdoBackend::BytesLiteral(std::string_view bytes) const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string literal = "0x";
  literal.reserve(bytes.size() * 2 + 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    literal += kDigits[byte >> 4];
    literal += kDigits[byte & 15];
  }
  return literal;
}

std::string AdoBackend::QuoteName(std::string_view name) const {
  return QuoteMssqlName(name);
}

std::string AdoBackend::EqualsCondition(std::string_view quotedName, std::string_view literal,
                                        const UniFieldDesc& column) const {
  if (column.nativeType == SQL_REAL)
    return std::string(quotedName) + "=CAST(" + std::string(literal) + " AS REAL)";
  return Backend::EqualsCondition(quotedName, literal, column);
}

std::unique_ptr<Backend> CreateAdoBackend() {
  return std::make_unique<AdoBackend>();
}

void RegisterAdoBackend() {
  RegisterBackendFactory(kSqlModeMsSql, &CreateAdoBackend);
}

}  // namespace uniaccess::ado
