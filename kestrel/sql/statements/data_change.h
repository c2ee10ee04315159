#pragma once
// The statements that change rows: INSERT, UPDATE and DELETE.
//
// Each works on the target table through an engine cursor and is atomic: a
// statement that fails leaves the table's rows and auto-increment values as
// they were (the rows it had inserted are deleted again, the rows it had
// updated get their old values back). Inside a transaction a statement
// that completes hands what undoes it to the session's journal
// (transaction.h); one that fails has undone itself and hands nothing.
// Tokens after a statement's grammar are an error that changes nothing
// ("Unexpected token '%s' found at line %d, column %d", 30246), so a
// misspelt WHERE cannot widen a DELETE or an UPDATE to the whole table.

#include <memory>
#include <string>
#include <vector>

#include "kestrel/sql/statements/select.h"

namespace kestrel {

// Stores a value into a field of the cursor's record buffer: NULL clears the
// field; BLOB, MEMO and WIDEMEMO fields get the value's bytes (or text)
// through a BLOB stream; other fields take the value converted to their type.
// No value object: "Value is Null" (30359).
void AssignFieldValue(TKestrelLocalCursor& cursor, int fieldNo, const TKestrelVariant* value);

class TKestrelSQLInsert : public TKestrelSQLCommand {
 public:
  TKestrelSQLInsert(TKestrelLexer& lexer, const TKestrelStatementContext& context);
  void Execute(bool fetchResult, bool& readOnly, bool requestLive) override;

  std::string TableName;
  std::string Password;
  bool InMemory = false;
  std::vector<std::string> Columns;
  std::vector<std::unique_ptr<TKestrelExpression>> Values;
  std::unique_ptr<TKestrelSQLSelect> Select;

 private:
  void Parse();
  void ParseValues();
  void InsertValues(TKestrelLocalCursor& cursor);
  void InsertSelected(TKestrelLocalCursor& cursor);
  bool hasValues_ = false;
};

class TKestrelSQLUpdate : public TKestrelSQLCommand {
 public:
  TKestrelSQLUpdate(TKestrelLexer& lexer, const TKestrelStatementContext& context);
  void Execute(bool fetchResult, bool& readOnly, bool requestLive) override;

  std::string TableName;
  std::string Password;
  bool InMemory = false;
  std::vector<std::string> Columns;
  std::vector<std::unique_ptr<TKestrelExpression>> Values;
  std::unique_ptr<TKestrelSQLSelect> Select;

 private:
  void Parse();
};

class TKestrelSQLDelete : public TKestrelSQLCommand {
 public:
  TKestrelSQLDelete(TKestrelLexer& lexer, const TKestrelStatementContext& context);
  void Execute(bool fetchResult, bool& readOnly, bool requestLive) override;

  std::unique_ptr<TKestrelSQLSelect> Select;
};

}  // namespace kestrel
