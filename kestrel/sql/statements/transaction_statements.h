#pragma once
// The transaction statements: START TRANSACTION, COMMIT [NOFLUSH] and
// ROLLBACK, over the session's transaction (transaction.h).

#include "kestrel/sql/statements/sql_command.h"

namespace kestrel {

// START TRANSACTION, COMMIT [NOFLUSH] and ROLLBACK: START opens the
// session's transaction (transaction.h), whose changes are applied at once
// and journalled; COMMIT keeps them and ends it; ROLLBACK undoes every one
// (rows, indexes, BLOB values, auto-increment counters) and ends it. Table
// management is refused while one is open. Flush is read and changes
// nothing: the tables live in memory and are written by whoever holds them
// (the catalogue, the shell).
class TKestrelStartTransaction : public TKestrelSQLCommand {
 public:
  TKestrelStartTransaction(TKestrelLexer& lexer, const TKestrelStatementContext& context);
  void Execute(bool, bool&, bool) override;
};

class TKestrelCommit : public TKestrelSQLCommand {
 public:
  TKestrelCommit(TKestrelLexer& lexer, const TKestrelStatementContext& context);
  void Execute(bool, bool&, bool) override;
  bool Flush = true;
};

class TKestrelRollback : public TKestrelSQLCommand {
 public:
  TKestrelRollback(TKestrelLexer& lexer, const TKestrelStatementContext& context);
  void Execute(bool, bool&, bool) override;
};

}  // namespace kestrel
