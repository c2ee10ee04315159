/*
 * Turns SQL text into statement commands and runs them. CreateSQLCommand chooses the command class
 * from the first token, and for CREATE, DROP, ALTER and RENAME also from the next one. It leaves
 * the lexer on the token where that command starts. The local processor runs each statement of its
 * text in turn with one shared context, adds up the affected rows, and keeps only the last command
 * for ResultCursor. Subqueries get their own lexer and command over the outer context;
 * TStatementSubQuery opens that command's result and answers value and IN questions on its first
 * column.
 */
#include "kestrel/sql/statements/sql_processor.h"

#include "kestrel/sql/statements/data_change.h"
#include "kestrel/sql/statements/definition.h"
#include "kestrel/sql/statements/select.h"
#include "kestrel/sql/statements/transaction_statements.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

namespace {

using RW = TReservedWord;

// A subquery: its own lexer and command over the outer query's database,
// run on Open; its first result column is read.
class TStatementSubQuery : public TKestrelSubQuery {
 public:
  TStatementSubQuery(const std::string& sqlText, const TKestrelStatementContext& context)
      : lexer_(sqlText, context.Params) {
    // Only the first statement of the subquery text is parsed; blank text is refused before any
    // command exists.
    if (!lexer_.NextStatement()) {
      throw EKestrelException("Blank SQL command", 30146);
    }
    command_ = CreateSQLCommand(lexer_, context);
  }

  void Open() override {
    bool readOnly = true;
    // Result-only is left off, since the outer statement may read the same tables while the
    // subquery runs; live access is not requested.
    command_->Execute(true, readOnly, false);
    cursor_ = command_->GetResultCursor();
    if (cursor_ == nullptr) {
      throw EKestrelException("Subquery returns no rows", 10848);
    }
    // An empty result makes Eof true at once.
    eof_ = cursor_->First() != TKestrelNavigationResult::kFound;
  }
  void Close() override { cursor_.reset(); }
  bool Eof() const override { return eof_; }
  void Next() override { eof_ = cursor_->Next() != TKestrelNavigationResult::kFound; }
  void ReadFirstColumn(TKestrelVariant& value) override {
    RequireOneColumn();
    value.Assign(cursor_->FieldValue(cursor_->Projection().front()), true);
  }
  // Gives three-valued IN membership. For value 3, rows {1, 3} give kTrue, rows {1, NULL} give
  // kNull, and rows {1, 2} give kFalse. An empty result gives kFalse, even when the value is NULL.
  TKestrelTruth FirstColumnHolds(const TKestrelVariant& value) override {
    RequireOneColumn();
    const int fieldNo = cursor_->Projection().front();
    bool anyRow = false;
    bool nullRow = false;
    for (TKestrelNavigationResult found = cursor_->First();
         found == TKestrelNavigationResult::kFound; found = cursor_->Next()) {
      anyRow = true;
      if (value.IsNull()) {
        // A NULL value can equal nothing, so the first row is enough to decide kNull.
        break;
      }
      const TKestrelVariant row = cursor_->FieldValue(fieldNo);
      if (row.IsNull()) {
        nullRow = true;
      } else if (row.Compare(value, true, false, false) == TKestrelCompareCode::kEqual) {
        return TKestrelTruth::kTrue;
      }
    }
    if (!anyRow) {
      return TKestrelTruth::kFalse;
    }
    return value.IsNull() || nullRow ? TKestrelTruth::kNull : TKestrelTruth::kFalse;
  }
  TKestrelDataType FirstColumnDataType() override { return FirstColumn().DataType(); }
  int32_t FirstColumnSize() override { return FirstColumn().Size(); }

 private:
  // A value or an IN list is one column: a second would be dropped.
  void RequireOneColumn() const {
    const std::size_t columns = cursor_->Projection().size();
    if (columns != 1) {
      throw EKestrelException("Subquery returns %d columns where one value is wanted",
                              {static_cast<int64_t>(columns)}, 30429);
    }
  }
  // Opens the subquery on demand, which executes its command, so that type and size can be asked
  // for before Open.
  const TKestrelFieldDef& FirstColumn() {
    if (cursor_ == nullptr) {
      Open();
    }
    RequireOneColumn();
    return *cursor_->TableFields().Items(cursor_->Projection().front());
  }

  TKestrelLexer lexer_;
  std::unique_ptr<TKestrelSQLCommand> command_;
  std::unique_ptr<TKestrelLocalCursor> cursor_;
  bool eof_ = true;
};

[[noreturn]] void FailToken(const TToken& token, const char* message, int code) {
  throw EKestrelException(message, {token.Text, token.LineNum, token.ColumnNum}, code);
}

}  // namespace

