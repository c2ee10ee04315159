#pragma once
// SQL dumps of tables and the batch run that reads them back: a dump is a
// plain script ("/*  db.table date */", a rule line, DROP TABLE IF EXISTS,
// CREATE TABLE with the server's column types, one INSERT per record with
// exact literals and NULLs, the indexes; the primary key is declared in
// CREATE TABLE), then the table's triggers and, in a whole database's dump,
// its routines and events (object_dump.h); the last line says the dump is
// complete (dump_completion.h). batch_run.h reads a dump back.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/core/batch_run.h"
#include "app/core/dump_progress.h"
#include "app/core/object_dump.h"
#include "platform/errors.h"
#include "platform/shared_text_file.h"
#include "uniaccess/unisql_query.h"
#include "uniaccess/unisql_table.h"

namespace app {

// Whether the connection's last call ended because Cancel stopped it (a
// failure then, but the user's choice rather than the server's error).
bool LastRunCancelled(uniaccess::TUniSQLDatabase& connection);

// Writes the dump of the open table. Raises when the table holds columns a
// dump cannot carry, and DumpCancelled when the progress callback cancels.
void WriteTableDump(platform::SharedTextFile& file, uniaccess::TUniSQLTable& table,
                    const std::string& database, const DumpProgress& progress = {});

// Whether the connection's backend dumps tables straight from the server
// (WriteServerTableDump); otherwise dumps go through a table dataset.
bool DumpsFromServer(uniaccess::TUniSQLDatabase& connection);

// The dump of one table taken from the server: the server's own CREATE
// statement (every key, default, character set and foreign key) and the
// rows as they stream in, as multi-row INSERTs of exact literals (generated
// columns left out: the server computes them again). A view is written as
// its CREATE VIEW without rows (without its DEFINER when the options drop
// them). Raises when the server fails, DumpCancelled when the progress
// callback cancels.
void WriteServerTableDump(platform::SharedTextFile& file, uniaccess::TUniSQLDatabase& connection,
                          const std::string& table, const std::string& database,
                          const DumpProgress& progress = {}, const DumpOptions& options = {});

// The order a database dump writes the tables in: the tables as listed,
// then the views in the backend's order (a view needs the tables and views
// it reads when it is created).
std::vector<std::string> DumpOrder(uniaccess::TUniSQLDatabase& connection,
                                   const platform::StringList& tables);

// The lines around a server dump's tables: session settings that let them
// load in any order with their values as written (foreign-key checks off),
// then back as they were; nothing where the backend has none.
void WriteDumpPrologue(platform::SharedTextFile& file, uniaccess::TUniSQLDatabase& connection);
void WriteDumpEpilogue(platform::SharedTextFile& file, uniaccess::TUniSQLDatabase& connection);

// The dump of some tables of a database, in the order given (DumpOrder):
// each table as WriteServerTableDump writes it and its triggers after its
// rows (as the options say), between the prologue and the epilogue, where
// the backend dumps from the server; otherwise each through `table`, which
// openTable opens on the name (raising when it cannot: a dump without one
// of the tables would pass for all of them) and which is closed after it.
// `stage` hears of each table before it is written (index from 0, count,
// name). The completion line ends it; the caller writes any heading.
using DumpTableOpener = std::function<void(const std::string& name)>;
using DumpStage =
    std::function<void(std::size_t index, std::size_t count, const std::string& name)>;
void WriteTablesDump(platform::SharedTextFile& file, uniaccess::TUniSQLDatabase& connection,
                     uniaccess::TUniSQLTable& table, const std::string& database,
                     const std::vector<std::string>& tables, const DumpTableOpener& openTable,
                     const DumpStage& stage = {}, const DumpProgress& progress = {},
                     const DumpOptions& options = {});

// The dump of the connection's whole database: its heading, every table in
// DumpOrder as WriteTablesDump writes them, with the procedures and
// functions before the views (a view may call a function) and the events
// last, as the options say, and the completion line.
void WriteDatabaseDump(platform::SharedTextFile& file, uniaccess::TUniSQLDatabase& connection,
                       uniaccess::TUniSQLTable& table, const std::string& database,
                       const DumpTableOpener& openTable, const DumpStage& stage = {},
                       const DumpProgress& progress = {}, const DumpOptions& options = {});

// The first line of a whole database's dump: "/*  Database dump <name> <date> */".
std::string DatabaseDumpHeading(const std::string& database);

}  // namespace app
