#include "kestrel/sql/statements/tests/differential/differential_engines.h"

#include <memory>
#include <stdexcept>

#include "kestrel/components/kestrel_table.h"
#include "kestrel/sql/statements/sql_processor.h"
#include "kestrel/storage/cursors/cursor.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel::test {
namespace {

std::string KestrelText(const TKestrelVariant& value) {
  if (value.IsNull()) {
    return "NULL";
  }
  switch (value.DataType()) {
    case TKestrelStorageType::kSingle:
    case TKestrelStorageType::kFloat:
    case TKestrelStorageType::kExtended:
    case TKestrelStorageType::kCurrency:
      return FormatNumber(value.AsDouble());
    case TKestrelStorageType::kSignedInt8:
    case TKestrelStorageType::kSignedInt16:
    case TKestrelStorageType::kSignedInt32:
    case TKestrelStorageType::kSignedInt64:
    case TKestrelStorageType::kUnsignedInt8:
    case TKestrelStorageType::kUnsignedInt16:
    case TKestrelStorageType::kUnsignedInt32:
      return std::to_string(value.AsLargeInt());
    default:
      return value.AsString();
  }
}

dataset::Variant CellValue(const Cell& cell, Kind kind) {
  if (cell.null) {
    return dataset::Variant::Null();
  }
  switch (kind) {
    case Kind::kInt:
      return dataset::Variant::FromInteger(static_cast<int32_t>(cell.number));
    case Kind::kFloat:
      return dataset::Variant::FromDouble(cell.real);
    case Kind::kText:
      return dataset::Variant::FromString(cell.text);
  }
  return dataset::Variant::Null();
}

}  // namespace

DifferentialEngines::DifferentialEngines() {
  if (sqlite3_open(":memory:", &lite_) != SQLITE_OK) {
    throw std::runtime_error("SQLite: no memory database");
  }
  ExecSqlite("PRAGMA case_sensitive_like = ON");
}

DifferentialEngines::~DifferentialEngines() {
  sqlite3_close(lite_);
}

void DifferentialEngines::DropKestrelTables() {
  for (const char* name : kTables) {
    TKestrelTable table;
    table.SetTableName(name);
    if (table.Exists()) {
      table.DeleteTable();
    }
  }
}

void DifferentialEngines::Load(const std::vector<Table>& tables) {
  DropKestrelTables();
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const std::string name = kTables[t];
    ExecSqlite("DROP TABLE IF EXISTS " + name);
    ExecSqlite("CREATE TABLE " + name + " (ID INTEGER, A INTEGER, B INTEGER, S TEXT, F REAL)");
    TKestrelTable table;
    table.SetTableName(name);
    table.FieldDefs().Add("ID", dataset::TFieldType::ftInteger);
    table.FieldDefs().Add("A", dataset::TFieldType::ftInteger);
    table.FieldDefs().Add("B", dataset::TFieldType::ftInteger);
    table.FieldDefs().Add("S", dataset::TFieldType::ftString, 8);
    table.FieldDefs().Add("F", dataset::TFieldType::ftFloat);
    if (tables[t].indexedId) {
      table.IndexDefs().Add(name + "_IX", "ID", 0);
    }
    table.CreateTable();
    table.Open();
    for (const auto& row : tables[t].rows) {
      std::vector<dataset::Variant> values;
      std::string literals;
      for (std::size_t c = 0; c < row.size(); ++c) {
        literals += (c > 0 ? ", " : "") + CellLiteral(row[c], kColumns[c].kind);
        values.push_back(CellValue(row[c], kColumns[c].kind));
      }
      table.AppendRecord(values);
      ExecSqlite("INSERT INTO " + name + " VALUES (" + literals + ")");
    }
    table.Close();
  }
}

void DifferentialEngines::ExecSqlite(const std::string& sql) {
  std::string error;
  int64_t changes = 0;
  if (!TrySqlite(sql, error, changes)) {
    throw std::runtime_error("SQLite: " + sql + ": " + error);
  }
}

Rows DifferentialEngines::RunKestrel(const std::string& sql) {
  TKestrelLocalSQLProcessor processor("", "", false, true);
  processor.Parse(sql);
  processor.Execute(true);
  bool readOnly = true;
  std::unique_ptr<TKestrelLocalCursor> cursor = processor.ResultCursor(readOnly);
  if (cursor == nullptr) {
    throw std::runtime_error("no result set");
  }
  Rows rows;
  const std::vector<int> projection = cursor->Projection();
  for (TKestrelNavigationResult found = cursor->First(); found == TKestrelNavigationResult::kFound;
       found = cursor->Next()) {
    std::vector<std::string> row;
    for (int fieldNo : projection) {
      row.push_back(KestrelText(cursor->FieldValue(fieldNo)));
    }
    rows.push_back(std::move(row));
  }
  cursor->CloseTable();
  return rows;
}

Rows DifferentialEngines::RunSqlite(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(lite_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(lite_));
  }
  Rows rows;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_NULL:
          row.emplace_back("NULL");
          break;
        case SQLITE_INTEGER:
          row.push_back(std::to_string(sqlite3_column_int64(statement, c)));
          break;
        case SQLITE_FLOAT:
          row.push_back(FormatNumber(sqlite3_column_double(statement, c)));
          break;
        default:
          row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
      }
    }
    rows.push_back(std::move(row));
  }
  const std::string error = sqlite3_errmsg(lite_);
  sqlite3_finalize(statement);
  if (step != SQLITE_DONE) {
    throw std::runtime_error("SQLite: " + error);
  }
  return rows;
}

bool DifferentialEngines::TrySqlite(const std::string& sql, std::string& error, int64_t& changes) {
  char* message = nullptr;
  if (sqlite3_exec(lite_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error = message != nullptr ? message : "?";
    sqlite3_free(message);
    return false;
  }
  changes = sqlite3_changes(lite_);
  return true;
}

bool DifferentialEngines::TryKestrel(const std::string& sql, std::string& error, int64_t& changes) {
  try {
    TKestrelLocalSQLProcessor processor("", "", false, true);
    processor.Parse(sql);
    processor.Execute(true);
    changes = processor.RowsAffected();
    return true;
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }
}

}  // namespace kestrel::test
