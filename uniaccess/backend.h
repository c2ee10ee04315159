#pragma once
// The operation table of one database kind. Connect installs one backend
// for the whole process (see sql_mode.h); database components and datasets
// reach their engine only through it.
//
// Backends report failures to their caller (return values, LastError, the
// problem text of FetchRow); the components show them to the user.
//
// A connection handle is owned by its database component; datasets borrow
// it. A result belongs to the dataset that opened it and is freed by
// destroying it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/field_type.h"
#include "platform/date_time.h"
#include "platform/string_list.h"
#include "uniaccess/script_dialect.h"

namespace uniaccess {

class RecordLayout;

class BackendConnection {
 public:
  virtual ~BackendConnection() = default;
};

class BackendResult {
 public:
  virtual ~BackendResult() = default;
};

struct ConnectParams {
  std::string host;
  std::string user;
  std::string password;
  std::string database;
  std::string port;  // as the component holds it; each backend reads what it needs
  // Where the backend makes a database that does not exist on connect (a
  // Kestrel directory), whether it may; false refuses the name as unknown.
  bool createMissing = true;
};

// One column of a result as the dataset shows it.
struct UniFieldDesc {
  std::string name;
  dataset::TFieldType type = dataset::TFieldType::ftUnknown;
  int size = 0;          // the width of a string field, in bytes
  int displayWidth = 0;  // characters a column of it needs; 0: the field's default
  // The backend's own facts about the column, for the conditions it builds
  // (EqualsCondition): its native type code, whether it is unsigned, and
  // whether its text is raw bytes rather than characters.
  int nativeType = 0;
  bool isUnsigned = false;
  bool isBinary = false;
  // A number the dataset carries as its exact decimal text (a string field):
  // written unquoted-equivalent, and empty text stands for NULL.
  bool numberAsText = false;
  // A date or time the dataset carries as the server's text (a string
  // field): the type it stands for, "DATE", "DATETIME" or "TIME".
  std::string textTypeName;
};

// One index of a table: its name, its columns in index order, and what the
// table component needs to pick a row by it.
struct IndexInfo {
  std::string name;
  std::vector<std::string> columns;
  bool primary = false;
  bool unique = false;
  bool columnsNotNull = false;  // every column of it is declared NOT NULL
};

class Backend {
 public:
  virtual ~Backend() = default;

  // "MySQL", "ADO" or "KestrelTable".
  virtual std::string Name() const = 0;
  // Runs every time the backend is installed by a Connect.
  virtual void OnInstall() {}

  // Opens a connection. The handle may be set even when the answer is false
  // (the server is reachable but the database could not be selected).
  virtual bool Connect(std::unique_ptr<BackendConnection>& handle, const ConnectParams& params) = 0;
  // Closes the connection; never fails.
  virtual void Disconnect(std::unique_ptr<BackendConnection> handle) = 0;

  virtual platform::StringList ListDatabases(BackendConnection* handle) = 0;
  virtual platform::StringList ListTables(BackendConnection* handle) = 0;
  // One entry per index: its name, " (", its columns joined by ",", ")".
  // The tree shows these; statements are built from ListIndexDetails.
  virtual platform::StringList ListIndexes(BackendConnection* handle, std::string_view table);
  // The indexes of a table, in the server's order; empty when it cannot tell.
  virtual std::vector<IndexInfo> ListIndexDetails(BackendConnection* handle,
                                                  std::string_view table) = 0;

  // Each column of a table with its type as the server declares it
  // ("varchar(20)", "int(10) unsigned"), in column order; empty when the
  // backend cannot tell.
  struct ColumnType {
    std::string name;
    std::string type;
    // Computed by the server from other columns: never written.
    bool generated = false;
  };
  virtual std::vector<ColumnType> ColumnTypes(BackendConnection*, std::string_view) { return {}; }

