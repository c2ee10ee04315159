#pragma once
// The statement processor: runs the SQL text of a query statement by
// statement, choosing each statement's command by its first word, adding
// up the rows the statements affected and keeping the last statement's
// result for the query component.
//
// The query component (components/kestrel_query.h) runs its SQL through
// it. It is also the subquery runner of the expressions it parses: a
// subquery runs as a statement of its own over the same database.

#include <cstdint>
#include <memory>
#include <string>

#include "kestrel/sql/lexer/sql_params.h"
#include "kestrel/sql/statements/sql_command.h"

namespace kestrel {

class TKestrelSQLProcessor {
 public:
  TKestrelSQLProcessor(std::string databaseName, std::string sessionName, bool requestLive,
                       bool inMemory)
      : databaseName_(std::move(databaseName)),
        sessionName_(std::move(sessionName)),
        requestLive_(requestLive),
        inMemory_(inMemory) {}

  virtual ~TKestrelSQLProcessor() = default;
  TKestrelSQLProcessor(const TKestrelSQLProcessor&) = delete;
  TKestrelSQLProcessor& operator=(const TKestrelSQLProcessor&) = delete;

  void Parse(const std::string& sqlText) { sql_ = sqlText; }
  // Filled by the query before each execution.
  TKestrelSQLParams& Params() { return params_; }
  int64_t RowsAffected() const { return rowsAffected_; }
  bool ReadOnly() const { return readOnly_; }
  bool RequestLive() const { return requestLive_; }
  void SetRequestLive(bool value) { requestLive_ = value; }

 protected:
  std::string databaseName_;
  std::string sessionName_;
  bool requestLive_;
  bool inMemory_;
  std::string sql_;
  TKestrelSQLParams params_;
  int64_t rowsAffected_ = 0;
  bool readOnly_ = true;
};

class TKestrelLocalSQLProcessor : public TKestrelSQLProcessor, public TKestrelSubQueryRunner {
 public:
  using TKestrelSQLProcessor::TKestrelSQLProcessor;
  ~TKestrelLocalSQLProcessor() override;

  // The statement loop; the last statement's result stays for ResultCursor
  // when wantResult.
  void Execute(bool wantResult);
  // The cursor over the last result set (null when there is none) and
  // whether it is read-only.
  std::unique_ptr<TKestrelLocalCursor> ResultCursor(bool& readOnly);
  // The command of the last statement (its result), or null.
  TKestrelSQLCommand* Command() const { return command_.get(); }

  std::unique_ptr<TKestrelSubQuery> CreateSubQuery(const std::string& sqlText,
                                                   const TKestrelSubQueryContext& context) override;

 private:
  std::unique_ptr<TKestrelLexer> lexer_;
  std::unique_ptr<TKestrelSQLCommand> command_;
};

// Chooses and creates (and so parses) the command of the lexer's current
// statement: "Blank SQL command" (30146) without a token, "SQL token
// expected, but '%s' found at line %d, column %d" (30153, 30154) for a
// statement this engine does not run.
std::unique_ptr<TKestrelSQLCommand> CreateSQLCommand(TKestrelLexer& lexer,
                                                     const TKestrelStatementContext& context);

}  // namespace kestrel
