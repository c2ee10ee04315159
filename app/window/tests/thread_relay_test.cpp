// The relay that brings word from a worker thread to the event thread: the
// run happens on the relay's thread and sees what the waker wrote before
// waking, wakes on their way make one run that sees the latest state, and a
// wake still on its way when the relay goes is dropped.

#include "app/window/thread_relay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace app {
namespace {

// Handles events until `done` holds or ten seconds passed.
template <typename Done>
bool ProcessEventsUntil(Done done) {
  const QDeadlineTimer deadline(10000);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Plain data, written by the worker without a lock of its own and read in
// the run: only the relay orders the two (ThreadSanitizer checks that).
TEST(ThreadRelay, TheRunIsOnTheRelaysThreadAndSeesWhatTheWakerWrote) {
  std::vector<std::string> written;
  std::vector<std::string> seen;
  QThread* ranOn = nullptr;
  ThreadRelay relay([&] {
    ranOn = QThread::currentThread();
    seen = written;
  });
  std::promise<void> finish;
  std::thread worker([&] {
    for (int row = 0; row < 100; ++row)
      written.push_back("row " + std::to_string(row));
    relay.Wake();
    // Still running while the run reads: the join below orders nothing.
    finish.get_future().wait();
  });
  EXPECT_TRUE(ProcessEventsUntil([&] { return !seen.empty(); }));
  finish.set_value();
  worker.join();
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
  ASSERT_EQ(seen.size(), 100u);
  EXPECT_EQ(seen.back(), "row 99");
}

TEST(ThreadRelay, WakesOnTheirWayMakeOneRunThatSeesTheLatestState) {
  constexpr int kWakes = 2000;
  std::atomic<int> latest = 0;
  std::vector<int> runs;
  ThreadRelay relay([&] { runs.push_back(latest.load()); });
  std::thread worker([&] {
    for (int value = 1; value <= kWakes; ++value) {
      latest.store(value);
      relay.Wake();
    }
  });
  worker.join();
  // Every wake came before the event loop ran: one run, with the last value.
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, std::vector<int>{kWakes});

  // A wake from the run's own thread waits for the event loop too.
  latest.store(kWakes + 1);
  relay.Wake();
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_TRUE(ProcessEventsUntil([&] { return runs.size() == 2; }));
  EXPECT_EQ(runs.back(), kWakes + 1);
}

TEST(ThreadRelay, AWakeOnItsWayIsDroppedWithTheRelay) {
  int runs = 0;
  auto relay = std::make_unique<ThreadRelay>([&] { ++runs; });
  std::thread worker([&] { relay->Wake(); });
  worker.join();
  relay.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);

  // A relay whose run came can be woken again, any number of times.
  ThreadRelay again([&] { ++runs; });
  for (int round = 1; round <= 3; ++round) {
    std::thread([&] { again.Wake(); }).join();
    EXPECT_TRUE(ProcessEventsUntil([&] { return runs == round; })) << round;
  }
}

}  // namespace
}  // namespace app
