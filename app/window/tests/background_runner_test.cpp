// The runner of the window's long calls: work runs on its worker thread
// while the event thread handles events, failures come back to the caller,
// a call from inside a job runs at once, background jobs tell when they
// end and hand what they made to the event thread, and Cancel reaches the
// running job.

#include "app/window/background_runner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace app {
namespace {

// Work that blocks until it is released: by a cancel or by the test.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST(BackgroundRunner, WorkRunsOnTheWorkerWhileEventsAreHandled) {
  BackgroundRunner runner;
  std::vector<bool> busyChanges;
  runner.onBusyChanged = [&](bool busy) { busyChanges.push_back(busy); };
  Gate gate;
  std::thread::id workedOn;
  bool timerFired = false;
  bool busyMeanwhile = false;
  // Only the event loop the call keeps running can fire it; it lets the
  // work end.
  QTimer::singleShot(20, [&] {
    timerFired = true;
    busyMeanwhile = runner.Busy();
    gate.Open();
  });
  runner.Run(
      [&] {
        workedOn = std::this_thread::get_id();
        gate.Wait();
      },
      [] {});
  EXPECT_TRUE(timerFired);
  EXPECT_TRUE(busyMeanwhile);
  EXPECT_NE(workedOn, std::this_thread::get_id());
  EXPECT_FALSE(runner.Busy());
  EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
}

TEST(BackgroundRunner, AFailureOfTheWorkReachesTheCaller) {
  BackgroundRunner runner;
  EXPECT_THROW(runner.Run([] { throw std::runtime_error("inside"); }, [] {}), std::runtime_error);
  EXPECT_FALSE(runner.Busy());
  // The worker goes on with the next call.
  int value = 0;
  runner.Run([&] { value = 5; }, [] {});
  EXPECT_EQ(value, 5);
}

TEST(BackgroundRunner, ACallFromInsideAJobRunsAtOnce) {
  BackgroundRunner runner;
  platform::BlockingCallRunner* previous = platform::InstallBlockingCallRunner(&runner);
  std::thread::id outer;
  std::thread::id inner;
  platform::RunBlockingCall(
      [&] {
        outer = std::this_thread::get_id();
        platform::RunBlockingCall([&] { inner = std::this_thread::get_id(); }, [] {});
      },
      [] {});
  platform::InstallBlockingCallRunner(previous);
  EXPECT_EQ(outer, inner);
  EXPECT_NE(outer, std::this_thread::get_id());
}

TEST(BackgroundRunner, CancelReachesTheRunningJob) {
  BackgroundRunner runner;
  Gate gate;
  std::atomic<int> cancels = 0;
  QTimer::singleShot(20, [&] {
    EXPECT_FALSE(runner.CancelAsked());
    runner.Cancel();
  });
  runner.Run([&] { gate.Wait(); },
             [&] {
               ++cancels;
               gate.Open();
             });
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(runner.CancelAsked());
  // Nothing runs now: nothing to cancel.
  runner.Cancel();
  EXPECT_EQ(cancels, 1);
}

// A backend drops a cancel that comes before its statement runs: the
// runner asks again until the job it was meant for has ended, and a job
// queued after the cancel is left alone.
TEST(BackgroundRunner, ACancelAskedBeforeTheStatementRunsStillStopsIt) {
  BackgroundRunner runner;
  std::atomic<bool> statementRuns = false;
  std::atomic<int> takenCancels = 0;
  const auto cancel = [&] {
    if (statementRuns)
      ++takenCancels;
  };
  bool laterJobCancelled = false;
  runner.Start(
      [&] {
        // The worker reaches the statement a while after the cancel, which
        // then runs until a cancel reaches it (a few seconds at most).
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        statementRuns = true;
        for (int wait = 0; wait < 300 && takenCancels == 0; ++wait)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      },
      cancel, {});
  runner.Cancel();
  runner.Run([] {}, [&] { laterJobCancelled = true; });
  runner.WaitUntilIdle();
  EXPECT_GE(takenCancels, 1);
  EXPECT_FALSE(laterJobCancelled);
}

TEST(BackgroundRunner, BackgroundJobsRunInOrderAndTellWhenTheyEnd) {
  BackgroundRunner runner;
  std::vector<int> order;
  std::mutex orderMutex;
  std::vector<int> finished;
  for (int job = 1; job <= 3; ++job) {
    runner.Start(
        [&, job] {
          const std::lock_guard lock(orderMutex);
          order.push_back(job);
        },
        [] {}, [&, job] { finished.push_back(job); });
  }
  EXPECT_TRUE(runner.Busy());
  // A blocking call waits behind the jobs already queued.
  runner.Run(
      [&] {
        const std::lock_guard lock(orderMutex);
        order.push_back(4);
      },
      [] {});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(finished, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(runner.Busy());
}

// What a job's work wrote on the worker is read by its `finished` on the
// event thread, with no lock of the job's own: the runner's hand-over of
// the ended job is what makes it visible (ThreadSanitizer checks that).
TEST(BackgroundRunner, WhatTheWorkMadeIsSeenWhenItsEndIsTold) {
  BackgroundRunner runner;
  constexpr int kJobs = 40;
  std::vector<std::vector<std::string>> made(kJobs);
  std::vector<int> told;
  bool allOnTheEventThread = true;
  for (int job = 0; job < kJobs; ++job) {
    runner.Start(
        [&made, job] {
          for (int row = 0; row <= job; ++row)
            made[static_cast<size_t>(job)].push_back("row " + std::to_string(row));
        },
        [] {},
        [&, job] {
          allOnTheEventThread = allOnTheEventThread &&
                                QThread::currentThread() == QCoreApplication::instance()->thread();
          const std::vector<std::string>& rows = made[static_cast<size_t>(job)];
          if (rows.size() == static_cast<size_t>(job) + 1 &&
              rows.back() == "row " + std::to_string(job))
            told.push_back(job);
        });
  }
  runner.WaitUntilIdle();
  std::vector<int> expected(kJobs);
  for (int job = 0; job < kJobs; ++job)
    expected[static_cast<size_t>(job)] = job;
  EXPECT_EQ(told, expected);
  EXPECT_TRUE(allOnTheEventThread);
  // A blocking call's result reaches its caller the same way.
  std::string result;
  runner.Run([&] { result.assign(1000, 'x'); }, [] {});
  EXPECT_EQ(result, std::string(1000, 'x'));
}

TEST(BackgroundRunner, DestroyingTheRunnerCancelsTheRunningJobAndWaits) {
  Gate gate;
  std::atomic<bool> started = false;
  std::atomic<bool> ended = false;
  {
    BackgroundRunner runner;
    runner.Start(
        [&] {
          started = true;
          gate.Wait();
          ended = true;
        },
        [&] { gate.Open(); }, [] {});
    while (!started)
      std::this_thread::yield();
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace app
