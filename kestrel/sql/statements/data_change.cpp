#include "kestrel/sql/statements/data_change.h"

#include <cmath>
#include <cstring>

#include "kestrel/sql/expressions/cursor_filter.h"
#include "kestrel/sql/expressions/date_arithmetic.h"
#include "kestrel/sql/operators/table_operator.h"
#include "kestrel/sql/statements/transaction.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

namespace {

using TT = TTokenType;
using RW = TReservedWord;

constexpr const char* kTableNameExpected = kTableNameExpectedMessage;
constexpr const char* kUnexpectedToken = kUnexpectedTokenMessage;
constexpr int kLeftoverToken = 30246;
constexpr int kCountMismatch = 30360;
constexpr int kNotOneTable = 30361;
constexpr int kNamedTwice = 30363;
constexpr int kValueDoesNotFit = 30365;

// What a failed statement must put back: the auto-increment counters of the
// target table as they were before it started.
class TAutoincSnapshot {
 public:
  explicit TAutoincSnapshot(TKestrelLocalCursor& cursor) : cursor_(cursor) {
    const TKestrelFieldDefs& fields = cursor.TableFields();
    for (int i = 0; i < fields.Count(); ++i) {
      if (IsAutoIncDataType(fields.Items(i)->DataType())) {
        values_.push_back({i, cursor.GetAutoincCurrentValue(i)});
      }
    }
  }
  void Restore() {
    for (const auto& [fieldNo, value] : values_) {
      cursor_.SetAutoincValue(fieldNo, value);
    }
  }

