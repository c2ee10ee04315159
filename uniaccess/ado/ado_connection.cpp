#include "uniaccess/ado/ado_connection.h"

#include <cstdlib>

#include "platform/user_dialogs.h"
#include "uniaccess/ado/ado_connection_string.h"
#include "uniaccess/ado/odbc_calls.h"

namespace uniaccess::ado {
namespace {

constexpr const char* kEditorCaption = "Connection string";
constexpr const char* kEditorPrompt = "Edit the connection string and confirm to connect:";

std::vector<std::string> OrFallback(std::vector<std::string> texts, const char* fallback) {
  if (texts.empty())
    texts.emplace_back(fallback);
  return texts;
}

}  // namespace

TADOConnection::TADOConnection() = default;

TADOConnection::~TADOConnection() {
  Close();
}

void TADOConnection::SetRunningStatement(void* statement) {
  std::lock_guard<std::mutex> lock(runningMutex_);
  running_ = statement;
}

void TADOConnection::Fail(std::vector<std::string> errors) {
  errors_ = OrFallback(std::move(errors), "unknown ODBC error");
  throw EAdoError(errors_.front());
}

void TADOConnection::Open() {
  Close();
  errors_.clear();
  SQLHENV environment = SQL_NULL_HENV;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)))
    Fail({"cannot start the ODBC driver manager"});
  SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC connection = SQL_NULL_HDBC;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
    std::vector<std::string> texts = DiagnosticTexts(SQL_HANDLE_ENV, environment);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    Fail(std::move(texts));
  }
  // An unreachable host answers within the login timeout rather than the
  // operating system's connect timeout.
  const auto seconds = static_cast<SQLULEN>(loginTimeout_ > 0 ? loginTimeout_ : 0);
  SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
  SQLSetConnectAttr(connection, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds),
                    0);
  std::string driverString = ToDriverConnectionString(connectionString_);
  const SQLRETURN code = SQLDriverConnect(
      connection, nullptr, reinterpret_cast<SQLCHAR*>(driverString.data()),
      static_cast<SQLSMALLINT>(driverString.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  // The driver string holds the password: not kept beyond this call.
  std::fill(driverString.begin(), driverString.end(), '\0');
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
  rowsAffected_ = -1;
  if (connection_ == nullptr)
    Fail({"Connection not open"});
  OdbcStatement statement(connection_);
  std::string text(sql);
  SetRunningStatement(statement.Handle());
  const SQLRETURN code = SQLExecDirect(statement.Handle(), reinterpret_cast<SQLCHAR*>(text.data()),
                                       static_cast<SQLINTEGER>(text.size()));
  SetRunningStatement(nullptr);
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

std::vector<TableSchemaRow> TADOConnection::OpenTableSchema() {
  errors_.clear();
  if (connection_ == nullptr)
    Fail({"Connection not open"});
  OdbcStatement statement(connection_);
  SQLCHAR any[] = "%";
  // Every table of the current catalogue, of every type.
  if (!Succeeded(SQLTables(statement.Handle(), nullptr, 0, nullptr, 0, any, SQL_NTS, nullptr, 0)))
    Fail(statement.Diagnostics());
  std::vector<TableSchemaRow> rows;
  for (;;) {
    const SQLRETURN fetched = SQLFetch(statement.Handle());
    if (fetched == SQL_NO_DATA)
      break;
    if (!Succeeded(fetched))
      Fail(statement.Diagnostics());
    std::optional<std::string> values[4];
    for (SQLUSMALLINT column = 1; column <= 4; ++column) {
      if (!ReadColumn(statement.Handle(), column, SQL_C_CHAR, values[column - 1]))
        Fail(statement.Diagnostics());
    }
    rows.push_back({values[0].value_or(""), values[1].value_or(""), values[2].value_or(""),
                    values[3].value_or("")});
  }
  return rows;
}

std::vector<ColumnSchemaRow> TADOConnection::OpenColumnSchema(std::string_view table) {
  errors_.clear();
  if (connection_ == nullptr)
    Fail({"Connection not open"});
  OdbcStatement statement(connection_);
  std::string name(table);
  // The name goes as a search pattern (a "_" in it matches any character,
  // and how to escape one is the driver's own): rows of other tables are
  // left out below.
  if (!Succeeded(SQLColumns(statement.Handle(), nullptr, 0, nullptr, 0,
                            reinterpret_cast<SQLCHAR*>(name.data()),
                            static_cast<SQLSMALLINT>(name.size()), nullptr, 0))) {
    Fail(statement.Diagnostics());
  }
  std::vector<ColumnSchemaRow> rows;
  for (;;) {
    const SQLRETURN fetched = SQLFetch(statement.Handle());
    if (fetched == SQL_NO_DATA)
      break;
    if (!Succeeded(fetched))
      Fail(statement.Diagnostics());
    // TABLE_NAME 3, COLUMN_NAME 4, TYPE_NAME 6, COLUMN_SIZE 7, DECIMAL_DIGITS 9.
    std::optional<std::string> values[9];
    for (SQLUSMALLINT column = 3; column <= 9; ++column) {
      if (!ReadColumn(statement.Handle(), column, SQL_C_CHAR, values[column - 1]))
        Fail(statement.Diagnostics());
    }
    if (values[2].value_or("") != name)
      continue;  // another table the pattern matched
    ColumnSchemaRow row;
    row.name = values[3].value_or("");
    row.typeName = values[5].value_or("");
    row.size = std::atoll(values[6].value_or("0").c_str());
    row.hasDecimals = values[8].has_value();
    row.decimals = std::atoi(values[8].value_or("0").c_str());
    rows.push_back(std::move(row));
  }
  return rows;
}

void TADOConnection::Cancel() {
  std::lock_guard<std::mutex> lock(runningMutex_);
  if (running_ != nullptr)
    SQLCancel(running_);
}

}  // namespace uniaccess::ado
