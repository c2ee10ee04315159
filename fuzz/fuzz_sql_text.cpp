// The client's statement rules over any text: classification, the last
// statement of the editor, the script splitter, the batch reader's line
// joining and the column sort of SQL lines.

#include <vector>

#include "app/core/sql_text.h"
#include "fuzz/fuzz_target.h"
#include "platform/errors.h"
#include "uniaccess/statement_rows.h"
#include "uniaccess/statement_splitter.h"

namespace {

// Splits at each '\n' into lines without their endings, storing "\r\n", "\n" or "" (last line
// only) at the same index of endings; "a\r\nb" gives "a" and "b" with "\r\n" and "". A text ending
// in '\n' yields no empty final line, since the loop stops when start reaches the size.
std::vector<std::string> Lines(std::string_view text, std::vector<std::string>& endings) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    std::string ending = last ? "" : "\n";
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      ending = "\r\n";
    }
    lines.emplace_back(line);
    endings.push_back(ending);
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  try {
    uniaccess::StatementReturnsRows(text);
    fuzz::Check(uniaccess::StatementFirstWord(text).size() <= text.size(),
                "the first word comes from the text");
    const app::LastStatement last = app::PickLastStatement(text);
    fuzz::Check(last.statement.size() <= text.size(), "the last statement comes from the text");

    // Each dialect splits the same script, and the summed lengths of its pieces must not exceed
    // the text they were cut from.
    for (const uniaccess::ScriptDialect dialect :
         {uniaccess::ScriptDialect::kMySql, uniaccess::ScriptDialect::kSemicolons}) {
      std::size_t pieces = 0;
      for (const std::string& statement : uniaccess::SplitStatements(text, dialect)) {
        pieces += statement.size();
        uniaccess::StatementReturnsRows(statement);
      }
      fuzz::Check(pieces <= text.size(), "split statements come from the script");
    }

    std::vector<std::string> endings;
    const std::vector<std::string> lines = Lines(text, endings);
    std::size_t next = 0;
    bool more = true;
    // The callback hands out one line and its ending per call and returns false once all are used;
    // Next sets more, and the check stops a call that claims more statements yet took no line,
    // which would otherwise loop forever.
    while (more) {
      const std::size_t before = next;
      app::BatchStatementReader::Next(
          [&](std::string& line, std::string& ending) {
            if (next >= lines.size()) {
              return false;
            }
            line = lines[next];
            ending = endings[next];
            ++next;
            return true;
          },
          more);
      fuzz::Check(!more || next > before, "the batch reader moves on after each statement");
    }
    // The same split lines are sorted by three column positions.
    for (int column : {0, 1, 3}) {
      app::OrderedByColumn(lines, column);
    }
  } catch (const platform::Exception&) {
  }
  return 0;
}
