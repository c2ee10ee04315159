#pragma once
// What dumps and batch runs report while they work, and how they stop
// when the user cancels.

#include <functional>

#include "platform/errors.h"

namespace app {

// Called with the rows written (or statements run) so far, every 1000 rows,
// or every 100 statements and every few megabytes of statements run; false
// cancels.
using DumpProgress = std::function<bool(int done)>;

// A dump or batch run stopped by its progress callback; what was written or
// run so far stays.
class DumpCancelled : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

}  // namespace app
