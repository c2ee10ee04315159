/*
 * Runs SQL on a TADOConnection through the ODBC driver and turns its result into described columns
 * and rows of text. Start executes the text, registers the statement on the connection so Cancel
 * can reach it, and describes each column with KindOfSqlType. FetchRows then pulls rows one
 * SQLFetch at a time into a sink, and FetchAll, which Open uses, collects them into rows_ for the
 * cursor methods. EndStatement both frees the statement and unregisters it, and every failure path
 * calls it before rethrowing. The cursor position runs from -1, before the first row, to
 * RecordCount(), after the last.
 */
#include "uniaccess/ado/ado_query.h"

#include "uniaccess/ado/odbc_calls.h"

namespace uniaccess::ado {
namespace {

// SQL Server types the driver reports with codes of its own.
constexpr int kSsTime2 = -154;
constexpr int kSsDateTimeOffset = -155;
constexpr int kSsXml = -152;
// Character columns wider than this have no usable width (VARCHAR(MAX)
// reports 0 or 2^31 - 1).
constexpr int64_t kWidestString = 8000;

// One shared empty value, so Value can return a reference when there is no current row or no such
// field.
const std::optional<std::string> kNoValue;

}  // namespace

AdoFieldKind KindOfSqlType(int sqlType, int64_t size) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      // VARCHAR(50) reports size 50 and gives kString; VARCHAR(MAX) reporting 0 or 2147483647
      // gives kMemo, and so does NVARCHAR(9000).
      return size > 0 && size <= kWidestString ? AdoFieldKind::kString : AdoFieldKind::kMemo;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case kSsXml:
      return AdoFieldKind::kMemo;
    case SQL_TINYINT:
    case SQL_SMALLINT:
      return AdoFieldKind::kSmallInt;
    case SQL_INTEGER:
      return AdoFieldKind::kInteger;
    case SQL_BIGINT:
      return AdoFieldKind::kLargeInt;
    case SQL_BIT:
      return AdoFieldKind::kBit;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return AdoFieldKind::kFloat;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return AdoFieldKind::kDecimal;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return AdoFieldKind::kDate;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return AdoFieldKind::kDateTime;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case kSsTime2:
      return AdoFieldKind::kTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return AdoFieldKind::kBytes;
    // This kind has no text mapping of its own, so it falls through to kOther and is read as text.
    case kSsDateTimeOffset:
    default:
      return AdoFieldKind::kOther;
  }
}

TADOQuery::TADOQuery(TADOConnection& connection) : connection_(connection) {}

TADOQuery::~TADOQuery() {
  EndStatement();
}

void TADOQuery::Open() {
  // Start must run first: FetchAll sizes each row by the fields_ that Start describes.
  Start();
  FetchAll();
}

void TADOQuery::FetchAll() {
  // Rows are gathered in a local and moved in only after the last one, so a failure partway leaves
  // rows_ untouched and active_ false.
  std::vector<std::vector<std::optional<std::string>>> rows;
  FetchRows(-1,
            [&rows](const std::vector<std::optional<std::string>>& row) { rows.push_back(row); });
  rows_ = std::move(rows);
  position_ = 0;
  active_ = true;
}

