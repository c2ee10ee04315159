#pragma once
// TADOConnection: the SQL Server backend's connection object, an ADO-shaped
// object over the unixODBC driver manager. It opens with an ADO connection
// string (translated for the driver, ado_connection_string.h), runs
// statements without rows, lists the tables of the database and keeps the
// error collection of the last failed call. Every failure is raised as an
// EAdoError, whose message is the first description of the collection.
//
// One connection serves one statement at a time; TADOQuery (ado_query.h)
// reads a whole result before the next statement runs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace uniaccess::ado {

class EAdoError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// Seconds an opening connection waits for the server before it fails.
inline constexpr int kDefaultLoginTimeoutSeconds = 5;

// One row of the table schema.
struct TableSchemaRow {
  std::string catalog;
  std::string schema;
  std::string name;  // TABLE_NAME
  std::string type;  // TABLE_TYPE: "TABLE", "VIEW", "SYSTEM TABLE", ...
};

// One row of the column schema of a table.
struct ColumnSchemaRow {
  std::string name;      // COLUMN_NAME
  std::string typeName;  // TYPE_NAME, as the server names the type
  int64_t size = 0;      // COLUMN_SIZE: characters, digits or bytes
  int decimals = 0;      // DECIMAL_DIGITS
  bool hasDecimals = false;
  bool nullable = true;  // NULLABLE: unknown counts as nullable
};

// One column of one index of a table (the index schema), and one column of
// its primary key.
struct IndexSchemaRow {
  std::string indexName;
  bool unique = false;
  int position = 0;  // ORDINAL_POSITION, from 1
  std::string column;
};
struct PrimaryKeyRow {
  std::string keyName;
  int position = 0;  // KEY_SEQ, from 1
  std::string column;
};

class TADOConnection {
 public:
  // An unopened connection.
  TADOConnection();
  // Closes the connection when open.
  ~TADOConnection();
  TADOConnection(const TADOConnection&) = delete;
  TADOConnection& operator=(const TADOConnection&) = delete;

  const std::string& ConnectionString() const { return connectionString_; }
  void SetConnectionString(std::string text) { connectionString_ = std::move(text); }
  int LoginTimeout() const { return loginTimeout_; }
  void SetLoginTimeout(int seconds) { loginTimeout_ = seconds; }

  // Opens with the connection string; raises when the driver refuses.
  void Open();
  bool Connected() const { return connection_ != nullptr; }
  // Shows the connection-string editor seeded with the current string. A
  // confirmed string becomes the connection string and the connection opens
  // with it (raising when that fails); a cancelled editor raises and leaves
  // the error collection as the failed open left it.
  void EditConnectionString();
  void Close();

  // Runs a statement that returns no rows; raises on failure.
  void Execute(std::string_view sql);
  // Rows the last Execute changed; -1 when the driver cannot tell.
  int64_t RowsAffected() const { return rowsAffected_; }

  // The descriptions of the errors of the last failed call, in order.
  const std::vector<std::string>& Errors() const { return errors_; }

  // Every table, view and system table of the connection's database.
  std::vector<TableSchemaRow> OpenTableSchema();

  // The columns of a table of the connection's database, in column order.
  std::vector<ColumnSchemaRow> OpenColumnSchema(std::string_view table);

  // The indexes of a table, one row per index column, in the driver's order.
  std::vector<IndexSchemaRow> OpenIndexSchema(std::string_view table);
  // The columns of a table's primary key; empty when it has none.
  std::vector<PrimaryKeyRow> OpenPrimaryKeySchema(std::string_view table);

  // Asks the driver to stop the statement running on this connection, from
  // another thread (SQLCancel is safe across threads); nothing when none
  // runs.
  void Cancel();
  // Whether Cancel reached the statement that ran last; cleared when the
  // next one starts.
  bool CancelReachedLastStatement() const { return cancelled_.load(std::memory_order_acquire); }

  // For TADOQuery: the driver manager's connection handle (SQLHDBC), or null.
  void* Handle() const { return connection_; }
  // For TADOQuery: records the statement that runs now (null: none), so
  // that Cancel reaches it. A statement stays running while its rows are
  // fetched.
  void SetRunningStatement(void* statement);
  // For TADOQuery: the running statement's rows are read in steps by a
  // streaming result, until the statement ends. Cancel then only asks, and
  // the fetch stops before its next row (TakeStepCancel): SQLCancel under
  // a fetch on another thread is not safe with every driver (SQLite's
  // corrupts the heap).
  void SetStepping();
  // Whether a Cancel asked the stepping fetch to stop; the statement then
  // counts as cancelled.
  bool TakeStepCancel();
  // For TADOQuery: the rows its statement changed.
  void SetRowsAffected(int64_t rows) { rowsAffected_ = rows; }
  // For TADOQuery: replaces the error collection and raises its first entry.
  [[noreturn]] void Fail(std::vector<std::string> errors);
  void ClearErrors() { errors_.clear(); }

 private:
  using Row = std::vector<std::optional<std::string>>;
  // Every row of a catalogue statement that has run, its first `columns`
  // columns as text; raises on failure.
  std::vector<Row> FetchAll(void* statement, int columns);

  void* environment_ = nullptr;  // SQLHENV
  void* connection_ = nullptr;   // SQLHDBC
  std::string connectionString_;
  int loginTimeout_ = kDefaultLoginTimeoutSeconds;
  int64_t rowsAffected_ = -1;
  std::vector<std::string> errors_;
  std::mutex runningMutex_;
  void* running_ = nullptr;  // SQLHSTMT
  bool stepping_ = false;    // guarded by runningMutex_
  bool stepCancel_ = false;  // guarded by runningMutex_
  std::atomic<bool> cancelled_{false};
};

}  // namespace uniaccess::ado
