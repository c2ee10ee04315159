#include "uniaccess/unisql_query.h"

#include "platform/text.h"

namespace uniaccess {

namespace {

// Letter case folded byte for byte, so that positions in the folded copy
// are positions in the text.
std::string AsciiUpper(std::string_view text) {
  return platform::AsciiUpperCase(text);
}

}  // namespace

TUniSQLQuery::~TUniSQLQuery() {
  CloseForDestruction();
}

void TUniSQLQuery::SetSQL(const platform::StringList& lines) {
  sql_ = lines;
  FieldDefs().SetUpdated(false);
}

void TUniSQLQuery::SetSQL(std::string_view text) {
  // Lines are cut at line breaks outside literals, quoted names and block
  // comments only: the lines are joined with CR LF again, and a line break
  // inside a literal is part of the value, byte for byte.
  platform::StringList lines;
  ScriptScanner scanner;
  std::string line;
  for (const char c : text) {
    if (c == '\n' && !scanner.InsideQuotes()) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      lines.Add(line);
      line.clear();
    } else {
      line += c;
    }
    scanner.Step(c);
  }
  lines.Add(line);
  SetSQL(lines);
}

void TUniSQLQuery::SetParam(std::string_view name, std::string_view value) {
  const std::string upper = AsciiUpper(name);
  for (size_t i = 0; i < paramNames_.size(); ++i) {
    if (paramNames_[i] == upper) {
      paramValues_[i] = std::string(value);
      return;
    }
  }
  paramNames_.push_back(upper);
  paramValues_.emplace_back(value);
}

std::string SubstituteParams(std::string_view text, const std::vector<std::string>& names,
                             const std::vector<std::string>& values) {
  std::string result(text);
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
    const std::string marker = ":" + AsciiUpper(names[i]);
    // One pass from the left: a value holding its own marker is not
    // substituted again.
    std::string upper = AsciiUpper(result);
    size_t from = 0;
    for (;;) {
      const size_t at = upper.find(marker, from);
      if (at == std::string::npos)
        break;
      result.replace(at, marker.size(), values[i]);
      upper.replace(at, marker.size(), AsciiUpper(values[i]));
      from = at + values[i].size();
    }
  }
  return result;
}

std::string TUniSQLQuery::SubstitutedText() const {
  std::string text;
  for (size_t i = 0; i < sql_.Count(); ++i) {
    if (i > 0)
      text += "\r\n";
    text += sql_[i];
  }
  return SubstituteParams(text, paramNames_, paramValues_);
}

void TUniSQLQuery::PrepareStatement() {
  StatementText().Clear();
  StatementText().Add(SubstitutedText());
}

void TUniSQLQuery::ExecSQL() {
  ResetRunFailure();
  StatementCutter cutter(StatementDialect());
  CutScript(SubstitutedText(), cutter);
  if (cutter.Problem()) {
    Show(cutter.Problem()->message);
    return;
  }
  while (cutter.HasStatement()) {
    const CutStatement statement = cutter.TakeStatement();
    if (!statement.hasCode)
      continue;
    ExecuteStatement(statement.text);
    // A cancelled script stops where it was: the rest is not run.
    if (LastRunCancelled())
      return;
    if (stopAtFirstFailure_ && LastRunFailed()) {
      return;
    }
  }
}

void TUniSQLQuery::ExecStatement() {
  ResetRunFailure();
  ExecuteStatement(SubstitutedText());
}

}  // namespace uniaccess
