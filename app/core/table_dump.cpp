#include "app/core/table_dump.h"

#include <algorithm>
#include <optional>

#include "app/core/sql_text.h"
#include "app/core/table_script.h"
#include "platform/errors.h"
#include "platform/format_settings.h"
#include "platform/text.h"

namespace app {

namespace {

constexpr int kProgressStep = 1000;

// The server's type of each field, in field order; empty when the backend
// cannot tell. A column the dataset does not carry would be lost, so such a
// table is refused.
std::vector<std::string> ServerTypes(uniaccess::TUniSQLTable& table) {
  std::vector<std::string> types;
  const std::vector<uniaccess::TUniSQLTable::ColumnType> columns = table.ColumnTypes();
  if (columns.empty())
    return types;
  std::string missing;
  for (const auto& column : columns) {
    if (table.FindField(column.name) == nullptr) {
      missing += (missing.empty() ? "" : ", ") + column.name;
    }
  }
  if (!missing.empty()) {
    throw platform::Exception("The table " + table.Tablename() +
                              " holds columns a dump cannot carry yet: " + missing);
  }
  for (int i = 0; i < table.FieldCount(); ++i) {
    for (const auto& column : columns) {
      if (platform::SameText(column.name, table.Fields(i).FieldName())) {
        types.push_back(column.type);
      }
    }
  }
  return types;
}

void RequireTables(uniaccess::TUniSQLDatabase& connection, const std::string& database,
                   const std::vector<std::string>& tables) {
  const platform::StringList present = connection.GetTableNames();
  for (const std::string& table : tables) {
    bool found = false;
    for (std::size_t i = 0; i < present.Count() && !found; ++i)
      found = present[i] == table || platform::SameText(present[i], table);
    if (!found)
      throw platform::Exception("The database " + database + " has no table " + table);
  }
}

void WriteTableHeader(platform::SharedTextFile& file, const std::string& database,
                      const std::string& table) {
  file.WriteLine("/*  " + CommentSafe(database + "." + table) + " " +
                 platform::DateTimeToStr(platform::Now()) + " */");
  file.WriteLine("/* --------------------------------------------- */");
}

}  // namespace

bool LastRunCancelled(uniaccess::TUniSQLDatabase& connection) {
  uniaccess::Backend* backend = connection.ActiveBackend();
  return backend != nullptr && connection.Handle() != nullptr &&
         backend->LastRunCancelled(connection.Handle());
}

namespace {

uniaccess::Backend& BackendOf(uniaccess::TUniSQLDatabase& connection) {
  uniaccess::Backend* backend = connection.ActiveBackend();
  if (backend == nullptr || connection.Handle() == nullptr)
    throw platform::Exception("The dump has no open connection");
  return *backend;
}

// The dumping connection's session, set for reading a dump while this
// lives and restored after, whether the dump ends, fails or is cancelled.
class DumpReadSession {
 public:
  DumpReadSession(uniaccess::Backend& backend, uniaccess::BackendConnection* handle)
      : backend_(backend), handle_(handle) {
    for (const std::string& statement : backend_.DumpReadSettings(false)) {
      if (!backend_.Execute(handle_, statement))
        throw platform::Exception(backend_.LastError(handle_));
    }
  }
  ~DumpReadSession() {
    for (const std::string& statement : backend_.DumpReadSettings(true))
      backend_.Execute(handle_, statement);
  }
  DumpReadSession(const DumpReadSession&) = delete;
  DumpReadSession& operator=(const DumpReadSession&) = delete;

 private:
  uniaccess::Backend& backend_;
  uniaccess::BackendConnection* handle_;
};

// A dump's opening lines change the loading session (foreign-key checks
// off, another SQL mode and time zone) until its closing lines put them
// back. A load that stops between the two (a failed statement, a cancel,
// an error) runs the closing lines itself, so the connection the user goes
// on with checks keys and values again.
class DumpLoadSession {
 public:
  explicit DumpLoadSession(uniaccess::TUniSQLQuery& query) {
    uniaccess::TUniSQLDatabase* database = query.Database();
    backend_ = database != nullptr ? database->ActiveBackend() : nullptr;
    handle_ = database != nullptr ? database->Handle() : nullptr;
    if (backend_ == nullptr || handle_ == nullptr)
      return;
    opening_ = backend_->DumpSessionSettings(false);
    closing_ = backend_->DumpSessionSettings(true);
  }
  ~DumpLoadSession() {
    if (!open_ || finished_)
      return;
    for (const std::string& statement : closing_)
      backend_->Execute(handle_, statement);
  }
  DumpLoadSession(const DumpLoadSession&) = delete;
  DumpLoadSession& operator=(const DumpLoadSession&) = delete;

  void Ran(const std::vector<std::string>& lines) {
    if (lines.size() != 1)
      return;
    if (std::find(opening_.begin(), opening_.end(), lines[0]) != opening_.end())
      open_ = true;
    else if (!closing_.empty() && lines[0] == closing_.back())
      open_ = false;
  }
  // The whole file ran: its own lines had their say.
  void Finished() { finished_ = true; }

