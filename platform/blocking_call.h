#pragma once
// Calls that may block for long (a statement on a server, a listing, a
// dump's stream) go through RunBlockingCall. Without a runner installed the
// work simply runs on the caller's thread (tests without a window, the
// command-line client). A window installs a runner that moves the work off
// its event thread and keeps handling events until it ends; `cancel` is what
// its Cancel button calls meanwhile, from the event thread, to make the work
// end early. The work's exception, if any, reaches the caller.

#include <functional>

namespace platform {

class BlockingCallRunner {
 public:
  virtual ~BlockingCallRunner() = default;
  // Runs the work and returns when it ended, rethrowing what it raised.
  // REQUIRES: cancel returns at once and may be called from another thread
  // than the one running the work.
  virtual void Run(const std::function<void()>& work, const std::function<void()>& cancel) = 0;
};

// Runs the work through the installed runner (directly when none is).
void RunBlockingCall(const std::function<void()>& work, const std::function<void()>& cancel);

// Installs a runner (nullptr: calls run directly again) and returns the
// one installed before. The caller keeps ownership and uninstalls it
// before destroying it.
BlockingCallRunner* InstallBlockingCallRunner(BlockingCallRunner* runner);

}  // namespace platform
