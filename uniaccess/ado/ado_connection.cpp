/*
 * Wraps an ODBC environment and connection: Open allocates both handles and connects with the
 * driver string made from the connection string, and Close or the destructor frees them. Each
 * failure stores its diagnostic texts in errors_ and throws EAdoError with the first one, so the
 * full list stays on the connection. Execute and the catalogue readers each run on a new statement
 * handle. The catalogue readers read every row as text through FetchAll and drop rows of other
 * tables that matched the name pattern. Cancel can come from another thread, so the running
 * statement, the stepping flag and a pending step cancel are shared under runningMutex_, and
 * SetRunningStatement must bracket each run.
 */
#include "uniaccess/ado/ado_connection.h"

#include <cstdlib>

#include "platform/text.h"
#include "platform/user_dialogs.h"
#include "uniaccess/ado/ado_connection_string.h"
#include "uniaccess/ado/odbc_calls.h"

namespace uniaccess::ado {
namespace {

constexpr const char* kEditorCaption = "Connection string";
constexpr const char* kEditorPrompt = "Edit the connection string and confirm to connect:";

// Fail always needs a first text to throw: an empty diagnostics list becomes one holding the
// fallback.
std::vector<std::string> OrFallback(std::vector<std::string> texts, const char* fallback) {
  if (texts.empty())
    texts.emplace_back(fallback);
  return texts;
}

}  // namespace

TADOConnection::TADOConnection() = default;

// Close checks each handle for null, so an object that never opened, or was already closed, is
// destroyed without any ODBC calls.
TADOConnection::~TADOConnection() {
  Close();
}

// A non-null statement starts a run and clears the previous run's cancelled flag; null ends the
// run. Both clear stepping and any pending step cancel, so a cancel aimed at one run never reaches
// the next.
void TADOConnection::SetRunningStatement(void* statement) {
  std::lock_guard<std::mutex> lock(runningMutex_);
  if (statement != nullptr)
    cancelled_.store(false, std::memory_order_release);
  running_ = statement;
  stepping_ = false;
  stepCancel_ = false;
}

// Has no effect when no statement runs. From this call on, Cancel only records a request, which
// TakeStepCancel picks up, instead of calling SQLCancel.
void TADOConnection::SetStepping() {
  std::lock_guard<std::mutex> lock(runningMutex_);
  stepping_ = running_ != nullptr;
}

// Consumes the request, so it answers true once per Cancel made while stepping, and it marks the
// run cancelled as it does.
bool TADOConnection::TakeStepCancel() {
  std::lock_guard<std::mutex> lock(runningMutex_);
  if (!stepCancel_)
    return false;
  stepCancel_ = false;
  cancelled_.store(true, std::memory_order_release);
  return true;
}

// Never returns: errors_ keeps every text, and only the first one is thrown.
void TADOConnection::Fail(std::vector<std::string> errors) {
  errors_ = OrFallback(std::move(errors), "unknown ODBC error");
  throw EAdoError(errors_.front());
}

// Close comes first so that reopening releases the previous handles, and errors are cleared so a
// new failure's list stands alone.
void TADOConnection::Open() {
  Close();
  errors_.clear();
  SQLHENV environment = SQL_NULL_HENV;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)))
    Fail({"cannot start the ODBC driver manager"});
  // ODBC requires the version attribute on the environment before a connection handle is allocated
  // from it.
  SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC connection = SQL_NULL_HDBC;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
    // Diagnostics live on the handle, so they are read before it is freed.
    std::vector<std::string> texts = DiagnosticTexts(SQL_HANDLE_ENV, environment);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    Fail(std::move(texts));
  }
  // An unreachable host answers within the login timeout rather than the
  // operating system's connect timeout.
  const auto seconds = static_cast<SQLULEN>(loginTimeout_ > 0 ? loginTimeout_ : 0);
  // A timeout of zero or below becomes 0, which ODBC takes as no timeout; for example, -5 gives 0.
  // Both attributes get the same value.
  SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
  SQLSetConnectAttr(connection, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds),
                    0);
  std::string driverString = ToDriverConnectionString(connectionString_);
  // With no window and SQL_DRIVER_NOPROMPT, the driver never shows its own dialog, so a string
  // that lacks something fails here instead.
  const SQLRETURN code = SQLDriverConnect(
      connection, nullptr, reinterpret_cast<SQLCHAR*>(driverString.data()),
      static_cast<SQLSMALLINT>(driverString.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  // The driver string holds the password: not kept beyond this call.
  std::fill(driverString.begin(), driverString.end(), '\0');
  // Both handles are freed, connection before environment, and the members stay null from Close,
  // so a failed Open leaves the object closed.
  if (!Succeeded(code)) {
    std::vector<std::string> texts = DiagnosticTexts(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    Fail(std::move(texts));
  }
  environment_ = environment;
  connection_ = connection;
}

void TADOConnection::EditConnectionString() {
  // If the user cancels, the error thrown is the one the last failed Open recorded. On confirm,
  // Open runs with the edited text and can throw again.
  const std::optional<std::string> edited =
      platform::Dialogs().InputBox(kEditorCaption, kEditorPrompt, connectionString_);
  if (!edited) {
    // Why the connection failed is still what the user needs to know.
    if (errors_.empty())
      errors_.emplace_back("The connection string was not confirmed");
    throw EAdoError(errors_.front());
  }
  connectionString_ = *edited;
  Open();
}

// The connection is disconnected and freed before the environment, because ODBC refuses to free an
// environment that still has connections.
void TADOConnection::Close() {
  if (connection_ != nullptr) {
    SQLDisconnect(connection_);
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    connection_ = nullptr;
  }
  if (environment_ != nullptr) {
    SQLFreeHandle(SQL_HANDLE_ENV, environment_);
    environment_ = nullptr;
  }
}

void TADOConnection::Execute(std::string_view sql) {
  errors_.clear();
  // The count stays -1, meaning unknown, when SQLRowCount fails.
  rowsAffected_ = -1;
  if (connection_ == nullptr)
    Fail({"Connection not open"});
  OdbcStatement statement(connection_);
  // SQLExecDirect takes a writable buffer, so the view is copied.
  std::string text(sql);
  SetRunningStatement(statement.Handle());
  const SQLRETURN code = SQLExecDirect(statement.Handle(), reinterpret_cast<SQLCHAR*>(text.data()),
                                       static_cast<SQLINTEGER>(text.size()));
  // This locks the same mutex as Cancel, so the statement cannot go out of scope while a
  // concurrent SQLCancel is using it.
  SetRunningStatement(nullptr);
  // Handled before the success test: the result is 0 rows and no error.
  if (code == SQL_NO_DATA) {
    // A searched UPDATE or DELETE that met no row.
    rowsAffected_ = 0;
    return;
  }
  if (!Succeeded(code))
    Fail(statement.Diagnostics());
  SQLLEN rows = -1;
  if (Succeeded(SQLRowCount(statement.Handle(), &rows)))
    rowsAffected_ = rows;
}

// Reads columns 1 to columns of each row as character text, so callers pass at most the result's
// column count. Any fetch or read error throws, and the rows read so far are lost.
std::vector<TADOConnection::Row> TADOConnection::FetchAll(void* statement, int columns) {
  std::vector<Row> rows;
  for (;;) {
    const SQLRETURN fetched = SQLFetch(statement);
    if (fetched == SQL_NO_DATA)
      break;
    if (!Succeeded(fetched))
      Fail(DiagnosticTexts(SQL_HANDLE_STMT, statement));
    // ODBC numbers columns from 1, so column n goes to index n - 1.
    Row& row = rows.emplace_back(static_cast<size_t>(columns));
    for (int column = 1; column <= columns; ++column) {
      if (!ReadColumn(statement, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR,
                      row[static_cast<size_t>(column) - 1])) {
        Fail(DiagnosticTexts(SQL_HANDLE_STMT, statement));
      }
    }
  }
  return rows;
}

std::vector<TableSchemaRow> TADOConnection::OpenTableSchema() {
  errors_.clear();
  if (connection_ == nullptr)
    Fail({"Connection not open"});
  OdbcStatement statement(connection_);
  // The catalogue call takes a writable buffer, and SQL_NTS gives its length by the terminating
  // null.
  SQLCHAR any[] = "%";
  // Every table of the current catalogue, of every type.
  if (!Succeeded(SQLTables(statement.Handle(), nullptr, 0, nullptr, 0, any, SQL_NTS, nullptr, 0)))
    Fail(statement.Diagnostics());
  std::vector<TableSchemaRow> rows;
  // TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE.
  for (const Row& row : FetchAll(statement.Handle(), 4)) {
    // A NULL column, such as a catalogue the driver lacks, becomes an empty string.
    rows.push_back(
        {row[0].value_or(""), row[1].value_or(""), row[2].value_or(""), row[3].value_or("")});
  }
  return rows;
}

// Catalogue functions take the table name as a search pattern (a "_" in it
// matches any character, and how to escape one is the driver's own): rows
// of other tables are left out by their TABLE_NAME, whose letter case is
// the server's.
namespace {

// A NULL TABLE_NAME never matches. The comparison ignores case, so "orders" matches "Orders".
bool OfTable(const std::optional<std::string>& tableName, const std::string& name) {
  return tableName && platform::SameText(*tableName, name);
}

}  // namespace

std::vector<ColumnSchemaRow> TADOConnection::OpenColumnSchema(std::string_view table) {
  errors_.clear();
  if (connection_ == nullptr)
    Fail({"Connection not open"});
  OdbcStatement statement(connection_);
  std::string name(table);
  if (!Succeeded(SQLColumns(statement.Handle(), nullptr, 0, nullptr, 0,
                            reinterpret_cast<SQLCHAR*>(name.data()),
                            static_cast<SQLSMALLINT>(name.size()), nullptr, 0))) {
    Fail(statement.Diagnostics());
  }
  std::vector<ColumnSchemaRow> rows;
  // TABLE_NAME 3, COLUMN_NAME 4, TYPE_NAME 6, COLUMN_SIZE 7, DECIMAL_DIGITS 9,
  // NULLABLE 11.
  for (const Row& values : FetchAll(statement.Handle(), 11)) {
    // Asking for "a_b" can also return rows of "axb"; this check skips them.
    if (!OfTable(values[2], name))
      continue;
    ColumnSchemaRow row;
    row.name = values[3].value_or("");
    row.typeName = values[5].value_or("");
    row.size = std::atoll(values[6].value_or("0").c_str());
    // This keeps a NULL DECIMAL_DIGITS, from a type without a scale, apart from a real scale of 0.
    row.hasDecimals = values[8].has_value();
    row.decimals = std::atoi(values[8].value_or("0").c_str());
    // Only "0" (SQL_NO_NULLS) counts as not nullable, so unknown (2) and NULL count as nullable.
    row.nullable = values[10].value_or("1") != "0";
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<IndexSchemaRow> TADOConnection::OpenIndexSchema(std::string_view table) {
  errors_.clear();
  if (connection_ == nullptr)
    Fail({"Connection not open"});
  OdbcStatement statement(connection_);
  std::string name(table);
  if (!Succeeded(SQLStatistics(statement.Handle(), nullptr, 0, nullptr, 0,
                               reinterpret_cast<SQLCHAR*>(name.data()),
                               static_cast<SQLSMALLINT>(name.size()), SQL_INDEX_ALL, SQL_QUICK))) {
    Fail(statement.Diagnostics());
  }
  std::vector<IndexSchemaRow> rows;
  // TABLE_NAME 3, NON_UNIQUE 4, INDEX_NAME 6, TYPE 7, ORDINAL_POSITION 8,
  // COLUMN_NAME 9. A row of TYPE SQL_TABLE_STAT describes the table.
  for (const Row& values : FetchAll(statement.Handle(), 9)) {
    // Skips rows of other tables, rows without an index or column name, and the table-statistics
    // row. TYPE arrives as text, so it is compared with the constant's decimal form.
    if (!OfTable(values[2], name) || !values[5] || !values[8] ||
        values[6].value_or("") == std::to_string(SQL_TABLE_STAT)) {
      continue;
    }
    // NON_UNIQUE "0" means unique, and NULL counts as non-unique. A NULL ordinal becomes 0.
    rows.push_back({*values[5], values[3].value_or("1") == "0",
                    std::atoi(values[7].value_or("0").c_str()), *values[8]});
  }
  return rows;
}

std::vector<PrimaryKeyRow> TADOConnection::OpenPrimaryKeySchema(std::string_view table) {
  errors_.clear();
  if (connection_ == nullptr)
    Fail({"Connection not open"});
  OdbcStatement statement(connection_);
  std::string name(table);
  if (!Succeeded(SQLPrimaryKeys(statement.Handle(), nullptr, 0, nullptr, 0,
                                reinterpret_cast<SQLCHAR*>(name.data()),
                                static_cast<SQLSMALLINT>(name.size())))) {
    Fail(statement.Diagnostics());
  }
  std::vector<PrimaryKeyRow> rows;
  // TABLE_NAME 3, COLUMN_NAME 4, KEY_SEQ 5, PK_NAME 6.
  for (const Row& values : FetchAll(statement.Handle(), 6)) {
    if (!OfTable(values[2], name) || !values[3])
      continue;
    // KEY_SEQ is the column's place in the key: the second column of a two-column key has 2.
    rows.push_back(
        {values[5].value_or(""), std::atoi(values[4].value_or("0").c_str()), *values[3]});
  }
  return rows;
}

// Does nothing when no statement runs. SQLCancel runs under the lock, and cancelled_ is set only
// if the driver accepts the cancel.
void TADOConnection::Cancel() {
  std::lock_guard<std::mutex> lock(runningMutex_);
  if (running_ == nullptr)
    return;
  if (stepping_)
    stepCancel_ = true;
  else if (Succeeded(SQLCancel(running_)))
    cancelled_.store(true, std::memory_order_release);
}

}  // namespace uniaccess::ado