 private:
  uniaccess::Backend* backend_ = nullptr;
  uniaccess::BackendConnection* handle_ = nullptr;
  std::vector<std::string> opening_;
  std::vector<std::string> closing_;
  bool open_ = false;
  bool finished_ = false;
};

}  // namespace

bool DumpsFromServer(uniaccess::TUniSQLDatabase& connection) {
  const uniaccess::Backend* backend = connection.ActiveBackend();
  return backend != nullptr && backend->DumpsFromServer();
}

std::vector<std::string> DumpOrder(uniaccess::TUniSQLDatabase& connection,
                                   const platform::StringList& tables) {
  platform::StringList views;
  if (uniaccess::Backend* backend = connection.ActiveBackend();
      backend != nullptr && connection.Handle() != nullptr) {
    views = backend->ListViews(connection.Handle());
  }
  std::vector<std::string> order;
  for (size_t i = 0; i < tables.Count(); ++i) {
    if (views.IndexOf(tables[i]) < 0)
      order.push_back(tables[i]);
  }
  // The views asked for, in the backend's order: a view after those it reads.
  for (size_t i = 0; i < views.Count(); ++i) {
    if (tables.IndexOf(views[i]) >= 0)
      order.push_back(views[i]);
  }
  return order;
}

void WriteDumpPrologue(platform::SharedTextFile& file, uniaccess::TUniSQLDatabase& connection) {
  for (const std::string& line : BackendOf(connection).DumpSessionSettings(false))
    file.WriteLine(line);
}

void WriteDumpEpilogue(platform::SharedTextFile& file, uniaccess::TUniSQLDatabase& connection) {
  for (const std::string& line : BackendOf(connection).DumpSessionSettings(true))
    file.WriteLine(line);
}

void WriteServerTableDump(platform::SharedTextFile& file, uniaccess::TUniSQLDatabase& connection,
                          const std::string& table, const std::string& database,
                          const DumpProgress& progress) {
  // Rows go out as multi-row INSERTs of about this many bytes: one
  // statement (one round trip when loaded) per thousands of rows, well
  // under the server's default packet limit.
  constexpr size_t kInsertBytes = 1 << 20;
  uniaccess::Backend& backend = BackendOf(connection);
  uniaccess::BackendConnection* handle = connection.Handle();
  const std::string quotedName = backend.QuoteName(table);
  const DumpReadSession session(backend, handle);
  const uniaccess::Backend::CreateStatement create = backend.ServerCreateStatement(handle, table);
  if (create.text.empty())
    throw platform::Exception(backend.LastError(handle));
  WriteTableHeader(file, database, table);
  file.WriteLine((create.isView ? "DROP VIEW IF EXISTS " : "DROP TABLE IF EXISTS ") + quotedName +
                 ";");
  file.WriteLine(create.text + ";");
  if (create.isView)
    return;
  // Generated columns are computed by the server again when the rows load:
  // a value written for one is refused, so they are left out of the rows.
  // The others are read as the backend says their text is exact, and named
  // in the INSERT: SELECT * and an INSERT without names both pass over an
  // INVISIBLE column.
  std::string select = "SELECT * FROM " + quotedName;
  std::string insertHead = "INSERT INTO " + quotedName + " VALUES (";
  const std::vector<uniaccess::Backend::ColumnType> columns = backend.ColumnTypes(handle, table);
  if (!columns.empty()) {
    std::string names;
    std::string values;
    for (const auto& column : columns) {
      if (column.generated)
        continue;
      names += (names.empty() ? "" : ",") + backend.QuoteName(column.name);
      values += (values.empty() ? "" : ",") + backend.DumpColumnExpression(column);
    }
    select = "SELECT " + values + " FROM " + quotedName;
    insertHead = "INSERT INTO " + quotedName + " (" + names + ") VALUES (";
  }
  std::string statement;
  int rows = 0;
  bool cancelled = false;
  auto flush = [&file, &statement] {
    if (statement.empty())
      return;
    statement += ");";
    file.WriteLine(statement);
    statement.clear();
  };
  const uniaccess::Backend::StreamOutcome outcome =
      backend.StreamRowLiterals(handle, select, [&](std::string_view literals) {
        statement += statement.empty() ? insertHead : "),(";
        statement += literals;
        if (statement.size() >= kInsertBytes)
          flush();
        if (++rows % kProgressStep == 0 && progress && !progress(rows)) {
          cancelled = true;
          return false;
        }
        return true;
      });
  if (cancelled ||
      (outcome == uniaccess::Backend::StreamOutcome::kFailed && backend.LastRunCancelled(handle))) {
    throw DumpCancelled("The dump of " + table + " was cancelled after " + std::to_string(rows) +
                        " rows");
  }
  if (outcome != uniaccess::Backend::StreamOutcome::kDone)
    throw platform::Exception(backend.LastError(handle));
  flush();
}

void WriteTableDump(platform::SharedTextFile& file, uniaccess::TUniSQLTable& table,
                    const std::string& database, const DumpProgress& progress) {
  const std::string& name = table.Tablename();
  const NameQuoter quote = [&table](std::string_view text) { return table.QuotedName(text); };
  const std::string quotedName = quote(name);
  const std::vector<std::string> types = ServerTypes(table);
  // The primary key is declared with the columns; the other indexes come
  // after the rows.
  std::optional<uniaccess::IndexInfo> primaryKey;
  std::vector<uniaccess::IndexInfo> indexes;
  for (uniaccess::IndexInfo& index : table.GetIndexes()) {
    if (index.primary && !primaryKey) {
      primaryKey = std::move(index);
    } else {
      indexes.push_back(std::move(index));
    }
  }
  WriteTableHeader(file, database, name);
  file.WriteLine("DROP TABLE IF EXISTS " + quotedName + ";");
  for (const std::string& line :
       TableScript(ScriptPart::kTable, name, table, {}, quote, types.empty() ? nullptr : &types,
                   primaryKey ? &*primaryKey : nullptr)) {
    file.WriteLine(line);
  }
  {
    const dataset::ControlsDisabled quiet(table);
    int rows = 0;
    std::string values;
    for (table.First(); !table.Eof(); table.Next()) {
      values.clear();
      for (int i = 0; i < table.FieldCount(); ++i) {
        if (i > 0)
          values += ",";
        values += table.FieldLiteral(table.Fields(i));
      }
      file.WriteLine("INSERT INTO " + quotedName + " VALUES(" + values + ");");
      if (++rows % kProgressStep == 0 && progress && !progress(rows)) {
        throw DumpCancelled("The dump of " + name + " was cancelled after " + std::to_string(rows) +
                            " rows");
      }
    }
  }
  for (const std::string& line : DumpIndexScript(name, indexes, quote)) {
    file.WriteLine(line);
  }
}

void WriteTablesDump(platform::SharedTextFile& file, uniaccess::TUniSQLDatabase& connection,
                     uniaccess::TUniSQLTable& table, const std::string& database,
                     const std::vector<std::string>& tables, const DumpTableOpener& openTable,
                     const DumpStage& stage, const DumpProgress& progress) {
  const bool fromServer = DumpsFromServer(connection);
  if (fromServer) {
    // A name that is not there stops the dump before its first line, so
    // that nothing passes for the start of a dump (standard output cannot
    // be taken back).
    RequireTables(connection, database, tables);
    WriteDumpPrologue(file, connection);
  }
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::string& name = tables[i];
    if (stage)
      stage(i, tables.size(), name);
    if (fromServer) {
      WriteServerTableDump(file, connection, name, database, progress);
      continue;
    }
    openTable(name);
    WriteTableDump(file, table, database, progress);
    table.Close();
  }
  if (fromServer)
    WriteDumpEpilogue(file, connection);
}

