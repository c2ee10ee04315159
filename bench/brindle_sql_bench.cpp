// brindle-sql beside the server's own client, mariadb, run the same way
// from a script: start-up (connect, SELECT 1, exit) and a 1,000,000-row
// SELECT written as tab-separated text to /dev/null (--format tsv against
// mariadb -B -e). Prints seconds and ratios; asserts nothing.
//
//   bash -c 'source scripts/services && build/bin/brindle_sql_bench'

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_server.h"

extern char** environ;

namespace {

constexpr int kRows = 1000000;
constexpr int kStartupRuns = 20;
constexpr int kExportRuns = 3;
constexpr const char* kDatabase = "brindle_cli_bench";

// Runs a program with its output to /dev/null; the seconds it took, or a
// negative number when it failed.
double TimedRun(const std::vector<std::string>& command, const char* output = "/dev/null") {
  std::vector<char*> argv;
  std::vector<std::string> copies = command;
  for (std::string& argument : copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  const bench::Clock::time_point start = bench::Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = bench::SecondsSince(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The best of `runs` timings (the least disturbed by other work), negative
// when a run failed.
double Best(const std::vector<std::string>& command, int runs) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const double seconds = TimedRun(command);
    if (seconds < 0)
      return seconds;
    best = std::min(best, seconds);
  }
  return best;
}

void Report(const char* what, double ours, double peer) {
  if (ours < 0 || peer < 0) {
    std::printf("%-44s failed (brindle-sql %s, mariadb %s)\n", what, ours < 0 ? "failed" : "ok",
                peer < 0 ? "failed" : "ok");
    return;
  }
  std::printf("%-44s brindle-sql %8.3f s   mariadb %8.3f s   ratio %5.2f\n", what, ours, peer,
              ours / peer);
}

}  // namespace

int main() {
  const std::optional<bench::BenchServer> server = bench::FindBenchServer("brindle_sql_bench");
  if (!server)
    return 1;
  MYSQL* mysql = bench::ConnectBenchServer(*server);
  if (mysql == nullptr)
    return 1;
  const std::string database = kDatabase;
  if (!bench::Run(mysql, "DROP DATABASE IF EXISTS " + database) ||
      !bench::Run(mysql, "CREATE DATABASE " + database) ||
      !bench::Run(mysql, "CREATE TABLE " + database +
                             ".t (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(12,2), "
                             "ratio DOUBLE, created DATETIME)") ||
      !bench::Run(mysql, "INSERT INTO " + database +
                             ".t SELECT seq, CONCAT('name ', seq), seq / 100, seq / 7, "
                             "'2024-01-01 12:00:00' + INTERVAL seq SECOND FROM " +
                             database + ".seq_1_to_" + std::to_string(kRows))) {
    mysql_close(mysql);
    return 1;
  }

  // The password travels in each client's environment variable.
  ::setenv("BRINDLE_PASSWORD", server->password.c_str(), 1);
  ::setenv("MYSQL_PWD", server->password.c_str(), 1);
  const std::string program =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/brindle-sql";
  const std::vector<std::string> ours = {program,      "--host",   server->host, "--port",
                                         server->port, "--user",   server->user, "-D",
                                         database,     "--format", "tsv"};
  const std::vector<std::string> peer = {
      "mariadb", "--no-defaults", "-h",     server->host, "-P", server->port,
      "-u",      server->user,    database, "-B"};
  auto with = [](std::vector<std::string> command, const std::string& sql) {
    command.push_back("-e");
    command.push_back(sql);
    return command;
  };
  std::printf("brindle-sql against mariadb on the same server (best of several runs)\n");
  Report("start-up: connect, SELECT 1, exit", Best(with(ours, "SELECT 1"), kStartupRuns),
         Best(with(peer, "SELECT 1"), kStartupRuns));
  const std::string select = "SELECT * FROM t";
  Report("1,000,000 rows as TSV to /dev/null", Best(with(ours, select), kExportRuns),
         Best(with(peer, select), kExportRuns));

  // The two outputs once more, to files: the same bytes, or the timing
  // compares different work.
  const std::string ourFile = std::filesystem::temp_directory_path() / "brindle_sql_bench.ours";
  const std::string peerFile = std::filesystem::temp_directory_path() / "brindle_sql_bench.peer";
  if (TimedRun(with(ours, select), ourFile.c_str()) >= 0 &&
      TimedRun(with(peer, select), peerFile.c_str()) >= 0) {
    std::ifstream ourText(ourFile, std::ios::binary);
    std::ifstream peerText(peerFile, std::ios::binary);
    const bool same =
        std::equal(std::istreambuf_iterator<char>(ourText), std::istreambuf_iterator<char>(),
                   std::istreambuf_iterator<char>(peerText), std::istreambuf_iterator<char>());
    std::printf("the two TSV outputs are %s\n", same ? "byte for byte the same" : "DIFFERENT");
  }
  std::filesystem::remove(ourFile);
  std::filesystem::remove(peerFile);

  bench::Run(mysql, "DROP DATABASE " + database);
  mysql_close(mysql);
  return 0;
}
