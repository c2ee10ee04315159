/*
 * Keeps a per-session journal of the records a transaction changed and undoes them on rollback.
 * Each TKestrelTransaction adds itself to a process-wide list when constructed and removes itself
 * when destroyed. That lets other sessions' table management and data changes check which tables,
 * records and unique keys an open journal holds. Statements call TableNo and then Inserted,
 * Updated or Deleted; record ownership and freed keys are worked out lazily by FollowJournal, only
 * when another session asks. The free functions start, commit and roll back the transaction, which
 * the session holds as a named object.
 */
#include "kestrel/sql/statements/transaction.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>

#include "kestrel/engine/engine.h"
#include "kestrel/engine/session.h"
#include "kestrel/sql/statements/data_change.h"
#include "kestrel/sql/statements/statement_context.h"
#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/records/database_data.h"
#include "kestrel/storage/records/table_data.h"
#include "platform/text.h"

namespace kestrel {

namespace {

constexpr int kAlreadyStarted = 10925;
constexpr int kInsideTransaction = 10926;
constexpr int kRollbackNotStarted = 10924;
constexpr int kTableInTransaction = 10927;
constexpr int kRecordsInTransaction = 10677;

// Every session's open transactions: table management in one session
// looks at the tables the others' journals name. The lock also guards
// each journal's table list.
std::mutex& JournalsLock() {
  // A function-local static is initialised once, thread-safely, on first use, so any session may
  // reach the lock first.
  static std::mutex lock;
  return lock;
}

// Raw pointers: each journal adds itself in its constructor and removes itself in its destructor,
// both under JournalsLock, so a listed pointer never outlives its journal.
std::vector<const TKestrelTransaction*>& OpenJournals() {
  static std::vector<const TKestrelTransaction*> journals;
  return journals;
}

// The highest value the field holds in the cursor's table, or the lowest
// int64 when no record has one.
int64_t HighestValue(TKestrelLocalCursor& cursor, int fieldNo) {
  // Starting from the lowest int64 lets Rollback's std::max keep the saved counter when no record
  // holds a value: saved 2, empty column, max(2, min) = 2.
  int64_t highest = std::numeric_limits<int64_t>::min();
  for (TKestrelNavigationResult found = cursor.First(); found == TKestrelNavigationResult::kFound;
       found = cursor.Next()) {
    const TKestrelVariant value = cursor.FieldValue(fieldNo);
    if (!value.IsNull()) {
      highest = std::max(highest, value.AsLargeInt());
    }
  }
  return highest;
}

// The field numbers of the columns of the table's unique and primary
// indexes.
std::vector<int> KeyFieldsOf(TKestrelLocalCursor& cursor) {
  std::vector<int> keyFields;
  const TKestrelIndexDefs& indexes = cursor.Table().IndexManager().IndexDefs();
  for (int i = 0; i < indexes.Count(); ++i) {
    const TKestrelIndexDef& index = *indexes.Items(i);
    // Plain indexes are skipped: only unique and primary keys can clash when a rollback puts a
    // freed value back.
    if (!index.Unique && !index.Primary) {
      continue;
    }
    for (const auto& column : index.Columns) {
      const int fieldNo = cursor.TableFields().IndexOf(column->FieldName);
      // A column shared by several key indexes is listed once, and a column name the table lacks
      // (IndexOf gives -1) is left out.
      if (fieldNo >= 0 &&
          std::find(keyFields.begin(), keyFields.end(), fieldNo) == keyFields.end()) {
        keyFields.push_back(fieldNo);
      }
    }
  }
  return keyFields;
}

[[noreturn]] void RaiseRecordsLocked(const std::string& tableName) {
  // Same message as the table refusal in RefuseInsideTransaction, but with mode 'IRW' and the
  // records code, so callers can tell the two apart.
  throw EKestrelException("Error - cannot lock table in '%s' mode, table name = '%s'",
                          {std::string("IRW"), tableName}, kRecordsInTransaction);
}

TKestrelLocalSession* SessionOf(const TKestrelStatementContext& context) {
  // Gives null when the statement's session is not a local session; FindTransaction and
  // StartTransaction rely on that null.
  return dynamic_cast<TKestrelLocalSession*>(context.Operators.Session);
}

// The database a transaction message names: the query's.
std::string DatabaseLabel(const TKestrelStatementContext& context) {
  return context.Database("", context.InMemory).Name();
}

TKestrelTransaction& OpenTransaction(const TKestrelStatementContext& context, int notStartedCode) {
  TKestrelTransaction* transaction = FindTransaction(context);
  if (transaction == nullptr) {
    throw EKestrelException("Transaction is not started in database '%s'", {DatabaseLabel(context)},
                            notStartedCode);
  }
  return *transaction;
}

// Puts the cursor's old values into the fields they came from.
void AssignValues(TKestrelLocalCursor& cursor, const std::vector<int>& fieldNos,
                  const std::vector<TKestrelVariant>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    // An empty fieldNos means the values cover every field in order, as Deleted stores them;
    // otherwise values[i] goes to fieldNos[i], as Updated stores them.
    AssignFieldValue(cursor, fieldNos.empty() ? static_cast<int>(i) : fieldNos[i], &values[i]);
  }
}

[[noreturn]] void RaiseCursorError(const TKestrelLocalCursor& cursor) {
  throw EKestrelException(cursor.ErrorMessage(), cursor.ErrorNativeCode());
}

}  // namespace