 private:
  TKestrelLocalCursor& cursor_;
  std::vector<std::pair<int, int64_t>> values_;
};

// The auto-increment values a statement wrote itself into the record it
// posts next: field number and value.
std::vector<std::pair<int, int64_t>> GivenAutoincValues(TKestrelLocalCursor& cursor,
                                                        const std::vector<int>& fieldNos) {
  std::vector<std::pair<int, int64_t>> given;
  for (int fieldNo : fieldNos) {
    if (IsAutoIncDataType(cursor.Field(fieldNo).DataType())) {
      const TKestrelVariant value = cursor.FieldValue(fieldNo);
      if (!value.IsNull()) {
        given.emplace_back(fieldNo, value.AsLargeInt());
      }
    }
  }
  return given;
}

// Moves each sequence past the value the statement gave its field, so that
// it does not give that value again.
void MoveAutoincPast(TKestrelLocalCursor& cursor,
                     const std::vector<std::pair<int, int64_t>>& given) {
  for (const auto& [fieldNo, value] : given) {
    if (cursor.Field(fieldNo).Increment > 0 && value > cursor.GetAutoincCurrentValue(fieldNo)) {
      cursor.SetAutoincValue(fieldNo, value);
    }
  }
}

int FieldNumber(const TKestrelLocalCursor& cursor, const std::string& name) {
  const int fieldNo = cursor.TableFields().IndexOf(name);
  if (fieldNo < 0) {
    throw EKestrelException("Field '%s' not found", {name}, 30349);
  }
  return fieldNo;
}

[[noreturn]] void RaisePostError(const TKestrelLocalCursor& cursor) {
  throw EKestrelException(cursor.ErrorMessage(), cursor.ErrorNativeCode());
}

std::unique_ptr<TKestrelLocalCursor> OpenTarget(const TKestrelStatementContext& context,
                                                const std::string& tableName, bool inMemory) {
  auto cursor = std::make_unique<TKestrelLocalCursor>(context.Database("", inMemory),
                                                      *context.Operators.Session, tableName);
  cursor->OpenTable();
  return cursor;
}

// UPDATE and DELETE run on the rows of one table that a generated SELECT
// finds; anything that would make that SELECT read another table or a copy
// of the rows (an alias, a join, grouping, ordering, TOP, DISTINCT, INTO)
// is refused, since the rows found would not be the table's.
void CheckSingleTable(const TKestrelSQLSelect& select, const TToken& statement) {
  const bool plain = select.TableRefs.size() == 1 && !select.TableRefs.front()->IsJoin &&
                     select.TableRefs.front()->Alias.empty() && select.GroupBy.empty() &&
                     select.Having == nullptr && select.OrderBy.empty() &&
                     select.OrderByIndex.empty() && select.TopCount < 0 && !select.Distinct &&
                     select.IntoTable.empty();
  if (!plain) {
    throw EKestrelException(
        "%s works on the rows of one table: an alias, a join, INTO, GROUP BY, ORDER BY or TOP is "
        "not allowed, line %d, column %d",
        {statement.Text, statement.LineNum, statement.ColumnNum}, kNotOneTable);
  }
}

TToken MakeToken(TT type, RW word, const char* text, const TToken& at) {
  TToken token;
  token.TokenType = type;
  token.ReservedWord = word;
  token.Text = text;
  token.LineNum = at.LineNum;
  token.ColumnNum = at.ColumnNum;
  return token;
}

// Rewrites the statement's tokens into "SELECT * FROM [MEMORY] table" and
// the tokens from rest on, and leaves the lexer on the first one.
void RewriteAsSelect(TKestrelLexer& lexer, const TToken& tableToken, bool inMemory, int32_t rest) {
  TSQLCommand& command = lexer.Command();
  const TToken& first = command.Tokens.front();
  std::vector<TToken> tokens;
  tokens.push_back(MakeToken(TT::tktReservedWord, RW::kSelect, "select", first));
  tokens.push_back(MakeToken(TT::tktString, RW::kNoWord, "*", first));
  tokens.push_back(MakeToken(TT::tktReservedWord, RW::kFrom, "from", first));
  if (inMemory) {
    tokens.push_back(MakeToken(TT::tktReservedWord, RW::kMemory, "MEMORY", first));
  }
  TToken table = tableToken;
  table.TokenType = TT::tktString;
  table.ReservedWord = RW::kNoWord;
  tokens.push_back(table);
  tokens.insert(tokens.end(), command.Tokens.begin() + rest, command.Tokens.end());
  command.Tokens = std::move(tokens);
  TToken current;
  lexer.SetCurrentTokenNo(0, current);
}

// The live cursor over the rows a generated SELECT found: the table
// operator's own cursor, filtered by the condition (no second cursor is
// opened on the table for it).
TKestrelLocalCursor& LiveRows(TKestrelSQLSelect& select) {
  bool readOnly = true;
  select.Execute(true, readOnly, true);
  auto* table = dynamic_cast<TKestrelAOTable*>(select.Tree());
  if (table == nullptr || !table->IsLive()) {
    throw EKestrelException("Error - cannot lock table in '%s' mode, table name = '%s'",
                            {std::string("IRW"), std::string()}, 10677);
  }
  TKestrelLocalCursor& rows = table->BaseCursor();
  rows.SetReadOnly(false);
  return rows;
}

// A record a DELETE inside a transaction removes: its ID and every field's
// value (owned), for the journal.
struct TDeletedRecord {
  TKestrelRecordID ID;
  std::vector<TKestrelVariant> Values;
};

std::vector<TDeletedRecord> VisibleRecords(TKestrelLocalCursor& rows) {
  const int fieldCount = rows.TableFields().Count();
  std::vector<TDeletedRecord> deleted;
  TKestrelVariant value;
  for (TKestrelNavigationResult found = rows.First(); found == TKestrelNavigationResult::kFound;
       found = rows.Next()) {
    TDeletedRecord record{rows.CurrentRecordID(), {}};
    record.Values.reserve(static_cast<std::size_t>(fieldCount));
    for (int fieldNo = 0; fieldNo < fieldCount; ++fieldNo) {
      ReadCursorField(rows, fieldNo, value);
      TKestrelVariant copy;
      copy.Assign(value, true);
      record.Values.push_back(std::move(copy));
    }
    deleted.push_back(std::move(record));
  }
  return deleted;
}

// Whether a moment field (DATE, TIME, DATETIME) takes a value: text that
// reads as a moment of the field's type, a moment of that type, a DATE
// into a DATETIME, and a DATETIME at midnight into a DATE; never a number
// (a day or millisecond count is no moment a user wrote), never a date as
// a time of day or the reverse. What it takes must also be a real moment
// once converted (a day number far beyond any calendar fails every later
// read of the row).
bool MomentFits(TKestrelStorageType target, const TKestrelVariant& value) {
  using ST = TKestrelStorageType;
  const ST source = value.DataType();
  const bool sameKind =
      source == target || IsTextOrMemoType(source) ||
      (source == ST::kDate && target == ST::kDateTime) ||
      (source == ST::kDateTime && target == ST::kDate && value.AsDateTimePair().time == 0);
  if (!sameKind) {
    return false;
  }
  try {
    TKestrelVariant moment = value;
    moment.ConvertTo(target);
    moment.ConvertTo(ST::kString);  // fails for no real moment
  } catch (const EKestrelException&) {
    return false;
  }
  return true;
}

// Whether an integer field takes a value: anything but a number with a
// fraction, which would be cut (1.5 stored as 1); a whole float is the
// integer it equals.
bool WholeNumberFits(const TKestrelVariant& value) {
  using ST = TKestrelStorageType;
  const ST source = value.DataType();
  if (source != ST::kSingle && source != ST::kFloat && source != ST::kExtended &&
      source != ST::kCurrency) {
    return true;
  }
  const long double number = value.AsExtended();
  return std::isfinite(number) && std::trunc(number) == number;
}

// The one rule for what a field takes from INSERT and UPDATE beyond the
// value layer's conversion: a value that would be stored as something else
// than what it is is refused, naming the field, before the record changes.
void RefuseUnfitValue(const TKestrelFieldDef& field, const TKestrelVariant& value) {
  if (value.IsNull()) {
    return;
  }
  const TKestrelStorageType target = field.StorageType();
  const bool fits = IsMomentStorageType(target)    ? MomentFits(target, value)
                    : IsIntegerStorageType(target) ? WholeNumberFits(value)
                                                   : true;
  if (!fits) {
    throw EKestrelException("Value does not fit field '%s' of type %s",
                            {field.Name, std::string(DataTypeName(field.DataType()))},
                            kValueDoesNotFit);
  }
}

}  // namespace

