/*
 * Keeps a connection's open results in a lock-guarded list that lives in state shared with each
 * result's Link, so either side may go first. DetachAll detaches and empties the list once, and
 * Leave removes a result unless that has already happened.
 */
#include "uniaccess/open_results.h"

#include <algorithm>

namespace uniaccess {

OpenResults::OpenResults() : shared_(std::make_shared<Shared>()) {}

void OpenResults::DetachAll() {
  std::lock_guard lock(shared_->lock);
  shared_->closed = true;
  for (DetachableResult* result : shared_->results)
    result->DetachFromConnection();
  shared_->results.clear();
}

OpenResults::Link::Link(OpenResults& results, DetachableResult& result)
    : shared_(results.shared_), result_(&result) {
  std::lock_guard lock(shared_->lock);
  if (!shared_->closed)
    shared_->results.push_back(result_);
}

void OpenResults::Link::Leave(const std::function<void()>& whileAttached) {
  if (left_)
    return;
  left_ = true;
  std::lock_guard lock(shared_->lock);
  auto& results = shared_->results;
  const auto found = std::find(results.begin(), results.end(), result_);
  // The result was already detached by DetachAll, or it never joined because the connection had
  // closed, so the connection's own clean-up is skipped.
  if (found == results.end())
    return;
  if (whileAttached)
    whileAttached();
  results.erase(found);
}

}  // namespace uniaccess