TKestrelTransaction::TKestrelTransaction(std::string databaseName)
    : TKestrelSessionNamedObject(kObjectName), databaseName_(std::move(databaseName)) {
  // Registered under the lock because other sessions walk OpenJournals while checking their own
  // statements.
  std::lock_guard guard(JournalsLock());
  OpenJournals().push_back(this);
}

TKestrelTransaction::~TKestrelTransaction() {
  std::lock_guard guard(JournalsLock());
  std::vector<const TKestrelTransaction*>& journals = OpenJournals();
  journals.erase(std::remove(journals.begin(), journals.end(), this), journals.end());
}

const TKestrelTransaction::TTable* TKestrelTransaction::FindTable(
    const std::string& tableName) const {
  // Uses the same platform::SameText comparison as TableNo, so both find the one entry per table.
  const auto found = std::find_if(
      tables_.begin(), tables_.end(),
      [&tableName](const TTable& table) { return platform::SameText(table.Name, tableName); });
  return found != tables_.end() ? &*found : nullptr;
}

bool TKestrelTransaction::HasTable(const std::string& tableName) const {
  return FindTable(tableName) != nullptr;
}

bool TKestrelTransaction::OwnsRecord(const std::string& tableName, int64_t id) const {
  const TTable* table = FindTable(tableName);
  if (table == nullptr) {
    return false;
  }
  // Owned is only current once FollowJournal has processed every entry, so it must be called
  // before Owned is read.
  FollowJournal();
  return table->Owned.count(id) > 0;
}

bool TKestrelTransaction::FreedKeys(const std::string& tableName) const {
  const TTable* table = FindTable(tableName);
  if (table == nullptr) {
    return false;
  }
  FollowJournal();
  return table->FreedKeys;
}

void TKestrelTransaction::FollowJournal() const {
  // Followed lazily: only another session's change asks, so a bulk load
  // inside a transaction pays nothing for it.
  for (; ownedEntries_ < entries_.size(); ++ownedEntries_) {
    const TEntry& entry = entries_[ownedEntries_];
    const TTable& table = tables_[static_cast<std::size_t>(entry.TableNo)];
    const int64_t id = RecordIDToInt64(entry.ID);
    // An inserted record belongs to the transaction until it ends.
    if (entry.Kind == TKind::kInsert) {
      table.Owned.insert(id);
      continue;
    }
    if (entry.Kind == TKind::kDelete) {
      // A deleted record's ID is no longer owned, but the delete freed every key value the record
      // held whenever the table has a key column.
      table.Owned.erase(id);
      table.FreedKeys = table.FreedKeys || !table.KeyFields.empty();
      continue;
    }
    // An update owns the record, and it frees a key only if it changed a key column: SET ID = 5006
    // on a table keyed by ID sets FreedKeys, while SET VAL = 1 does not.
    table.Owned.insert(id);
    for (int fieldNo : entry.Old->FieldNos) {
      if (std::find(table.KeyFields.begin(), table.KeyFields.end(), fieldNo) !=
          table.KeyFields.end()) {
        table.FreedKeys = true;
      }
    }
  }
}

