// Merging two 200,000-row tables that differ in 10% of their keys through
// the merge window's commands (counts, the merged table, its NULL repair),
// beside the same merged table written as plain SQL (INSERT ... SELECT, the
// second one with a join, and one UPDATE for the NULLs) run by the mariadb
// client in the same run. Prints times and their ratio; asserts nothing.
//
// The window's OK also reads the three comparison results and the merged
// table into its grids (about 640,000 rows to the client); that part is
// timed on its own (the four queries opened again) and the merge proper is
// the rest.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "app/commands/merge_commands.h"
#include "bench/bench_server.h"

namespace {

using bench::Clock;
using bench::SecondsSince;

constexpr int kRows = 200000;

class BenchHost : public app::MergeHost {
 public:
  app::MergeFields Fields() const override { return fields; }
  void ShowCount(app::MergeCount which, std::string_view text) override {
    if (which == app::MergeCount::kSumma)
      summa = text;
  }
  std::unique_ptr<app::ProgressView> StartProgress(std::string_view) override {
    return std::make_unique<NoProgress>();
  }
  app::MergeFields fields;
  std::string summa;

 private:
  class NoProgress : public app::ProgressView {
   public:
    interchange::TProgressEvent Callback() override { return {}; }
    void SetStage(std::string_view) override {}
  };
};

std::string First(MYSQL* mysql, const std::string& query) {
  if (!bench::Run(mysql, query))
    return "?";
  MYSQL_RES* result = mysql_store_result(mysql);
  MYSQL_ROW row = result != nullptr ? mysql_fetch_row(result) : nullptr;
  std::string value = row != nullptr && row[0] != nullptr ? row[0] : "NULL";
  if (result != nullptr)
    mysql_free_result(result);
  return value;
}

}  // namespace

int main() {
  const std::optional<bench::BenchServer> server = bench::FindBenchServer("merge_bench");
  if (!server)
    return 1;
  MYSQL* direct = bench::ConnectBenchServer(*server);
  if (direct == nullptr)
    return 1;
  const std::string database = "merge_bench_" + std::to_string(getpid());
  const std::string rows = std::to_string(kRows);
  // Table 2 keeps 90% of table 1's keys and has 10% keys of its own; a
  // tenth of the rows have NULLs to repair.
  const char* columns =
      "(id int not null, grp int not null, name varchar(40), amount decimal(10,2), born date,"
      " primary key (id, grp))";
  const bool ready =
      bench::Run(direct, "create database " + database) && bench::Run(direct, "use " + database) &&
      bench::Run(direct, std::string("create table t1 ") + columns) &&
      bench::Run(direct, std::string("create table t2 ") + columns) &&
      bench::Run(direct,
                 "insert into t1 select seq, seq % 7, if(seq % 10 = 0, NULL, concat('name ', seq)),"
                 " seq / 100, if(seq % 10 = 1, NULL, '2020-01-01' + interval seq % 3000 day)"
                 " from seq_1_to_" +
                     rows) &&
      bench::Run(direct,
                 "insert into t2 select if(seq % 10 = 5, seq + " + rows +
                     ", seq), seq % 7, if(seq % 10 = 0, NULL, concat('other ', seq)), seq / 50,"
                     " NULL from seq_1_to_" +
                     rows);
  if (!ready)
    return 1;

  BenchHost host;
  host.fields.host = server->host;
  host.fields.port = server->port;
  host.fields.user = server->user;
  host.fields.password = server->password;
  host.fields.database1 = database;
  host.fields.database2 = database;
  host.fields.table1 = "t1";
  host.fields.table2 = "t2";
  host.fields.keys = {"id", "grp", "", "", ""};
  host.fields.mergedTable = "ours";

  // Each side runs twice, in turns, and keeps its better time: the server
  // is still writing the freshly filled tables out at first.
  auto runOurs = [&host](double& total, double& grids) {
    app::MergeCommands commands(host);
    auto start = Clock::now();
    if (commands.Merge() != app::MergeOutcome::kDone)
      return false;
    total = SecondsSince(start);
    start = Clock::now();
    for (uniaccess::TUniSQLQuery* query :
         {&commands.Qparoscc, &commands.Qparatlan1cc, &commands.Qparatlan2cc, &commands.Qout}) {
      query->Close();
      query->Open();
    }
    grids = SecondsSince(start);
    return true;
  };
  const std::string script = "/tmp/merge_bench_" + std::to_string(getpid()) + ".sql";
  if (FILE* file = std::fopen(script.c_str(), "w")) {
    std::fprintf(file,
                 "drop table if exists theirs;\n"
                 "create table theirs select * from t1 limit 0;\n"
                 "insert into theirs select distinct * from t1;\n"
                 "insert into theirs select distinct T2.* from t2 T2 left join t1 T1"
                 " on T1.id = T2.id and T1.grp = T2.grp where T1.id is null;\n"
                 "update theirs set id = ifnull(id, 0), grp = ifnull(grp, 0),"
                 " name = ifnull(name, ''), amount = ifnull(amount, 0),"
                 " born = ifnull(born, '1900-01-01')"
                 " where id is null or grp is null or name is null or amount is null"
                 " or born is null;\n");
    std::fclose(file);
  }
  const std::string client = " -h " + server->host + " -P " + server->port + " -u " + server->user +
                             " -p" + server->password + " " + database;
  double oursTotal = 1e9;
  double grids = 0;
  double oursMerge = 1e9;
  double theirs = 1e9;
  int status = 0;
  for (int round = 0; round < 2; ++round) {
    double total = 0;
    double read = 0;
    if (!runOurs(total, read)) {
      std::fprintf(stderr, "the merge did not complete\n");
      return 1;
    }
    if (total - read < oursMerge) {
      oursTotal = total;
      grids = read;
      oursMerge = total - read;
    }
    const auto start = Clock::now();
    status |= std::system(("mariadb" + client + " < " + script).c_str());
    theirs = std::min(theirs, SecondsSince(start));
  }
  std::remove(script.c_str());

  const std::string same =
      First(direct,
            "select count(*) from (select * from ours union all select * from theirs) u"
            " group by id, grp, name, amount, born having count(*) <> 2 limit 1");
  std::printf("merged rows: ours %s, theirs %s; %s\n", host.summa.c_str(),
              First(direct, "select count(*) from theirs").c_str(),
              same == "NULL" ? "same rows" : "ROWS DIFFER");
  std::printf("Brindle merge (OK): %.2f s, of which the grids' four results %.2f s\n", oursTotal,
              grids);
  std::printf("merged table: Brindle %.2f s, mariadb client %.2f s%s; ratio %.2f\n", oursMerge,
              theirs, status == 0 ? "" : " (FAILED)", oursMerge / theirs);
  std::printf("whole OK against the plain SQL: ratio %.2f\n", oursTotal / theirs);
  bench::Run(direct, "drop database " + database);
  mysql_close(direct);
  return 0;
}