void AssignFieldValue(TKestrelLocalCursor& cursor, int fieldNo, const TKestrelVariant* value) {
  if (value == nullptr) {
    throw EKestrelException("Value is Null", 30359);
  }
  const TKestrelFieldDef& field = cursor.Field(fieldNo);
  if (value->IsNull() && IsBlobStorageType(field.StorageType())) {
    SetFieldNull(cursor.RecordBuffer(), fieldNo, true);
    return;
  }
  RefuseUnfitValue(field, *value);
  WriteCursorField(cursor, fieldNo, *value);
}

// INSERT ----------------------------------------------------------------------

TKestrelSQLInsert::TKestrelSQLInsert(TKestrelLexer& lexer, const TKestrelStatementContext& context)
    : TKestrelSQLCommand(lexer, context) {
  Parse();
}

void TKestrelSQLInsert::Parse() {
  const std::initializer_list<TT> words = {TT::tktString, TT::tktQuotedString,
                                           TT::tktBracketedString, TT::tktReservedWord};
  TToken last = Token;
  if (!ReadNext()) {
    throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                            {last.LineNum, last.ColumnNum}, 30205);
  }
  if (!IsWord(RW::kInto)) {
    FailExpected("INTO", 30206);
  }
  ExpectNext(words, 30207, kTableNameExpected);
  if (IsWord(RW::kMemory)) {
    InMemory = true;
    ExpectNext(words, 30208, kTableNameExpected);
  }
  TableName = Token.Text;
  last = Token;
  if (!ReadNext()) {
    throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                            {last.LineNum, last.ColumnNum}, 30209);
  }
  if (IsWord(RW::kPassword)) {
    ExpectNext({TT::tktQuotedString}, 30210,
               "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line "
               "%d, column %d");
    Password = Token.Text;
    last = Token;
    if (!ReadNext()) {
      throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                              {last.LineNum, last.ColumnNum}, 30211);
    }
  }
  if (Token.TokenType == TT::tktLeftParenthesis) {
    for (;;) {
      ExpectNext(words, 2156, "Field name expected, but '%s' found at line %d, column %d");
      for (const std::string& column : Columns) {
        if (platform::SameText(column, Token.Text)) {
          Fail("Field '%s' named twice in the column list at line %d, column %d", kNamedTwice);
        }
      }
      Columns.push_back(Token.Text);
      ExpectNext({TT::tktComma, TT::tktRightParenthesis}, 30212,
                 "')' or ',' symbol expected, but '%s' found at line %d, column %d");
      if (Token.TokenType == TT::tktRightParenthesis) {
        break;
      }
    }
    // A column list without values inserts one record at its defaults.
    ReadNext();
  }
  if (IsWord(RW::kValues)) {
    ExpectNext({TT::tktLeftParenthesis}, 30214,
               "'(' symbol expected, but '%s' found at line %d, column %d");
    ParseValues();
  } else if (IsWord(RW::kSelect)) {
    Select = std::make_unique<TKestrelSQLSelect>(lexer_, context_);
    ReadCurrent();
  }
  if (HasToken()) {
    Fail(kUnexpectedToken, kLeftoverToken);
  }
}

