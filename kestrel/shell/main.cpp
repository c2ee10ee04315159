// kestrel: the engine's shell. Runs SQL from its arguments (a file name, or
// with -c the SQL text itself) or from standard input against the in-memory
// database; interactive with line editing and history on a terminal.
//
//   kestrel [-csv] [DIR] [-c SQL] [FILE...]
//
// DIR, a database directory (as the client keeps them: "Tablenames.tns"
// and one ".smt" table file per table), is loaded first; the tables that
// statements create, drop or rename are followed in it, and every table is
// written back on COMMIT and at the end (a transaction still open then is
// rolled back first).
//
// Exit code 1 when a statement failed, a table could not be loaded or saved,
// or the directory is in use by another program.

#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "kestrel/directory/kestrel_catalogue.h"
#include "kestrel/shell/shell_session.h"
#include "kestrel/sql/statements/sql_processor.h"
#include "kestrel/sql/statements/transaction.h"
#include "platform/process_start.h"
#include "platform/text.h"

namespace {

using kestrel::KestrelCatalogue;
using kestrel::TableProblem;

bool ReportProblems(const std::vector<TableProblem>& problems, const char* what) {
  if (problems.empty()) {
    return true;
  }
  std::cerr << what << "\n" << kestrel::DescribeProblems(problems) << "\n";
  return false;
}

// Opens a database directory for the shell; null (and the reason told)
// when it cannot be opened.
KestrelCatalogue* OpenDirectory(kestrel::TKestrelShell& shell, const std::string& argument,
                                bool& ok) {
  const std::filesystem::path path = std::filesystem::absolute(argument).lexically_normal();
  const std::filesystem::path directory =
      path.has_filename() ? path : path.parent_path();  // "dir/" names dir too
  std::vector<TableProblem> problems;
  KestrelCatalogue* catalogue = nullptr;
  try {
    catalogue = &KestrelCatalogue::Open(directory.parent_path().string(),
                                        directory.filename().string(), problems);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    ok = false;
    return nullptr;
  }
  ok = ReportProblems(problems, "Some tables could not be loaded:") && ok;
  auto before = std::make_shared<std::vector<std::string>>();
  shell.BeforeStatement = [before] { *before = KestrelCatalogue::EngineTables(); };
  shell.AfterStatement = [catalogue, before, &ok](const std::string& statement) {
    catalogue->AfterStatement(*before);
    const std::string_view text = platform::Trim(statement);
    if (platform::StartsWithText(text, "COMMIT") &&
        (text.size() == 6 || !std::isalnum(static_cast<unsigned char>(text[6])))) {
      std::vector<TableProblem> saveProblems;
      catalogue->Save(saveProblems);
      ok = ReportProblems(saveProblems, "Some tables could not be saved:") && ok;
    }
  };
  return catalogue;
}

bool RunInteractive(kestrel::TKestrelShell& shell) {
  bool ok = true;
  std::string pending;
  for (;;) {
    char* line = readline(pending.empty() ? "kestrel> " : "   ...> ");
    if (line == nullptr) {
      break;
    }
    const std::string text = line;
    std::free(line);
    if (!text.empty()) {
      add_history(text.c_str());
    }
    pending += text + "\n";
    const bool directive = text.rfind('.', 0) == 0 && pending == text + "\n";
    if (directive || text.find(';') != std::string::npos) {
      ok = shell.RunScript(pending, std::cout, std::cerr) && ok;
      pending.clear();
    }
  }
  if (!pending.empty()) {
    ok = shell.RunScript(pending, std::cout, std::cerr) && ok;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  platform::ReportOversizeWritesAsErrors();
  kestrel::TKestrelShell shell;
  bool ok = true;
  bool ranSomething = false;
  KestrelCatalogue* catalogue = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    std::error_code error;
    if (argument == "-csv") {
      shell.Csv = true;
    } else if (catalogue == nullptr && std::filesystem::is_directory(argument, error)) {
      catalogue = OpenDirectory(shell, argument, ok);
      if (catalogue == nullptr) {
        return 1;
      }
    } else if (argument == "-c" && i + 1 < argc) {
      ok = shell.RunScript(argv[++i], std::cout, std::cerr) && ok;
      ranSomething = true;
    } else {
      std::ifstream file(argument);
      if (!file) {
        std::cerr << "Cannot open file " << argument << "\n";
        ok = false;
        continue;
      }
      std::stringstream text;
      text << file.rdbuf();
      ok = shell.RunScript(text.str(), std::cout, std::cerr) && ok;
      ranSomething = true;
    }
  }
  if (!ranSomething) {
    if (isatty(STDIN_FILENO) != 0) {
      ok = RunInteractive(shell) && ok;
    } else {
      std::stringstream text;
      text << std::cin.rdbuf();
      ok = shell.RunScript(text.str(), std::cout, std::cerr) && ok;
    }
  }
  // A transaction still open at the end was not committed: its changes go
  // before the tables are written.
  try {
    if (kestrel::RollbackOpenTransaction("")) {
      std::cerr << "The open transaction was rolled back\n";
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    ok = false;
  }
  if (catalogue != nullptr) {
    std::vector<TableProblem> problems;
    KestrelCatalogue::Close(*catalogue, problems);
    ok = ReportProblems(problems, "Some tables could not be saved:") && ok;
  }
  return ok ? 0 : 1;
}
