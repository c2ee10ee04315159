// What the MySQL backend gives a dump straight from the server: the table's
// own CREATE statement and its rows streamed as exact SQL literals; and rows
// streamed as the server's texts, for the command-line client.

#include <mysql.h>

#include <memory>

#include "platform/text.h"
#include "uniaccess/mysql/mysql_backend.h"
#include "uniaccess/mysql/mysql_values.h"

namespace uniaccess::mysql {
namespace {

st_mysql* MysqlOf(BackendConnection* handle) {
  auto* connection = dynamic_cast<MysqlConnection*>(handle);
  return connection != nullptr ? connection->Handle() : nullptr;
}

struct FreeResult {
  void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using ResultHolder = std::unique_ptr<MYSQL_RES, FreeResult>;

void AppendHex(std::string& out, const char* bytes, unsigned long length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const size_t start = out.size();
  out.resize(start + 2 + 2 * static_cast<size_t>(length));
  char* to = out.data() + start;
  *to++ = '0';
  *to++ = 'x';
  for (unsigned long i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    *to++ = kDigits[byte >> 4];
    *to++ = kDigits[byte & 15];
  }
}

}  // namespace

Backend::CreateStatement MysqlBackend::ServerCreateStatement(BackendConnection* handle,
                                                             std::string_view table) {
  CreateStatement statement;
  st_mysql* mysql = MysqlOf(handle);
  if (mysql == nullptr || !Execute(handle, "SHOW CREATE TABLE " + QuoteMysqlName(table)))
    return statement;
  const ResultHolder result(StoreResult(handle));
  if (!result || mysql_num_fields(result.get()) < 2)
    return statement;
  MYSQL_ROW row = mysql_fetch_row(result.get());
  unsigned long* lengths = mysql_fetch_lengths(result.get());
  if (row == nullptr || row[1] == nullptr || lengths == nullptr)
    return statement;
  statement.text.assign(row[1], lengths[1]);
  // A view answers with "Create View" as its second column.
  statement.isView = std::string_view(mysql_fetch_field_direct(result.get(), 1)->name) ==
                     std::string_view("Create View");
  return statement;
}

platform::StringList MysqlBackend::ListViews(BackendConnection* handle) {
  platform::StringList names;
  st_mysql* mysql = MysqlOf(handle);
  if (mysql == nullptr || !Execute(handle,
                                   "select TABLE_NAME, VIEW_DEFINITION, TABLE_SCHEMA"
                                   " from information_schema.VIEWS"
                                   " where TABLE_SCHEMA = database() order by TABLE_NAME")) {
    return names;
  }
  const ResultHolder result(StoreResult(handle));
  if (!result)
    return names;
  std::vector<MysqlView> views;
  std::string database;
  while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
    views.push_back({row[0] != nullptr ? row[0] : "", row[1] != nullptr ? row[1] : ""});
    database = row[2] != nullptr ? row[2] : "";
  }
  // A view that reads another is created after it.
  for (const std::string& name : ViewsInDependencyOrder(views, database))
    names.Add(name);
  return names;
}

std::vector<std::string> MysqlBackend::BulkInsertSessionSettings(bool restore) const {
  if (restore)
    return {"SET SQL_MODE=@BRINDLE_OLD_BULK_SQL_MODE"};
  return {
      "SET @BRINDLE_OLD_BULK_SQL_MODE=@@SQL_MODE, "
      "SQL_MODE=CONCAT_WS(',', NULLIF(@@SQL_MODE, ''), 'NO_AUTO_VALUE_ON_ZERO')"};
}

std::vector<std::string> MysqlBackend::DumpSessionSettings(bool restore) const {
  // One setting a statement: a load stopped part way runs these again, and
  // a dump older than one of them must not keep the others from coming back.
  if (restore) {
    return {"SET FOREIGN_KEY_CHECKS=@BRINDLE_OLD_FOREIGN_KEY_CHECKS;",
            "SET SQL_MODE=@BRINDLE_OLD_SQL_MODE;", "SET TIME_ZONE=@BRINDLE_OLD_TIME_ZONE;"};
  }
  // The rows are written in the connection's character set, utf8mb4, and
  // timestamps in UTC (DumpReadSettings): a TIMESTAMP comes back as the
  // same instant whatever zone the loading session is in.
  return {"SET NAMES utf8mb4;",
          "SET @BRINDLE_OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0;",
          "SET @BRINDLE_OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO';",
          "SET @BRINDLE_OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00';"};
}

std::vector<std::string> MysqlBackend::DumpReadSettings(bool restore) const {
  if (restore) {
    return {"SET TIME_ZONE=@BRINDLE_DUMP_TIME_ZONE, SQL_MODE=@BRINDLE_DUMP_SQL_MODE"};
  }
  // Timestamps read in UTC, as the dump loads them. No SQL mode: ANSI_QUOTES
  // would write names in double quotes, NO_BACKSLASH_ESCAPES texts without
  // backslash escapes, and the dump loads without either.
  return {
      "SET @BRINDLE_DUMP_TIME_ZONE=@@TIME_ZONE, @BRINDLE_DUMP_SQL_MODE=@@SQL_MODE, "
      "TIME_ZONE='+00:00', SQL_MODE=''"};
}

std::string MysqlBackend::DumpColumnExpression(const ColumnType& column) const {
  // The server writes a FLOAT with six significant digits (16777216 as
  // 16777200); as a DOUBLE its text is the shortest that reads back as
  // the same number, and storing that in the FLOAT gives the same bits.
  if (platform::StartsWithText(column.type, "float"))
    return "CAST(" + QuoteName(column.name) + " AS DOUBLE)";
  return QuoteName(column.name);
}

Backend::StreamOutcome MysqlBackend::StreamRowLiterals(BackendConnection* handle,
                                                       std::string_view statement,
                                                       const RowLiteralsSink& row) {
  auto* connection = dynamic_cast<MysqlConnection*>(handle);
  st_mysql* mysql = MysqlOf(handle);
  if (mysql == nullptr)
    return StreamOutcome::kFailed;
  // A cancel stops the statement and the stream of its rows alike.
  DiscardPendingRows(handle);
  MysqlConnection::RunScope run(*connection);
  if (!Send(handle, statement))
    return StreamOutcome::kFailed;
  // Rows come off the wire one at a time: memory stays flat however large
  // the table is.
  const ResultHolder result(mysql_use_result(mysql));
  if (!result)
    return StreamOutcome::kFailed;
  const unsigned columns = mysql_num_fields(result.get());
  MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
  std::vector<MysqlLiteralKind> kinds(columns);
  for (unsigned i = 0; i < columns; ++i)
    kinds[i] = LiteralKindOf(static_cast<int>(fields[i].type), fields[i].charsetnr);
  std::string literals;
  std::string escaped;
  while (MYSQL_ROW values = mysql_fetch_row(result.get())) {
    const unsigned long* lengths = mysql_fetch_lengths(result.get());
    literals.clear();
    for (unsigned i = 0; i < columns; ++i) {
      if (i > 0)
        literals += ',';
      if (values[i] == nullptr) {
        literals += "NULL";
        continue;
      }
      switch (kinds[i]) {
        case MysqlLiteralKind::kNumber:
          literals.append(values[i], lengths[i]);
          break;
        case MysqlLiteralKind::kHex:
          if (lengths[i] == 0)
            literals += "''";
          else
            AppendHex(literals, values[i], lengths[i]);
          break;
        case MysqlLiteralKind::kText:
          escaped.resize(2 * static_cast<size_t>(lengths[i]) + 1);
          escaped.resize(mysql_real_escape_string(mysql, escaped.data(), values[i], lengths[i]));
          literals += '\'';
          literals += escaped;
          literals += '\'';
          break;
      }
    }
    if (!row(literals)) {
      run.Succeeded();
      return StreamOutcome::kStopped;
    }
  }
  // A stream cut by the server or the network ends like the last row.
  if (mysql_errno(mysql) != 0)
    return StreamOutcome::kFailed;
  run.Succeeded();
  return StreamOutcome::kDone;
}

Backend::StreamOutcome MysqlBackend::StreamRowTexts(BackendConnection* handle,
                                                    std::string_view statement,
                                                    const RowTextsSink& sink) {
  auto* connection = dynamic_cast<MysqlConnection*>(handle);
  st_mysql* mysql = MysqlOf(handle);
  if (mysql == nullptr)
    return StreamOutcome::kFailed;
  DiscardPendingRows(handle);
  MysqlConnection::RunScope run(*connection);
  if (!Send(handle, statement))
    return StreamOutcome::kFailed;
  const ResultHolder result(mysql_use_result(mysql));
  if (!result) {
    // No result without an error: the statement returns no rows.
    if (mysql_field_count(mysql) != 0)
      return StreamOutcome::kFailed;
    run.Succeeded();
    return StreamOutcome::kDone;
  }
  const unsigned columns = mysql_num_fields(result.get());
  MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
  std::vector<std::string> names;
  for (unsigned i = 0; i < columns; ++i)
    names.emplace_back(fields[i].name, fields[i].name_length);
  if (sink.columns)
    sink.columns(names);
  std::vector<std::optional<std::string_view>> values(columns);
  while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
    const unsigned long* lengths = mysql_fetch_lengths(result.get());
    for (unsigned i = 0; i < columns; ++i) {
      values[i] =
          row[i] == nullptr ? std::nullopt : std::optional(std::string_view(row[i], lengths[i]));
    }
    if (sink.row && !sink.row(values)) {
      run.Succeeded();
      return StreamOutcome::kStopped;
    }
  }
  if (mysql_errno(mysql) != 0)
    return StreamOutcome::kFailed;
  run.Succeeded();
  return StreamOutcome::kDone;
}

}  // namespace uniaccess::mysql
