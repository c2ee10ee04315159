#include "app/core/batch_run.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/dump_completion.h"
#include "uniaccess/statement_cutter.h"

namespace app {
namespace {

// A statement's code without the ";" a line of a dump's settings ends in.
std::string WithoutSemicolon(std::string text) {
  if (!text.empty() && text.back() == ';')
    text.pop_back();
  return text;
}

// A dump's opening lines change the loading session (foreign-key checks
// off, another SQL mode and time zone) until its closing lines put them
// back. A load that stops between the two (a failed statement, a cancel,
// an error) runs the closing lines itself, so the connection the user goes
// on with checks keys and values again.
class DumpLoadSession {
 public:
  explicit DumpLoadSession(uniaccess::TUniSQLQuery& query) {
    uniaccess::TUniSQLDatabase* database = query.Database();
    backend_ = database != nullptr ? database->ActiveBackend() : nullptr;
    handle_ = database != nullptr ? database->Handle() : nullptr;
    if (backend_ == nullptr || handle_ == nullptr)
      return;
    for (const std::string& line : backend_->DumpSessionSettings(false))
      opening_.push_back(WithoutSemicolon(line));
    closing_ = backend_->DumpSessionSettings(true);
  }
  ~DumpLoadSession() {
    if (!open_ || finished_)
      return;
    for (const std::string& statement : closing_)
      backend_->Execute(handle_, statement);
  }
  DumpLoadSession(const DumpLoadSession&) = delete;
  DumpLoadSession& operator=(const DumpLoadSession&) = delete;

  void Ran(std::string_view code) {
    if (std::find(opening_.begin(), opening_.end(), code) != opening_.end())
      open_ = true;
    else if (!closing_.empty() && code == WithoutSemicolon(closing_.back()))
      open_ = false;
  }
  // The whole file ran: its own lines had their say.
  void Finished() { finished_ = true; }

 private:
  uniaccess::Backend* backend_ = nullptr;
  uniaccess::BackendConnection* handle_ = nullptr;
  std::vector<std::string> opening_;
  std::vector<std::string> closing_;
  bool open_ = false;
  bool finished_ = false;
};

// Raises the cutter's problem, if it met one.
void CheckCut(const uniaccess::StatementCutter& cutter) {
  if (cutter.Problem())
    throw uniaccess::ScriptError(*cutter.Problem());
}

}  // namespace

BatchResult RunBatch(platform::SharedTextFile& file, uniaccess::TUniSQLQuery& query,
                     const DumpProgress& progress) {
  constexpr int kStatementStep = 100;
  // A dump's multi-row INSERTs run a megabyte each: progress (and the
  // chance to cancel) also comes after every few megabytes run.
  constexpr size_t kReportBytes = 4 << 20;
  BatchResult result;
  size_t bytesSinceReport = 0;
  int lastEndLine = 0;  // where the statement run before ended
  uniaccess::StatementCutter cutter(query.StatementDialect());
  DumpCompletionCheck completion;
  DumpLoadSession session(query);
  query.SetSQL(platform::StringList{});
  // Runs what the cutter has cut; false when a statement failed.
  auto runCut = [&]() {
    while (cutter.HasStatement()) {
      const uniaccess::CutStatement statement = cutter.TakeStatement();
      if (!statement.hasCode)
        continue;
      bytesSinceReport += statement.text.size();
      if (result.statementsRun == 0 || statement.line != lastEndLine)
        ++result.statementsRun;
      lastEndLine = statement.endLine;
      // One line of the query's SQL: its line breaks stay as the file has
      // them (a name or literal holding one comes back byte for byte).
      query.SetSQL(platform::StringList{statement.text});
      query.ExecStatement();
      query.SetSQL(platform::StringList{});
      session.Ran(statement.Code());
      // A cancelled statement may still end without an error (a sleep cut
      // short): what follows it does not run either way.
      if (query.LastRunCancelled()) {
        throw DumpCancelled("The batch run was cancelled after " +
                            std::to_string(result.statementsRun - 1) + " statements");
      }
      if (query.LastRunFailed()) {
        // The server's text has been shown; what follows may depend on it.
        result.failedStatement = result.statementsRun;
        result.failedLine = statement.line;
        return false;
      }
    }
    const bool due = result.statementsRun % kStatementStep == 0 || bytesSinceReport >= kReportBytes;
    if (due && bytesSinceReport > 0) {
      bytesSinceReport = 0;
      if (progress && !progress(result.statementsRun)) {
        throw DumpCancelled("The batch run was cancelled after " +
                            std::to_string(result.statementsRun) + " statements");
      }
    }
    return true;
  };
  std::string line;
  std::string ending;
  while (file.ReadLine(line, ending)) {
    completion.Line(line);
    cutter.FeedLine(line, ending);
    if (!runCut())
      return result;
    CheckCut(cutter);
  }
  cutter.Finish();
  CheckCut(cutter);
  if (!runCut())
    return result;
  session.Finished();
  result.incompleteDump = completion.IncompleteDump();
  return result;
}

}  // namespace app
