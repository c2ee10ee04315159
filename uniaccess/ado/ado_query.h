#pragma once
// TADOQuery: a statement that returns rows, on a TADOConnection. Open runs
// it and keeps the whole result on the client (as a client-side ADO
// recordset does), so the record count is known and the query moves one
// row at a time in both directions. Start and FetchRows read the rows in
// steps instead, handing each to the caller (streaming results).

#include <cstdint>
#include <functional>
#include <memory>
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

class OdbcStatement;

class TADOQuery {
 public:
  explicit TADOQuery(TADOConnection& connection);
  ~TADOQuery();
  TADOQuery(const TADOQuery&) = delete;
  TADOQuery& operator=(const TADOQuery&) = delete;

  const std::string& SQL() const { return sql_; }
  void SetSQL(std::string text) { sql_ = std::move(text); }

  // Runs the text and reads every row; positioned on the first row. Raises
  // EAdoError (the connection's error collection filled) on failure.
  void Open();
  void Close();
  bool Active() const { return active_; }

  // Runs the text and describes its columns; the rows stay with the driver
  // for FetchRows, and the statement counts as running (Cancel reaches it)
  // until the last has been read or the query closes. Raises as Open.
  void Start();
  using TRowSink = std::function<void(const std::vector<std::optional<std::string>>&)>;
  // Reads up to maxRows more rows of a started query (every one when
  // negative), handing each to row; answers the rows read. Once the last
  // has been read, Fetching() turns false. Raises EAdoError when the
  // driver fails (a cancel included); the statement has ended then.
  int64_t FetchRows(int64_t maxRows, const TRowSink& row);
  // Reads every row left of a started query and keeps them, as Open does.
  void FetchAll();
  // Whether rows of a started query remain to be read.
  bool Fetching() const { return statement_ != nullptr; }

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
  // Frees the statement of a started query and ends its run.
  void EndStatement();

  TADOConnection& connection_;
  std::unique_ptr<OdbcStatement> statement_;  // of a started query, until its last row
  std::string sql_;
  bool active_ = false;
  std::vector<TAdoField> fields_;
  std::vector<std::vector<std::optional<std::string>>> rows_;
  int64_t position_ = 0;  // -1: before the first; RecordCount(): after the last
};

// The kind of a column by its ODBC SQL type, size and decimals.
AdoFieldKind KindOfSqlType(int sqlType, int64_t size);

}  // namespace uniaccess::ado