void TKestrelSQLInsert::ParseValues() {
  hasValues_ = true;
  for (;;) {
    const TToken before = Token;
    if (!ReadNext()) {
      throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                              {before.LineNum, before.ColumnNum}, 30203);
    }
    std::unique_ptr<TKestrelExpression> value = context_.NewExpression();
    value->ParseValue(lexer_);
    if (value->IsEmpty()) {
      ReadCurrent();
      Fail("Error parsing parameter '%s' at line %d, column %d", 30357);
    }
    Values.push_back(std::move(value));
    if (!ReadCurrent()) {
      throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                              {before.LineNum, before.ColumnNum}, 30203);
    }
    if (Token.TokenType == TT::tktRightParenthesis) {
      ReadNext();
      return;
    }
    if (Token.TokenType != TT::tktComma) {
      Fail("')' or ',' symbol expected, but '%s' found at line %d, column %d", 30212);
    }
  }
}

void TKestrelSQLInsert::Execute(bool, bool&, bool) {
  rowsAffected_ = 0;
  std::unique_ptr<TKestrelLocalCursor> cursor =
      OpenTarget(context_, TableName, InMemory || context_.InMemory);
  RefuseKeysOfOtherTransactions(context_, *cursor, nullptr);
  if (Select != nullptr) {
    InsertSelected(*cursor);
  } else {
    InsertValues(*cursor);
  }
  cursor->CloseTable();
}

void TKestrelSQLInsert::InsertValues(TKestrelLocalCursor& cursor) {
  // Names and values pair up one to one; a list of names that does not
  // match the values is an error rather than a fill by position.
  if (!Columns.empty() && hasValues_ && Columns.size() != Values.size()) {
    throw EKestrelException("INSERT names %d columns but gives %d values",
                            {static_cast<int>(Columns.size()), static_cast<int>(Values.size())},
                            kCountMismatch);
  }
  std::vector<int> targets;
  for (std::size_t i = 0; i < Values.size(); ++i) {
    const int fieldNo = Columns.empty() ? static_cast<int>(i) : FieldNumber(cursor, Columns[i]);
    if (fieldNo >= cursor.TableFields().Count()) {
      throw EKestrelException("Invalid field number - FieldNo = %d, FieldCount = %d",
                              {fieldNo, cursor.TableFields().Count()}, 10937);
    }
    targets.push_back(fieldNo);
  }
  TKestrelTransaction* transaction = FindTransaction(context_);
  const int32_t tableNo = transaction != nullptr ? transaction->TableNo(cursor) : -1;
  TAutoincSnapshot autoinc(cursor);
  cursor.InitRecord(true);
  try {
    for (std::size_t i = 0; i < Values.size(); ++i) {
      const TKestrelFieldDef& field = cursor.Field(targets[i]);
      const TKestrelVariant* value = Values[i]->Evaluate(true);
      if (value == nullptr) {
        throw EKestrelException("Parameter Value undefined (FieldName='%s', Type='%s')",
                                {field.Name, std::string(DataTypeName(field.DataType()))}, 30356);
      }
      AssignFieldValue(cursor, targets[i], value);
    }
    const std::vector<std::pair<int, int64_t>> given = GivenAutoincValues(cursor, targets);
    if (!cursor.Post(true)) {
      RaisePostError(cursor);
    }
    MoveAutoincPast(cursor, given);
  } catch (...) {
    cursor.CancelRecord();
    autoinc.Restore();
    throw;
  }
  if (transaction != nullptr) {
    transaction->Inserted(tableNo, cursor.CurrentRecordID());
  }
  rowsAffected_ = 1;
}