  // Runs one statement; rows it returns stay pending for OpenResult.
  virtual bool Execute(BackendConnection* handle, std::string_view statement) = 0;
  // A write statement in two steps, so that the client prepares the next
  // one while the server runs this one: StartStatement sends it and
  // FinishStatement waits for the server's answer (AffectedRows and
  // LastError then tell as after Execute). Nothing else may run on the
  // connection in between. Where the backend cannot split them, the
  // statement runs whole in StartStatement.
  virtual bool StartStatement(BackendConnection* handle, std::string_view statement) {
    return Execute(handle, statement);
  }
  virtual bool FinishStatement(BackendConnection*) { return true; }
  // Rows the last statement wrote; for an UPDATE, the rows it matched, so
  // that rewriting a row with its own values still counts it.
  virtual int64_t AffectedRows(BackendConnection* handle) = 0;
  // Whether the connection holds a transaction that its statements opened
  // (START TRANSACTION, BEGIN) and have not ended: closing the connection
  // rolls it back. False where the backend cannot tell.
  virtual bool TransactionOpen(BackendConnection*) { return false; }
  // Whether a transaction makes the writes to a table all or nothing (a
  // MySQL InnoDB table does, a MyISAM one keeps each row as it is written);
  // nothing where the backend cannot tell.
  virtual std::optional<bool> TableIsTransactional(BackendConnection*, std::string_view) {
    return std::nullopt;
  }
  // Drops rows a statement left pending, so the connection can run the next one.
  virtual void DiscardPendingRows(BackendConnection* handle) = 0;
  // Makes the pending rows a result; throws platform::Exception on failure.
  virtual std::unique_ptr<BackendResult> OpenResult(BackendConnection* handle) = 0;

  // ---- Statements that run long

  // Asks the statement running on this connection to stop. Called from
  // another thread than the one running Execute, OpenResult, FetchMoreRows
  // or a stream on the connection; returns at once. The stopped call fails
  // (or a fetch ends early) and LastRunCancelled then answers true. Does
  // nothing when nothing runs. A statement that returns rows runs until its
  // rows have been read (OpenResult, a streaming result's last row or its
  // destruction, DiscardPendingRows): a server that sends the columns
  // first reports the interruption with the rows, so a cancelled open
  // fails in OpenResult rather than in Execute.
  virtual void Cancel(BackendConnection*) {}
  // Whether the last call on the connection ended because of Cancel.
  virtual bool LastRunCancelled(BackendConnection*) { return false; }

  // Makes the pending rows a result that receives its rows as they arrive:
  // returns once the columns are known (DescribeFields works), with the
  // rows that arrived so far. The default reads every row at once.
  virtual std::unique_ptr<BackendResult> OpenStreamingResult(BackendConnection* handle) {
    return OpenResult(handle);
  }
  // Reads up to maxRows more rows of a streaming result into it; the rows
  // it already holds stay readable (FetchRow, BlobBytes, RowCount) from
  // another thread meanwhile. Answers the rows added; 0 once every row has
  // arrived, the fetch was cancelled or failed (ResultComplete and
  // LastError tell which). Nothing else may run on the connection until
  // the result is complete or destroyed.
  virtual int64_t FetchMoreRows(BackendResult&, int64_t) { return 0; }
  // Whether every row of the result has arrived (always, for a result that
  // was not opened streaming); false after a cancel or a failure mid-way.
  virtual bool ResultComplete(BackendResult&) { return true; }
  // Bytes the result holds for its rows where the backend keeps them in
  // its own store (streaming results, Kestrel results); -1 where it cannot
  // tell. For measuring.
  virtual int64_t ResultBytes(BackendResult&) { return -1; }