std::string DatabaseDumpHeading(const std::string& database) {
  return "/*  Database dump " + CommentSafe(database) + " " +
         platform::DateTimeToStr(platform::Now()) + " */";
}

BatchResult RunBatch(platform::SharedTextFile& file, uniaccess::TUniSQLQuery& query,
                     const DumpProgress& progress) {
  constexpr int kStatementStep = 100;
  // A dump's multi-row INSERTs run a megabyte each: progress (and the
  // chance to cancel) also comes after every few megabytes run.
  constexpr size_t kReportBytes = 4 << 20;
  BatchResult result;
  size_t bytesSinceReport = 0;
  int linesRead = 0;
  auto readLine = [&file, &linesRead](std::string& line, std::string& ending) {
    if (!file.ReadLine(line, ending))
      return false;
    ++linesRead;
    return true;
  };
  DumpLoadSession session(query);
  query.SetSQL(platform::StringList{});
  for (bool more = true; more;) {
    const int firstLine = linesRead + 1;
    const std::vector<std::string> lines = BatchStatementReader::Next(readLine, more);
    if (lines.empty())
      break;
    for (const std::string& line : lines)
      bytesSinceReport += line.size();
    query.SetSQL(platform::StringList(lines));
    query.ExecSQL();
    query.SetSQL(platform::StringList{});
    ++result.statementsRun;
    session.Ran(lines);
    // A cancelled statement may still end without an error (a sleep cut
    // short): what follows it does not run either way.
    if (query.LastRunCancelled()) {
      throw DumpCancelled("The batch run was cancelled after " +
                          std::to_string(result.statementsRun - 1) + " statements");
    }
    if (query.LastRunFailed()) {
      // The server's text has been shown; what follows may depend on it.
      result.failedStatement = result.statementsRun;
      result.failedLine = firstLine;
      return result;
    }
    const bool due = result.statementsRun % kStatementStep == 0 || bytesSinceReport >= kReportBytes;
    if (!due)
      continue;
    bytesSinceReport = 0;
    if (progress && !progress(result.statementsRun)) {
      throw DumpCancelled("The batch run was cancelled after " +
                          std::to_string(result.statementsRun) + " statements");
    }
  }
  session.Finished();
  return result;
}

}  // namespace app
