/*
 * Looks up a table's sequences by ID and records, for each session and sequence, the value that
 * NextValue produced, so LastValue can return it later. Every lookup throws its own error code
 * when the ID is unknown.
 */
#include "kestrel/storage/records/sequence_manager.h"

#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

TKestrelSequenceDef& TKestrelSequenceManager::Sequence(int32_t sequenceID) {
  TKestrelSequenceDef* sequence = sequences_.FindByID(sequenceID);
  if (sequence == nullptr) {
    throw EKestrelException("Sequence #%d not found", {sequenceID}, 30010);
  }
  return *sequence;
}

int64_t TKestrelSequenceManager::NextValue(int32_t sequenceID, int64_t sessionID) {
  TKestrelSequenceDef* sequence = sequences_.FindByID(sequenceID);
  if (sequence == nullptr) {
    throw EKestrelException("Sequence #%d not found", {sequenceID}, 30011);
  }
  const int64_t value = sequence->GetNextValue();
  // Keyed by session, then sequence; a later call overwrites the entry, so only the latest value
  // per pair stays.
  lastValues_[{sessionID, sequenceID}] = value;
  return value;
}

int64_t TKestrelSequenceManager::LastValue(int32_t sequenceID, int64_t sessionID) {
  TKestrelSequenceDef* sequence = sequences_.FindByID(sequenceID);
  if (sequence == nullptr) {
    throw EKestrelException("Sequence #%d not found", {sequenceID}, 30013);
  }
  const auto it = lastValues_.find({sessionID, sequenceID});
  if (it == lastValues_.end()) {
    throw EKestrelException(
        "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
        {sequence->Name}, 30012);
  }
  return it->second;
}

}  // namespace kestrel
