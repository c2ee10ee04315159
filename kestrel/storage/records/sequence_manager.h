#pragma once
// A table's sequences (its auto-increment fields') and the last value each
// session took from them.

#include <cstdint>
#include <map>
#include <utility>

#include "kestrel/storage/dictionary/sequences.h"

namespace kestrel {

// A table's sequences and the last value each session took from them.
class TKestrelSequenceManager {
 public:
  TKestrelSequenceDefs& Sequences() { return sequences_; }
  const TKestrelSequenceDefs& Sequences() const { return sequences_; }
  void Clear() {
    sequences_.Clear();
    lastValues_.clear();
  }
  // "Sequence #%d not found" (30010).
  TKestrelSequenceDef& Sequence(int32_t sequenceID);
  // GetNextValue, remembered as the session's last value (30011).
  int64_t NextValue(int32_t sequenceID, int64_t sessionID);
  // 30013; "No SequenceLastValue in session for sequence '%s'. Call
  // GetNextVal first" (30012).
  int64_t LastValue(int32_t sequenceID, int64_t sessionID);

 private:
  TKestrelSequenceDefs sequences_;
  std::map<std::pair<int64_t, int32_t>, int64_t> lastValues_;
};

}  // namespace kestrel
