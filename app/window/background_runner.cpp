#include "app/window/background_runner.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace app {
namespace {

// While a blocking call waits, the clicks and keys meant for the dialog it
// came from wait too, and reach it once the call has ended, as when the
// dialog waited for the call itself: handled meanwhile they would start
// another operation on the dataset or connection the waiting one is using
// (a second Post posting the row again). The main window refuses its own
// commands meanwhile; a progress display stays usable, its Cancel being
// meant for this time. Painting and scrolling go on.
class DialogInputHold : public QObject {
 public:
  DialogInputHold() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || qobject_cast<QProgressDialog*>(modal) != nullptr)
      return;
    held_ = modal;
    QCoreApplication::instance()->installEventFilter(this);
    installed_ = true;
  }
  ~DialogInputHold() override {
    if (!installed_)
      return;
    QCoreApplication::instance()->removeEventFilter(this);
    for (auto& [receiver, event] : heldEvents_) {
      if (!receiver.isNull())
        QCoreApplication::postEvent(receiver.data(), event.release());
    }
  }
  DialogInputHold(const DialogInputHold&) = delete;
  DialogInputHold& operator=(const DialogInputHold&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    bool later = true;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
        break;
      case QEvent::Drop:
        // Its data belongs to the drag, which is over by then.
        later = false;
        break;
      default:
        return false;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || held_.isNull() || widget->window() != held_.data())
      return false;
    if (later)
      heldEvents_.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
    return true;
  }

 private:
  QPointer<QWidget> held_;
  bool installed_ = false;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> heldEvents_;
};

}  // namespace

struct BackgroundRunner::Job {
  std::function<void()> work;
  std::function<void()> cancel;
  std::function<void()> finished;
  std::exception_ptr error;  // the worker's until the job is in ended_
  bool ended = false;        // set on the event thread
  // Cancel was asked while the job was queued or running (under mutex_).
  bool cancelAsked = false;
};

BackgroundRunner::BackgroundRunner() : worker_([this] { WorkerLoop(); }) {
  // A backend takes a cancel only while its statement runs: one asked just
  // before the worker reached the statement would be lost, so it is asked
  // again until the jobs it was meant for have ended.
  recancel_.setInterval(kRecancelMilliseconds);
  QObject::connect(&recancel_, &QTimer::timeout, this, [this] { CancelAskedJobs(); });
}

BackgroundRunner::~BackgroundRunner() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    if (running_ && running_->cancel)
      running_->cancel();
  }
  wake_.notify_all();
  worker_.join();
}

void BackgroundRunner::WorkerLoop() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_)
        return;
      job = queue_.front();
      queue_.pop_front();
      running_ = job;
    }
    try {
      job->work();
    } catch (...) {
      job->error = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      running_.reset();
      ended_.push_back(std::move(job));
    }
    // Dropped unseen when the runner is destroyed meanwhile.
    relay_.Wake();
  }
}

void BackgroundRunner::TakeEndedJobs() {
  // One at a time: a `finished` that waits in an event loop of its own
  // lets the next ends be told there, still in order.
  for (;;) {
    std::shared_ptr<Job> job;
    {
      const std::lock_guard lock(mutex_);
      if (ended_.empty())
        return;
      job = std::move(ended_.front());
      ended_.pop_front();
    }
    Ended(job);
  }
}

std::shared_ptr<BackgroundRunner::Job> BackgroundRunner::Queue(std::function<void()> work,
                                                               std::function<void()> cancel,
                                                               std::function<void()> finished) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  job->cancel = std::move(cancel);
  job->finished = std::move(finished);
  if (pending_++ == 0) {
    cancelAsked_ = false;
    busySince_.start();
    if (onBusyChanged)
      onBusyChanged(true);
  }
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(job);
  }
  wake_.notify_one();
  return job;
}

void BackgroundRunner::Ended(const std::shared_ptr<Job>& job) {
  job->ended = true;
  if (job->finished)
    job->finished();
  if (--pending_ == 0) {
    busySince_.invalidate();
    if (onBusyChanged)
      onBusyChanged(false);
  }
}

void BackgroundRunner::Run(const std::function<void()>& work, const std::function<void()>& cancel) {
  // Nested calls from a job, and calls from threads without events, run here.
  if (OnWorker() || QThread::currentThread() != thread()) {
    work();
    return;
  }
  const std::shared_ptr<Job> job = Queue(work, cancel, {});
  const DialogInputHold hold;
  QEventLoop loop;
  while (!job->ended)
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (job->error)
    std::rethrow_exception(job->error);
}

void BackgroundRunner::Start(std::function<void()> work, std::function<void()> cancel,
                             std::function<void()> finished) {
  Queue(std::move(work), std::move(cancel), std::move(finished));
}

void BackgroundRunner::Cancel() {
  if (pending_ == 0)
    return;
  cancelAsked_ = true;
  {
    // Only the jobs there now: calls a command makes after the cancel (to
    // close or restore what it began) run undisturbed.
    const std::lock_guard lock(mutex_);
    if (running_)
      running_->cancelAsked = true;
    for (const std::shared_ptr<Job>& job : queue_)
      job->cancelAsked = true;
  }
  CancelAskedJobs();
  recancel_.start();
}

void BackgroundRunner::CancelAskedJobs() {
  const std::lock_guard lock(mutex_);
  const bool waiting =
      std::any_of(queue_.begin(), queue_.end(),
                  [](const std::shared_ptr<Job>& job) { return job->cancelAsked; });
  if (running_ && running_->cancelAsked) {
    if (running_->cancel)
      running_->cancel();
  } else if (!waiting) {
    recancel_.stop();
  }
}

void BackgroundRunner::WaitUntilIdle() {
  QEventLoop loop;
  while (pending_ > 0)
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace app
