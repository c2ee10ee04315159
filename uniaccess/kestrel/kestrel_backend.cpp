/*
 * Serves the uniform access layer from the Kestrel engine. Each connection opens a database
 * directory through the catalogue and owns an engine session. Execute rewrites a statement, runs
 * database statements and IF [NOT] EXISTS conditions itself, and runs the rest as an in-memory
 * query; a query that returns rows waits on the connection as `pending`. OpenResult and
 * OpenStreamingResult move that query into a KestrelResult, which copies rows into a RowStore that
 * FetchRow and BlobBytes read. BeginRun and EndRun wrap each run, so Cancel reaches the session
 * that is running.
 */
#include "uniaccess/kestrel/kestrel_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "dataset/field.h"
#include "kestrel/components/kestrel_query.h"
#include "kestrel/directory/kestrel_catalogue.h"
#include "kestrel/engine/engine.h"
#include "kestrel/engine/session.h"
#include "kestrel/sql/lexer/reserved_words.h"
#include "kestrel/sql/statements/sql_processor.h"
#include "kestrel/sql/statements/transaction.h"
#include "kestrel/storage/dictionary/dictionary_constraints.h"
#include "kestrel/storage/values/data_types.h"
#include "platform/enclosed_text.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"
#include "uniaccess/dialect/kestrel_rewrite.h"
#include "uniaccess/kestrel/directory_statements.h"
#include "uniaccess/record_layout.h"
#include "uniaccess/sql_literals.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/statement_rows.h"

namespace uniaccess::kestrelbackend {
namespace {

using dataset::TFieldType;

// dynamic_cast yields nullptr for a null handle or one from another backend, and every entry point
// below checks for that before doing anything.
KestrelConnection* ConnectionOf(BackendConnection* handle) {
  return dynamic_cast<KestrelConnection*>(handle);
}

// The uniform layer's type of an engine field; ftUnknown leaves it out.
TFieldType UniformType(TFieldType type) {
  // Reduces engine field types to the kinds CopyRows and FetchRow handle. For example, ftBoolean
  // becomes ftInteger, so CopyRows stores it as an int64 of 0 or 1, and ftFmtMemo becomes ftMemo,
  // stored as text.
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
      return TFieldType::ftString;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftBoolean:
      return TFieldType::ftInteger;
    case TFieldType::ftLargeint:
      return TFieldType::ftLargeint;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      return TFieldType::ftFloat;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return type;
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
      return TFieldType::ftMemo;
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftTypedBinary:
      return TFieldType::ftBlob;
    default:
      return TFieldType::ftUnknown;
  }
}

// Runs `read` on a table of the engine's memory under the database's and
// the table's locks; nothing when there is no such table.
template <typename Read>
void WithTableData(std::string_view table, const Read& read) {
  // The table is looked up while the database lock is held, and `read` runs with both locks held;
  // the guards release them in reverse order when the function returns.
  kestrel::TKestrelDatabaseData& memory = kestrel::TKestrelEngine::Instance().MemoryDatabase();
  std::lock_guard databaseLock(memory.Lock());
  kestrel::TKestrelTableData* data = memory.FindTableData(std::string(table));
  if (data == nullptr)
    return;
  std::lock_guard tableLock(data->Lock());
  read(*data);
}

// A column's type spelled as a MySQL server declares it: the client's dumps
// are MySQL-flavoured scripts, which a server reads as they stand and the
// Kestrel rewriting turns back into the engine's names. Sizes and integer
// ranges are kept, so a dump reloads the values it holds.
std::string PortableTypeName(const kestrel::TKestrelFieldDef& field) {
  using DT = kestrel::TKestrelDataType;
  // Built once for every case, though only the char and varchar spellings use it: a varchar field
  // of Size 40 gives "varchar(40)".
  const std::string size = "(" + std::to_string(field.Size()) + ")";
  switch (field.DataType()) {
    case DT::kChar:
    case DT::kWideChar:
      return "char" + size;
    case DT::kVarchar:
    case DT::kWideVarchar:
      return "varchar" + size;
    case DT::kShortInt:
    case DT::kAutoIncShortInt:
    case DT::kByte:
    case DT::kAutoIncByte:
    case DT::kSmallInt:
    case DT::kAutoIncSmallInt:
      return "smallint";
    case DT::kWord:
    case DT::kAutoIncWord:
    case DT::kInteger:
    case DT::kAutoInc:
    case DT::kAutoIncInteger:
      return "int";
    case DT::kCardinal:
    case DT::kAutoIncCardinal:
    case DT::kLargeInt:
    case DT::kAutoIncLargeInt:
      return "bigint";
    case DT::kSingle:
    case DT::kDouble:
    case DT::kExtended:
      return "double";
    case DT::kCurrency:
      return "decimal(19,4)";
    case DT::kBoolean:
      return "boolean";
    case DT::kDate:
      return "date";
    case DT::kTime:
      return "time";
    case DT::kDateTime:
    case DT::kTimeStamp:
      return "datetime";
    case DT::kMemo:
    case DT::kFormattedMemo:
    case DT::kWideMemo:
      return "text";
    case DT::kBytes:
    case DT::kVarBytes:
    case DT::kBlob:
    case DT::kGraphic:
    case DT::kNone:
      break;
  }
  // The binary kinds and kNone leave the switch here, as would any value the cases do not list.
  return "blob";
}

}  // namespace

