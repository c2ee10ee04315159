#include "app/cli/sql_runner.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "app/core/sql_text.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "uniaccess/statement_rows.h"
#include "uniaccess/statement_splitter.h"

namespace app::cli {
namespace {

// Whether a piece holds nothing but blanks and comments, as after the last
// ";" of "SELECT 1; -- done": the server would refuse it as an empty query.
// "/*!40101 SET ... */" is no comment to MySQL and MariaDB: it runs.
bool HoldsOnlyComments(std::string_view piece) {
  uniaccess::ScriptScanner scanner;
  // "/" and "-" just seen outside comments: they may open one.
  std::size_t openers = 0;
  for (std::size_t at = 0; at < piece.size(); ++at) {
    const char c = piece[at];
    const bool wasInComment = scanner.InsideComment();
    scanner.Step(c);
    if (wasInComment) {
      continue;
    }
    if (scanner.InsideComment()) {
      // "/*" opens with one character before this one, "-- " with two, "#" with none.
      const std::size_t opening = c == '*' ? 1 : c == '#' ? 0 : 2;
      if (openers != opening) {
        return false;
      }
      const std::string_view rest = piece.substr(at + 1);
      if (c == '*' && (rest.substr(0, 1) == "!" || rest.substr(0, 2) == "M!")) {
        return false;
      }
      openers = 0;
      continue;
    }
    if (c == '/' || c == '-') {
      ++openers;
      continue;
    }
    if (openers > 0 || static_cast<unsigned char>(c) > ' ') {
      return false;
    }
  }
  return openers == 0;
}

}  // namespace

SqlRunner::SqlRunner(uniaccess::TUniSQLDatabase& database, ConsoleDialogs& dialogs,
                     ResultWriter& writer, platform::SharedTextFile& out)
    : database_(database), dialogs_(dialogs), writer_(writer), out_(out) {
  query_.SetDatabase(&database_);
}

bool SqlRunner::RunInput(const LineReader& readLine, const std::string& sourceName) {
  int linesRead = 0;
  auto countingReader = [&readLine, &linesRead](std::string& line, std::string& ending) {
    if (!readLine(line, ending))
      return false;
    ++linesRead;
    return true;
  };
  for (bool more = true; more;) {
    const int firstLine = linesRead + 1;
    const std::vector<std::string> lines = BatchStatementReader::Next(countingReader, more);
    if (lines.empty()) {
      break;
    }
    std::string text;
    for (const std::string& line : lines) {
      text += text.empty() ? line : "\r\n" + line;
    }
    const std::string where =
        sourceName.empty() ? std::string() : sourceName + ":" + std::to_string(firstLine);
    if (!RunStatement(text, where) && !continueOnError_) {
      return false;
    }
  }
  return true;
}

bool SqlRunner::RunStatement(const std::string& text, const std::string& where) {
  bool allRan = true;
  for (const std::string& piece : uniaccess::SplitStatements(text)) {
    if (piece.empty() || HoldsOnlyComments(piece)) {
      continue;
    }
    if (!RunPiece(piece, where)) {
      allRan = false;
      if (!continueOnError_) {
        break;
      }
    }
  }
  return allRan;
}

bool SqlRunner::RunPiece(const std::string& piece, const std::string& where) {
  ++statements_;
  dialogs_.SetContext("statement " + std::to_string(statements_) +
                      (where.empty() ? std::string() : " (" + where + ")"));
  const int errorsBefore = dialogs_.Errors();
  bool succeeded = false;
  try {
    query_.Close();
    query_.SetSQL(piece);
    if (!uniaccess::StatementReturnsRows(piece)) {
      query_.ExecSQL();
      succeeded = !query_.LastRunFailed();
      if (succeeded && interactive_) {
        out_.Write("OK\n");
      }
    } else if (const std::optional<bool> streamed = StreamQuery(piece)) {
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

std::optional<bool> SqlRunner::StreamQuery(const std::string& piece) {
  uniaccess::Backend* backend = database_.ActiveBackend();
  if (!writer_.StreamsText() || backend == nullptr || database_.Handle() == nullptr) {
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
  switch (backend->StreamRowTexts(database_.Handle(), piece, sink)) {
    case uniaccess::Backend::StreamOutcome::kUnsupported:
      return std::nullopt;
    case uniaccess::Backend::StreamOutcome::kDone:
    case uniaccess::Backend::StreamOutcome::kStopped:
      SayRows(rows);
      return true;
    case uniaccess::Backend::StreamOutcome::kFailed:
      dialogs_.Say(backend->LastError(database_.Handle()));
      return false;
  }
  return false;
}

SqlRunner::LineReader TextLineReader(const std::string& text) {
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
