#include "app/window/thread_relay.h"

#include <QCoreApplication>
#include <QEvent>
#include <utility>

namespace app {
namespace {

QEvent::Type WakeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace

ThreadRelay::ThreadRelay(std::function<void()> onWake)
    : onWake_(std::move(onWake)), spare_(std::make_unique<QEvent>(WakeEventType())) {}

// A posted wake still queued is deleted with the relay (QObject's
// destructor removes the events posted to it).
ThreadRelay::~ThreadRelay() = default;

void ThreadRelay::Wake() {
  std::unique_ptr<QEvent> event;
  {
    const std::lock_guard lock(mutex_);
    event = std::move(spare_);
  }
  // Null: a wake is on its way, and its run takes the mutex after this one
  // let it go, so it sees what was written before.
  if (event)
    QCoreApplication::postEvent(this, event.release());
}

bool ThreadRelay::event(QEvent* event) {
  if (event->type() != WakeEventType())
    return QObject::event(event);
  {
    // Made here, on the relay's thread, for the next wake; taking the
    // mutex is also what makes the waker's writes visible to the run.
    const std::lock_guard lock(mutex_);
    spare_ = std::make_unique<QEvent>(WakeEventType());
  }
  onWake_();
  return true;
}

}  // namespace app