void TKestrelSQLInsert::InsertSelected(TKestrelLocalCursor& cursor) {
  bool readOnly = true;
  Select->Execute(true, readOnly, false);
  std::unique_ptr<TKestrelLocalCursor> rows = Select->GetResultCursor();
  if (rows == nullptr) {
    return;
  }
  const std::vector<int> projection = rows->Projection();
  // The SELECT's columns go to the fields by position: to the named fields
  // with a column list, to the table's fields in order without one, as in
  // every SQL engine (a computed column has no name to match by).
  const std::size_t fieldCount =
      Columns.empty() ? static_cast<std::size_t>(cursor.TableFields().Count()) : Columns.size();
  if (!Columns.empty() && fieldCount != projection.size()) {
    throw EKestrelException("INSERT names %d columns but gives %d values",
                            {static_cast<int>(fieldCount), static_cast<int>(projection.size())},
                            kCountMismatch);
  }
  if (fieldCount != projection.size()) {
    throw EKestrelException(
        "INSERT into table '%s' of %d fields gives %d values",
        {TableName, static_cast<int>(fieldCount), static_cast<int>(projection.size())},
        kCountMismatch);
  }
  std::vector<std::pair<int, int>> pairs;  // result field, table field
  for (std::size_t i = 0; i < projection.size(); ++i) {
    const int fieldNo = Columns.empty() ? static_cast<int>(i) : FieldNumber(cursor, Columns[i]);
    pairs.emplace_back(projection[i], fieldNo);
  }
  std::vector<int> targets;
  for (const auto& pair : pairs) {
    targets.push_back(pair.second);
  }
  TKestrelTransaction* transaction = FindTransaction(context_);
  const int32_t tableNo = transaction != nullptr ? transaction->TableNo(cursor) : -1;
  TAutoincSnapshot autoinc(cursor);
  std::vector<std::vector<uint8_t>> inserted;
  TKestrelVariant value;
  try {
    for (TKestrelNavigationResult found = rows->First(); found == TKestrelNavigationResult::kFound;
         found = rows->Next()) {
      cursor.Session().CheckCancelled();
      cursor.InitRecord(true);
      try {
        for (const auto& [from, to] : pairs) {
          ReadCursorField(*rows, from, value);
          AssignFieldValue(cursor, to, &value);
        }
        const std::vector<std::pair<int, int64_t>> given = GivenAutoincValues(cursor, targets);
        if (!cursor.Post(true)) {
          RaisePostError(cursor);
        }
        MoveAutoincPast(cursor, given);
      } catch (...) {
        cursor.CancelRecord();
        throw;
      }
      inserted.push_back(cursor.GetBookmark());
    }
  } catch (const std::exception& error) {
    // The copy is all or nothing: the rows already copied go again, whatever
    // stopped it (an arithmetic fault of a sequence as well as an engine
    // error).
    for (const std::vector<uint8_t>& bookmark : inserted) {
      if (cursor.GotoBookmark(bookmark)) {
        cursor.Delete();
      }
    }
    autoinc.Restore();
    const auto* engineError = dynamic_cast<const EKestrelException*>(&error);
    throw EKestrelException(
        "Error - INSERT from SELECT failed, table name = %s, error log: %s",
        {TableName, engineError != nullptr ? engineError->Text() : std::string(error.what())},
        11350);
  }
  if (transaction != nullptr) {
    for (const std::vector<uint8_t>& bookmark : inserted) {
      transaction->Inserted(tableNo, RecordIDFromBytes(bookmark.data()));
    }
  }
  rowsAffected_ = static_cast<int32_t>(inserted.size());
}

// UPDATE ----------------------------------------------------------------------

