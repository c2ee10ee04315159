/*
 * Runs the commands' shared parsing and execution steps. The constructor loads the lexer's current
 * token into Token, and the read and expect helpers move it forward. When the grammar is not met,
 * they raise EKestrelException with the current token's text, line and column. The list parsers
 * are built on these helpers and leave Token on the first token after the list. A cursor command
 * builds a new operator tree on each Execute, prepares and runs it, and may fill an INTO table. It
 * keeps the tree so GetResultCursor can open cursors over the result later; a failure drops the
 * tree.
 */
#include "kestrel/sql/statements/sql_command.h"

#include <algorithm>

#include "kestrel/sql/operators/table_operator.h"
#include "kestrel/sql/statements/result_import.h"
#include "kestrel/sql/statements/transaction.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

namespace {

// A token the grammar has no place for: after a complete statement, or
// where a ")" must close what was opened.
constexpr const char* kUnexpectedTokenText = "Unexpected token '%s' found at line %d, column %d";
constexpr int kUnexpectedToken = 30420;

}  // namespace

TKestrelSQLCommand::TKestrelSQLCommand(TKestrelLexer& lexer,
                                       const TKestrelStatementContext& context)
    : lexer_(lexer), context_(context) {
  // Loading the token here lets a statement's parser test the first token without reading first.
  ReadCurrent();
}

bool TKestrelSQLCommand::ReadCurrent() {
  // When the lexer is exhausted, only the type is set to tktNone, which is what HasToken checks.
  if (!lexer_.GetCurrentToken(Token)) {
    Token.TokenType = TTokenType::tktNone;
    return false;
  }
  return true;
}

bool TKestrelSQLCommand::ReadNext() {
  // The result of GetNextToken is ignored; ReadCurrent decides whether a token is there.
  lexer_.GetNextToken(Token);
  return ReadCurrent();
}

bool TKestrelSQLCommand::ExpectNext(std::initializer_list<TTokenType> kinds, int code,
                                    const char* message) {
  // Copied before advancing, so an end-of-command error points at the last token read.
  const TToken last = Token;
  if (!ReadNext()) {
    // With code -1 the caller reports the end itself, as ParseNameList does with its own message.
    if (code == -1) {
      return false;
    }
    throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                            {last.LineNum, last.ColumnNum}, 30161);
  }
  // An empty kinds list accepts any token.
  if (kinds.size() > 0 && std::find(kinds.begin(), kinds.end(), Token.TokenType) == kinds.end()) {
    Fail(message, code);
  }
  return true;
}

bool TKestrelSQLCommand::IsName() const {
  return Token.TokenType == TTokenType::tktString ||
         Token.TokenType == TTokenType::tktQuotedString ||
         Token.TokenType == TTokenType::tktBracketedString;
}

bool TKestrelSQLCommand::IsSymbol(const char* text) const {
  return Token.TokenType == TTokenType::tktString && Token.Text == text;
}

void TKestrelSQLCommand::Fail(const char* message, int code) const {
  throw EKestrelException(message, {Token.Text, Token.LineNum, Token.ColumnNum}, code);
}

void TKestrelSQLCommand::FailEnd(const TToken& last, int code) {
  throw EKestrelException("Unexpected end of SQL command found at line %d, column %d",
                          {last.LineNum, last.ColumnNum}, code);
}

void TKestrelSQLCommand::FailExpected(const char* expected, int code) const {
  throw EKestrelException("Token '%s' expected, but '%s' found at line %d, column %d",
                          {std::string(expected), Token.Text, Token.LineNum, Token.ColumnNum},
                          code);
}

// Each item is parsed as a whole value expression and kept only if it is a single field. For
// example, "a, t.b" gives the items (""/a) and (t/b), while "a+1" is refused with 10409.
void TKestrelSQLCommand::ParseColumnList(TKestrelFields& fields) {
  for (;;) {
    if (!HasToken()) {
      Fail("Field name expected, but '%s' found at line %d, column %d", 10409);
    }
    std::unique_ptr<TKestrelExpression> expression = context_.NewExpression();
    // Kept so a refused item is reported at its first token rather than where parsing stopped.
    const TToken first = Token;
    expression->ParseValue(lexer_);
    // ParseValue reads from the lexer directly, so Token must be refreshed afterwards.
    ReadCurrent();
    if (expression->IsEmpty() || !expression->IsSingleField()) {
      Token = first;
      Fail("Field name expected, but '%s' found at line %d, column %d", 10409);
    }
    std::string tableName;
    std::string fieldName;
    expression->GetFieldName(tableName, fieldName);
    fields.push_back(ColumnItem(tableName, fieldName));
    if (Token.TokenType != TTokenType::tktComma) {
      return;
    }
    // Reserved words are admitted after a comma; they then pass through the same single-field test
    // as any other item.
    ExpectNext({TTokenType::tktString, TTokenType::tktQuotedString, TTokenType::tktBracketedString,
                TTokenType::tktReservedWord},
               10410, "Unexpected token '%s' found at line %d, column %d");
  }
}

