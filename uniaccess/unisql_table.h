#pragma once
// TUniSQLTable: the editable dataset over one table. Every posted insert,
// posted edit and delete becomes one SQL statement run at once through the
// installed backend. Names go into statements through the backend's
// quoting, values through FieldSqlLiteral.
//
// A row is found by its key (KeyWhere): the primary key, or else a unique
// index over NOT NULL columns; a table without either is searched by every
// column's exact value, and the statement changes one row at most, so that
// of two identical rows one changes. Where the dialect has no one-row clause
// (SQL Server's rewriting, Kestrel), such a row is edited or deleted only
// when no other row holds the same values: the statement would change every
// one of them while the grid shows one. Such a table with columns the
// dataset leaves out (BLOBs) cannot be edited or deleted from either: those
// columns may be all that tells its rows apart.
//
// A write is done only when the server says so: a statement that fails, or
// changes no row, raises EDatabaseError with the server's text or "the row
// was changed or deleted by someone else; refresh", and leaves the cache,
// the record count and the edit as they were (the edit stays open, as any
// failed post). A write that found no row means the grid's row is stale:
// a delete reads the rows again at once, a failed edit when it is
// cancelled, so that the grid shows what a fresh SELECT gives. Posted and
// deleted rows show through the ChangeCache without a new query; after 100
// entries the table is read again at the same record.
//
// The dataset's Filter and Filtered are the table's WHERE condition: they
// shape the statement of the next open.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/string_list.h"
#include "uniaccess/unisql_dataset.h"

namespace uniaccess {

// Said when a write found no row to change.
inline constexpr const char* kRowChangedElsewhere =
    "the row was changed or deleted by someone else; refresh";
// Said, with the columns, when a row of a table without a key cannot be
// named by its values because the dataset leaves some columns out.
inline constexpr const char* kRowNotNamed =
    "A row of this table cannot be told from the others: it has no key, and these columns are "
    "not shown: ";
// Said when a row of a table without a key has a twin that a write without
// a one-row clause would change too.
inline constexpr const char* kRowsAlike =
    "A row of this table cannot be told from the others: it has no key, and another row holds "
    "the same values";
// Said when the rows holding a keyless row's values could not be counted.
inline constexpr const char* kRowsNotCounted =
    "Whether another row holds the same values could not be checked; nothing was written";

class TUniSQLTable : public Tunisqldataset {
 public:
  TUniSQLTable() = default;
  ~TUniSQLTable() override;

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  // The table's name as the server knows it (unquoted).
  const std::string& Tablename() const { return tablename_; }
  void SetTablename(std::string name) { tablename_ = std::move(name); }
  const std::string& IndexFields() const { return indexFields_; }
  void SetIndexFields(std::string fields) { indexFields_ = std::move(fields); }
  const std::string& AutoIncField() const { return autoIncField_; }
  void SetAutoIncField(std::string name) { autoIncField_ = std::move(name); }

  // "SELECT * FROM <table>", the WHERE line and the ORDER BY line.
  std::string OpenStatement() const;
  // The WHERE clause that names the current record: by its key columns when
  // the table has a key, otherwise by every column's exact value, followed
  // by the backend's one-row limit, ";" and CR LF. Raises EDatabaseError
  // when the table has no key and columns the dataset does not carry.
  std::string KeyWhere() const;
  // The columns KeyWhere names a row by, as read at the last open; empty
  // when the table has no key (every column is compared).
  const std::vector<std::string>& KeyColumns() const { return keyColumns_; }
  // The indexes of the table, as the backend lists them for the tree.
  platform::StringList GetIndexNames();
  // The indexes of the table with their columns, for the statements built
  // from them.
  std::vector<IndexInfo> GetIndexes();
  // A name quoted as the installed backend writes it.
  std::string QuotedName(std::string_view name) const;
  // Passes the component's own messages through the interface translation.
  void SetMessageTranslator(std::function<std::string(std::string_view)> translator) {
    translator_ = std::move(translator);
  }
  // Each column of the table with its type as the server declares it, in
  // column order; empty when the backend cannot tell.
  using ColumnType = Backend::ColumnType;
  std::vector<ColumnType> ColumnTypes();
  // Bulk inserts, for imports: while on, posted new records gather into
  // multi-row INSERTs sent about a megabyte at a time, the server storing
  // one batch while the next gathers, and the rows are not kept for the
  // grid; a reopen keeps the fields and asks the server nothing (the table
  // opened first when the bulk insert began opens without its rows), and
  // the rows are read again once when it ends. The
  // rows are stored as given: a 0 in an AUTO_INCREMENT column stays 0. A
  // batch that fails raises, with the server's text, at the next post that
  // sends a batch, the next reopen or the end; its rows are not stored. A
  // table whose auto-increment column the client numbers itself posts row
  // by row as usual.
  void BeginBulkInsert();
  // Sends what is gathered (raising when it fails) and reads the rows again.
  void EndBulkInsert();
  // The SQL literal of a field's value for the installed backend, as the
  // table's own write statements carry it (see sql_literals.h).
  // REQUIRES: the table is open.
  std::string FieldLiteral(const dataset::TField& field) const;