KestrelConnection::KestrelConnection(std::string objectName, std::string databaseName,
                                     std::string dataDirectory, KestrelCatalogue& catalogue)
    : objectName_(std::move(objectName)),
      databaseName_(std::move(databaseName)),
      dataDirectory_(std::move(dataDirectory)),
      catalogue_(&catalogue) {
  // Connections may open on several threads at once: the session's name is
  // picked and taken in one step.
  static std::mutex naming;
  std::lock_guard lock(naming);
  // Made while `naming` is held, so two connections opening at once each get their own automatic
  // session name.
  session_ = std::make_unique<kestrel::TKestrelSession>("KestrelConnection");
  session_->SetAutoSessionName(true);
}

// Execute, TransactionOpen and Release use this name to reach the engine transaction that belongs
// to this connection.
const std::string& KestrelConnection::SessionName() const {
  return session_->SessionName();
}

KestrelConnection::~KestrelConnection() {
  std::vector<TableProblem> problems;
  // The problems gathered here are dropped. After Disconnect has already called Release, this call
  // returns at once because released_ is set.
  Release(problems);
}

// Runs its steps in a fixed order: detach the open results, drop the pending query, roll back,
// then close the catalogue. A failing step is recorded in `problems` under the database name, and
// the next step still runs.
void KestrelConnection::Release(std::vector<TableProblem>& problems) {
  if (released_)
    return;
  released_ = true;
  results_.DetachAll();
  pending.reset();
  try {
    kestrel::RollbackOpenTransaction(session_->SessionName());
  } catch (const std::exception& error) {
    problems.push_back({databaseName_, error.what()});
  }
  try {
    KestrelCatalogue::Close(*catalogue_, problems);
  } catch (const std::exception& error) {
    problems.push_back({databaseName_, error.what()});
  }
}

void KestrelConnection::BeginRun(kestrel::TKestrelBaseSession& session) {
  // A cancel request left over from an earlier run must not stop this one, so it is cleared before
  // the session is published.
  session.ClearCancel();
  lastRunCancelled_.store(false, std::memory_order_release);
  // The release store pairs with the acquire loads in Cancel and CancelRequested, which may run on
  // another thread.
  running_.store(&session, std::memory_order_release);
}

bool KestrelConnection::EndRun(bool failed) {
  // The exchange takes the session out of running_, so a second EndRun finds nullptr and returns
  // false.
  kestrel::TKestrelBaseSession* session = running_.exchange(nullptr, std::memory_order_acq_rel);
  // A run counts as cancelled only if it failed and its session had a cancel request. A request
  // that arrives after a successful run is cleared and reports false.
  const bool cancelled = failed && session != nullptr && session->CancelRequested();
  if (session != nullptr)
    session->ClearCancel();
  lastRunCancelled_.store(cancelled, std::memory_order_release);
  return cancelled;
}

