#pragma once
// SELECT ... INTO over a live result: the statement's rows are read from
// the base table's own cursor, so no operator created the target; the
// rows are imported into a new table of the target's name instead.

#include <memory>
#include <string>

#include "kestrel/storage/cursors/cursor.h"
#include "kestrel/storage/records/database_data.h"

namespace kestrel {

struct TKestrelStatementContext;

// Creates tableName in database with the fields of rows (as rows presents
// them: projected, under their display names) and copies every row rows
// gives. An existing table or a copy failure raises "Error importing table.
// Cannot copy data due to error: %s\r\n" (10403) with the import's report;
// an existing table is left as it was.
void ImportResultRows(std::unique_ptr<TKestrelLocalCursor> rows,
                      const TKestrelStatementContext& context, TKestrelDatabaseData& database,
                      const std::string& databaseName, const std::string& tableName);

}  // namespace kestrel