TKestrelSQLUpdate::TKestrelSQLUpdate(TKestrelLexer& lexer, const TKestrelStatementContext& context)
    : TKestrelSQLCommand(lexer, context) {
  Parse();
}

void TKestrelSQLUpdate::Parse() {
  const TToken statement = Token;
  const std::initializer_list<TT> words = {TT::tktString, TT::tktQuotedString,
                                           TT::tktBracketedString, TT::tktReservedWord};
  ExpectNext(words, 30217, kTableNameExpected);
  if (IsWord(RW::kMemory)) {
    InMemory = true;
    ExpectNext(words, 30218, kTableNameExpected);
  }
  TableName = Token.Text;
  const TToken tableToken = Token;
  ReadNext();
  if (IsWord(RW::kPassword)) {
    ExpectNext({TT::tktQuotedString}, 30219,
               "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line "
               "%d, column %d");
    Password = Token.Text;
    ReadNext();
  }
  if (!IsWord(RW::kSet)) {
    FailExpected("SET", 30220);
  }
  ExpectNext({}, 30161, "");
  for (;;) {
    Columns.push_back(Token.Text);
    const TToken column = Token;
    if (!ExpectNext({}, -1, "")) {
      Token = column;
      FailExpected("=", 30221);
    }
    if (!IsSymbol("=")) {
      FailExpected("=", 30221);
    }
    ExpectNext({}, 30161, "");
    std::unique_ptr<TKestrelExpression> value = context_.NewExpression();
    value->ParseValue(lexer_);
    if (value->IsEmpty()) {
      ReadCurrent();
      Fail("Expression expected, but '%s' found at line %d, column %d", 30160);
    }
    Values.push_back(std::move(value));
    if (!ReadCurrent() || IsWord(RW::kWhere)) {
      break;
    }
    if (Token.TokenType != TT::tktComma) {
      FailExpected(",", 30222);
    }
    const TToken comma = Token;
    if (!ReadNext()) {
      throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                              {comma.LineNum, comma.ColumnNum}, 30223);
    }
  }
  const int32_t rest = HasToken() ? lexer_.GetCurrentTokenNo() : lexer_.Command().NumTokens();
  RewriteAsSelect(lexer_, tableToken, InMemory, rest);
  Select = std::make_unique<TKestrelSQLSelect>(lexer_, context_);
  ReadCurrent();
  if (HasToken()) {
    Fail(kUnexpectedToken, kLeftoverToken);
  }
  CheckSingleTable(*Select, statement);
}

