#pragma once
// How often long loops over records look at the session's cancel flag.

#include <cstdint>

#include "kestrel/storage/cursors/session.h"

namespace kestrel {

inline constexpr uint32_t kRowsBetweenCancelChecks = 4096;

// Raises "Statement cancelled" on every kRowsBetweenCancelChecks-th step
// when the session was asked to cancel.
inline void CheckCancelledEvery(const TKestrelBaseSession& session, uint32_t& steps) {
  if (++steps % kRowsBetweenCancelChecks == 0)
    session.CheckCancelled();
}

}  // namespace kestrel
