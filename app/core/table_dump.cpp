/*
 * Writes SQL dumps of tables and whole databases along one of two paths. Where the backend dumps
 * from the server, each table is the server's own CREATE statement plus streamed row literals
 * grouped into multi-row INSERTs, wrapped in the backend's session settings. Otherwise the table
 * is opened as a dataset, TableScript gives its CREATE TABLE, each record becomes one INSERT, and
 * the index lines follow. WriteTablesDump and WriteDatabaseDump both fill a DumpPlan for
 * WriteDumpBody, which fixes the order of tables, routines, views, triggers and events and ends
 * with the completion line. A progress callback that returns false stops a dump with
 * DumpCancelled.
 */
#include "app/core/table_dump.h"

#include <algorithm>
#include <optional>

#include "app/core/dump_completion.h"
#include "app/core/object_dump.h"
#include "app/core/table_script.h"
#include "platform/errors.h"
#include "platform/format_settings.h"
#include "platform/text.h"

namespace app {

namespace {

// Progress is reported once per this many rows, at row 1000, 2000 and so on, so a table of 999
// rows never calls the callback.
constexpr int kProgressStep = 1000;

// The server's type of each field, in field order; empty when the backend
// cannot tell. A column the dataset does not carry would be lost, so such a
// table is refused.
std::vector<std::string> ServerTypes(uniaccess::TUniSQLTable& table) {
  std::vector<std::string> types;
  const std::vector<uniaccess::TUniSQLTable::ColumnType> columns = table.ColumnTypes();
  // An empty result makes WriteTableDump pass no types, so TableScript falls back to the listing's
  // type words.
  if (columns.empty())
    return types;
  std::string missing;
  for (const auto& column : columns) {
    if (table.FindField(column.name) == nullptr) {
      // Every absent column is gathered first, so one error names them all, for example "a, b".
      missing += (missing.empty() ? "" : ", ") + column.name;
    }
  }
  if (!missing.empty()) {
    throw platform::Exception("The table " + table.Tablename() +
                              " holds columns a dump cannot carry yet: " + missing);
  }
  // The types follow the dataset's field order, matched by name in any letter case, since
  // TableScript reads them by field position.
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
    // The scan stops at the first match, exact or differing only in letter case.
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
  file.WriteLine(std::string(kDumpRuleLine));
}

}  // namespace

bool LastRunCancelled(uniaccess::TUniSQLDatabase& connection) {
  uniaccess::Backend* backend = connection.ActiveBackend();
  // A connection without a backend or handle never counts as cancelled.
  return backend != nullptr && connection.Handle() != nullptr &&
         backend->LastRunCancelled(connection.Handle());
}

namespace {

uniaccess::Backend& BackendOf(uniaccess::TUniSQLDatabase& connection) {
  uniaccess::Backend* backend = connection.ActiveBackend();
  // Raising here lets callers use the backend as a reference. WriteDumpPrologue raises before
  // writing any line.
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
    // The first statement that fails raises with the backend's error, and the dump never starts.
    for (const std::string& statement : backend_.DumpReadSettings(false)) {
      if (!backend_.Execute(handle_, statement))
        throw platform::Exception(backend_.LastError(handle_));
    }
  }
  ~DumpReadSession() {
    // Results are not checked, since a throw from a destructor would end the program.
    for (const std::string& statement : backend_.DumpReadSettings(true))
      backend_.Execute(handle_, statement);
  }
  // Copies are deleted so that the restoring statements run once per session.
  DumpReadSession(const DumpReadSession&) = delete;
  DumpReadSession& operator=(const DumpReadSession&) = delete;

 private:
  uniaccess::Backend& backend_;
  uniaccess::BackendConnection* handle_;
};

}  // namespace

bool DumpsFromServer(uniaccess::TUniSQLDatabase& connection) {
  const uniaccess::Backend* backend = connection.ActiveBackend();
  return backend != nullptr && backend->DumpsFromServer();
}

