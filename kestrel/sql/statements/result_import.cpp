/*
 * Copies the rows of an already positioned cursor into a new table. The cursor is wrapped in a
 * read-only dataset that yields it once and is opened before ImportTable reads it. The target is
 * named MEMORY and flagged in-memory when database is the engine's memory database; otherwise it
 * is databaseName. Exception text from ImportTable is added to its report, and a failed import
 * becomes one EKestrelException (10403).
 */
#include "kestrel/sql/statements/result_import.h"

#include "kestrel/engine/engine.h"
#include "kestrel/engine/kestrel_dataset.h"
#include "kestrel/engine/table_management.h"
#include "kestrel/sql/statements/statement_context.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

namespace {

// A dataset over a cursor that is already positioned and filtered: the
// import source. It hands out its cursor once, when it opens.
class TResultRowsDataSet : public TKestrelDataSet {
 public:
  explicit TResultRowsDataSet(std::unique_ptr<TKestrelLocalCursor> rows) : rows_(std::move(rows)) {}
  ~TResultRowsDataSet() override { CloseForDestruction(); }

 protected:
  // Moving leaves rows_ empty, so only the first call yields the cursor.
  std::unique_ptr<TKestrelLocalCursor> CreateCursor() override { return std::move(rows_); }

 private:
  std::unique_ptr<TKestrelLocalCursor> rows_;
};

}  // namespace

void ImportResultRows(std::unique_ptr<TKestrelLocalCursor> rows,
                      const TKestrelStatementContext& context, TKestrelDatabaseData& database,
                      const std::string& databaseName, const std::string& tableName) {
  const bool inMemory = &database == &TKestrelEngine::Instance().MemoryDatabase();
  TResultRowsDataSet source(std::move(rows));
  source.SetSessionName(context.SessionName);
  source.SetInMemory(inMemory);
  source.SetReadOnly(true);
  source.Open();
  const TKestrelTablePlace target{
      {inMemory ? "MEMORY" : databaseName, context.SessionName, inMemory}, tableName};
  std::string report;
  bool imported = false;
  try {
    imported = ImportTable(target, source, nullptr, report);
  } catch (const std::exception& error) {
    report += error.what();
  }
  if (!imported) {
    // Trailing line breaks are stripped so that only the message's own "\r\n" ends it.
    while (!report.empty() && (report.back() == '\n' || report.back() == '\r')) {
      report.pop_back();
    }
    throw EKestrelException("Error importing table. Cannot copy data due to error: %s\r\n",
                            {report}, 10403);
  }
}

}  // namespace kestrel