int32_t TKestrelTransaction::TableNo(TKestrelLocalCursor& cursor) {
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    // A name is the table's whatever its letter case: one entry, one set of
    // counters as at the first touch.
    if (tables_[i].Database == &cursor.Database() &&
        platform::SameText(tables_[i].Name, cursor.TableName())) {
      return static_cast<int32_t>(i);
    }
  }
  // The first touch snapshots the table's key fields and each auto-increment counter as it stood
  // then; Rollback restores these counters later.
  TTable table{&cursor.Database(), cursor.TableName(), {}, KeyFieldsOf(cursor), {}, false};
  const TKestrelFieldDefs& fields = cursor.TableFields();
  for (int i = 0; i < fields.Count(); ++i) {
    if (IsAutoIncDataType(fields.Items(i)->DataType())) {
      table.Counters.emplace_back(i, cursor.GetAutoincCurrentValue(i));
    }
  }
  // Other sessions read tables_ through HasTable under this lock, so a push_back that may
  // reallocate the vector must hold it too.
  std::lock_guard guard(JournalsLock());
  tables_.push_back(std::move(table));
  return static_cast<int32_t>(tables_.size() - 1);
}

void TKestrelTransaction::Inserted(int32_t tableNo, TKestrelRecordID id) {
  std::lock_guard guard(JournalsLock());
  entries_.push_back({TKind::kInsert, tableNo, id, nullptr});
}

void TKestrelTransaction::Updated(int32_t tableNo, TKestrelRecordID id, std::vector<int> fieldNos,
                                  std::vector<TKestrelVariant> oldValues) {
  // The TValues is built before the lock is taken, so only the push_back runs while other sessions
  // wait.
  auto old = std::make_unique<TValues>(TValues{std::move(fieldNos), std::move(oldValues)});
  std::lock_guard guard(JournalsLock());
  entries_.push_back({TKind::kUpdate, tableNo, id, std::move(old)});
}

void TKestrelTransaction::Deleted(int32_t tableNo, TKestrelRecordID id,
                                  std::vector<TKestrelVariant> values) {
  // No field list: the values are the whole record in field order, which AssignValues relies on.
  auto old = std::make_unique<TValues>(TValues{{}, std::move(values)});
  std::lock_guard guard(JournalsLock());
  entries_.push_back({TKind::kDelete, tableNo, id, std::move(old)});
}

void TKestrelTransaction::Rollback(TKestrelBaseSession& session) {
  // One cursor per table, opened on first need; a table that cannot open is marked unavailable and
  // its entries are skipped, so the other tables are still restored.
  std::vector<std::unique_ptr<TKestrelLocalCursor>> cursors(tables_.size());
  std::vector<bool> unavailable(tables_.size(), false);
  std::unique_ptr<EKestrelException> firstError;
  // Only the first failure is kept; a non-engine exception becomes an EKestrelException with
  // native code 0.
  const auto remember = [&firstError](const std::exception& error) {
    if (firstError == nullptr) {
      const auto* engineError = dynamic_cast<const EKestrelException*>(&error);
      firstError = engineError != nullptr ? std::make_unique<EKestrelException>(*engineError)
                                          : std::make_unique<EKestrelException>(error.what(), 0);
    }
  };
  const auto cursorFor = [&](int32_t tableNo) -> TKestrelLocalCursor* {
    const auto no = static_cast<std::size_t>(tableNo);
    if (cursors[no] == nullptr && !unavailable[no]) {
      try {
        auto cursor =
            std::make_unique<TKestrelLocalCursor>(*tables_[no].Database, session, tables_[no].Name);
        cursor->OpenTable();
        cursors[no] = std::move(cursor);
      } catch (const std::exception& error) {
        unavailable[no] = true;
        remember(error);
      }
    }
    return cursors[no].get();
  };
  // Where a record deleted in the transaction came back: the IDs its
  // earlier entries name are read through this map.
  std::map<std::pair<int32_t, int64_t>, TKestrelRecordID> moved;
  const auto current = [&moved](const TEntry& entry) {
    const auto found = moved.find({entry.TableNo, RecordIDToInt64(entry.ID)});
    return found != moved.end() ? found->second : entry.ID;
  };
  // Newest entry first, so each record steps back through its states in the reverse of the order
  // they were made.
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    TKestrelLocalCursor* cursor = cursorFor(entry->TableNo);
    if (cursor == nullptr) {
      continue;
    }
    const std::pair<int32_t, int64_t> key{entry->TableNo, RecordIDToInt64(entry->ID)};
    try {
      switch (entry->Kind) {
        case TKind::kInsert:
          // A record SeekRecord cannot find is skipped; only a failed Delete raises.
          if (cursor->SeekRecord(current(*entry)) && !cursor->Delete()) {
            RaiseCursorError(*cursor);
          }
          // Entries older than this insert that name the same ID are about an earlier record that
          // held it, so they must not follow the mapping.
          moved.erase(key);
          break;
        case TKind::kUpdate:
          if (cursor->SeekRecord(current(*entry))) {
            cursor->EditRecord();
            try {
              AssignValues(*cursor, entry->Old->FieldNos, entry->Old->Values);
              if (!cursor->Post(false)) {
                RaiseCursorError(*cursor);
              }
            } catch (...) {
              // Cancelling takes the cursor out of edit state, so the following entries can still
              // use it.
              cursor->CancelRecord();
              throw;
            }
          }
          break;
        case TKind::kDelete:
          // No defaults and no drawn auto-increment values: every field
          // gets its old value.
          cursor->InitRecord(false);
          try {
            AssignValues(*cursor, entry->Old->FieldNos, entry->Old->Values);
            if (!cursor->Post(true)) {
              RaiseCursorError(*cursor);
            }
          } catch (...) {
            cursor->CancelRecord();
            throw;
          }
          // Remembers where the record came back, for the older entries that name its old ID.
          moved[key] = cursor->CurrentRecordID();
          break;
      }
    } catch (const std::exception& error) {
      remember(error);
    }
  }
  // A second pass restores the counters and closes every table, including tables whose entries all
  // failed.
  for (std::size_t no = 0; no < tables_.size(); ++no) {
    TKestrelLocalCursor* cursor = cursorFor(static_cast<int32_t>(no));
    if (cursor == nullptr) {
      continue;
    }
    try {
      for (const auto& [fieldNo, value] : tables_[no].Counters) {
        // Values drawn since START by another session stay taken.
        int64_t restored = value;
        // An unchanged counter is restored directly, without a scan. In the tests, the counter
        // stood at 1 at START; this session drew 2 and another session drew 3. After the undo, 3
        // is the highest stored value, the counter is set to 3, and the next insert gets 4.
        if (cursor->GetAutoincCurrentValue(fieldNo) != value) {
          restored = std::max(value, HighestValue(*cursor, fieldNo));
        }
        cursor->SetAutoincValue(fieldNo, restored);
      }
      cursor->CloseTable();
    } catch (const std::exception& error) {
      remember(error);
    }
  }
  {
    // Cleared under the lock because other sessions read entries_ and tables_ under it; it also
    // runs when errors occurred, so a failed rollback still leaves an empty journal.
    std::lock_guard guard(JournalsLock());
    entries_.clear();
    tables_.clear();
    ownedEntries_ = 0;
  }
  if (firstError != nullptr) {
    // Raised only after every entry and counter has been tried.
    throw EKestrelException(*firstError);
  }
}

