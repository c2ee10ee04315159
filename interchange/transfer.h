#pragma once
// What the CSV and XML components tell their caller about one export or
// import, and the progress callback through which a caller follows a long
// run and may stop it.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/dataset.h"

namespace interchange {

enum class TTransferOutcome {
  kCompleted,
  kCancelled,    // the progress callback asked to stop
  kFileMissing,  // the file to import does not exist (the user was told)
  kRefused,      // the file has rows that cannot be stored: nothing was imported
};

// A row of an import file that cannot be stored as it is, and why.
struct TBadRow {
  int line = 0;  // the file line the row starts on, from 1
  std::string reason;

  bool operator==(const TBadRow&) const = default;
};

struct TTransferResult {
  TTransferOutcome outcome = TTransferOutcome::kCompleted;
  int records = 0;  // records written, or records posted
  // The rows that refused the import, or that were skipped when the
  // import went on without them (the first thousand), and how many there
  // were in all.
  std::vector<TBadRow> badRows;
  int badRowCount = 0;

  bool Completed() const { return outcome == TTransferOutcome::kCompleted; }
  bool Cancelled() const { return outcome == TTransferOutcome::kCancelled; }
  bool Refused() const { return outcome == TTransferOutcome::kRefused; }
};

// The texts the components show are English. A program that shows its
// interface in another language gives each component a translator, through
// which every fixed piece of a message passes (names, numbers and values do
// not); the window gives its translation of messages.
using TMessageTranslator = std::function<std::string(std::string_view)>;
std::string Translated(const TMessageTranslator& translator, std::string_view text);

// Called with the number of records done so far; returning false cancels
// the run after that record.
using TProgressEvent = std::function<bool(int recordsDone)>;

// Called when an import has posted its last record (or stopped at a
// cancellation), before it tells the user anything: a dataset that sends
// its records on later (a bulk insert) sends the rest here and raises when
// they are refused, so that no message says rows went in that did not.
using TPostedEvent = std::function<void()>;

// Calls the progress callback every `interval` records.
class ProgressReporter {
 public:
  ProgressReporter(const TProgressEvent& event, int interval)
      : event_(event), interval_(interval < 1 ? 1 : interval) {}
  // False when the caller asked to stop.
  bool Step(int recordsDone) const {
    return !event_ || recordsDone % interval_ != 0 || event_(recordsDone);
  }

 private:
  const TProgressEvent& event_;
  int interval_;
};

// File buffers of the components: larger than the classic 128 bytes, which
// would cost a system call every other line of a million-row file.
inline constexpr std::size_t kFileBufferSize = 64 * 1024;

// The end of an export: a completed one reports the count when okMsg is
// set, under the caption (translated by the caller). (A cancelled one has dropped its new file,
// which would pass for the whole result: a file of that name is as it was.)
TTransferResult FinishExport(const TTransferResult& result, const std::string& fileName, bool okMsg,
                             const std::string& caption, const TMessageTranslator& translator);

// Ends an append or edit left open when an import stops on an error, so the
// dataset is back in browse state for the caller.
void CancelPendingRecord(dataset::TDataSet& dataSet) noexcept;

}  // namespace interchange
