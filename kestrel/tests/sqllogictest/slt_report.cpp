/*
 * Gathers the counts and texts of one file's run and formats them for printing. SltTally turns
 * outcomes into counters, SltFileReport::Take feeds a worker's kEnd and kDetail messages into the
 * report, and ReadSltFile starts a report and reads the records. The summary and broken-record
 * functions turn a finished report into the lines printed for each file and for the whole run.
 */
#include "kestrel/tests/sqllogictest/slt_report.h"

#include <cstdio>

namespace kestrel::slt {
namespace {

// Keeps only the first line of the SQL, cut to 100 characters with "..." added, so a broken record
// fits on one line.
std::string FirstLine(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  return line.size() > 100 ? line.substr(0, 100) + "..." : line;
}

}  // namespace

void SltTally::Add(SltOutcome outcome) {
  switch (outcome) {
    case SltOutcome::kSkipped:
      ++skipped;
      return;
    // A statement that ran counts in statementsRun whatever its outcome, and in
    // statementsAsExpected only when it did what the record asked.
    case SltOutcome::kStatementAsExpected:
      ++statementsAsExpected;
      ++statementsRun;
      return;
    case SltOutcome::kStatementUnexpected:
      ++statementsRun;
      return;
    case SltOutcome::kQueryPassed:
      ++queriesPassed;
      ++queriesRun;
      return;
    // A refused query counts as run and not passed, and also among the refusals.
    case SltOutcome::kQueryRefused:
      ++queriesRefused;
      ++queriesRun;
      return;
    case SltOutcome::kQueryWrong:
      ++queriesRun;
      return;
    // Control and replayed records go into no counter.
    case SltOutcome::kControl:
    case SltOutcome::kReplayed:
      return;
  }
}

// A broken record counts as run but not passed; any record that is not a query, control records
// included, counts as a statement.
void SltTally::AddBroken(const SltRecord& record) {
  if (record.command == SltCommand::kQuery) {
    ++queriesRun;
  } else {
    ++statementsRun;
  }
}

// Sums every counter, to give a total across files.
void SltTally::Add(const SltTally& other) {
  queriesRun += other.queriesRun;
  queriesPassed += other.queriesPassed;
  queriesRefused += other.queriesRefused;
  statementsRun += other.statementsRun;
  statementsAsExpected += other.statementsAsExpected;
  skipped += other.skipped;
}

void SltFileReport::Take(const SltMessage& message, const std::vector<SltRecord>& records,
                         int failureLimit) {
  // A message whose record number is outside the file is dropped, so a bad index never reaches the
  // records.
  if (message.record >= records.size()) {
    return;
  }
  if (message.kind == SltMessage::Kind::kEnd) {
    tally.Add(message.outcome);
  } else if (message.kind == SltMessage::Kind::kDetail &&
             failures.size() < static_cast<std::size_t>(failureLimit)) {
    // The text starts with the record's line number, which gives "file:line: why".
    failures.push_back(file + ":" + message.text);
  }
}

bool ReadSltFile(const std::string& path, SltFileReport& report, std::vector<SltRecord>& records) {
  report.file = path;
  try {
    records = ReadSltScript(path);
    return true;
  } catch (const SltScriptError& error) {
    // Only SltScriptError is caught; any other exception reaches the caller.
    report.error = error.what();
    return false;
  }
}

std::string SltSummaryLine(const std::string& name, const SltTally& tally, std::size_t crashes,
                           std::size_t hangs, double seconds) {
  // 400 bytes holds the fixed text with a 40-column name; snprintf cuts off a longer line rather
  // than writing past the buffer.
  char line[400];
  std::snprintf(line, sizeof line,
                "%-40s queries %6d/%-6d passed (%5d refused)  statements %6d/%-6d as expected  "
                "crashes %3zu  hangs %3zu  %7.1f s",
                name.c_str(), tally.queriesPassed, tally.queriesRun, tally.queriesRefused,
                tally.statementsAsExpected, tally.statementsRun, crashes, hangs, seconds);
  return line;
}

std::string SltSummaryLine(const SltFileReport& report) {
  // Only the part after the last slash is shown, so "dir/select1.test" becomes "select1.test".
  const std::size_t slash = report.file.find_last_of('/');
  const std::string name = slash == std::string::npos ? report.file : report.file.substr(slash + 1);
  return SltSummaryLine(name, report.tally, report.crashes.size(), report.hangs.size(),
                        report.seconds);
}

std::string SltBrokenLines(const SltFileReport& report, bool withLog) {
  std::string text;
  const auto add = [&](const char* kind, const SltBrokenRecord& broken) {
    text += "  " + std::string(kind) + " at " + report.file + ":" + std::to_string(broken.line) +
            " (" + broken.what + "): " + FirstLine(broken.sql) + "\n";
    if (withLog && !broken.log.empty()) {
      // A log without a final newline gets one, so the next record's line starts on its own line.
      text += broken.log + (broken.log.back() == '\n' ? "" : "\n");
    }
  };
  // All crashes come before all hangs, each kept in the order they happened.
  for (const SltBrokenRecord& broken : report.crashes) {
    add("crash", broken);
  }
  for (const SltBrokenRecord& broken : report.hangs) {
    add("hang", broken);
  }
  if (!report.error.empty()) {
    text += "  error: " + report.file + ": " + report.error + "\n";
  }
  return text;
}

}  // namespace kestrel::slt