void TKestrelSQLUpdate::Execute(bool, bool&, bool) {
  rowsAffected_ = 0;
  TKestrelLocalCursor* rows = &LiveRows(*Select);
  rows->LockTable(TKestrelTableLockMode::kInsertReadWrite, 10677);
  struct TUndo {
    std::vector<uint8_t> Bookmark;
    std::vector<TKestrelVariant> OldValues;
  };
  std::vector<TUndo> undo;
  std::vector<int> targets;
  TKestrelTransaction* transaction = FindTransaction(context_);
  const int32_t tableNo = transaction != nullptr ? transaction->TableNo(*rows) : -1;
  TAutoincSnapshot autoinc(*rows);
  try {
    for (const std::string& name : Columns) {
      targets.push_back(FieldNumber(*rows, name));
    }
    RefuseKeysOfOtherTransactions(context_, *rows, &targets);
    // The rows are chosen before any changes, so a row that an update moves
    // in the index order, or out of the result, is visited exactly once.
    std::vector<std::vector<uint8_t>> bookmarks;
    for (TKestrelNavigationResult found = rows->First(); found == TKestrelNavigationResult::kFound;
         found = rows->Next()) {
      rows->Session().CheckCancelled();
      bookmarks.push_back(rows->GetBookmark());
    }
    std::vector<TKestrelRecordID> ids;
    ids.reserve(bookmarks.size());
    for (const std::vector<uint8_t>& bookmark : bookmarks) {
      ids.push_back(RecordIDFromBytes(bookmark.data()));
    }
    RefuseRecordsOfOtherTransactions(context_, *rows, &ids);
    TKestrelCursorColumnSource source(*rows);
    for (const std::unique_ptr<TKestrelExpression>& value : Values) {
      value->BindToCursor(&source);
    }
    for (const std::vector<uint8_t>& bookmark : bookmarks) {
      rows->Session().CheckCancelled();
      if (!rows->GotoBookmark(bookmark)) {
        continue;
      }
      TUndo saved{bookmark, {}};
      for (int fieldNo : targets) {
        TKestrelVariant old;
        ReadCursorField(*rows, fieldNo, old);
        TKestrelVariant copy;
        copy.Assign(old, true);
        saved.OldValues.push_back(std::move(copy));
      }
      rows->EditRecord();
      try {
        for (std::size_t i = 0; i < targets.size(); ++i) {
          Values[i]->SetRecordBuffer(rows->RecordBuffer());
          AssignFieldValue(*rows, targets[i], Values[i]->Evaluate(true));
        }
        const std::vector<std::pair<int, int64_t>> given = GivenAutoincValues(*rows, targets);
        if (!rows->Post(false)) {
          RaisePostError(*rows);
        }
        MoveAutoincPast(*rows, given);
      } catch (...) {
        rows->CancelRecord();
        throw;
      }
      undo.push_back(std::move(saved));
      ++rowsAffected_;
    }
  } catch (...) {
    // Put the rows already updated back, last first.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      if (!rows->GotoBookmark(it->Bookmark)) {
        continue;
      }
      rows->EditRecord();
      for (std::size_t i = 0; i < targets.size(); ++i) {
        AssignFieldValue(*rows, targets[i], &it->OldValues[i]);
      }
      if (!rows->Post(false)) {
        rows->CancelRecord();
      }
    }
    autoinc.Restore();
    rowsAffected_ = 0;
    rows->UnlockTable(TKestrelTableLockMode::kInsertReadWrite, 10678);
    throw;
  }
  rows->UnlockTable(TKestrelTableLockMode::kInsertReadWrite, 10678);
  if (transaction != nullptr) {
    // The statement's own undo is what the transaction needs to undo it.
    for (TUndo& saved : undo) {
      transaction->Updated(tableNo, RecordIDFromBytes(saved.Bookmark.data()), targets,
                           std::move(saved.OldValues));
    }
  }
}

// DELETE ----------------------------------------------------------------------

TKestrelSQLDelete::TKestrelSQLDelete(TKestrelLexer& lexer, const TKestrelStatementContext& context)
    : TKestrelSQLCommand(lexer, context) {
  const TToken statement = Token;
  TSQLCommand& command = lexer_.Command();
  if (command.NumTokens() < 2) {
    throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                            {statement.LineNum, statement.ColumnNum}, 30224);
  }
  // "DELETE rest" runs as "SELECT * rest".
  command.Tokens.insert(command.Tokens.begin(),
                        MakeToken(TT::tktReservedWord, RW::kSelect, "select", statement));
  command.Tokens[1] = MakeToken(TT::tktString, RW::kNoWord, "*", statement);
  TToken current;
  lexer_.SetCurrentTokenNo(0, current);
  Select = std::make_unique<TKestrelSQLSelect>(lexer_, context_);
  ReadCurrent();
  if (HasToken()) {
    Fail(kUnexpectedToken, kLeftoverToken);
  }
  CheckSingleTable(*Select, statement);
}

void TKestrelSQLDelete::Execute(bool, bool&, bool) {
  rowsAffected_ = 0;
  TKestrelLocalCursor& rows = LiveRows(*Select);
  const int64_t count = rows.GetRecordCount();
  // The deletion itself is one step that cannot stop half-way.
  rows.Session().CheckCancelled();
  RefuseRecordsOfOtherTransactions(context_, rows, nullptr);
  TKestrelTransaction* transaction = FindTransaction(context_);
  const int32_t tableNo = transaction != nullptr ? transaction->TableNo(rows) : -1;
  std::vector<TDeletedRecord> deleted;
  if (transaction != nullptr) {
    deleted = VisibleRecords(rows);
  }
  rows.DeleteVisibleRecords();
  for (TDeletedRecord& record : deleted) {
    transaction->Deleted(tableNo, record.ID, std::move(record.Values));
  }
  rowsAffected_ = static_cast<int32_t>(count);
}

}  // namespace kestrel