  // Rows the result holds now (of a streaming result, those that arrived).
  virtual int64_t RowCount(BackendResult& result) = 0;
  // The dataset fields of a result, in column order; columns of types the
  // datasets do not carry are left out.
  virtual std::vector<UniFieldDesc> DescribeFields(BackendResult& result) = 0;
  // Bytes of a record image of these fields.
  virtual int RecordSize(const RecordLayout& layout);
  // Converts one row (0-based) of the result into a record image laid out
  // by DescribeFields' fields; false when the row cannot be read. A value
  // that cannot be converted is left empty and described in `problem` (the
  // row still counts as read): backends never talk to the user themselves,
  // the dataset shows what they report.
  virtual bool FetchRow(BackendResult& result, int64_t row, const RecordLayout& layout,
                        uint8_t* image, std::string& problem) = 0;
  // The bytes of one memo or BLOB field (index among DescribeFields'
  // fields) of a row of the result; false when they cannot be read. These
  // values stay in the result rather than in the fixed-size record image.
  virtual bool BlobBytes(BackendResult&, int64_t, int, std::string&) { return false; }
  // Whether the text of a string field that has a value still stands for
  // none (engines whose drivers give NULL and empty text alike).
  virtual bool IsNullString(std::string_view text) const { return text.empty(); }

  // The text of the last failure ("MySQL Error /.../" and the like).
  virtual std::string LastError(BackendConnection* handle) = 0;
  // The SQL literal of a date, and of a date with its time of day.
  virtual std::string FormatDate(platform::DateTime date) const = 0;
  virtual std::string FormatDateTime(platform::DateTime value) const = 0;
  // The SQL literal of a text: quoted and escaped so that the server stores
  // exactly these bytes.
  virtual std::string QuoteString(BackendConnection* handle, std::string_view text) = 0;
  // The SQL literal of raw bytes (X'...'; '' when empty).
  virtual std::string BytesLiteral(std::string_view bytes) const;

  // A name (database, table, column, index) as one identifier token of the
  // backend's SQL, whatever it holds: every statement the client builds from
  // a name writes it through this. MySQL: backquotes, an inner one doubled;
  // SQL Server and Kestrel give theirs when their backends arrive.
  virtual std::string QuoteName(std::string_view name) const = 0;
  // The condition that a column holds exactly the value of this literal,
  // with the column's facts from DescribeFields. The default is a plain
  // "=", right where the engine compares the stored value exactly.
  virtual std::string EqualsCondition(std::string_view quotedName, std::string_view literal,
                                      const UniFieldDesc& column) const;
  // What ends an UPDATE or DELETE so that it changes one row at most; empty
  // where the dialect has no such clause.
  virtual std::string OneRowLimit() const { return {}; }

  // ---- dumps taken from the server itself

  // Whether dumps take tables from the server itself (the three operations
  // below); otherwise they are written from a table dataset.
  virtual bool DumpsFromServer() const { return false; }

  // The statement that re-creates a table (or view) exactly as the server
  // holds it: every column, key, default, character set, collation and
  // foreign key. Empty where the backend has no such statement or it
  // failed (LastError tells); the caller then writes its own script.
  struct CreateStatement {
    std::string text;
    bool isView = false;
  };
  virtual CreateStatement ServerCreateStatement(BackendConnection*, std::string_view) { return {}; }
  // The views among the tables ListTables names: a dump writes them after
  // every table, since a view needs the tables it reads. Empty where there
  // are none or the backend cannot tell.
  virtual platform::StringList ListViews(BackendConnection*) { return {}; }
  // ---- a database's objects beside its tables

