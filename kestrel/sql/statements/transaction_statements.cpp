#include "kestrel/sql/statements/transaction_statements.h"

#include "kestrel/sql/lexer/reserved_words.h"
#include "kestrel/sql/statements/transaction.h"

namespace kestrel {

using RW = TReservedWord;

TKestrelStartTransaction::TKestrelStartTransaction(TKestrelLexer& lexer,
                                                   const TKestrelStatementContext& context)
    : TKestrelSQLCommand(lexer, context) {
  const TToken start = Token;
  if (!ReadNext()) {
    FailEnd(start, 10845);
  }
  if (!IsWord(RW::kTransaction)) {
    Fail("SQL token expected, but '%s' found at line %d, column %d", 10846);
  }
}

TKestrelCommit::TKestrelCommit(TKestrelLexer& lexer, const TKestrelStatementContext& context)
    : TKestrelSQLCommand(lexer, context) {
  Flush = !(ReadNext() && IsWord(RW::kNoFlush));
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