void KestrelConnection::Cancel() {
  // With no run in progress there is no session to flag, and the request is lost.
  if (kestrel::TKestrelBaseSession* session = running_.load(std::memory_order_acquire))
    session->RequestCancel();
}

bool KestrelConnection::CancelRequested() const {
  // FetchMoreRows passes this check to CopyRows as its stop test, and checks it again once the
  // copy is over.
  kestrel::TKestrelBaseSession* session = running_.load(std::memory_order_acquire);
  return session != nullptr && session->CancelRequested();
}

KestrelResult::KestrelResult(std::unique_ptr<kestrel::TKestrelQuery> query,
                             KestrelConnection* connection)
    : query_(std::move(query)), connection_(connection) {
  // fields_ and sources_ grow together: sources_[i] is the query's index for fields_[i]. If query
  // field 1 has a type UniformType drops, fields_ holds fields 0 and 2 and sources_ is {0, 2}.
  for (int i = 0; i < query_->FieldCount(); ++i) {
    const dataset::TField& field = query_->Fields(i);
    UniFieldDesc desc;
    desc.name = field.FieldName();
    desc.type = UniformType(field.DataType());
    if (desc.type == TFieldType::ftUnknown)
      continue;
    desc.nativeType = static_cast<int>(field.DataType());
    // A string field reported with size 0 still gets a width of 1.
    if (desc.type == TFieldType::ftString)
      desc.size = std::max(field.Size(), 1);
    fields_.push_back(std::move(desc));
    sources_.push_back(i);
  }
  // The store has one column more than fields_. This last column holds the row's conversion
  // problem, or null if there was none.
  store_ = std::make_unique<RowStore>(static_cast<unsigned>(fields_.size()) + 1);
  // Links the result into the connection's OpenResults, which Release detaches through DetachAll.
  link_ = std::make_unique<OpenResults::Link>(connection->Results(), *this);
}

KestrelResult::~KestrelResult() {
  // Leave is given LetQueryGo as its callback, so the engine query is released through the link
  // rather than by the default destructor order.
  link_->Leave([this] { LetQueryGo(); });
}

void KestrelResult::LetQueryGo() {
  // Its cursors work in an engine session the connection may own: the
  // query goes while the connection is still whole.
  query_.reset();
  // With fetchEnded_ set and connection_ null, FetchMoreRows returns 0 from then on.
  fetchEnded_ = true;
  connection_ = nullptr;
}

// The first call moves the query to First; each later call continues from the current row. A
// maxRows below 0 means no limit. The return value is the number of rows copied by this call only.
int64_t KestrelResult::CopyRows(int64_t maxRows, const std::function<bool()>& stop) {
  if (!query_)
    return 0;
  kestrel::TKestrelQuery& query = *query_;
  if (!started_) {
    started_ = true;
    query.First();
  }
  int64_t copied = 0;
  std::string problem;
  for (; !query.Eof() && (maxRows < 0 || copied < maxRows); query.Next()) {
    // The stop test runs before a row is copied. Returning here leaves the query on that uncopied
    // row, so the next call copies it first.
    if (stop && stop())
      return copied;
    store_->BeginRow();
    problem.clear();
    // A field whose conversion throws is stored as null and the row keeps all of its columns. If
    // several fields of a row fail, only the last message is kept.
    for (size_t i = 0; i < fields_.size(); ++i) {
      const dataset::TField& field = query.Fields(sources_[i]);
      if (field.IsNull()) {
        store_->AddNull();
        continue;
      }
      // Numbers are stored as their raw kNumberBytes bytes. FetchRow copies them back only when
      // the stored value has exactly that size.
      const auto number = [this](const auto& value) {
        char bytes[kNumberBytes];
        std::memcpy(bytes, &value, kNumberBytes);
        store_->AddValue(std::string_view(bytes, kNumberBytes));
      };
      try {
        switch (fields_[i].type) {
          case TFieldType::ftInteger:
          case TFieldType::ftLargeint:
            number(field.DataType() == TFieldType::ftBoolean ? int64_t{field.AsBoolean() ? 1 : 0}
                                                             : int64_t{field.AsLargeInt()});
            break;
          case TFieldType::ftFloat:
            number(double{field.AsFloat()});
            break;
          case TFieldType::ftDate:
          case TFieldType::ftTime:
          case TFieldType::ftDateTime:
            // Dates and times are kept as the engine's double date-time value, the same form
            // FetchRow passes to PutDateTime.
            number(double{field.AsDateTime()});
            break;
          default:
            // Strings, memos and blobs are all stored as the bytes AsString returns.
            store_->AddValue(field.AsString());
            break;
        }
      } catch (const std::exception& error) {
        store_->AddNull();
        problem = error.what();
      }
    }
    if (problem.empty())
      store_->AddNull();
    else
      store_->AddValue(problem);
    store_->EndRow();
    ++copied;
  }
  // The engine query is released only at Eof. A loop that stops on maxRows or on the stop test
  // keeps the query for the next call.
  if (query.Eof()) {
    // Every row is here: the engine's result goes.
    query_.reset();
    complete_.store(true, std::memory_order_release);
  }
  return copied;
}

