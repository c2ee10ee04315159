#pragma once
// The text rules of running SQL from the editor: picking the last
// statement, re-ordering a result by a column, and the batch reader's
// statements. Whether a statement returns rows is decided by
// uniaccess/statement_rows.h.

#include <string>
#include <string_view>
#include <vector>

#include "uniaccess/statement_splitter.h"

namespace app {

struct LastStatement {
  std::string statement;   // what runs; empty when the editor was blank
  std::string editorText;  // the editor afterwards: trimmed text + ";" + CR LF
};
// Trims the editor text, drops one final ";", and takes the text after the
// last ";" that is neither its first nor its last character.
//
// One of three rules for where a statement ends, each kept on purpose:
// this one sees only the editor's last ";" (quotes and comments included),
// since "the statement typed last" is what F3 means; BatchStatementReader
// below ends a statement at a line ending in ";", so a file streams line by
// line without reading it whole; uniaccess/statement_splitter.h cuts one
// text at every ";" outside literals and comments, which is what the server
// needs to run a script piece by piece.
LastStatement PickLastStatement(std::string_view editorText);

// The query with its ORDER BY clause (and whatever followed it) replaced by
// "ORDER BY <column>", or with that line appended.
std::vector<std::string> OrderedByColumn(const std::vector<std::string>& sqlLines, int column);

// The lines of a text file's next statement for a batch run: lines are
// added until one ends with ";" (the first line is judged trimmed, later
// ones as they are) outside literals, backquoted names and block comments,
// by the quoting rules of uniaccess/statement_splitter.h. Empty lines after
// the first are added as one blank. A line that continues a literal, name
// or comment is joined to the one before with the file's own line ending,
// so that a name holding a line break comes back byte for byte.
// The other two statement-end rules (the editor's last statement above,
// the ";" splitting of uniaccess/statement_splitter.h) say why each differs.
class BatchStatementReader {
 public:
  // readLine(line, ending) reads the next line and the characters that
  // ended it. REQUIRES: readLine returns false at the end of the input.
  template <typename ReadLine>
  static std::vector<std::string> Next(ReadLine&& readLine, bool& moreInput) {
    std::vector<std::string> lines;
    std::string line;
    std::string ending;
    if (!readLine(line, ending)) {
      moreInput = false;
      return lines;
    }
    uniaccess::ScriptScanner scanner;
    lines.push_back(line);
    bool ended = EndsStatement(scanner, line, Trimmed(line));
    std::string previousEnding = ending;
    while (!ended && readLine(line, ending)) {
      const bool continues = scanner.InsideQuotes();
      scanner.Feed(previousEnding);
      if (continues) {
        lines.back() += previousEnding + line;
      } else {
        lines.push_back(line.empty() ? std::string(" ") : line);
      }
      ended = EndsStatement(scanner, line, line);
      previousEnding = ending;
    }
    moreInput = ended;
    return lines;
  }

 private:
  static std::string Trimmed(const std::string& line);
  // Takes the line into the scanner; true when the examined text ends with
  // ";" and the line ends outside every literal, name and block comment.
  static bool EndsStatement(uniaccess::ScriptScanner& scanner, const std::string& line,
                            const std::string& examined) {
    scanner.Feed(line);
    return !examined.empty() && examined.back() == ';' && !scanner.InsideQuotes();
  }
};

}  // namespace app
