#pragma once
// TADOQuery: a statement that returns rows, on a TADOConnection. Open runs
// it and keeps the whole result on the client (as a client-side ADO
// recordset does), so the record count is known and the query moves one
// row at a time in both directions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "uniaccess/ado/ado_connection.h"

namespace uniaccess::ado {

// What a column holds, as the backend tells its dataset fields apart.
enum class AdoFieldKind {
  kString,    // characters (CHAR, VARCHAR, NCHAR, NVARCHAR): UTF-8
  kMemo,      // characters without a usable width (VARCHAR(MAX), TEXT)
  kSmallInt,  // TINYINT, SMALLINT
  kInteger,   // INT
  kLargeInt,  // BIGINT
  kBit,       // BIT: 0 or 1
  kFloat,     // REAL, FLOAT, DOUBLE
  kDecimal,   // DECIMAL, NUMERIC, MONEY: exact digits
  kDate,      // DATE
  kDateTime,  // DATETIME, DATETIME2, SMALLDATETIME
  kTime,      // TIME
  kBytes,     // BINARY, VARBINARY, IMAGE
  kOther,     // anything else, read as text
};

struct TAdoField {
  std::string name;
  AdoFieldKind kind = AdoFieldKind::kOther;
  int64_t size = 0;  // the driver's column size (characters, digits or bytes)
  int decimals = 0;  // digits after the point, or of the seconds
  int sqlType = 0;   // the driver's SQL type code
};

class TADOQuery {
 public:
  explicit TADOQuery(TADOConnection& connection) : connection_(connection) {}

  const std::string& SQL() const { return sql_; }
  void SetSQL(std::string text) { sql_ = std::move(text); }

  // Runs the text and reads every row; positioned on the first row. Raises
  // EAdoError (the connection's error collection filled) on failure.
  void Open();
  void Close();
  bool Active() const { return active_; }

  const std::vector<TAdoField>& Fields() const { return fields_; }
  // The value of a column of the current row: its display text (bytes for
  // kBytes); nothing for NULL or when there is no current row.
  const std::optional<std::string>& Value(int field) const;

  int64_t RecordCount() const { return static_cast<int64_t>(rows_.size()); }
  void First();
  void Next();
  void Prior();
  void Last();
  // Past the last row (or no rows at all); before the first row.
  bool Eof() const;
  bool Bof() const;

 private:
  TADOConnection& connection_;
  std::string sql_;
  bool active_ = false;
  std::vector<TAdoField> fields_;
  std::vector<std::vector<std::optional<std::string>>> rows_;
  int64_t position_ = 0;  // -1: before the first; RecordCount(): after the last
};

// The kind of a column by its ODBC SQL type, size and decimals.
AdoFieldKind KindOfSqlType(int sqlType, int64_t size);

}  // namespace uniaccess::ado