std::string QuoteKestrelString(std::string_view text) {
  // The text is wrapped in single quotes by platform::Enclosed.
  return platform::Enclosed(text, '\'', '\'');
}

std::string QuoteKestrelName(std::string_view name) {
  auto wordStart = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  auto wordChar = [&](char c) { return wordStart(c) || (c >= '0' && c <= '9'); };
  // A name stays bare only if it starts with an ASCII letter or "_", uses only ASCII letters,
  // digits and "_", and is not a reserved word. "2nd", "two words" and any non-ASCII name go in
  // brackets.
  const bool plain = !name.empty() && wordStart(name.front()) &&
                     std::all_of(name.begin(), name.end(), wordChar) &&
                     kestrel::FindReservedWord(name) == kestrel::TReservedWord::kNoWord;
  if (plain)
    return std::string(name);
  return platform::Enclosed(name, '[', ']');
}

bool KestrelBackend::Connect(std::unique_ptr<BackendConnection>& handle,
                             const ConnectParams& params) {
  // Every failure path below leaves the handle empty, except a partial load, which hands back a
  // usable connection together with false.
  handle.reset();
  connectError_.clear();
  const std::string objectName = NextObjectName("Database");
  const std::string dataDirectory = GlobalSqlModeState().dataDirectory;
  std::vector<TableProblem> problems;
  KestrelCatalogue* catalogue = nullptr;
  try {
    // A database that is missing is refused unless createMissing is set; in that case Open is left
    // to deal with it.
    if (!params.createMissing && !KestrelCatalogue::Exists(dataDirectory, params.database)) {
      connectError_ = "Unknown database '" + params.database + "' in " + dataDirectory;
      return false;
    }
    catalogue = &KestrelCatalogue::Open(dataDirectory, params.database, problems);
  } catch (const std::exception& error) {
    connectError_ = error.what();
    return false;
  }
  auto connection =
      std::make_unique<KestrelConnection>(objectName, params.database, dataDirectory, *catalogue);
  if (!problems.empty()) {
    // The tables that loaded are there to work with; the others are named
    // with the reason, and their files stay as they are.
    connection->errorText = "Some tables could not be loaded:\r\n" + DescribeProblems(problems);
    handle = std::move(connection);
    // The caller gets a working handle, and LastError returns this list through the connection's
    // errorText.
    return false;
  }
  handle = std::move(connection);
  return true;
}

void KestrelBackend::Disconnect(std::unique_ptr<BackendConnection> handle) {
  KestrelConnection* connection = ConnectionOf(handle.get());
  if (connection == nullptr)
    return;
  std::vector<TableProblem> problems;
  // Release runs here so its problems can be reported. The handle is destroyed at the end of this
  // function, and the destructor's own Release call then returns at once.
  connection->Release(problems);
  if (!problems.empty()) {
    // Disconnecting cannot fail, but a table that was not written must not
    // go unnoticed: its data stays in memory until a later save succeeds.
    platform::Dialogs().ShowError("SMT Error Some tables could not be saved:\r\n" +
                                  DescribeProblems(problems));
  }
}