std::unique_ptr<TKestrelSQLCommand> CreateSQLCommand(TKestrelLexer& lexer,
                                                     const TKestrelStatementContext& context) {
  TToken first;
  if (!lexer.GetCurrentToken(first)) {
    throw EKestrelException("Blank SQL command", 30146);
  }
  // A statement that begins with SELECT or "(" is built by TKestrelSQLUnion.
  if (IsReservedWord(first, RW::kSelect) || first.TokenType == TTokenType::tktLeftParenthesis) {
    return std::make_unique<TKestrelSQLUnion>(lexer, context);
  }
  // A first token that is not a reserved word gets 30154; a reserved word no branch knows falls
  // through to 30153 at the end.
  if (first.TokenType != TTokenType::tktReservedWord) {
    FailToken(first, "SQL token expected, but '%s' found at line %d, column %d", 30154);
  }
  if (IsReservedWord(first, RW::kInsert)) {
    return std::make_unique<TKestrelSQLInsert>(lexer, context);
  }
  if (IsReservedWord(first, RW::kUpdate)) {
    return std::make_unique<TKestrelSQLUpdate>(lexer, context);
  }
  if (IsReservedWord(first, RW::kDelete)) {
    return std::make_unique<TKestrelSQLDelete>(lexer, context);
  }
  // Each object word has its own codes: Missing when nothing follows it, Wrong when the next word
  // is not an allowed object type. CREATE allows TABLE, INDEX and UNIQUE, DROP allows TABLE and
  // INDEX, and ALTER allows only TABLE.
  struct ObjectWord {
    RW Word;
    int Missing;
    int Wrong;
  };
  for (const ObjectWord& word :
       {ObjectWord{RW::kCreate, 30148, 30147}, ObjectWord{RW::kDrop, 30150, 30149},
        ObjectWord{RW::kAlter, 30152, 30151}}) {
    if (!IsReservedWord(first, word.Word)) {
      continue;
    }
    TToken next;
    if (!lexer.LookAhead(next)) {
      throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                              {first.LineNum, first.ColumnNum}, word.Missing);
    }
    const bool known = IsReservedWord(next, RW::kTable) ||
                       (word.Word != RW::kAlter && IsReservedWord(next, RW::kIndex)) ||
                       (word.Word == RW::kCreate && IsReservedWord(next, RW::kUnique));
    if (!known) {
      FailToken(next, "Object type keyword expected, but '%s' found at line %d, column %d",
                word.Wrong);
    }
    // The command starts on the object word.
    lexer.GetNextToken(next);
    if (word.Word == RW::kCreate) {
      if (IsReservedWord(next, RW::kTable)) {
        return std::make_unique<TKestrelDDLCreateTable>(lexer, context);
      }
      return std::make_unique<TKestrelDDLCreateIndex>(lexer, context);
    }
    if (word.Word == RW::kDrop) {
      if (IsReservedWord(next, RW::kTable)) {
        return std::make_unique<TKestrelDDLDropTable>(lexer, context);
      }
      return std::make_unique<TKestrelDDLDropIndex>(lexer, context);
    }
    // Only ALTER TABLE reaches this point.
    return std::make_unique<TKestrelDDLAlterTable>(lexer, context);
  }
  TToken next;
  if (IsReservedWord(first, RW::kRename)) {
    if (!lexer.LookAhead(next)) {
      throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                              {first.LineNum, first.ColumnNum}, 30353);
    }
    // The command starts on the word after RENAME [TABLE].
    lexer.GetNextToken(next);
    if (IsReservedWord(next, RW::kTable)) {
      lexer.GetNextToken(next);
    }
    // RENAME is built as TKestrelDDLAlterTable with its third argument set to true.
    return std::make_unique<TKestrelDDLAlterTable>(lexer, context, true);
  }
  if (IsReservedWord(first, RW::kStart)) {
    return std::make_unique<TKestrelStartTransaction>(lexer, context);
  }
  if (IsReservedWord(first, RW::kCommit)) {
    return std::make_unique<TKestrelCommit>(lexer, context);
  }
  if (IsReservedWord(first, RW::kRollback)) {
    return std::make_unique<TKestrelRollback>(lexer, context);
  }
  FailToken(first, "SQL token expected, but '%s' found at line %d, column %d", 30153);
}

// The command holds a reference to the lexer, so it must be released first.
TKestrelLocalSQLProcessor::~TKestrelLocalSQLProcessor() {
  command_.reset();
  lexer_.reset();
}

void TKestrelLocalSQLProcessor::Execute(bool wantResult) {
  rowsAffected_ = 0;
  // The old command goes before a new lexer replaces the one it refers to.
  command_.reset();
  lexer_ = std::make_unique<TKestrelLexer>(sql_, &params_);
  const TKestrelStatementContext context =
      MakeStatementContext(databaseName_, sessionName_, inMemory_, requestLive_, &params_, this);
  while (lexer_->NextStatement()) {
    // Only the last statement's command survives, so ResultCursor reads the last result.
    command_.reset();
    command_ = CreateSQLCommand(*lexer_, context);
    if (auto* cursorCommand = dynamic_cast<TKestrelSQLCursorCommand*>(command_.get())) {
      // Top-level cursor commands hand their result straight to the caller, so they are marked
      // result-only.
      cursorCommand->SetResultOnly(true);
    }
    command_->Execute(true, readOnly_, requestLive_);
    const int64_t affected = command_->RowsAffected();
    // Raises before the sum would pass INT64_MAX; for example, a total of INT64_MAX - 2 plus 3
    // affected rows raises 30400.
    if ((affected > 0 && rowsAffected_ > INT64_MAX - affected)) {
      throw EKestrelException("Integer overflow", 30400);
    }
    rowsAffected_ += affected;
  }
  (void)wantResult;
}

std::unique_ptr<TKestrelLocalCursor> TKestrelLocalSQLProcessor::ResultCursor(bool& readOnly) {
  readOnly = readOnly_;
  if (command_ == nullptr) {
    return nullptr;
  }
  std::unique_ptr<TKestrelLocalCursor> cursor = command_->GetResultCursor();
  if (cursor != nullptr) {
    // The cursor is handed over already placed on its first row.
    cursor->First();
    cursor->SetReadOnly(readOnly_);
  }
  return cursor;
}

std::unique_ptr<TKestrelSubQuery> TKestrelLocalSQLProcessor::CreateSubQuery(
    const std::string& sqlText, const TKestrelSubQueryContext& context) {
  const TKestrelStatementContext statementContext =
      MakeStatementContext(context.DatabaseName, context.SessionName, context.InMemory, false,
                           context.OuterParams != nullptr ? context.OuterParams : &params_, this);
  return std::make_unique<TStatementSubQuery>(sqlText, statementContext);
}

}  // namespace kestrel
