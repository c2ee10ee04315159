#pragma once
// Helpers over the ODBC C interface shared by the connection and query
// objects: a statement handle that frees itself, the descriptions of a
// handle's diagnostic records, and reading one column of the current row
// whatever its length.

#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <vector>

namespace uniaccess::ado {

bool Succeeded(SQLRETURN code);

// The message text of every diagnostic record of the handle, in order.
std::vector<std::string> DiagnosticTexts(SQLSMALLINT handleType, SQLHANDLE handle);

class OdbcStatement {
 public:
  // REQUIRES: connection is an open SQLHDBC. Raises EAdoError when the
  // driver gives no statement handle.
  explicit OdbcStatement(SQLHDBC connection);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;
  SQLHSTMT Handle() const { return statement_; }
  std::vector<std::string> Diagnostics() const {
    return DiagnosticTexts(SQL_HANDLE_STMT, statement_);
  }

 private:
  SQLHSTMT statement_ = SQL_NULL_HSTMT;
};

// The value of a column of the current row as text (targetType SQL_C_CHAR)
// or bytes (SQL_C_BINARY); nothing for NULL. False when the driver fails.
bool ReadColumn(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT targetType,
                std::optional<std::string>& value);

}  // namespace uniaccess::ado
