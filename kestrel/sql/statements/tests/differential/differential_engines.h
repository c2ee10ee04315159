#pragma once
// Kestrel and SQLite (":memory:", LIKE case-sensitive as Kestrel's) side by
// side for the differential tests: the same tables loaded into both, and a
// statement or query run on either. Errors are exceptions, never test
// failures, as the engines may run in a worker process that the test
// watches from outside.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/sql/statements/tests/differential/differential_sql.h"

namespace kestrel::test {

class DifferentialEngines {
 public:
  DifferentialEngines();
  ~DifferentialEngines();
  DifferentialEngines(const DifferentialEngines&) = delete;
  DifferentialEngines& operator=(const DifferentialEngines&) = delete;

  // kTables' tables made anew in both engines with the rows given (DT_X
  // from the first, DT_Y from the second, if given).
  void Load(const std::vector<Table>& tables);
  // Drops the tables of kTables from Kestrel's memory database.
  static void DropKestrelTables();

  // A statement on SQLite that must run; std::runtime_error when not.
  void ExecSqlite(const std::string& sql);
  // The rows of a query; std::runtime_error ("SQLite: ...") when refused.
  Rows RunSqlite(const std::string& sql);
  // The rows of a query; the engine's exception when refused.
  static Rows RunKestrel(const std::string& sql);

  // A statement; false (and the message) when it fails.
  bool TrySqlite(const std::string& sql, std::string& error, int64_t& changes);
  static bool TryKestrel(const std::string& sql, std::string& error, int64_t& changes);

 private:
  sqlite3* lite_ = nullptr;
};

}  // namespace kestrel::test
