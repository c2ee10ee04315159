#pragma once
// The definition statements (CREATE TABLE, DROP TABLE, ALTER TABLE, RENAME
// TABLE, CREATE INDEX, DROP INDEX) and the transaction words. They work
// through a table component on the target table; an ALTER that adds,
// drops or modifies columns restructures the table through a work table,
// so a failure leaves the table as it was. Inside a transaction each
// definition statement raises "Cannot perform this operation inside a
// transaction" (10926) and changes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/engine/adv_field_defs.h"
#include "kestrel/engine/table_place.h"
#include "kestrel/sql/statements/sql_command.h"

namespace kestrel {

// One column definition as written; Given says which settings it wrote.
struct TSQLFieldDef {
  enum TSetting : uint32_t {
    kType = 1,
    kNotNull = 2,
    kAutoinc = 4,
    kBlob = 8,
    kDefault = 16,
    kCheckMin = 32,
    kCheckMax = 64,
  };
  TKestrelAdvFieldDef Def;
  uint32_t Given = 0;
  bool PrimaryKey = false;
  bool Unique = false;
};

struct TKestrelIndexField {
  std::string FieldName;
  bool Descending = false;
  bool CaseInsensitive = false;
};

class TKestrelDDLTableManipulation : public TKestrelSQLCommand {
 public:
  using TKestrelSQLCommand::TKestrelSQLCommand;

  std::string DatabaseName;
  std::string TableName;
  std::vector<TSQLFieldDef> Columns;
  std::vector<TKestrelIndexField> PrimaryKey;
  std::string PrimaryKeyName;
  std::vector<std::string> UniqueColumns;
  bool InMemory = false;

 protected:
  // From the word before the table: [MEMORY] table. blankCode: nothing
  // follows; nameCode: no table name.
  void ParseTableName(int blankCode, int nameCode, int memoryNameCode);
  // From the "(" on: the elements up to and with the ")".
  void ParseElements();
  void ParseKeyConstraint();
  void ParseColumnDefinition();
  void ParseAutoincOptions(TSQLFieldDef& column);
  void ParseColumnOptions(TSQLFieldDef& column);
  // Rejects any token after the statement (30246).
  void RequireEnd();
  // A table component on the target, exclusive when asked.
  // The statement's table, in the query's memory database too when
  // useQueryMemory and the query runs there.
  TKestrelTablePlace Place(bool useQueryMemory) const;
};

class TKestrelDDLCreateTable : public TKestrelDDLTableManipulation {
 public:
  TKestrelDDLCreateTable(TKestrelLexer& lexer, const TKestrelStatementContext& context);
  void Execute(bool fetchResult, bool& readOnly, bool requestLive) override;
};

class TKestrelDDLDropTable : public TKestrelDDLTableManipulation {
 public:
  TKestrelDDLDropTable(TKestrelLexer& lexer, const TKestrelStatementContext& context);
  void Execute(bool fetchResult, bool& readOnly, bool requestLive) override;
};

class TKestrelDDLAlterTable : public TKestrelDDLTableManipulation {
 public:
  enum TAction : uint8_t { kAdd = 0, kDrop = 1, kModify = 2, kRenameColumn = 3, kRenameTo = 4 };
  TKestrelDDLAlterTable(TKestrelLexer& lexer, const TKestrelStatementContext& context,
                        bool renameTable = false);
  void Execute(bool fetchResult, bool& readOnly, bool requestLive) override;

  TAction Action = kAdd;
  std::vector<std::string> DropColumns;
  std::vector<std::string> OldColumnNames;
  std::vector<std::string> NewColumnNames;
  std::string NewTableName;

 private:
  void ParseAlter();
  void ParseRenameTable();
  void Restructure(const TKestrelTablePlace& place);
};

class TKestrelDDLCreateIndex : public TKestrelSQLCommand {
 public:
  TKestrelDDLCreateIndex(TKestrelLexer& lexer, const TKestrelStatementContext& context);
  void Execute(bool fetchResult, bool& readOnly, bool requestLive) override;

  bool Unique = false;
  bool IfNotExists = false;
  std::string IndexName;
  std::string TableName;
  bool InMemory = false;
  std::string Password;
  std::vector<TKestrelIndexField> Fields;
};

class TKestrelDDLDropIndex : public TKestrelSQLCommand {
 public:
  TKestrelDDLDropIndex(TKestrelLexer& lexer, const TKestrelStatementContext& context);
  void Execute(bool fetchResult, bool& readOnly, bool requestLive) override;

  bool IfExists = false;
  std::string TableName;
  std::string IndexName;
  std::string Password;
  bool InMemory = false;
};

}  // namespace kestrel
