#pragma once
// Brings word from a worker thread to the thread a relay lives on (the
// event thread): Wake, from any thread, makes the relay run its callback
// there soon after. Wakes that come while one is still on its way make a
// single run, so the callback reads the latest state rather than one value
// per wake.
//
// What the waking thread wrote before Wake is seen by the run that follows:
// Wake and the run meet under the relay's mutex, so the hand-over does not
// lean on how Qt queues its events. The event that carries the wake is
// made on the relay's thread ahead of time, and the waking thread only
// passes the pointer on; nothing the event thread touches was written by
// the worker without that mutex between them.
//
// A wake still on its way when the relay is destroyed is dropped.

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

class QEvent;

namespace app {

class ThreadRelay : public QObject {
 public:
  // `onWake` runs on the thread the relay lives on (its creator's).
  explicit ThreadRelay(std::function<void()> onWake);
  ~ThreadRelay() override;
  ThreadRelay(const ThreadRelay&) = delete;
  ThreadRelay& operator=(const ThreadRelay&) = delete;

  // Any thread.
  void Wake();

 protected:
  bool event(QEvent* event) override;

 private:
  std::function<void()> onWake_;
  std::mutex mutex_;
  // The event the next Wake posts; null while one is on its way.
  std::unique_ptr<QEvent> spare_;  // guarded by mutex_
};

}  // namespace app