platform::StringList KestrelBackend::ListDatabases(BackendConnection* handle) {
  platform::StringList names;
  KestrelConnection* connection = ConnectionOf(handle);
  const std::string directory =
      connection != nullptr ? connection->DataDirectory() : GlobalSqlModeState().dataDirectory;
  std::error_code error;
  std::vector<std::string> found;
  // With the error_code overload, a missing or unreadable directory gives an empty list instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code typeError;
    // Only directories count, and names starting with "." are skipped. The names are then sorted
    // in byte order.
    if (entry.is_directory(typeError) && !name.empty() && name.front() != '.')
      found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  for (const std::string& name : found)
    names.Add(name);
  return names;
}

platform::StringList KestrelBackend::ListTables(BackendConnection* handle) {
  platform::StringList names;
  KestrelConnection* connection = ConnectionOf(handle);
  if (connection == nullptr)
    return names;
  // Names come from the catalogue's entries, not from the engine's memory database.
  for (const KestrelCatalogue::Entry& entry : connection->Catalogue().Entries())
    names.Add(entry.name);
  return names;
}

std::vector<Backend::ColumnType> KestrelBackend::ColumnTypes(BackendConnection* handle,
                                                             std::string_view table) {
  std::vector<ColumnType> columns;
  if (ConnectionOf(handle) == nullptr)
    return columns;
  // A table that is not in the engine's memory gives an empty list.
  WithTableData(table, [&columns](kestrel::TKestrelTableData& data) {
    const kestrel::TKestrelFieldDefs& fields = data.FieldDefs();
    for (int i = 0; i < fields.Count(); ++i) {
      const kestrel::TKestrelFieldDef& field = *fields.Items(i);
      columns.push_back({field.Name, PortableTypeName(field), false});
    }
  });
  return columns;
}

std::vector<IndexInfo> KestrelBackend::ListIndexDetails(BackendConnection* handle,
                                                        std::string_view table) {
  std::vector<IndexInfo> indexes;
  if (ConnectionOf(handle) == nullptr)
    return indexes;
  WithTableData(table, [&indexes](kestrel::TKestrelTableData& data) {
    // A column counts as NOT NULL only if a NOT NULL constraint targets its field's ObjectID; a
    // column that is not found counts as nullable.
    auto notNull = [&](const std::string& column) {
      const kestrel::TKestrelFieldDef* field = data.FieldDefs().Find(column);
      if (field == nullptr)
        return false;
      const kestrel::TKestrelConstraintDefs& constraints = data.ConstraintDefs();
      for (int c = 0; c < constraints.Count(); ++c) {
        const kestrel::TKestrelConstraintDef& constraint = *constraints.Items(c);
        if (constraint.ConstraintType() == kestrel::kConstraintNotNull &&
            constraint.TargetReference.ObjectID == field->ObjectID) {
          return true;
        }
      }
      return false;
    };
    const kestrel::TKestrelIndexDefs& defs = data.IndexManager().IndexDefs();
    for (int i = 0; i < defs.Count(); ++i) {
      const kestrel::TKestrelIndexDef& def = *defs.Items(i);
      // Temporary indexes are not reported. A primary index is reported as unique as well.
      if (def.Temporary)
        continue;
      IndexInfo index;
      index.name = def.Name;
      index.primary = def.Primary;
      index.unique = def.Unique || def.Primary;
      // Stays true only if every column of the index is NOT NULL, so an index with no columns
      // keeps true.
      index.columnsNotNull = true;
      for (const auto& column : def.Columns) {
        index.columns.push_back(column->FieldName);
        if (!notNull(column->FieldName))
          index.columnsNotNull = false;
      }
      indexes.push_back(std::move(index));
    }
  });
  return indexes;
}

