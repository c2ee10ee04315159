/*
 * Runs SQL text through a statement cutter and executes each cut statement on one shared query
 * object. RunInput feeds every line to both the cutter and a dump-completion check, and runs
 * statements as soon as they are cut. It stops at the first failing statement unless
 * continueOnError_ is set; a cutting problem always stops it. RunOneStatement either executes the
 * statement, or streams its rows through the backend when the writer takes text, or opens the
 * query and hands it to ResultWriter. The runner counts statements and failures across all input.
 * The line readers adapt in-memory text or an open file to LineReader.
 */
#include "app/cli/sql_runner.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "app/core/dump_completion.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "uniaccess/statement_cutter.h"
#include "uniaccess/statement_rows.h"

namespace app::cli {
SqlRunner::SqlRunner(uniaccess::TUniSQLDatabase& database, ConsoleDialogs& dialogs,
                     ResultWriter& writer, platform::SharedTextFile& out)
    : database_(database), dialogs_(dialogs), writer_(writer), out_(out) {
  // Bound once; every statement reuses this query, closing it first.
  query_.SetDatabase(&database_);
}

bool SqlRunner::RunInput(const LineReader& readLine, const std::string& sourceName) {
  uniaccess::StatementCutter cutter(database_.StatementDialect());
  DumpCompletionCheck completion;
  auto where = [&sourceName](int line) {
    // With an empty source name, messages carry no location.
    return sourceName.empty() ? std::string() : sourceName + ":" + std::to_string(line);
  };
  // Runs what the cutter has cut; false when a failure stops the input.
  auto runCut = [&] {
    while (cutter.HasStatement()) {
      const uniaccess::CutStatement statement = cutter.TakeStatement();
      if (statement.hasCode && !RunOneStatement(statement.text, where(statement.line)) &&
          !continueOnError_) {
        return false;
      }
    }
    if (cutter.Problem()) {
      SayProblem(*cutter.Problem(), where(cutter.Problem()->line));
      return false;
    }
    return true;
  };
  std::string line;
  std::string ending;
  while (readLine(line, ending)) {
    completion.Line(line);
    cutter.FeedLine(line, ending);
    if (!runCut())
      return false;
  }
  // Releases a final statement that has no terminator, so runCut can still run it.
  cutter.Finish();
  if (!runCut())
    return false;
  // Checked only after everything ran, so a dump missing its completion line has run all its
  // statements and still fails.
  if (completion.IncompleteDump()) {
    SayProblem({cutter.LinesRead(), kIncompleteDumpText}, where(cutter.LinesRead()));
    return false;
  }
  return true;
}

void SqlRunner::SayProblem(const uniaccess::ScriptProblem& problem, const std::string& where) {
  ++failures_;
  dialogs_.SetContext(where);
  dialogs_.Say(problem.message);
  dialogs_.SetContext({});
}

bool SqlRunner::RunOneStatement(const std::string& statement, const std::string& where) {
  ++statements_;
  dialogs_.SetContext("statement " + std::to_string(statements_) +
                      (where.empty() ? std::string() : " (" + where + ")"));
  // Compared afterwards, so an error said through dialogs without an exception or LastRunFailed
  // still counts as a failure.
  const int errorsBefore = dialogs_.Errors();
  bool succeeded = false;
  try {
    // Closes any earlier result before the new SQL is set.
    query_.Close();
    // One line of SQL: the statement's line breaks stay as they are.
    query_.SetSQL(platform::StringList{statement});
    if (!uniaccess::StatementReturnsRows(statement)) {
      // Already cut: a procedure's body keeps its own ";".
      query_.ExecStatement();
      succeeded = !query_.LastRunFailed();
      if (succeeded && interactive_) {
        out_.Write("OK\n");
      }
    } else if (const std::optional<bool> streamed = StreamQuery(statement)) {
      succeeded = *streamed;
    } else {
      query_.Open();
      succeeded = !query_.LastRunFailed();
      if (succeeded) {
        SayRows(writer_.Write(query_));
      }
      query_.Close();
    }
  } catch (const platform::Exception& error) {
    dialogs_.Say(error.Message());
    succeeded = false;
  } catch (const std::exception& error) {
    dialogs_.Say(error.what());
    succeeded = false;
  }
  if (dialogs_.Errors() != errorsBefore) {
    succeeded = false;
  }
  // Flushed after each statement, so its output appears before the next statement runs.
  out_.Flush();
  dialogs_.SetContext({});
  if (!succeeded) {
    ++failures_;
  }
  return succeeded;
}

void SqlRunner::SayRows(int rows) {
  if (interactive_) {
    out_.Write(std::to_string(rows) + (rows == 1 ? " row" : " rows") + " in set\n");
  }
}

std::optional<bool> SqlRunner::StreamQuery(const std::string& statement) {
  uniaccess::Backend* backend = database_.ActiveBackend();
  if (!writer_.StreamsText() || backend == nullptr || database_.Handle() == nullptr) {
    // No value tells the caller to fall back to Open and ResultWriter::Write.
    return std::nullopt;
  }
  // Rows go out as they arrive: a result of any size runs in little memory.
  int rows = 0;
  uniaccess::Backend::RowTextsSink sink;
  sink.columns = [this](const std::vector<std::string>& names) { writer_.WriteTextColumns(names); };
  sink.row = [this, &rows](const std::vector<std::optional<std::string_view>>& values) {
    writer_.WriteTextRow(values);
    ++rows;
    return true;
  };
  switch (backend->StreamRowTexts(database_.Handle(), statement, sink)) {
    case uniaccess::Backend::StreamOutcome::kUnsupported:
      return std::nullopt;
    case uniaccess::Backend::StreamOutcome::kDone:
    // The row sink always returns true, so both outcomes report the rows counted.
    case uniaccess::Backend::StreamOutcome::kStopped:
      SayRows(rows);
      return true;
    case uniaccess::Backend::StreamOutcome::kFailed:
      dialogs_.Say(backend->LastError(database_.Handle()));
      return false;
  }
  // Reached only for an outcome outside the listed enumerators.
  return false;
}

SqlRunner::LineReader TextLineReader(const std::string& text) {
  // Held in a shared_ptr, so every copy of the returned function advances one cursor.
  auto position = std::make_shared<std::size_t>(0);
  return [text, position](std::string& line, std::string& ending) {
    std::size_t& at = *position;
    if (at >= text.size()) {
      return false;
    }
    const std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      line = text.substr(at);
      ending.clear();
      at = text.size();
      return true;
    }
    line = text.substr(at, end - at);
    // "\r\n" counts as one ending; a lone "\r" or "\n" is one as well. "a\r\nb" gives "a" with
    // "\r\n", then "b" with an empty ending.
    const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    ending = crLf ? "\r\n" : text.substr(end, 1);
    at = end + ending.size();
    return true;
  };
}

SqlRunner::LineReader FileLineReader(platform::SharedTextFile& file) {
  return [&file](std::string& line, std::string& ending) { return file.ReadLine(line, ending); };
}

}  // namespace app::cli
