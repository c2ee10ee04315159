#pragma once
// What every program of Brindle (the window, brindle-sql, kestrel) sets up
// for its process before anything else.

#include <signal.h>

namespace platform {

// A write past the process's file-size limit (ulimit -f) raises SIGXFSZ,
// which would end the program on the spot with every unsaved change lost.
// Ignored, the write fails with EFBIG instead and is reported as a full
// disk is: "could not be saved", the old file kept.
inline void ReportOversizeWritesAsErrors() {
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
