/*
 * Parses and runs START TRANSACTION, COMMIT and ROLLBACK. Each constructor reads its statement's
 * words from the lexer and hands any trailing text to RefuseRest. Each Execute sets rowsAffected_
 * to 0 and passes the statement context to the matching transaction function, which does the work.
 */
#include "kestrel/sql/statements/transaction_statements.h"

#include "kestrel/sql/lexer/reserved_words.h"
#include "kestrel/sql/statements/transaction.h"
#include "platform/text.h"

namespace kestrel {

using RW = TReservedWord;

namespace {

// COMMIT WORK and ROLLBACK WORK as standard SQL writes them.
bool IsWorkWord(const TToken& token) {
  // WORK is accepted whether the lexer reads it as a plain word or as a reserved word, in any
  // letter case.
  return (token.TokenType == TTokenType::tktString ||
          token.TokenType == TTokenType::tktReservedWord) &&
         platform::SameText(token.Text, "WORK");
}

}  // namespace

TKestrelStartTransaction::TKestrelStartTransaction(TKestrelLexer& lexer,
                                                   const TKestrelStatementContext& context)
    : TKestrelSQLCommand(lexer, context) {
  // START is kept so that an input ending right after it reports the error at START's position.
  const TToken start = Token;
  if (!ReadNext()) {
    FailEnd(start, 10845);
  }
  if (!IsWord(RW::kTransaction)) {
    Fail("SQL token expected, but '%s' found at line %d, column %d", 10846);
  }
  // Only TRANSACTION is consumed; anything after it goes to RefuseRest.
  ReadNext();
  RefuseRest();
}

TKestrelCommit::TKestrelCommit(TKestrelLexer& lexer, const TKestrelStatementContext& context)
    : TKestrelSQLCommand(lexer, context) {
  ReadNext();
  if (IsWorkWord(Token)) {
    ReadNext();
  }
  // NOFLUSH only clears Flush. Execute never reads Flush, so COMMIT and COMMIT NOFLUSH behave the
  // same.
  Flush = !IsWord(RW::kNoFlush);
  if (!Flush) {
    ReadNext();
  }
  RefuseRest();
}

TKestrelRollback::TKestrelRollback(TKestrelLexer& lexer, const TKestrelStatementContext& context)
    : TKestrelSQLCommand(lexer, context) {
  // ROLLBACK takes no NOFLUSH, so ROLLBACK NOFLUSH leaves that word for RefuseRest.
  ReadNext();
  if (IsWorkWord(Token)) {
    ReadNext();
  }
  RefuseRest();
}

void TKestrelStartTransaction::Execute(bool, bool&, bool) {
  rowsAffected_ = 0;
  StartTransaction(context_);
}

void TKestrelCommit::Execute(bool, bool&, bool) {
  rowsAffected_ = 0;
  CommitTransaction(context_);
}

void TKestrelRollback::Execute(bool, bool&, bool) {
  rowsAffected_ = 0;
  RollbackTransaction(context_);
}

}  // namespace kestrel
