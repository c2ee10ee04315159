/*
 * Runs one record at a time on an SltEngine and turns what happens into an SltOutcome, with a
 * readable description when asked. Run dispatches on the record's command. Control records change
 * the runner's hash threshold or halt state. Statements are judged by whether the engine's success
 * matches ok or error. Queries are checked with CheckSltResult under the current threshold. Replay
 * applies only the part of a record that changes state, so a new worker can rebuild what earlier
 * records left behind. The outcome table gives the words used in worker messages.
 */
#include "kestrel/tests/sqllogictest/slt_record_runner.h"

#include <algorithm>
#include <iterator>

namespace kestrel::slt {
namespace {

// Each outcome appears here once, so looking up a name and looking up an outcome agree; the names
// are the words sent in kEnd messages.
constexpr struct {
  SltOutcome outcome;
  const char* name;
} kOutcomeNames[] = {
    {SltOutcome::kSkipped, "skipped"},        {SltOutcome::kControl, "control"},
    {SltOutcome::kStatementAsExpected, "ok"}, {SltOutcome::kStatementUnexpected, "unexpected"},
    {SltOutcome::kQueryPassed, "passed"},     {SltOutcome::kQueryWrong, "wrong"},
    {SltOutcome::kQueryRefused, "refused"},   {SltOutcome::kReplayed, "replayed"},
};

// Lines shown of a long expected block or result.
constexpr std::size_t kShownValues = 24;

// Prints at most kShownValues lines and then a count of the rest; 30 values show 24 lines and "...
// 6 more".
void AppendValues(std::string& text, const char* title, const std::vector<std::string>& values) {
  text += std::string("  ") + title + ":\n";
  for (std::size_t i = 0; i < std::min(values.size(), kShownValues); ++i) {
    text += "    " + values[i] + "\n";
  }
  if (values.size() > kShownValues) {
    text += "    ... " + std::to_string(values.size() - kShownValues) + " more\n";
  }
}

// Each line of the SQL starts four spaces in, including the lines after its own newlines, and the
// whole ends with a newline.
std::string Indented(const std::string& sql) {
  std::string text = "    ";
  for (const char c : sql) {
    text += c;
    if (c == '\n') {
      text += "    ";
    }
  }
  return text + "\n";
}

}  // namespace

bool SltOutcomeFails(SltOutcome outcome) {
  return outcome == SltOutcome::kStatementUnexpected || outcome == SltOutcome::kQueryWrong ||
         outcome == SltOutcome::kQueryRefused;
}

const char* SltOutcomeName(SltOutcome outcome) {
  for (const auto& entry : kOutcomeNames) {
    if (entry.outcome == outcome) {
      return entry.name;
    }
  }
  // Reached only for a value that is not in the table.
  return "?";
}

bool SltOutcomeFromName(const std::string& name, SltOutcome& outcome) {
  for (const auto& entry : kOutcomeNames) {
    if (name == entry.name) {
      outcome = entry.outcome;
      return true;
    }
  }
  return false;
}

SltRecordResult SltRecordRunner::Run(const SltRecord& record, bool describeFailure) {
  // After a halt every later record is skipped, control records included.
  if (halted_ || !SltRecordApplies(record)) {
    return {SltOutcome::kSkipped, {}};
  }
  SltRecordResult result;
  std::string why;
  switch (record.command) {
    case SltCommand::kHashThreshold:
      // The threshold holds for every later query Run checks, until another hash-threshold record
      // changes it.
      hashThreshold_ = record.hashThreshold;
      return {SltOutcome::kControl, {}};
    case SltCommand::kHalt:
      halted_ = true;
      return {SltOutcome::kControl, {}};
    case SltCommand::kStatementOk:
    case SltCommand::kStatementError: {
      const SltStatementResult ran = engine_.RunStatement(record.sql);
      // True when success meets "statement ok" or a refusal meets "statement error"; a "statement
      // error" record the engine refuses gives kStatementAsExpected.
      const bool wanted = ran.ok == (record.command == SltCommand::kStatementOk);
      result.outcome = wanted ? SltOutcome::kStatementAsExpected : SltOutcome::kStatementUnexpected;
      why = ran.ok ? "the statement ran; an error was expected" : "refused: " + ran.error;
      // A detail is built only for an unexpected outcome and only when asked for, so a record that
      // went as expected has an empty detail.
      if (!describeFailure || wanted) {
        return result;
      }
      result.detail = std::to_string(record.line) + ": " + why + "\n" + Indented(record.sql);
      return result;
    }
    case SltCommand::kQuery:
      break;
  }
  // Only kQuery reaches this point; every other command returned inside the switch.
  const SltQueryResult ran = engine_.RunQuery(record.sql);
  SltCheck check;
  if (ran.ok) {
    check = CheckSltResult(record, ran.columns, ran.rows, hashThreshold_);
    result.outcome = check.passed ? SltOutcome::kQueryPassed : SltOutcome::kQueryWrong;
    // Set even when the check passed; it is used only once the outcome is known to fail.
    why = "wrong result: " + check.problem;
  } else {
    result.outcome = SltOutcome::kQueryRefused;
    why = "refused: " + ran.error;
  }
  if (!describeFailure || result.outcome == SltOutcome::kQueryPassed) {
    return result;
  }
  result.detail = std::to_string(record.line) + ": " + why + "\n" + Indented(record.sql);
  AppendValues(result.detail, "expected", record.expected);
  // Actual values are shown only when the column count matches, because SltResultValues needs one
  // type letter for each column.
  if (ran.ok && ran.columns == record.types.size()) {
    std::vector<std::string> values = SltResultValues(ran.rows, record.types, record.sort);
    // When the check would have hashed, the hash line goes in front of the actual values so it can
    // be set against an expected hash line; the values themselves still follow.
    const bool hashedForm =
        (hashThreshold_ > 0 && values.size() > static_cast<std::size_t>(hashThreshold_)) ||
        (record.expected.size() == 1 &&
         record.expected[0].find(" values hashing to ") != std::string::npos);
    if (hashedForm) {
      values.insert(values.begin(), SltHashLine(values));
    }
    AppendValues(result.detail, "actual", values);
  }
  return result;
}

void SltRecordRunner::Replay(const SltRecord& record) {
  if (halted_ || !SltRecordApplies(record)) {
    return;
  }
  switch (record.command) {
    case SltCommand::kStatementOk:
    case SltCommand::kStatementError:
      // The result is ignored, because a replayed statement is there only to rebuild state.
      engine_.RunStatement(record.sql);
      return;
    case SltCommand::kHashThreshold:
    case SltCommand::kHalt:
      // Run applies the threshold or the halt; its outcome is not needed.
      Run(record, false);
      return;
    // Queries are not rerun during replay.
    case SltCommand::kQuery:
      return;
  }
}

}  // namespace kestrel::slt
