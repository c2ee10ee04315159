#pragma once
// The results a connection has handed out that still borrow it (a streaming
// result reads its rows through the connection; a Kestrel result holds an
// engine query of the connection's session). A result may be destroyed
// after its connection closed or was replaced by a reconnect: the
// connection detaches every result still open before it goes, so that the
// result keeps the rows it holds and never reaches the closed connection.
//
// Threads. Detaching (the connection closing, on the thread that runs the
// connection's calls) and a result leaving (its destruction, on any thread)
// take one lock shared by both, which outlives whichever goes first.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace uniaccess {

class DetachableResult {
 public:
  virtual ~DetachableResult() = default;
  // The connection closes first: let go of everything of it (stopping
  // what still runs for the result), keep the rows held. Runs under the
  // registry's lock: must not leave the registry itself.
  virtual void DetachFromConnection() = 0;
};

class OpenResults {
  struct Shared {
    std::mutex lock;
    std::vector<DetachableResult*> results;
    bool closed = false;
  };

 public:
  OpenResults();
  OpenResults(const OpenResults&) = delete;
  OpenResults& operator=(const OpenResults&) = delete;
  // REQUIRES: DetachAll has run (the owner calls it while its connection
  // is still whole).
  ~OpenResults() = default;

  // Detaches every result still open, once, as the connection closes; a
  // result linked after that is never attached.
  void DetachAll();

  // A result's membership: joins on construction; Leave (or destruction)
  // takes it out again.
  class Link {
   public:
    Link(OpenResults& results, DetachableResult& result);
    ~Link() { Leave(nullptr); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    // Takes the result out; whileAttached runs first, under the lock, when
    // the connection has not closed yet (the result's own clean-up through
    // the connection). Does nothing the second time.
    void Leave(const std::function<void()>& whileAttached);

   private:
    std::shared_ptr<Shared> shared_;
    DetachableResult* result_;
    bool left_ = false;
  };

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace uniaccess
