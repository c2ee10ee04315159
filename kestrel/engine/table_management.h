#pragma once
// The operations that manage a table of a database: create it from its
// definitions, delete, rename and empty it, add and delete indexes, rename
// fields, append fields in place, restructure it through a work table,
// import a dataset into it, and its table files. Both the table component
// and the SQL definition statements call these, so that a table is managed
// by one set of rules whichever way the user asks.
//
// Each operation works through a fresh cursor on the table; the operations
// that change the table's existence or shape (create, delete, rename,
// restructure, append) are refused on a read-only database component
// ("Error - database is in read only mode").

#include <string>

#include "dataset/dataset.h"
#include "dataset/field_def.h"
#include "kestrel/engine/adv_field_defs.h"
#include "kestrel/engine/record_copy.h"
#include "kestrel/engine/table_place.h"
#include "kestrel/storage/streams/kestrel_stream.h"
#include "kestrel/storage/tablefile/table_file.h"

namespace kestrel {

// What a table is made of as its user defines it: the full field
// definitions when there are any, else the dataset field definitions, and
// the indexes.
struct TKestrelTableDefinitions {
  dataset::TFieldDefs FieldDefs;
  TKestrelAdvFieldDefs AdvFieldDefs;
  dataset::TIndexDefs IndexDefs;
};

// The engine's definitions of a table named tableName: fields, indexes, and
// the constraints the field and index definitions ask for (NOT NULL,
// bounds, primary and unique keys).
void BuildEngineDefinitions(const std::string& tableName, const TKestrelTableDefinitions& defs,
                            TKestrelFieldDefs& fields, TKestrelIndexDefs& indexes,
                            TKestrelConstraintDefs& constraints);

// Whether the database knows the table name.
bool TableExists(const TKestrelTablePlace& place);

void CreateTable(const TKestrelTablePlace& place, const TKestrelTableDefinitions& defs);
void DeleteTable(const TKestrelTablePlace& place);
void RenameTable(const TKestrelTablePlace& place, const std::string& newName);
void EmptyTable(const TKestrelTablePlace& place);
void AddIndex(const TKestrelTablePlace& place, const dataset::TIndexDef& definition);
void DeleteIndex(const TKestrelTablePlace& place, const std::string& name);
void RenameField(const TKestrelTablePlace& place, const std::string& oldName,
                 const std::string& newName);

// Whether AppendFieldsInPlace can take these fields at all: not when one
// has a rule every record would have to meet (NOT NULL, bounds).
bool CanAppendInPlace(const TKestrelAdvFieldDefs& added);

// Appends fields without a work table: the stored records get them in
// place (their defaults, else NULL) and the indexes keep their pages.
// False, with nothing changed, when the fields need RestructureTable
// instead: NOT NULL, bounds, auto-increment or BLOB fields, a temporary
// index, or the table open elsewhere. The names must be new.
bool AppendFieldsInPlace(const TKestrelTablePlace& place, const TKestrelAdvFieldDefs& added);

// Applies defs to the stored table through a work table; failures go to
// errorLog, one line each. True when nothing was logged; otherwise the
// table is as it was.
bool RestructureTable(const TKestrelTablePlace& place, const TKestrelTableDefinitions& defs,
                      const TKestrelCopyProgress& progress, std::string& errorLog);

// The definitions a table made from source gets: a Kestrel source's full
// field definitions under its column names, else its dataset field
// definitions.
TKestrelTableDefinitions DefinitionsOf(dataset::TDataSet& source);

// Creates the table with source's definitions (DefinitionsOf) and copies
// source's records into it; true when nothing was added to errorLog.
bool ImportTable(const TKestrelTablePlace& place, dataset::TDataSet& source,
                 const TKestrelCopyProgress& progress, std::string& errorLog);

// The table in a table file; a load takes the name stored in the file,
// which it returns.
void SaveTableFile(const TKestrelTablePlace& place, const std::string& fileName,
                   int compressionAlgorithm = 0, int32_t reserved = 0, int compressionMode = 0);
void SaveTableStream(const TKestrelTablePlace& place, TKestrelStream& stream,
                     int compressionAlgorithm = 0, int32_t reserved = 0, int compressionMode = 0);
std::string LoadTableFile(const TKestrelTablePlace& place, const std::string& fileName);
std::string LoadTableStream(const TKestrelTablePlace& place, TKestrelStream& stream);

}  // namespace kestrel