bool KestrelBackend::Execute(BackendConnection* handle, std::string_view statement) {
  KestrelConnection* connection = ConnectionOf(handle);
  if (connection == nullptr) {
    connectError_ = "Connection not definied!";
    return false;
  }
  // Per-statement state is reset so that LastError, AffectedRows and OpenResult describe this
  // statement only. A pending query that was never opened as a result is dropped.
  connection->errorText.clear();
  connection->affectedRows = 0;
  connection->pending.reset();
  try {
    dialect::KestrelStatement rewritten = dialect::RewriteForKestrel(statement);
    // A statement the rewriting turns into nothing succeeds without reaching the engine.
    if (rewritten.noOp || rewritten.tokens.empty())
      return true;
    // MySQL ends a transaction that is not there without a word, as the
    // engine's own COMMIT does: so does a ROLLBACK here.
    if (dialect::IsPlainRollback(rewritten.tokens) &&
        !kestrel::HasOpenTransaction(connection->SessionName())) {
      return true;
    }
    // Database statements act on the data directory and never reach the engine.
    if (RunDatabaseStatement(connection->DataDirectory(), rewritten.tokens))
      return true;
    // Names are checked before the condition is resolved, so a refused name throws even when the
    // statement would have nothing to do.
    CheckTableNames(rewritten.tokens);
    if (ResolveTableCondition(rewritten.tokens))
      return true;
    // The text is rebuilt only now, so the condition tokens emptied by ResolveTableCondition are
    // left out of it.
    rewritten.text = dialect::JoinWithBlanks(rewritten.tokens);
    KestrelCatalogue& catalogue = connection->Catalogue();
    // The table list is taken just before the run, so AfterStatement sees only this statement's
    // changes.
    const std::vector<std::string> before = KestrelCatalogue::EngineTables();
    auto query = std::make_unique<kestrel::TKestrelQuery>();
    // Every table of the client's databases lives in the engine's memory
    // database, as the shell's do.
    query->SetInMemory(true);
    query->SetSessionName(connection->SessionName());
    query->SetSQL({rewritten.text});
    // Runs on the query's own local session, so Cancel can reach Open and ExecSQL while they run.
    connection->BeginRun(query->Session().LocalSession());
    try {
      // The choice rests on the statement as the client wrote it, not on the rewritten text.
      if (StatementReturnsRows(statement)) {
        query->Open();
        // Once opened, the query waits on the connection until OpenResult or OpenStreamingResult
        // takes it, or until the next Execute drops it.
        connection->pending = std::move(query);
      } else {
        query->ExecSQL();
        connection->affectedRows = query->RowsAffected();
        query.reset();  // its tables are free to be saved
      }
      connection->EndRun(false);
    } catch (const std::exception&) {
      connection->EndRun(true);
      // What the statement did before it failed stays done: the catalogue
      // follows it all the same.
      query.reset();
      try {
        catalogue.AfterStatement(before);
      } catch (const std::exception&) {
      }
      // The catalogue's own failure is swallowed here, so the statement's error is the one that
      // reaches errorText.
      throw;
    }
    catalogue.AfterStatement(before);
    return true;
  } catch (const std::exception& error) {
    // On any failure, no query is left pending and the method answers false with the message in
    // errorText.
    connection->pending.reset();
    connection->errorText = error.what();
    return false;
  }
}

bool KestrelBackend::TransactionOpen(BackendConnection* handle) {
  KestrelConnection* connection = ConnectionOf(handle);
  return connection != nullptr && kestrel::HasOpenTransaction(connection->SessionName());
}

int64_t KestrelBackend::AffectedRows(BackendConnection* handle) {
  KestrelConnection* connection = ConnectionOf(handle);
  return connection != nullptr ? connection->affectedRows : 0;
}

void KestrelBackend::DiscardPendingRows(BackendConnection* handle) {
  if (KestrelConnection* connection = ConnectionOf(handle))
    connection->pending.reset();
}

std::unique_ptr<BackendResult> KestrelBackend::OpenResult(BackendConnection* handle) {
  // Always a KestrelResult, so the reference cast below matches.
  std::unique_ptr<BackendResult> result = OpenStreamingResult(handle);
  auto& kestrelResult = dynamic_cast<KestrelResult&>(*result);
  try {
    // Copies every row at once, with no stop test; Cancel can still act through the engine
    // session.
    kestrelResult.CopyRows(-1, nullptr);
  } catch (const std::exception& error) {
    KestrelConnection* connection = kestrelResult.Connection();
    connection->errorText = error.what();
    kestrelResult.EndFetch();
    // EndRun reports a cancel only if the session had a request. In either case the error is
    // thrown again as platform::Exception.
    connection->EndRun(true);
    throw platform::Exception(error.what());
  }
  kestrelResult.EndFetch();
  kestrelResult.Connection()->EndRun(false);
  return result;
}