std::vector<std::string> DumpOrder(uniaccess::TUniSQLDatabase& connection,
                                   const platform::StringList& tables) {
  // With no backend or handle the list stays empty, and every name is kept in the order given.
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
    // Only views that were asked for are added. For example, tables {a, v1, b} with views {v1, v2}
    // give {a, b, v1}.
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
                          const DumpProgress& progress, const DumpOptions& options) {
  // Rows go out as multi-row INSERTs of about this many bytes: one
  // statement (one round trip when loaded) per thousands of rows, well
  // under the server's default packet limit.
  constexpr size_t kInsertBytes = 1 << 20;
  uniaccess::Backend& backend = BackendOf(connection);
  uniaccess::BackendConnection* handle = connection.Handle();
  const std::string quotedName = backend.QuoteName(table);
  // Built before the CREATE statement is read. Its destructor restores the session on every exit
  // from here, including the raises below.
  const DumpReadSession session(backend, handle);
  const uniaccess::Backend::CreateStatement create = backend.ServerCreateStatement(handle, table);
  // An empty CREATE text is how the backend reports failure.
  if (create.text.empty())
    throw platform::Exception(backend.LastError(handle));
  WriteTableHeader(file, database, table);
  file.WriteLine((create.isView ? "DROP VIEW IF EXISTS " : "DROP TABLE IF EXISTS ") + quotedName +
                 ";");
  // Only a view's DEFINER is dropped, and only when options.definers is false.
  file.WriteLine(
      (create.isView && !options.definers ? backend.WithoutDefiner(create.text) : create.text) +
      ";");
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
  // With no column list, the SELECT * and the INSERT without names above stay in use.
  if (!columns.empty()) {
    std::string names;
    std::string values;
    for (const auto& column : columns) {
      if (column.generated)
        continue;
      names += (names.empty() ? "" : ",") + backend.QuoteName(column.name);
      values += (values.empty() ? "" : ",") + backend.DumpColumnExpression(column);
    }
    // For columns id, name and a generated full, this gives a SELECT of the two expressions for id
    // and name, and an INSERT naming only the id and name columns.
    select = "SELECT " + values + " FROM " + quotedName;
    insertHead = "INSERT INTO " + quotedName + " (" + names + ") VALUES (";
  }
  std::string statement;
  int rows = 0;
  bool cancelled = false;
  // Closes the open INSERT with ");". Nothing is written when no row is pending, so an empty table
  // gets no INSERT.
  auto flush = [&file, &statement] {
    if (statement.empty())
      return;
    statement += ");";
    file.WriteLine(statement);
    statement.clear();
  };
  const uniaccess::Backend::StreamOutcome outcome =
      backend.StreamRowLiterals(handle, select, [&](std::string_view literals) {
        // The first row opens with insertHead and later rows join with "),(", so rows "1,'a'" and
        // "2,'b'" give "... VALUES (1,'a'),(2,'b');". The size is checked after a row is appended,
        // so a statement may pass kInsertBytes by one row.
        statement += statement.empty() ? insertHead : "),(";
        statement += literals;
        if (statement.size() >= kInsertBytes)
          flush();
        // Returning false from the callback stops the stream. The row count goes into the message.
        if (++rows % kProgressStep == 0 && progress && !progress(rows)) {
          cancelled = true;
          return false;
        }
        return true;
      });
  // A stop by the callback, or a failed run the backend reports as cancelled, raises DumpCancelled
  // rather than the server's error.
  if (cancelled ||
      (outcome == uniaccess::Backend::StreamOutcome::kFailed && backend.LastRunCancelled(handle))) {
    throw DumpCancelled("The dump of " + table + " was cancelled after " + std::to_string(rows) +
                        " rows");
  }
  if (outcome != uniaccess::Backend::StreamOutcome::kDone)
    throw platform::Exception(backend.LastError(handle));
  // The last partial INSERT is written only once the stream has finished without error.
  flush();
}

void WriteTableDump(platform::SharedTextFile& file, uniaccess::TUniSQLTable& table,
                    const std::string& database, const DumpProgress& progress) {
  const std::string& name = table.Tablename();
  const NameQuoter quote = [&table](std::string_view text) { return table.QuotedName(text); };
  const std::string quotedName = quote(name);
  // Raises before any line is written when a column cannot be carried.
  const std::vector<std::string> types = ServerTypes(table);
  // The primary key is declared with the columns; the other indexes come
  // after the rows.
  std::optional<uniaccess::IndexInfo> primaryKey;
  std::vector<uniaccess::IndexInfo> indexes;
  for (uniaccess::IndexInfo& index : table.GetIndexes()) {
    // Only the first primary index goes into CREATE TABLE. Any other joins the list that
    // DumpIndexScript re-creates with ALTER TABLE ... ADD PRIMARY KEY.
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
    // The inner block limits quiet to the record walk, so it ends before the index lines.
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
      // Rows already written stay in the file when the callback cancels.
      if (++rows % kProgressStep == 0 && progress && !progress(rows)) {
        throw DumpCancelled("The dump of " + name + " was cancelled after " + std::to_string(rows) +
                            " rows");
      }
    }
  }
  // Indexes come after the rows.
  for (const std::string& line : DumpIndexScript(name, indexes, quote)) {
    file.WriteLine(line);
  }
}

