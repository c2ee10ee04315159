#pragma once
// The command model: one object per statement, which parses its statement
// when it is created and then executes it. TKestrelSQLCommand holds the
// lexer cursor and the parsing helpers every statement uses;
// TKestrelSQLCursorCommand is the base of the statements that produce rows
// through an operator tree.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/sql/expressions/select_list.h"
#include "kestrel/sql/lexer/kestrel_lexer.h"
#include "kestrel/sql/operators/operator.h"
#include "kestrel/sql/statements/statement_context.h"

namespace kestrel {

// Messages the statements' parsers share.
inline constexpr const char* kTableNameExpectedMessage =
    "Table name expected, but '%s' found at line %d, column %d";
inline constexpr const char* kUnexpectedTokenMessage =
    "Unexpected token '%s' found at line %d, column %d";

class TKestrelSQLCommand {
 public:
  TKestrelSQLCommand(TKestrelLexer& lexer, const TKestrelStatementContext& context);
  virtual ~TKestrelSQLCommand() = default;
  TKestrelSQLCommand(const TKestrelSQLCommand&) = delete;
  TKestrelSQLCommand& operator=(const TKestrelSQLCommand&) = delete;

  virtual void Execute(bool fetchResult, bool& readOnly, bool requestLive) = 0;
  // A fresh cursor over the result, or null when the statement has none.
  virtual std::unique_ptr<TKestrelLocalCursor> GetResultCursor() { return nullptr; }
  int32_t RowsAffected() const { return rowsAffected_; }

  // Parsing helpers.
  // The lexer's current token into Token; false when there is none.
  bool ReadCurrent();
  // Advances and copies; false at the end.
  bool ReadNext();
  // Advances; a token whose kind is not among kinds (empty: any) raises
  // message with code; no token raises "Unexpected end of SQL command found
  // at line %d, column %d" (30161), unless code is -1 (then false).
  bool ExpectNext(std::initializer_list<TTokenType> kinds, int code, const char* message);
  bool IsName() const;
  bool IsWord(TReservedWord word) const { return IsReservedWord(Token, word); }
  bool IsSymbol(const char* text) const;
  bool HasToken() const { return Token.TokenType != TTokenType::tktNone; }
  // Raises a message naming the current token's text and position.
  [[noreturn]] void Fail(const char* message, int code) const;
  // Raises "Token '%s' expected, but '%s' found at line %d, column %d".
  [[noreturn]] void FailExpected(const char* expected, int code) const;
  // Raises "Unexpected end of SQL command found at line %d, column %d" at
  // the last token read.
  [[noreturn]] static void FailEnd(const TToken& last, int code);
  // A statement read to its end: any token left is refused ("Unexpected
  // token '%s' found at line %d, column %d", 30420).
  void RefuseRest() const;
  // The current token must be the ")" that closes what was opened; any
  // other is refused as RefuseRest refuses it.
  void RequireClosingParenthesis() const;
  // One or more column references separated by commas (GROUP BY).
  void ParseColumnList(TKestrelFields& fields);
  // One or more names separated by commas, read from the token after the
  // current one (USING, CORRESPONDING BY); Token is left on the token after
  // the list. A first token that is no name: "Field name expected, but '%s'
  // found at line %d, column %d" (10408); after a comma, nothing: the same
  // message (10407); a token that is no name: "Unexpected token '%s' found
  // at line %d, column %d" (10406).
  void ParseNameList(std::vector<std::string>& names);

  TToken Token;

 protected:
  TKestrelLexer& lexer_;
  TKestrelStatementContext context_;
  int32_t rowsAffected_ = 0;
};

class TKestrelSQLCursorCommand : public TKestrelSQLCommand {
 public:
  using TKestrelSQLCommand::TKestrelSQLCommand;

  void Execute(bool fetchResult, bool& readOnly, bool requestLive) override;
  std::unique_ptr<TKestrelLocalCursor> GetResultCursor() override;
  virtual std::unique_ptr<TKestrelAO> BuildOperatorTree() = 0;
  TKestrelAO* Tree() const { return tree_.get(); }
  void SetRequestLive(bool value) { requestLive_ = value; }
  // The statement's result is handed to the query and nothing else of the
  // statement reads the tables meanwhile (not a subquery, not the rows of
  // INSERT ... SELECT): a single table whose condition an index serves may
  // then be read through its own cursor, read-only, instead of a copy.
  void SetResultOnly(bool value) { resultOnly_ = value; }

  // The INTO target.
  std::string IntoDatabase;
  std::string IntoTable;
  bool IntoMemory = false;

 protected:
  std::unique_ptr<TKestrelAO> tree_;
  bool requestLive_ = false;
  bool readOnly_ = true;
  bool resultOnly_ = false;
};

}  // namespace kestrel
