#pragma once
// Runs the window's long calls on one worker thread while the event thread
// goes on handling events: a blocking call (platform::RunBlockingCall) waits
// in a nested event loop until its work ended, and a background job (the
// rest of a result's rows) runs while the command that started it has
// returned. Jobs run one after another in the order given, so the calls on
// a connection never overlap. A call made on the worker itself (from inside
// a job) runs at once.
//
// Everything but the jobs' work and the cancels runs on the event thread:
// Run, Start, Cancel, WaitUntilIdle and the callbacks.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/window/thread_relay.h"
#include "platform/blocking_call.h"

namespace app {

class BackgroundRunner : public QObject, public platform::BlockingCallRunner {
 public:
  BackgroundRunner();
  // Cancels the running job and waits for the worker to end; jobs not yet
  // started are dropped.
  ~BackgroundRunner() override;
  BackgroundRunner(const BackgroundRunner&) = delete;
  BackgroundRunner& operator=(const BackgroundRunner&) = delete;

  void Run(const std::function<void()>& work, const std::function<void()>& cancel) override;
  // Queues a job and returns; `finished` runs on the event thread once the
  // work ended (an exception it raised is dropped: the job reports its own
  // outcome).
  void Start(std::function<void()> work, std::function<void()> cancel,
             std::function<void()> finished);
  // Whether a job is queued or running.
  bool Busy() const { return pending_ > 0; }
  // Asks the running job to stop; the job ends as its work decides.
  void Cancel();
  // Whether Cancel was asked since the runner last became busy.
  bool CancelAsked() const { return cancelAsked_; }
  // Waits, handling events, until no job is left.
  void WaitUntilIdle();
  // Milliseconds since the runner became busy.
  qint64 BusyMilliseconds() const { return busySince_.isValid() ? busySince_.elapsed() : 0; }

  // Told true when the first job is queued and false after the last ended.
  std::function<void(bool busy)> onBusyChanged;

 private:
  struct Job;
  std::shared_ptr<Job> Queue(std::function<void()> work, std::function<void()> cancel,
                             std::function<void()> finished);
  void WorkerLoop();
  // Asks the running job again when Cancel was meant for it; stops asking
  // once no job Cancel was meant for is left.
  void CancelAskedJobs();
  static constexpr int kRecancelMilliseconds = 100;
  // On the event thread: tells the ended jobs' ends, oldest first.
  void TakeEndedJobs();
  // On the event thread, once a job's work ended.
  void Ended(const std::shared_ptr<Job>& job);
  bool OnWorker() const { return std::this_thread::get_id() == worker_.get_id(); }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::shared_ptr<Job> running_;
  // Jobs whose work ended and whose end the event thread has not yet told.
  // Handed over under mutex_, so what the work wrote is seen by `finished`
  // and by the caller of Run.
  std::deque<std::shared_ptr<Job>> ended_;
  bool stopping_ = false;
  int pending_ = 0;
  bool cancelAsked_ = false;
  QElapsedTimer busySince_;
  QTimer recancel_;
  // Wakes the event thread for ended_.
  ThreadRelay relay_{[this] { TakeEndedJobs(); }};
  std::thread worker_;
};

}  // namespace app
