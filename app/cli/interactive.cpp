/*
 * Runs an interactive session over readline. One StatementCutter gathers the lines into statements
 * for the whole session. At the start of a statement, blank lines are skipped and lines starting
 * with a backslash run RunBackslashCommand. Each complete statement goes to
 * SqlRunner::RunOneStatement, and a statement enters the history as one entry once it is complete.
 * WriteNameList formats the lists that \d, \dt and \di print.
 */
#include "app/cli/interactive.h"

#include <readline/history.h>
#include <readline/readline.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/text.h"
#include "uniaccess/statement_cutter.h"
#include "uniaccess/unisql_table.h"

namespace app::cli {
namespace {

// Both prompts are nine characters wide, so continued lines line up under the first.
constexpr const char* kPrompt = "brindle> ";
constexpr const char* kContinuation = "      -> ";

// One line from readline; false at the end of input (Ctrl-D).
bool ReadEditedLine(const char* prompt, std::string& line) {
  // readline returns a malloc'ed buffer, or null at the end of input. The unique_ptr frees it with
  // std::free on every path.
  const std::unique_ptr<char, decltype(&std::free)> read(readline(prompt), &std::free);
  if (!read) {
    return false;
  }
  line = read.get();
  return true;
}

void WriteHelp(platform::SharedTextFile& out) {
  out.Write(
      "End a statement with \";\" (or the delimiter a DELIMITER line sets) to run it.\n"
      "  \\q         quit\n"
      "  \\d         databases\n"
      "  \\dt        tables\n"
      "  \\di TABLE  indexes of a table\n"
      "  \\x         one field per line on/off\n");
}

// Runs a backslash command; false for \q.
bool RunBackslashCommand(const std::string& command, uniaccess::TUniSQLDatabase& database,
                         ResultWriter& writer, platform::SharedTextFile& out) {
  // The command is trimmed and split at its first blank: "\di  users " gives name "\di" and
  // argument "users". An unknown name, "\di" with no table, or "\?" prints the help.
  const std::string_view text = platform::Trim(command);
  const std::size_t blank = text.find(' ');
  const std::string name(text.substr(0, blank));
  const std::string argument(blank == std::string_view::npos ? std::string_view()
                                                             : platform::Trim(text.substr(blank)));
  if (name == "\\q") {
    return false;
  }
  if (name == "\\d") {
    WriteNameList(out, writer.Style(), "Database", database.GetDatabaseNames());
  } else if (name == "\\dt") {
    WriteNameList(out, writer.Style(), "Table", database.GetTableNames());
  } else if (name == "\\di" && !argument.empty()) {
    uniaccess::TUniSQLTable table;
    table.SetDatabase(&database);
    table.SetTablename(argument);
    WriteNameList(out, writer.Style(), "Index", table.GetIndexNames());
  } else if (name == "\\x") {
    // Toggles the style the writer uses, so later results and name lists follow it.
    writer.Style().vertical = !writer.Style().vertical;
    out.Write(writer.Style().vertical ? "One field per line is on.\n"
                                      : "One field per line is off.\n");
  } else {
    WriteHelp(out);
  }
  return true;
}

}  // namespace

void WriteNameList(platform::SharedTextFile& out, const ResultStyle& style,
                   const std::string& title, const platform::StringList& names) {
  // Outside table format, or when vertical, the names are written one per line without a title.
  if (style.format != OutputFormat::kTable || style.vertical) {
    for (std::size_t i = 0; i < names.Count(); ++i) {
      out.Write(names[i] + "\n");
    }
    out.Flush();
    return;
  }
  // The width is the longest of the title and the names. Title "Table" (5) with names "a" and
  // "orders" (6) gives width 6, so the rule is "+" followed by eight dashes and "+".
  std::size_t width = title.size();
  for (std::size_t i = 0; i < names.Count(); ++i) {
    width = std::max(width, names[i].size());
  }
  const std::string rule = "+" + std::string(width + 2, '-') + "+\n";
  auto row = [width](const std::string& text) {
    return "| " + text + std::string(width - std::min(width, text.size()), ' ') + " |\n";
  };
  std::string table = rule + row(title) + rule;
  for (std::size_t i = 0; i < names.Count(); ++i) {
    table += row(names[i]);
  }
  // An empty list shows only the boxed title. The closing rule is added only below names.
  if (names.Count() > 0) {
    table += rule;
  }
  out.Write(table);
  out.Flush();
}

int RunInteractive(uniaccess::TUniSQLDatabase& database, SqlRunner& runner, ResultWriter& writer,
                   platform::SharedTextFile& out) {
  // Continuing on error keeps a failed statement from ending the session, and the session returns
  // 0 either way.
  runner.SetInteractive(true);
  runner.SetContinueOnError(true);
  out.Write("brindle-sql: connected to " + database.Databasename() +
            ". End statements with \";\"; \\? for help, \\q to quit.\n");
  out.Flush();
  // One cutter for the session: a DELIMITER line holds until the next.
  uniaccess::StatementCutter cutter(database.StatementDialect());
  std::string typed;  // the statement's lines so far, for the history
  for (;;) {
    // Backslash commands and skipped blank lines apply only between statements. Inside one, every
    // line goes to the cutter as SQL.
    const bool continuing = cutter.InsideStatement();
    std::string line;
    if (!ReadEditedLine(continuing ? kContinuation : kPrompt, line)) {
      // The input ended (Ctrl-D) before the statement's delimiter: a
      // statement given up on, never one to run ("DELETE FROM t" before
      // its WHERE).
      out.Write("\n");
      break;
    }
    if (!continuing) {
      const std::string_view trimmed = platform::Trim(line);
      if (trimmed.empty()) {
        continue;
      }
      if (trimmed.front() == '\\') {
        add_history(line.c_str());
        if (!RunBackslashCommand(line, database, writer, out)) {
          break;
        }
        continue;
      }
    }
    typed += typed.empty() ? line : "\n" + line;
    cutter.FeedLine(line, "\n");
    if (cutter.Problem()) {
      runner.SayProblem(*cutter.Problem(), {});
      cutter.Discard();
    }
    // The history gets the joined lines only once no statement is open, so a multi-line statement
    // is one entry.
    if (!cutter.InsideStatement()) {
      add_history(typed.c_str());
      typed.clear();
    }
    // One line may complete several statements, as in "SELECT 1; SELECT 2;". Each runs in turn,
    // and those without code are skipped.
    while (cutter.HasStatement()) {
      const uniaccess::CutStatement statement = cutter.TakeStatement();
      if (statement.hasCode)
        runner.RunOneStatement(statement.text, {});
    }
  }
  out.Flush();
  return 0;
}

}  // namespace app::cli
