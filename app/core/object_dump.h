#pragma once
// The parts of a MySQL dump beside tables and rows: a table's triggers,
// written after its rows so that loading the rows fires none, and a
// database's procedures, functions and events. Each object is written as
// the server holds it (SHOW CREATE), after "DROP ... IF EXISTS", in a
// "DELIMITER ;;" block that the mysql client and Brindle both load, under
// the SQL mode it was created under (and an event under its time zone),
// which the lines after it put back.

#include <string>

#include "platform/shared_text_file.h"
#include "uniaccess/backend.h"

namespace app {

// What a dump carries besides tables, views and rows.
struct DumpOptions {
  bool triggers = true;
  bool routines = true;  // procedures and functions
  bool events = true;
  // DEFINER=user@host kept, as the server holds it (the default, so that a
  // dump restores the database exactly); dropped, each object belongs to
  // the account that loads the dump: for moving to another server, where
  // that account may not exist.
  bool definers = true;
};

// Writes the object. Raises when the server does not give its definition.
void WriteObjectDump(platform::SharedTextFile& file, uniaccess::Backend& backend,
                     uniaccess::BackendConnection* handle, uniaccess::Backend::ObjectKind kind,
                     const std::string& name, const std::string& database,
                     const DumpOptions& options);

// Every object of the kind in the connection's database, in the backend's
// order.
void WriteObjectsDump(platform::SharedTextFile& file, uniaccess::Backend& backend,
                      uniaccess::BackendConnection* handle, uniaccess::Backend::ObjectKind kind,
                      const std::string& database, const DumpOptions& options);

// The table's triggers, in the order they fire, when the options carry
// triggers and the backend dumps them.
void WriteTableTriggersDump(platform::SharedTextFile& file, uniaccess::Backend& backend,
                            uniaccess::BackendConnection* handle, const std::string& table,
                            const std::string& database, const DumpOptions& options);

// The kind's word in SQL ("TRIGGER") and for people ("trigger").
const char* ObjectKeyword(uniaccess::Backend::ObjectKind kind);
const char* ObjectNoun(uniaccess::Backend::ObjectKind kind);

}  // namespace app
