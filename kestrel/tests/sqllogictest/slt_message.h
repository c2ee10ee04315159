#pragma once
// The lines a worker process writes to the process that watches it, one
// message a line (a platform::testing::LineWorker's line, which may hold
// newlines), so that whatever it managed to write before it died is read
// whole:
//
//   begin I            record I starts (replayed ones too)
//   end I OUTCOME      record I ended so (SltOutcomeName)
//   detail I TEXT      why record I failed
//   memory I           record I ran the process out of memory
//   done               every record ran

#include <cstddef>
#include <string>
#include <string_view>

#include "kestrel/tests/sqllogictest/slt_record_runner.h"

namespace kestrel::slt {

struct SltMessage {
  enum class Kind { kBegin, kEnd, kDetail, kOutOfMemory, kDone };
  Kind kind = Kind::kDone;
  std::size_t record = 0;
  SltOutcome outcome = SltOutcome::kSkipped;  // kEnd
  std::string text;                           // kDetail
};

// The message as one line.
std::string EncodeSltMessage(const SltMessage& message);
// A line back; false for one that is no message.
bool DecodeSltMessage(std::string_view line, SltMessage& message);

}  // namespace kestrel::slt