// Null both for a session that is not local and for a session with no open transaction.
TKestrelTransaction* FindTransaction(const TKestrelStatementContext& context) {
  TKestrelLocalSession* session = SessionOf(context);
  if (session == nullptr) {
    return nullptr;
  }
  return dynamic_cast<TKestrelTransaction*>(
      session->FindNamedObject(TKestrelTransaction::kObjectName));
}

void RefuseInsideTransaction(const TKestrelStatementContext& context) {
  if (FindTransaction(context) != nullptr) {
    throw EKestrelException("Cannot perform this operation inside a transaction",
                            kInsideTransaction);
  }
}

void RefuseInsideTransaction(const TKestrelStatementContext& context,
                             const std::string& tableName) {
  // This call already refuses the caller's own transaction, so the loop below in effect finds
  // other sessions' journals that name the table.
  RefuseInsideTransaction(context);
  std::lock_guard guard(JournalsLock());
  for (const TKestrelTransaction* journal : OpenJournals()) {
    if (journal->HasTable(tableName)) {
      throw EKestrelException("Error - cannot lock table in '%s' mode, table name = '%s'",
                              {std::string("RW"), tableName}, kTableInTransaction);
    }
  }
}

// Raises when any row the statement would touch belongs to another session's open transaction.
// With ids it checks just those IDs; without them it walks rows from First and stops at the first
// owned row.
void RefuseRecordsOfOtherTransactions(const TKestrelStatementContext& context,
                                      TKestrelLocalCursor& rows,
                                      const std::vector<TKestrelRecordID>* ids) {
  const TKestrelTransaction* own = FindTransaction(context);
  const std::string& tableName = rows.TableName();
  // Held for the whole check, because OwnsRecord runs FollowJournal, which updates the other
  // journal's derived sets.
  std::lock_guard guard(JournalsLock());
  std::vector<const TKestrelTransaction*> others;
  for (const TKestrelTransaction* journal : OpenJournals()) {
    if (journal != own && journal->HasTable(tableName)) {
      others.push_back(journal);
    }
  }
  if (others.empty()) {
    return;
  }
  const auto owned = [&](TKestrelRecordID id) {
    return std::any_of(others.begin(), others.end(), [&](const TKestrelTransaction* journal) {
      return journal->OwnsRecord(tableName, RecordIDToInt64(id));
    });
  };
  bool refused = false;
  if (ids != nullptr) {
    refused = std::any_of(ids->begin(), ids->end(), owned);
  } else {
    for (TKestrelNavigationResult found = rows.First();
         !refused && found == TKestrelNavigationResult::kFound; found = rows.Next()) {
      refused = owned(rows.CurrentRecordID());
    }
  }
  if (refused) {
    RaiseRecordsLocked(tableName);
  }
}

