#include "app/cli/interactive.h"

#include <readline/history.h>
#include <readline/readline.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/core/sql_text.h"
#include "platform/text.h"
#include "uniaccess/unisql_table.h"

namespace app::cli {
namespace {

constexpr const char* kPrompt = "brindle> ";
constexpr const char* kContinuation = "      -> ";

// One line from readline; false at the end of input (Ctrl-D).
bool ReadEditedLine(const char* prompt, std::string& line) {
  const std::unique_ptr<char, decltype(&std::free)> read(readline(prompt), &std::free);
  if (!read) {
    return false;
  }
  line = read.get();
  return true;
}

void WriteHelp(platform::SharedTextFile& out) {
  out.Write(
      "End a statement with \";\" at the end of a line to run it.\n"
      "  \\q         quit\n"
      "  \\d         databases\n"
      "  \\dt        tables\n"
      "  \\di TABLE  indexes of a table\n"
      "  \\x         one field per line on/off\n");
}

// Runs a backslash command; false for \q.
bool RunBackslashCommand(const std::string& command, uniaccess::TUniSQLDatabase& database,
                         ResultWriter& writer, platform::SharedTextFile& out) {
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
  if (style.format != OutputFormat::kTable || style.vertical) {
    for (std::size_t i = 0; i < names.Count(); ++i) {
      out.Write(names[i] + "\n");
    }
    out.Flush();
    return;
  }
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
  if (names.Count() > 0) {
    table += rule;
  }
  out.Write(table);
  out.Flush();
}

int RunInteractive(uniaccess::TUniSQLDatabase& database, SqlRunner& runner, ResultWriter& writer,
                   platform::SharedTextFile& out) {
  runner.SetInteractive(true);
  runner.SetContinueOnError(true);
  out.Write("brindle-sql: connected to " + database.Databasename() +
            ". End statements with \";\"; \\? for help, \\q to quit.\n");
  out.Flush();
  for (;;) {
    std::string first;
    if (!ReadEditedLine(kPrompt, first)) {
      out.Write("\n");
      break;
    }
    const std::string_view trimmed = platform::Trim(first);
    if (trimmed.empty()) {
      continue;
    }
    if (trimmed.front() == '\\') {
      add_history(first.c_str());
      if (!RunBackslashCommand(first, database, writer, out)) {
        break;
      }
      continue;
    }
    // The first line is already read; the reader asks for the rest.
    bool firstGiven = false;
    std::string statement;
    const SqlRunner::LineReader readLine = [&](std::string& line, std::string& ending) {
      ending = "\n";
      if (!firstGiven) {
        firstGiven = true;
        line = first;
      } else if (!ReadEditedLine(kContinuation, line)) {
        return false;
      }
      statement += statement.empty() ? line : "\n" + line;
      return true;
    };
    bool more = true;
    const std::vector<std::string> lines = BatchStatementReader::Next(readLine, more);
    add_history(statement.c_str());
    if (!more) {
      // The input ended (Ctrl-D) before the statement's ";": a statement
      // given up on, never one to run ("DELETE FROM t" before its WHERE).
      out.Write("\n");
      break;
    }
    std::string text;
    for (const std::string& line : lines) {
      text += text.empty() ? line : "\n" + line;
    }
    runner.RunStatement(text, {});
  }
  out.Flush();
  return 0;
}

}  // namespace app::cli
