// The engine's lexer, statement parser and execution over any script, on a
// small database made afresh for each input: a table of every common type
// with an index and NULLs, and a second table to join with. At most eight
// statements of the input run; every table is dropped afterwards so each
// input starts from the same database.

#include <vector>

#include "fuzz/fuzz_target.h"
#include "kestrel/engine/engine.h"
#include "kestrel/components/kestrel_table.h"
#include "kestrel/shell/shell_session.h"
#include "platform/errors.h"

namespace {

constexpr std::size_t kMaxStatements = 8;

const char* const kFixture[] = {
    (".table fz_a id INTEGER NOT NULL, name VARCHAR(12), amount DOUBLE, big LARGEINT, ok BOOLEAN, "
     "day DATE, note MEMO, raw BLOB"),
    ".index fz_a fz_a_id id UNIQUE",
    ".row fz_a 1|one|1.5|10000000000|True|2024-01-31|first|ab",
    ".row fz_a 2|two|NULL|-5|False|NULL|NULL|NULL",
    ".row fz_a 3|NULL|0.25|NULL|NULL|1999-12-31|third|",
    ".table fz_b id INTEGER, kind CHAR(3), qty INTEGER",
    ".index fz_b fz_b_id id",
    ".row fz_b 1|x|5",
    ".row fz_b 1|y|6",
    ".row fz_b 3|y|NULL",
};

void DropEveryTable() {
  std::vector<std::string> names;
  kestrel::TKestrelEngine::Instance().MemoryDatabase().GetTableNames(names);
  for (const std::string& name : names) {
    try {
      kestrel::TKestrelTable table;
      table.SetTableName(name);
      table.DeleteTable();
    } catch (const platform::Exception&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static kestrel::TKestrelShell shell;
  DropEveryTable();
  for (const char* line : kFixture) {
    fuzz::Check(shell.RunDirective(line), "the fixture builds");
  }
  const std::vector<std::string> statements =
      kestrel::SplitShellScript(std::string(fuzz::AsText(data, size)));
  for (std::size_t i = 0; i < statements.size() && i < kMaxStatements; ++i) {
    try {
      shell.RunStatement(statements[i]);
    } catch (const platform::Exception&) {
    }
  }
  DropEveryTable();
  return 0;
}
