#pragma once
// A session's transaction, as START TRANSACTION, COMMIT and ROLLBACK see
// it: an undo journal kept in the session's named objects from START until
// COMMIT forgets it or ROLLBACK plays it back.
//
// Changes inside a transaction are applied at once, so later statements
// (of this session and of any other that reads the same tables) see them.
// Each INSERT, UPDATE and DELETE that completes adds what undoes it: an
// inserted record its record ID, an updated one its ID and the old values
// of the fields it set, a deleted one its values. A table's auto-increment
// counters are kept as they were when the transaction first touched it. A
// failed statement has put itself back already and adds nothing.
//
// ROLLBACK walks the journal backwards through the ordinary record
// operations, so indexes and BLOB values follow the records. A deleted
// record comes back under a new record ID; the entries before it that name
// the old ID are mapped to the new one. Record IDs, and so the order of a
// scan without ORDER BY, may therefore differ from those at START.
//
// Table management (CREATE, DROP, ALTER and RENAME TABLE, CREATE and DROP
// INDEX) is refused inside a transaction, and in every other session on a
// table an open transaction has changed, so the tables the journal names
// keep their definitions (fields, record IDs) until it ends.
//
// A record a transaction inserted or updated is its own until it ends:
// another session's UPDATE or DELETE that would change it is refused. A
// unique key it freed (a deleted record's, an updated key column's) stays
// free for its ROLLBACK: another session's INSERT into the table, or
// UPDATE of a key column, is refused until it ends.
//
// Other sessions may insert into a table while a transaction is open: the
// auto-increment counters go back to their values at START, but never
// below the highest value a remaining record holds.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kestrel/storage/cursors/cursor.h"
#include "kestrel/storage/cursors/session.h"
#include "kestrel/storage/values/variant.h"

namespace kestrel {

struct TKestrelStatementContext;

class TKestrelTransaction : public TKestrelSessionNamedObject {
 public:
  // The name the journal has among the session's named objects; no
  // sequence can be called so.
  static constexpr const char* kObjectName = "\x01transaction";

  explicit TKestrelTransaction(std::string databaseName);
  ~TKestrelTransaction() override;
  TKestrelTransaction(const TKestrelTransaction&) = delete;
  TKestrelTransaction& operator=(const TKestrelTransaction&) = delete;
  const std::string& DatabaseName() const { return databaseName_; }

  // The journal's number for the cursor's table; the first call for a table
  // keeps its auto-increment counters. REQUIRES: the cursor is open and
  // the statement has not changed the table yet.
  int32_t TableNo(TKestrelLocalCursor& cursor);
  void Inserted(int32_t tableNo, TKestrelRecordID id);
  // fieldNos[i] held oldValues[i] (owned copies).
  void Updated(int32_t tableNo, TKestrelRecordID id, std::vector<int> fieldNos,
               std::vector<TKestrelVariant> oldValues);
  // The record's every field, in field order (owned copies).
  void Deleted(int32_t tableNo, TKestrelRecordID id, std::vector<TKestrelVariant> values);
  std::size_t EntryCount() const { return entries_.size(); }
  // Whether the journal names the table (any letter case).
  bool HasTable(const std::string& tableName) const;
  // Whether the record of the table is one the transaction inserted or
  // updated (and has not deleted since).
  bool OwnsRecord(const std::string& tableName, int64_t id) const;
  // Whether the transaction deleted a record of the table, or updated a
  // column of one of its unique keys: its ROLLBACK puts such keys back.
  bool FreedKeys(const std::string& tableName) const;

  // Undoes every entry, last first, then puts the counters back. Goes on
  // past a change that cannot be undone (a table another session dropped)
  // and raises the first such error at the end.
  void Rollback(TKestrelBaseSession& session);

 private:
  enum class TKind : uint8_t { kInsert, kUpdate, kDelete };
  struct TValues {
    std::vector<int> FieldNos;  // empty: every field in order
    std::vector<TKestrelVariant> Values;
  };
  struct TEntry {
    TKind Kind;
    int32_t TableNo;
    TKestrelRecordID ID;
    std::unique_ptr<TValues> Old;  // null for an insert
  };
  struct TTable {
    TKestrelDatabaseData* Database;
    std::string Name;
    std::vector<std::pair<int, int64_t>> Counters;  // field number, value at first touch
    std::vector<int> KeyFields;                     // the columns of its unique and primary keys
    // Records inserted or updated and still there, and whether a key was
    // freed, as of ownedEntries_.
    mutable std::unordered_set<int64_t> Owned;
    mutable bool FreedKeys = false;
  };
  const TTable* FindTable(const std::string& tableName) const;
  // Brings the tables' Owned and FreedKeys up to the journal's end.
  void FollowJournal() const;

  std::string databaseName_;
  std::vector<TTable> tables_;
  std::vector<TEntry> entries_;
  // The entries the tables' Owned sets include. The journals' lock guards
  // entries_ and tables_ against the other sessions that read them.
  mutable std::size_t ownedEntries_ = 0;
};

// START TRANSACTION: "Transaction already started in database '%s'"
// (10925) when the session has one.
void StartTransaction(const TKestrelStatementContext& context);
// COMMIT keeps every change and ends the transaction; without one it does
// nothing. ROLLBACK undoes them and ends it, also when the undo met an
// error (raised after); without one: "Transaction is not started in
// database '%s'" (10924).
void CommitTransaction(const TKestrelStatementContext& context);
void RollbackTransaction(const TKestrelStatementContext& context);
// The session's open transaction, or null.
TKestrelTransaction* FindTransaction(const TKestrelStatementContext& context);
// "Cannot perform this operation inside a transaction" (10926) when the
// context's session has one open.
void RefuseInsideTransaction(const TKestrelStatementContext& context);
// The same, then "Error - cannot lock table in 'RW' mode, table name =
// '%s'" (10927) when an open transaction of any session has changed the
// table: its ROLLBACK needs the table as it was.
void RefuseInsideTransaction(const TKestrelStatementContext& context, const std::string& tableName);
// "Error - cannot lock table in 'IRW' mode, table name = '%s'" (10677)
// when an open transaction of another session owns one of the records an
// UPDATE or DELETE of the context's session is about to change: ids, or
// every record rows sees when null.
void RefuseRecordsOfOtherTransactions(const TKestrelStatementContext& context,
                                      TKestrelLocalCursor& rows,
                                      const std::vector<TKestrelRecordID>* ids);
// The same message and code when an open transaction of another session
// freed a unique key of the cursor's table (see FreedKeys) and the
// context's session is about to INSERT into it (targets null) or UPDATE
// the target columns, one of them a key column.
void RefuseKeysOfOtherTransactions(const TKestrelStatementContext& context,
                                   TKestrelLocalCursor& cursor, const std::vector<int>* targets);
// Rolls back the named session's open transaction, if it has one: for a
// connection or a shell that ends without COMMIT. True when there was one.
bool RollbackOpenTransaction(const std::string& sessionName);
// Whether the named session has a transaction open.
bool HasOpenTransaction(const std::string& sessionName);
bool RollbackSessionTransaction(TKestrelLocalSession& session);

}  // namespace kestrel
