// Walking a 1,000,000-row MySQL result through TUniSQLQuery, beside the same
// walk done directly with the connector, in the same run. Then the same
// result streamed: time until the first 100 rows are readable through the
// dataset beside the connector's first row (mysql_use_result and one
// mysql_fetch_row), and the bytes per row the dataset's row store holds
// beside the rows' text size (the sum of the values' lengths per row).
//
// Needs a server: run it through the test services, for instance
//   bash -c 'source scripts/services && build/bin/unisql_walk_bench'

#include <mysql.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_server.h"
#include "platform/user_dialogs.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/unisql_database.h"
#include "uniaccess/unisql_query.h"

namespace {

constexpr int kRows = 1000000;
constexpr const char* kDatabase = "brindle_walk_bench";

using bench::Clock;
using bench::Run;
using bench::SecondsSince;

}  // namespace

int main() {
  const std::optional<bench::BenchServer> server = bench::FindBenchServer("unisql_walk_bench");
  if (!server)
    return 2;
  MYSQL* direct = bench::ConnectBenchServer(*server);
  if (direct == nullptr)
    return 2;
  const char* host = server->host.c_str();
  const char* port = server->port.c_str();
  const char* user = server->user.c_str();
  const char* password = server->password.c_str();
  const std::string database = kDatabase;
  const auto setupStart = Clock::now();
  if (!Run(direct, "drop database if exists " + database) ||
      !Run(direct, "create database " + database) || !Run(direct, "use " + database) ||
      !Run(direct, "create table t (id int, name varchar(20), score double, born date)") ||
      !Run(direct,
           "insert into t select seq, concat('row ', seq), seq / 4,"
           " '2000-01-01' + interval (seq % 3650) day from seq_1_to_" +
               std::to_string(kRows))) {
    return 2;
  }
  std::printf("set-up: %d rows in %.2f s\n", kRows, SecondsSince(setupStart));
  const std::string select = "select id, name, score, born from t order by id";

  // The connector alone: store the result, convert every column of every row.
  auto start = Clock::now();
  Run(direct, select);
  MYSQL_RES* result = mysql_store_result(direct);
  double checksum = 0;
  int directRows = 0;
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    checksum += std::atoi(row[0]) + std::strtod(row[2], nullptr) + std::string(row[1]).size() +
                std::atoi(row[3] + 8);
    ++directRows;
  }
  mysql_free_result(result);
  const double directSeconds = SecondsSince(start);

  // The same through the dataset, reading each field by its typed accessor.
  platform::HeadlessUserDialogs dialogs;
  platform::InstallUserDialogs(&dialogs);
  uniaccess::GlobalSqlModeState().sqlMode = uniaccess::kSqlModeMySql;
  uniaccess::TUniSQLDatabase connection;
  connection.SetHost(host);
  connection.SetPort(port);
  connection.SetUser(user);
  connection.Setpassword(password);
  connection.SetDatabasename(database);
  connection.SetConnected(true);
  uniaccess::TUniSQLQuery query;
  query.SetDatabase(&connection);
  query.SetSQL(select);
  start = Clock::now();
  query.Open();
  const double openSeconds = SecondsSince(start);
  double datasetChecksum = 0;
  int datasetRows = 0;
  dataset::TField& id = query.FieldByName("id");
  dataset::TField& name = query.FieldByName("name");
  dataset::TField& score = query.FieldByName("score");
  dataset::TField& born = query.FieldByName("born");
  for (; !query.Eof(); query.Next()) {
    datasetChecksum += id.AsInteger() + score.AsFloat() + name.AsString().size() +
                       platform::DecodeDate(born.AsDateTime()).day;
    ++datasetRows;
  }
  const double datasetSeconds = SecondsSince(start);
  query.Close();

  // The connector's first row of an unbuffered result; the rest is read
  // untimed, for the rows' text size.
  start = Clock::now();
  Run(direct, select);
  MYSQL_RES* unbuffered = mysql_use_result(direct);
  MYSQL_ROW first = mysql_fetch_row(unbuffered);
  const double directFirstSeconds = SecondsSince(start);
  int64_t textBytes = 0;
  int64_t textRows = 0;
  for (MYSQL_ROW row = first; row != nullptr; row = mysql_fetch_row(unbuffered)) {
    const unsigned long* lengths = mysql_fetch_lengths(unbuffered);
    for (unsigned i = 0; i < mysql_num_fields(unbuffered); ++i)
      textBytes += static_cast<int64_t>(lengths[i]);
    ++textRows;
  }
  mysql_free_result(unbuffered);

  // The dataset streaming: open, fetch and publish, read the first 100
  // records through their fields.
  uniaccess::TUniSQLQuery streamed;
  streamed.SetDatabase(&connection);
  streamed.SetSQL(select);
  streamed.SetStreaming(true);
  start = Clock::now();
  streamed.Open();
  while (streamed.RecordCount() < 100) {
    if (streamed.FetchMoreRows(100) == 0)
      break;
    streamed.PublishArrivedRows();
  }
  double firstChecksum = 0;
  int firstRows = 0;
  for (streamed.First(); !streamed.Eof() && firstRows < 100; streamed.Next()) {
    firstChecksum +=
        streamed.FieldByName("id").AsInteger() + streamed.FieldByName("score").AsFloat();
    ++firstRows;
  }
  const double streamedFirstSeconds = SecondsSince(start);
  while (streamed.FetchMoreRows(10000) > 0) {
  }
  streamed.PublishArrivedRows();
  double streamedChecksum = 0;
  int streamedRows = 0;
  dataset::TField& streamedId = streamed.FieldByName("id");
  dataset::TField& streamedName = streamed.FieldByName("name");
  dataset::TField& streamedScore = streamed.FieldByName("score");
  dataset::TField& streamedBorn = streamed.FieldByName("born");
  for (streamed.First(); !streamed.Eof(); streamed.Next()) {
    streamedChecksum += streamedId.AsInteger() + streamedScore.AsFloat() +
                        streamedName.AsString().size() +
                        platform::DecodeDate(streamedBorn.AsDateTime()).day;
    ++streamedRows;
  }
  const double streamedSeconds = SecondsSince(start);
  const int64_t storeBytes = streamed.ResultBytes();
  const int storeRows = streamed.RecordCount();
  streamed.Close();
  connection.SetConnected(false);
  platform::InstallUserDialogs(nullptr);

  Run(direct, "drop database " + database);
  mysql_close(direct);

  std::printf("connector: %d rows in %.3f s = %.0f rows/s (checksum %.0f)\n", directRows,
              directSeconds, directRows / directSeconds, checksum);
  std::printf("TUniSQLQuery: %d rows in %.3f s (open %.3f s) = %.0f rows/s (checksum %.0f)\n",
              datasetRows, datasetSeconds, openSeconds, datasetRows / datasetSeconds,
              datasetChecksum);
  std::printf("ratio dataset/connector time: %.2f\n", datasetSeconds / directSeconds);
  std::printf("streamed TUniSQLQuery: %d rows in %.3f s = %.0f rows/s (checksum %.0f)\n",
              streamedRows, streamedSeconds, streamedRows / streamedSeconds, streamedChecksum);
  std::printf("ratio streamed dataset/connector time: %.2f\n", streamedSeconds / directSeconds);
  std::printf(
      "first rows: connector's first row %.4f s, dataset's first %d rows %.4f s "
      "(checksum %.0f)\n",
      directFirstSeconds, firstRows, streamedFirstSeconds, firstChecksum);
  std::printf("ratio dataset first 100 rows/connector first row: %.2f\n",
              streamedFirstSeconds / directFirstSeconds);
  const double textPerRow = static_cast<double>(textBytes) / static_cast<double>(textRows);
  const double storePerRow = static_cast<double>(storeBytes) / storeRows;
  std::printf("row store: %.1f bytes per row held (%lld bytes, %d rows); text %.1f bytes per row\n",
              storePerRow, static_cast<long long>(storeBytes), storeRows, textPerRow);
  std::printf("ratio store bytes/text bytes per row: %.2f\n", storePerRow / textPerRow);
  return 0;
}