void RefuseKeysOfOtherTransactions(const TKestrelStatementContext& context,
                                   TKestrelLocalCursor& cursor, const std::vector<int>* targets) {
  const TKestrelTransaction* own = FindTransaction(context);
  const std::string& tableName = cursor.TableName();
  std::lock_guard guard(JournalsLock());
  bool freed = false;
  for (const TKestrelTransaction* journal : OpenJournals()) {
    // It is enough that any other open journal freed a key of this table.
    freed = freed || (journal != own && journal->FreedKeys(tableName));
  }
  if (!freed) {
    return;
  }
  // With no target list the change is refused whenever a key was freed; with one, it is refused
  // only when a target field is a key column, so UPDATE SET VAL passes while UPDATE SET ID does
  // not.
  if (targets != nullptr) {
    const std::vector<int> keyFields = KeyFieldsOf(cursor);
    const bool setsKey = std::any_of(targets->begin(), targets->end(), [&](int fieldNo) {
      return std::find(keyFields.begin(), keyFields.end(), fieldNo) != keyFields.end();
    });
    if (!setsKey) {
      return;
    }
  }
  RaiseRecordsLocked(tableName);
}

void StartTransaction(const TKestrelStatementContext& context) {
  // Only one transaction per session: a second START fails and names the database of the open one.
  if (TKestrelTransaction* open = FindTransaction(context)) {
    throw EKestrelException("Transaction already started in database '%s'", {open->DatabaseName()},
                            kAlreadyStarted);
  }
  TKestrelLocalSession* session = SessionOf(context);
  if (session == nullptr) {
    // A session that is not local cannot hold the transaction object.
    throw EKestrelException("Error - operation is not supported", 30199);
  }
  session->AddNamedObject(std::make_unique<TKestrelTransaction>(DatabaseLabel(context)));
}

void CommitTransaction(const TKestrelStatementContext& context) {
  // Outside a transaction every statement's changes are already kept: a
  // COMMIT there (a dump's closing one, a script's save point) has nothing
  // to do and succeeds, as it always did.
  if (FindTransaction(context) != nullptr) {
    SessionOf(context)->RemoveNamedObject(TKestrelTransaction::kObjectName);
  }
}

void RollbackTransaction(const TKestrelStatementContext& context) {
  // Throws kRollbackNotStarted when the session has no transaction; the result itself is not
  // needed.
  OpenTransaction(context, kRollbackNotStarted);
  RollbackSessionTransaction(*SessionOf(context));
}

// False for an unknown session or one with no open transaction; true once a journal was rolled
// back, even if that rollback then throws.
bool RollbackOpenTransaction(const std::string& sessionName) {
  TKestrelSession* session = TKestrelEngine::Instance().FindSession(sessionName);
  return session != nullptr && RollbackSessionTransaction(session->LocalSession());
}

bool HasOpenTransaction(const std::string& sessionName) {
  TKestrelSession* session = TKestrelEngine::Instance().FindSession(sessionName);
  return session != nullptr &&
         session->LocalSession().FindNamedObject(TKestrelTransaction::kObjectName) != nullptr;
}

bool RollbackSessionTransaction(TKestrelLocalSession& local) {
  auto* transaction =
      dynamic_cast<TKestrelTransaction*>(local.FindNamedObject(TKestrelTransaction::kObjectName));
  if (transaction == nullptr) {
    return false;
  }
  // The journal goes whatever the rollback meets: a connection that ends
  // must not leave it behind.
  std::unique_ptr<EKestrelException> error;
  try {
    transaction->Rollback(local);
  } catch (const EKestrelException& failure) {
    error = std::make_unique<EKestrelException>(failure);
  }
  // Removed before the error is rethrown, so the session can START again afterwards.
  local.RemoveNamedObject(TKestrelTransaction::kObjectName);
  if (error != nullptr) {
    throw EKestrelException(*error);
  }
  return true;
}

}  // namespace kestrel