std::unique_ptr<BackendResult> KestrelBackend::OpenStreamingResult(BackendConnection* handle) {
  KestrelConnection* connection = ConnectionOf(handle);
  if (connection == nullptr)
    throw platform::Exception("Connection not definied!");
  // With no pending query, the message is the one left by the failed Execute, or a fixed one if
  // there is none. Because the pending query moves into the result, a second call throws.
  if (!connection->pending) {
    if (connection->errorText.empty())
      connection->errorText = "The statement returned no rows";
    throw platform::Exception(connection->errorText);
  }
  auto result = std::make_unique<KestrelResult>(std::move(connection->pending), connection);
  // The statement runs until its rows have been copied: a cancel between
  // two fetches is for this result.
  connection->BeginRun(result->Query()->Session().LocalSession());
  return result;
}

int64_t KestrelBackend::FetchMoreRows(BackendResult& result, int64_t maxRows) {
  auto& kestrelResult = dynamic_cast<KestrelResult&>(result);
  kestrel::TKestrelQuery* query = kestrelResult.Query();
  KestrelConnection* connection = kestrelResult.Connection();
  // A result that has ended, or whose query or connection has gone, copies nothing.
  if (query == nullptr || connection == nullptr || kestrelResult.FetchEnded())
    return 0;
  int64_t copied = 0;
  bool failed = false;
  try {
    copied =
        kestrelResult.CopyRows(maxRows, [connection] { return connection->CancelRequested(); });
  } catch (const std::exception& error) {
    connection->errorText = error.what();
    // Failures are kept in errorText rather than thrown; the caller sees them through LastError.
    failed = true;
  }
  // A cancel that came during the copy ends the fetch here, keeping the
  // rows copied before it.
  const bool cancelled = !kestrelResult.Complete() && connection->CancelRequested();
  // The fetch ends on a failure, a cancel or complete rows. The message becomes "Statement
  // cancelled" only when EndRun finds a cancel request, so a failure without one keeps its own
  // message. If the stop test ends a copy after 500 rows, 500 is returned and the fetch ends as
  // cancelled.
  if (failed || cancelled || kestrelResult.Complete()) {
    kestrelResult.EndFetch();
    if (connection->EndRun(failed || cancelled))
      connection->errorText = "Statement cancelled";
  }
  return copied;
}

bool KestrelBackend::ResultComplete(BackendResult& result) {
  return dynamic_cast<KestrelResult&>(result).Complete();
}

int64_t KestrelBackend::ResultBytes(BackendResult& result) {
  // Counts the bytes held by the row store, not those of the engine query.
  return static_cast<int64_t>(dynamic_cast<KestrelResult&>(result).Store().BytesHeld());
}

void KestrelBackend::Cancel(BackendConnection* handle) {
  if (KestrelConnection* connection = ConnectionOf(handle))
    connection->Cancel();
}

bool KestrelBackend::LastRunCancelled(BackendConnection* handle) {
  KestrelConnection* connection = ConnectionOf(handle);
  return connection != nullptr && connection->LastRunCancelled();
}

int64_t KestrelBackend::RowCount(BackendResult& result) {
  // Counts only the rows copied so far. A streaming result grows with each FetchMoreRows call.
  return dynamic_cast<KestrelResult&>(result).Store().Count();
}

std::vector<UniFieldDesc> KestrelBackend::DescribeFields(BackendResult& result) {
  return dynamic_cast<KestrelResult&>(result).Fields();
}