namespace {

// The names a dump writes, in order; from routinesAt on (the views), a whole
// database's procedures and functions come before them (the views, which
// may call a function), and its events after the last.
struct DumpPlan {
  std::vector<std::string> names;
  // Index of the first view. It equals names.size() when there are none, which puts the routines
  // after the last table.
  std::size_t routinesAt = 0;
  bool wholeDatabase = false;
};

void WriteDumpBody(platform::SharedTextFile& file, uniaccess::TUniSQLDatabase& connection,
                   uniaccess::TUniSQLTable& table, const std::string& database,
                   const DumpPlan& plan, const DumpTableOpener& openTable, const DumpStage& stage,
                   const DumpProgress& progress, const DumpOptions& options) {
  const bool fromServer = DumpsFromServer(connection);
  uniaccess::Backend* backend = connection.ActiveBackend();
  // fromServer is tested first, so backend is only dereferenced when it is non-null.
  const bool objects = fromServer && backend->DumpsObjects();
  const bool routines = objects && plan.wholeDatabase && options.routines;
  auto writeRoutines = [&] {
    // Procedures are written before functions.
    WriteObjectsDump(file, *backend, connection.Handle(),
                     uniaccess::Backend::ObjectKind::kProcedure, database, options);
    WriteObjectsDump(file, *backend, connection.Handle(), uniaccess::Backend::ObjectKind::kFunction,
                     database, options);
  };
  const std::vector<std::string>& names = plan.names;
  if (fromServer) {
    // A table name that is not there stops the dump before its first line,
    // so that nothing passes for the start of a dump (standard output
    // cannot be taken back). The names from routinesAt on are views.
    const std::vector<std::string> tables(
        names.begin(),
        names.begin() + static_cast<std::ptrdiff_t>(std::min(plan.routinesAt, names.size())));
    // For WriteTablesDump routinesAt is names.size(), so every name is checked.
    RequireTables(connection, database, tables);
    WriteDumpPrologue(file, connection);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // Routines go just before the first view. WriteTablesDump never sets routines.
    if (routines && i == plan.routinesAt)
      writeRoutines();
    if (stage)
      stage(i, names.size(), name);
    if (fromServer) {
      WriteServerTableDump(file, connection, name, database, progress, options);
      // After the rows: loading them fires none of the table's triggers.
      if (objects)
        WriteTableTriggersDump(file, *backend, connection.Handle(), name, database, options);
      // The server path skips the dataset steps below.
      continue;
    }
    openTable(name);
    WriteTableDump(file, table, database, progress);
    table.Close();
  }
  // With no views, or no names at all, the routines follow the last table.
  if (routines && plan.routinesAt >= names.size())
    writeRoutines();
  // Events come after everything else except the epilogue, and only in a whole-database dump.
  if (objects && plan.wholeDatabase && options.events) {
    WriteObjectsDump(file, *backend, connection.Handle(), uniaccess::Backend::ObjectKind::kEvent,
                     database, options);
  }
  if (fromServer)
    WriteDumpEpilogue(file, connection);
  // Written on both paths, after the epilogue.
  file.WriteLine(DumpCompletedLine());
}

}  // namespace

void WriteTablesDump(platform::SharedTextFile& file, uniaccess::TUniSQLDatabase& connection,
                     uniaccess::TUniSQLTable& table, const std::string& database,
                     const std::vector<std::string>& tables, const DumpTableOpener& openTable,
                     const DumpStage& stage, const DumpProgress& progress,
                     const DumpOptions& options) {
  // routinesAt at the end and wholeDatabase false mean every name is checked as a table and no
  // routines or events are written.
  WriteDumpBody(file, connection, table, database, {tables, tables.size(), false}, openTable, stage,
                progress, options);
}

void WriteDatabaseDump(platform::SharedTextFile& file, uniaccess::TUniSQLDatabase& connection,
                       uniaccess::TUniSQLTable& table, const std::string& database,
                       const DumpTableOpener& openTable, const DumpStage& stage,
                       const DumpProgress& progress, const DumpOptions& options) {
  // The heading is written before WriteDumpBody checks any table.
  file.WriteLine(DatabaseDumpHeading(database));
  DumpPlan plan;
  plan.wholeDatabase = true;
  const platform::StringList tables = connection.GetTableNames();
  plan.names = DumpOrder(connection, tables);
  // Stays at the end when no name is a view or there is no backend.
  plan.routinesAt = plan.names.size();
  // DumpOrder puts the views last.
  if (uniaccess::Backend* backend = connection.ActiveBackend();
      backend != nullptr && connection.Handle() != nullptr) {
    const platform::StringList views = backend->ListViews(connection.Handle());
    for (std::size_t i = 0; i < plan.names.size(); ++i) {
      if (std::find(views.begin(), views.end(), plan.names[i]) != views.end()) {
        // For example, names {a, b, v1, v2} give routinesAt 2, so procedures and functions precede
        // v1.
        plan.routinesAt = i;
        break;
      }
    }
  }
  WriteDumpBody(file, connection, table, database, plan, openTable, stage, progress, options);
}

std::string DatabaseDumpHeading(const std::string& database) {
  return "/*  Database dump " + CommentSafe(database) + " " +
         platform::DateTimeToStr(platform::Now()) + " */";
}

}  // namespace app
