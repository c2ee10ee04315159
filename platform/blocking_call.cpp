/*
 * Keeps one process-wide runner pointer in an atomic. RunBlockingCall passes the work to that
 * runner when one is set, otherwise it runs the work directly.
 */
#include "platform/blocking_call.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<BlockingCallRunner*> installedRunner{nullptr};

}  // namespace

void RunBlockingCall(const std::function<void()>& work, const std::function<void()>& cancel) {
  if (BlockingCallRunner* runner = installedRunner.load()) {
    runner->Run(work, cancel);
    return;
  }
  work();
}

BlockingCallRunner* InstallBlockingCallRunner(BlockingCallRunner* runner) {
  return installedRunner.exchange(runner);
}

}  // namespace platform
