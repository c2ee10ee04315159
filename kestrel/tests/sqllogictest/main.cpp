// kestrel_sqllogictest: runs sqllogictest script files on Kestrel and
// prints, per file, the queries passed and the statements as expected, the
// crashes and hangs, and the time; then the total.
//
//   kestrel_sqllogictest [--show-failures N] [--time-limit SECONDS]
//                        [--in-process] PATH...
//
// PATH is a script or a folder of "*.test" scripts. --show-failures prints
// the first N failing records of each file with what they expect and what
// the engine gave, and the error output of the workers that crashed.
// --in-process runs without worker processes (for a debugger: a crash ends
// the run; each file starts from a clean engine). Exit code 1 when a
// record crashed or hung or a file could not be run, 2 for bad usage.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/testing/clean_engine.h"
#include "kestrel/tests/sqllogictest/kestrel_slt_engine.h"
#include "kestrel/tests/sqllogictest/slt_worker.h"

namespace {

using kestrel::slt::SltFileReport;

int Usage() {
  std::fprintf(stderr,
               "usage: kestrel_sqllogictest [--show-failures N] [--time-limit SECONDS] "
               "[--in-process] PATH...\n");
  return 2;
}

bool ParsePositive(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == 0 && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrel::slt;
  SltIsolation isolation = KestrelSltIsolation();
  bool inProcess = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    long value = 0;
    if (argument == "--in-process") {
      inProcess = true;
    } else if (argument == "--show-failures" && i + 1 < argc && ParsePositive(argv[i + 1], value)) {
      isolation.describeFailures = static_cast<int>(value);
      ++i;
    } else if (argument == "--time-limit" && i + 1 < argc && ParsePositive(argv[i + 1], value) &&
               value > 0) {
      isolation.recordTimeLimit = std::chrono::seconds(value);
      ++i;
    } else if (argument.rfind("--", 0) == 0) {
      return Usage();
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.empty()) {
    return Usage();
  }
  SltFileReport total;
  total.file = "total";
  bool broken = false;
  for (const std::string& path : paths) {
    for (const std::string& file : ListSltScripts(path)) {
      SltFileReport report;
      if (inProcess) {
        kestrel::testing::CleanEngine();
        const std::unique_ptr<SltEngine> engine = MakeKestrelSltEngine();
        report = RunSltFileInProcess(file, *engine, isolation.describeFailures);
      } else {
        report = RunSltFileIsolated(file, MakeKestrelSltEngine, isolation);
      }
      std::printf("%s\n", SltSummaryLine(report).c_str());
      for (const std::string& failure : report.failures) {
        std::printf("%s", failure.c_str());
      }
      std::printf("%s", SltBrokenLines(report, isolation.describeFailures > 0).c_str());
      std::fflush(stdout);
      broken = broken || !report.crashes.empty() || !report.hangs.empty() || !report.error.empty();
      total.tally.Add(report.tally);
      total.crashes.insert(total.crashes.end(), report.crashes.begin(), report.crashes.end());
      total.hangs.insert(total.hangs.end(), report.hangs.begin(), report.hangs.end());
      total.seconds += report.seconds;
    }
  }
  std::printf("%s\n", SltSummaryLine(total).c_str());
  return broken ? 1 : 0;
}