bool KestrelBackend::FetchRow(BackendResult& result, int64_t row, const RecordLayout& layout,
                              uint8_t* image, std::string& problem) {
  auto& kestrelResult = dynamic_cast<KestrelResult&>(result);
  const RowStore& store = kestrelResult.Store();
  // A row index the store does not hold answers false and leaves image untouched.
  const uint8_t* stored = store.Row(row);
  if (stored == nullptr)
    return false;
  layout.Clear(image);
  RowStore::Cursor cursor(stored, store.Columns());
  // Layout fields beyond the result's fields, and null values skipped below, stay as Clear left
  // them.
  const int count = std::min(layout.FieldCount(), static_cast<int>(kestrelResult.Fields().size()));
  const auto number = [](std::string_view bytes, auto& value) {
    if (bytes.size() == KestrelResult::kNumberBytes)
      std::memcpy(&value, bytes.data(), KestrelResult::kNumberBytes);
  };
  std::string_view value;
  for (int i = 0; i < count; ++i) {
    if (!cursor.Value(static_cast<unsigned>(i), value))
      continue;
    const FieldSlot& slot = layout.Slot(i);
    // The layout slot's type decides how the value is read, not the result's own field type.
    switch (slot.desc.type) {
      case TFieldType::ftString:
        layout.PutText(image, i, value);
        break;
      case TFieldType::ftInteger:
      case TFieldType::ftLargeint: {
        int64_t integer = 0;
        number(value, integer);
        layout.PutInteger(image, i, integer);
        break;
      }
      case TFieldType::ftFloat: {
        double real = 0;
        number(value, real);
        layout.PutFloat(image, i, real);
        break;
      }
      case TFieldType::ftDate:
      case TFieldType::ftTime:
      case TFieldType::ftDateTime: {
        double date = 0;
        number(value, date);
        layout.PutDateTime(image, i, date);
        break;
      }
      default:
        // Only a marker is written for a blob; its bytes are read later through BlobBytes.
        if (slot.IsBlob())
          layout.PutBlobReference(image, i, kBlobInResult);
        break;
    }
  }
  // The store's last column holds the row's problem. problem is set only when that column is not
  // null; otherwise the caller's string is left as it was.
  if (cursor.Value(store.Columns() - 1, value))
    problem.assign(value);
  return true;
}

bool KestrelBackend::BlobBytes(BackendResult& result, int64_t row, int field, std::string& bytes) {
  auto& kestrelResult = dynamic_cast<KestrelResult&>(result);
  // An out-of-range field index or a missing row answers false.
  if (field < 0 || static_cast<size_t>(field) >= kestrelResult.Fields().size())
    return false;
  const RowStore& store = kestrelResult.Store();
  const uint8_t* stored = store.Row(row);
  if (stored == nullptr)
    return false;
  RowStore::Cursor cursor(stored, store.Columns());
  std::string_view value;
  // A null value answers true with empty bytes.
  if (cursor.Value(static_cast<unsigned>(field), value))
    bytes.assign(value);
  else
    bytes.clear();
  return true;
}

std::string KestrelBackend::LastError(BackendConnection* handle) {
  KestrelConnection* connection = ConnectionOf(handle);
  // Without a connection, the message comes from connectError_, which Connect and Execute set when
  // the handle is null.
  return "SMT Error " + (connection != nullptr ? connection->errorText : connectError_);
}

// Dates are written in the ISO form, quoted: the engine reads it in every
// locale, and so does a MySQL server, so a Kestrel dump loads into either.
std::string KestrelBackend::FormatDate(platform::DateTime date) const {
  // Produced by SqlIsoDate.
  return SqlIsoDate(date);
}

std::string KestrelBackend::FormatDateTime(platform::DateTime value) const {
  // Produced by SqlIsoDateTime, for the same reason as FormatDate.
  return SqlIsoDateTime(value);
}

std::string KestrelBackend::BytesLiteral(std::string_view bytes) const {
  // Each byte becomes two uppercase hex digits, high nibble first: bytes 0x0A and 0xFF give
  // TOBLOB('0AFF', HEX).
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string literal = "TOBLOB('";
  // Room for two digits per byte plus the text around them.
  literal.reserve(bytes.size() * 2 + 16);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    literal += kDigits[byte >> 4];
    literal += kDigits[byte & 15];
  }
  return literal + "', HEX)";
}

std::unique_ptr<Backend> CreateKestrelBackend() {
  // Each call makes a new backend with its own connectError_.
  return std::make_unique<KestrelBackend>();
}

}  // namespace uniaccess::kestrelbackend
