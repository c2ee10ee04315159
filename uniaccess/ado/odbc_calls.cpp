/*
 * Wraps the ODBC calls that the connection and query code share. Succeeded counts
 * SQL_SUCCESS_WITH_INFO as success. DiagnosticTexts reads a handle's diagnostic messages one
 * record at a time. OdbcStatement allocates a statement handle in its constructor and frees it in
 * its destructor; if allocation fails, it raises the connection's first diagnostic message.
 * ReadColumn gathers one column of the statement's current row with repeated SQLGetData calls.
 */
#include "uniaccess/ado/odbc_calls.h"

#include "uniaccess/ado/ado_connection.h"

namespace uniaccess::ado {

bool Succeeded(SQLRETURN code) {
  return code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO;
}

std::vector<std::string> DiagnosticTexts(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<std::string> texts;
  if (handle == nullptr)
    return texts;
  // Diagnostic records are numbered from 1; the loop stops at the first record the driver does not
  // return.
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::string message(512, '\0');
    SQLRETURN code = SQLGetDiagRec(handleType, handle, record, state, &native,
                                   reinterpret_cast<SQLCHAR*>(message.data()),
                                   static_cast<SQLSMALLINT>(message.size()), &length);
    // The reported length leaves out the terminating NUL, so a length equal to the buffer size
    // means the text was cut. For example, a 600-character message is fetched again into 601
    // bytes.
    if (code == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      // The text was cut: ask again with room for all of it.
      message.assign(static_cast<size_t>(length) + 1, '\0');
      code = SQLGetDiagRec(handleType, handle, record, state, &native,
                           reinterpret_cast<SQLCHAR*>(message.data()),
                           static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!Succeeded(code))
      break;
    // Keeps the length within the buffer, which also drops the unused NUL padding.
    message.resize(std::min(static_cast<size_t>(length), message.size()));
    texts.push_back(std::move(message));
  }
  return texts;
}

OdbcStatement::OdbcStatement(SQLHDBC connection) {
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement_))) {
    std::vector<std::string> texts = DiagnosticTexts(SQL_HANDLE_DBC, connection);
    throw EAdoError(texts.empty() ? "cannot allocate a statement" : texts.front());
  }
}

OdbcStatement::~OdbcStatement() {
  if (statement_ != SQL_NULL_HSTMT)
    SQLFreeHandle(SQL_HANDLE_STMT, statement_);
}

bool ReadColumn(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT targetType,
                std::optional<std::string>& value) {
  // Text arrives with a NUL after every piece; bytes without.
  const size_t terminator = targetType == SQL_C_CHAR ? 1 : 0;
  char buffer[4096];
  std::string collected;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN code =
        SQLGetData(statement, column, targetType, buffer, sizeof buffer, &indicator);
    if (code == SQL_NO_DATA)
      break;  // every piece read
    if (!Succeeded(code))
      return false;
    // A NULL column returns at once, with the optional emptied rather than holding an empty
    // string.
    if (indicator == SQL_NULL_DATA) {
      value.reset();
      return true;
    }
    // Text pieces give up one byte of the 4096 to the driver's NUL; byte pieces use all of them.
    const size_t room = sizeof buffer - terminator;
    // The indicator gives what remained before this call, or SQL_NO_TOTAL when unknown. Either
    // case means the buffer was filled: a 10000-character text arrives as 4095, 4095 and 1810
    // bytes.
    const bool more = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room;
    const size_t piece = more ? room : static_cast<size_t>(indicator);
    collected.append(buffer, piece);
    // SQL_SUCCESS, or a piece that fit, means the value is complete; a truncated piece needs
    // another call for the rest.
    if (code == SQL_SUCCESS || !more)
      break;
  }
  value = std::move(collected);
  return true;
}

}  // namespace uniaccess::ado