 protected:
  void PrepareStatement() override;
  void InternalOpen() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalPostCompleted() override {
    if (!bulk_)
      FlushCacheWhenFull();
  }
  void InternalDeleteCompleted() override { FlushCacheWhenFull(); }
  void InternalCancelCompleted() override;
  bool GetCanModify() const override { return !readOnly_; }

 private:
  // Whether a field carries a value that statements read and write.
  bool Writable(const dataset::TField& field) const;
  // Whether an INSERT gives the field's value: a column the server
  // computes (generated) takes none.
  bool Inserted(const dataset::TField& field) const;
  // Whether the field's value is SQL NULL (an empty number text included).
  bool NullValue(const dataset::TField& field) const;
  std::string KeyItem(const dataset::TField& field) const;
  // A message of the component, through the interface translation.
  std::string Translated(const char* text) const;
  void ReadKeyColumns();
  // "a=1 and b IS NULL": the conditions KeyWhere names the row by.
  std::string KeyConditions() const;
  // Raises EDatabaseError (kRowsAlike) when the table has no key, the
  // dialect no one-row clause, and another row holds the current one's
  // values: a write would change them all.
  void RefuseRowsAlike();
  int64_t NextAutoIncNumber(class TUniSQLQuery& helper);
  // Runs a write; raises EDatabaseError when it failed or changed no row.
  void RunWrite(const std::string& statement);
  [[noreturn]] void WriteFailed(const std::string& text);
  void StoreInCache(int row);
  // Sends the gathered bulk INSERT, if any, after the answer to the one
  // sent before it.
  void SendBulk();
  // Waits for the answer to the bulk INSERT sent last, if any; raises when
  // it failed or stored fewer rows than it carried, dropping the rows
  // gathered since.
  void FinishBulk();
  // The backend's session settings that start (false) or end (true) a bulk
  // insert; raises when the server refuses one.
  void RunSessionSettings(bool restore);
  void FlushCacheWhenFull();
  // Reads the rows again from the server and returns to the same record
  // number, or the last record when fewer remain.
  void ReadAgain();

  bool readOnly_ = false;
  std::string tablename_;
  std::string indexFields_;
  std::string autoIncField_;
  std::string keyWhere_;
  std::vector<std::string> keyColumns_;
  // Each field's literal when the edit began (empty for fields not
  // written): a post writes only the fields whose literal changed.
  std::vector<std::string> editedFrom_;
  // Without a key: the table's columns the dataset does not carry, which
  // keep KeyWhere from naming a row ("a, b"); empty when none.
  std::string uncarriedColumns_;
  // The table's generated columns, which the server computes.
  std::vector<std::string> generatedColumns_;
  // The last write found no row to change: the grid's row is stale.
  bool rowGone_ = false;
  bool bulk_ = false;
  std::string bulkNames_;   // the column list of the gathered rows
  std::string bulkValues_;  // "(...),(...)"
  int64_t bulkRows_ = 0;
  int64_t sentRows_ = 0;   // rows of the batch sent and not yet answered
  std::string bulkTable_;  // the table open when the bulk insert began
  std::function<std::string(std::string_view)> translator_;
};

}  // namespace uniaccess