void TADOQuery::Start() {
  // Close ends any earlier statement and clears fields and rows, so a restarted query keeps
  // nothing of the last run.
  Close();
  connection_.ClearErrors();
  if (!connection_.Connected())
    connection_.Fail({"Connection not open"});
  auto statement = std::make_unique<OdbcStatement>(static_cast<SQLHDBC>(connection_.Handle()));
  // A copy, because SQLExecDirect takes a non-const SQLCHAR pointer while sql_ must stay
  // unchanged.
  std::string text = sql_;
  // Running until its last row is read; a failure before then ends it.
  connection_.SetRunningStatement(statement->Handle());
  statement_ = std::move(statement);
  try {
    const SQLRETURN code =
        SQLExecDirect(statement_->Handle(), reinterpret_cast<SQLCHAR*>(text.data()),
                      static_cast<SQLINTEGER>(text.size()));
    // SQL_NO_DATA from SQLExecDirect is not a failure; the row count and column queries are
    // skipped for it, which leaves 0 changed rows and no columns.
    if (!Succeeded(code) && code != SQL_NO_DATA)
      connection_.Fail(statement_->Diagnostics());
    SQLLEN changed = 0;
    // A failed row count becomes -1, the value RowsAffected uses for "cannot tell".
    if (code != SQL_NO_DATA && !Succeeded(SQLRowCount(statement_->Handle(), &changed)))
      changed = -1;
    connection_.SetRowsAffected(changed);
    SQLSMALLINT columns = 0;
    if (code != SQL_NO_DATA && !Succeeded(SQLNumResultCols(statement_->Handle(), &columns)))
      connection_.Fail(statement_->Diagnostics());
    std::vector<TAdoField> fields;
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
      // Zeroed and passed with its size, so a longer name is truncated by the driver and the
      // buffer still ends in a NUL.
      SQLCHAR name[256] = {};
      SQLSMALLINT nameLength = 0;
      SQLSMALLINT sqlType = 0;
      SQLULEN size = 0;
      SQLSMALLINT decimals = 0;
      SQLSMALLINT nullable = 0;
      if (!Succeeded(SQLDescribeCol(statement_->Handle(), column, name, sizeof name, &nameLength,
                                    &sqlType, &size, &decimals, &nullable))) {
        connection_.Fail(statement_->Diagnostics());
      }
      TAdoField field;
      field.name.assign(reinterpret_cast<const char*>(name));
      field.sqlType = sqlType;
      field.size = static_cast<int64_t>(size);
      field.decimals = decimals;
      field.kind = KindOfSqlType(sqlType, field.size);
      fields.push_back(std::move(field));
    }
    // fields_ is replaced only once every column has been described.
    fields_ = std::move(fields);
  } catch (...) {
    EndStatement();
    throw;
  }
  // Nothing to read: the statement has ended.
  if (fields_.empty())
    EndStatement();
}

int64_t TADOQuery::FetchRows(int64_t maxRows, const TRowSink& row) {
  int64_t read = 0;
  // One buffer serves every row; the sink sees the same vector each time and must copy what it
  // keeps, as FetchAll does.
  std::vector<std::optional<std::string>> values(fields_.size());
  try {
    // maxRows below zero means no limit: FetchRows(10, sink) over 25 rows reads 10, then 10, then
    // 5 and ends the statement; any later call reads 0.
    while (statement_ != nullptr && (maxRows < 0 || read < maxRows)) {
      // Checked before each fetch: a Cancel during stepping only sets a flag, and this loop turns
      // that flag into an EAdoError.
      if (connection_.TakeStepCancel())
        connection_.Fail({"Operation cancelled"});
      const SQLRETURN fetched = SQLFetch(statement_->Handle());
      // The end of the rows ends the statement, so a later Cancel no longer targets it.
      if (fetched == SQL_NO_DATA) {
        EndStatement();
        break;
      }
      if (!Succeeded(fetched))
        connection_.Fail(statement_->Diagnostics());
      for (size_t column = 0; column < values.size(); ++column) {
        // Binary columns are read as raw bytes and every other kind as character text.
        const SQLSMALLINT target =
            fields_[column].kind == AdoFieldKind::kBytes ? SQL_C_BINARY : SQL_C_CHAR;
        if (!ReadColumn(statement_->Handle(), static_cast<SQLUSMALLINT>(column + 1), target,
                        values[column])) {
          connection_.Fail(statement_->Diagnostics());
        }
      }
      row(values);
      ++read;
    }
  } catch (...) {
    EndStatement();
    throw;
  }
  return read;
}

void TADOQuery::EndStatement() {
  if (statement_ == nullptr)
    return;
  connection_.SetRunningStatement(nullptr);
  statement_.reset();
}

void TADOQuery::Close() {
  EndStatement();
  active_ = false;
  fields_.clear();
  rows_.clear();
  position_ = 0;
}

const std::optional<std::string>& TADOQuery::Value(int field) const {
  if (position_ < 0 || position_ >= RecordCount() || field < 0 ||
      static_cast<size_t>(field) >= fields_.size()) {
    // An out-of-range position or field answers the shared empty value rather than raising.
    return kNoValue;
  }
  return rows_[static_cast<size_t>(position_)][static_cast<size_t>(field)];
}

void TADOQuery::First() {
  position_ = 0;
}

void TADOQuery::Next() {
  // Next stops at RecordCount(), where Eof holds; Prior below stops at -1, where Bof holds.
  if (position_ < RecordCount())
    ++position_;
}

void TADOQuery::Prior() {
  if (position_ >= 0)
    --position_;
}

void TADOQuery::Last() {
  // With no rows Last lands on 0, where Eof and Bof both hold.
  position_ = RecordCount() > 0 ? RecordCount() - 1 : 0;
}

bool TADOQuery::Eof() const {
  return position_ >= RecordCount();
}

bool TADOQuery::Bof() const {
  return position_ < 0 || RecordCount() == 0;
}

}  // namespace uniaccess::ado