  enum class ObjectKind { kView, kProcedure, kFunction, kTrigger, kEvent };
  // The names of the current database's objects of a kind: views in the
  // order ListViews gives, triggers by table and in the order they fire,
  // the others by name. Empty where there are none or the backend keeps
  // no such objects; raises platform::Exception when the server fails.
  virtual platform::StringList ListObjects(BackendConnection* handle, ObjectKind kind);
  // The triggers of one table, in the order they fire; raises as ListObjects.
  virtual platform::StringList ListTableTriggers(BackendConnection*, std::string_view) {
    return {};
  }
  // An object as the server holds it.
  struct ObjectDefinition {
    std::string create;    // the statement that creates it; empty when it could not be read
    std::string sqlMode;   // the SQL mode it was created under; empty: none to set
    std::string timeZone;  // an event's time zone; empty: none to set
    std::string error;     // why it could not be read
  };
  virtual ObjectDefinition ShowObject(BackendConnection*, ObjectKind, std::string_view) {
    return {{}, {}, {}, "This database keeps no such objects"};
  }
  // The statement that creates an object, without the account that owns it
  // (DEFINER=...): what a dump moved to another server needs, where that
  // account may not exist. The text itself where the backend has none.
  virtual std::string WithoutDefiner(std::string_view create) const { return std::string(create); }
  // Whether dumps carry the database's triggers, procedures, functions and
  // events (the operations above).
  virtual bool DumpsObjects() const { return false; }
  // How its scripts are cut into statements.
  virtual ScriptDialect StatementDialect() const { return ScriptDialect::kSemicolons; }

  // The statements that open a dump (false) and close it (true): session
  // settings under which its tables load in any order and its values come
  // back as written (foreign-key checks off, a 0 in an AUTO_INCREMENT
  // column kept, timestamps read in UTC), then restored as they were.
  // Empty where there are none.
  virtual std::vector<std::string> DumpSessionSettings(bool) const { return {}; }
  // The statements run on the dumping connection before (false) and after
  // (true) a table is read for a dump: session settings under which the
  // server writes its CREATE statement and values as the dump's own
  // settings read them back, whatever the user's session holds (its time
  // zone, quoting and escaping modes), then restored. Empty where none.
  virtual std::vector<std::string> DumpReadSettings(bool) const { return {}; }
  // What a dump selects for a column, so that the server's text of it is
  // the stored value exactly: the quoted name where that text is exact.
  virtual std::string DumpColumnExpression(const ColumnType& column) const {
    return QuoteName(column.name);
  }
  // The statements that start (false) and end (true) a table's bulk insert:
  // session settings under which the rows are stored as given (a 0 in an
  // AUTO_INCREMENT column kept), then restored. Empty where there are none.
  virtual std::vector<std::string> BulkInsertSessionSettings(bool) const { return {}; }
  // Whether one INSERT may carry several rows ("VALUES (...),(...)"): a
  // bulk insert then sends many rows a statement, otherwise one.
  virtual bool InsertsSeveralRows() const { return true; }

  enum class StreamOutcome { kUnsupported, kDone, kFailed, kStopped };
  // Runs a row-returning statement and hands each row, as it arrives from
  // the server, to `row` as the exact SQL literals of its values joined by
  // "," (NULL as NULL, binary values as hexadecimal literals). Nothing but
  // the row at hand is held in memory. `row` answering false stops the
  // stream (kStopped); kFailed leaves the reason to LastError.
  using RowLiteralsSink = std::function<bool(std::string_view literals)>;
  virtual StreamOutcome StreamRowLiterals(BackendConnection*, std::string_view,
                                          const RowLiteralsSink&) {
    return StreamOutcome::kUnsupported;
  }

  // Runs a statement and hands its column names once, then each row as it
  // arrives, as the server's own text of each value (no value for NULL,
  // binary values as their bytes): what a command-line client writes, with
  // nothing but the row at hand in memory. A statement that returns no
  // rows calls neither and is kDone. `row` answering false stops the stream
  // (kStopped); kFailed leaves the reason to LastError; kUnsupported where
  // the backend has no such stream (the caller reads a dataset instead).
  struct RowTextsSink {
    std::function<void(const std::vector<std::string>& names)> columns;
    std::function<bool(const std::vector<std::optional<std::string_view>>& values)> row;
  };
  virtual StreamOutcome StreamRowTexts(BackendConnection*, std::string_view, const RowTextsSink&) {
    return StreamOutcome::kUnsupported;
  }
};

}  // namespace uniaccess