void TKestrelSQLCommand::RefuseRest() const {
  if (HasToken()) {
    Fail(kUnexpectedTokenText, kUnexpectedToken);
  }
}

void TKestrelSQLCommand::RequireClosingParenthesis() const {
  if (Token.TokenType != TTokenType::tktRightParenthesis) {
    Fail(kUnexpectedTokenText, kUnexpectedToken);
  }
}

void TKestrelSQLCommand::ParseNameList(std::vector<std::string>& names) {
  const char* fieldExpected = "Field name expected, but '%s' found at line %d, column %d";
  // A missing name is reported at the token before it.
  TToken before = Token;
  // Code -1 turns the end of input into false, so the missing name can be reported at the token
  // before it.
  if (!ExpectNext({}, -1, "")) {
    Token = before;
    Fail(fieldExpected, 10408);
  }
  if (!IsName()) {
    Fail(fieldExpected, 10408);
  }
  names.push_back(Token.Text);
  ReadNext();
  while (Token.TokenType == TTokenType::tktComma) {
    before = Token;
    if (!ExpectNext({}, -1, "")) {
      Token = before;
      Fail(fieldExpected, 10407);
    }
    if (!IsName()) {
      Fail("Unexpected token '%s' found at line %d, column %d", 10406);
    }
    names.push_back(Token.Text);
    ReadNext();
  }
}

void TKestrelSQLCursorCommand::Execute(bool fetchResult, bool& readOnly, bool requestLive) {
  rowsAffected_ = 0;
  if (!IntoTable.empty()) {
    // SELECT ... INTO makes a table: table management, which a
    // transaction could not take back.
    RefuseInsideTransaction(context_, IntoTable);
  }
  requestLive_ = requestLive;
  // The previous result's tree is released before the new one is built.
  tree_.reset();
  tree_ = BuildOperatorTree();
  // Only a top-level result that is fetched lets a bare table be read through its own cursor.
  if (resultOnly_ && fetchResult) {
    if (auto* table = dynamic_cast<TKestrelAOTable*>(tree_.get())) {
      table->AllowReadOnlyLive();
    }
  }
  try {
    tree_->Prepare();
    // A tree that materialises creates the target as its result table; a
    // live one leaves it alone and its rows are imported below.
    TKestrelDatabaseData* target = nullptr;
    if (!IntoTable.empty()) {
      // The target is in memory when either INTO asks for it or the statement's context is in
      // memory.
      target = &context_.Database(IntoDatabase, IntoMemory || context_.InMemory);
      tree_->SetResultTarget(target, IntoTable);
    }
    tree_->Execute(fetchResult);
    // The result is writable only when live access was requested and the tree actually ran live. A
    // materialised tree stays read-only even with requestLive set.
    readOnly_ = !(requestLive && tree_->IsLive());
    if (fetchResult) {
      readOnly = readOnly_;
    }
    // Only a live tree needs the import; a materialising tree has already written its rows into
    // the target.
    if (target != nullptr && tree_->IsLive()) {
      ImportResultRows(tree_->OpenResultCursor(), context_, *target,
                       IntoDatabase.empty() ? context_.DatabaseName : IntoDatabase, IntoTable);
    }
  } catch (...) {
    // A failed statement keeps no cursor on its tables.
    tree_.reset();
    throw;
  }
}

std::unique_ptr<TKestrelLocalCursor> TKestrelSQLCursorCommand::GetResultCursor() {
  // There is no tree before the first Execute or after one that failed.
  if (tree_ == nullptr) {
    return nullptr;
  }
  std::unique_ptr<TKestrelLocalCursor> cursor = tree_->OpenResultCursor();
  if (cursor != nullptr) {
    cursor->SetReadOnly(readOnly_);
  }
  return cursor;
}

}  // namespace kestrel
