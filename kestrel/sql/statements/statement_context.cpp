#include "kestrel/sql/statements/statement_context.h"

#include "kestrel/engine/database.h"
#include "kestrel/engine/engine.h"
#include "kestrel/engine/session.h"
#include "kestrel/sql/statements/table_opener.h"
#include "platform/text.h"

namespace kestrel {

std::unique_ptr<TKestrelExpression> TKestrelStatementContext::NewExpression() const {
  auto expression = std::make_unique<TKestrelExpression>();
  expression->SetQueryParams(Params);
  expression->SetInMemory(InMemory);
  expression->SetDatabaseName(DatabaseName);
  expression->SetSessionName(SessionName);
  expression->SetSubQueryRunner(SubQueries);
  expression->SetTableOpener(&TKestrelStatementTableOpener::Instance());
  expression->SetTemporaryDatabase(Operators.TempDatabase);
  return expression;
}

TKestrelDatabaseData& TKestrelStatementContext::Database(const std::string& databaseName,
                                                         bool inMemory) const {
  const std::string& name = databaseName.empty() ? DatabaseName : databaseName;
  if (inMemory || platform::SameText(name, "MEMORY")) {
    return TKestrelEngine::Instance().MemoryDatabase();
  }
  if (!name.empty()) {
    if (TKestrelDatabase* database = TKestrelDatabase::Find(name)) {
      return database->DatabaseData();
    }
  }
  TKestrelSession& session = TKestrelEngine::Instance().SessionByName(SessionName);
  if (TKestrelDatabaseData* data = session.LocalSession().Database()) {
    return *data;
  }
  return TKestrelEngine::Instance().MemoryDatabase();
}

TKestrelStatementContext MakeStatementContext(const std::string& databaseName,
                                              const std::string& sessionName, bool inMemory,
                                              bool requestLive, const TKestrelSQLParams* params,
                                              TKestrelSubQueryRunner* subQueries) {
  TKestrelStatementContext context;
  context.DatabaseName = databaseName;
  context.SessionName = sessionName;
  context.InMemory = inMemory;
  context.RequestLive = requestLive;
  context.Params = params;
  context.SubQueries = subQueries;
  context.Operators.Session = &TKestrelEngine::Instance().SessionByName(sessionName).LocalSession();
  context.Operators.TempDatabase = &TKestrelEngine::Instance().TempDatabase();
  return context;
}

}  // namespace kestrel
