/*
 * Keeps the best rows of a TOP query in a binary heap of slot numbers, ordered so that the worst
 * kept row is on top. Keys and record images sit in flat byte arrays at slot times their length.
 * Offer builds the candidate key into key_, fills a new slot while under the limit, and otherwise
 * reuses the top's slot when the candidate's key is strictly smaller. Admits makes the same test
 * without storing anything. Emit sorts a copy of the heap.
 */
#include "kestrel/sql/operators/top_rows.h"

#include <algorithm>
#include <cstring>

namespace kestrel {

TKestrelTopRows::TKestrelTopRows(TKestrelTableIndex& index, int32_t recordSize, int64_t limit)
    : index_(index),
      recordSize_(static_cast<std::size_t>(recordSize)),
      keyLength_(static_cast<std::size_t>(index.KeyLength())),
      limit_(static_cast<std::size_t>(limit)),
      key_(keyLength_, 0) {}

bool TKestrelTopRows::Before(uint32_t left, uint32_t right) {
  const int order = index_.CompareKeys(Key(left), Key(right), 0);
  // Equal keys fall back to arrival: rows numbered 3 and 7 rank 3 first.
  return order != 0 ? order < 0 : arrival_[left] < arrival_[right];
}

bool TKestrelTopRows::Admits(const uint8_t* record) {
  if (heap_.size() < limit_) {
    return true;
  }
  // Zeroing first means bytes BuildKey does not write hold no leftovers from the previous row.
  std::fill(key_.begin(), key_.end(), uint8_t{0});
  index_.BuildKey(record, key_.data());
  // A later row with an equal key ranks after the worst kept one.
  return index_.CompareKeys(key_.data(), Key(heap_.front()), 0) < 0;
}

void TKestrelTopRows::Offer(const uint8_t* record) {
  const auto heapOrder = [this](uint32_t left, uint32_t right) { return Before(left, right); };
  std::fill(key_.begin(), key_.end(), uint8_t{0});
  index_.BuildKey(record, key_.data());
  uint32_t slot = 0;
  if (heap_.size() < limit_) {
    slot = static_cast<uint32_t>(heap_.size());
    // The new slot is the old heap size, so slots run 0 to limit-1 and the arrays grow once per
    // slot.
    keys_.resize(keys_.size() + keyLength_);
    images_.resize(images_.size() + recordSize_);
    arrival_.push_back(0);
  } else {
    // A later row with an equal key ranks after the worst kept one.
    if (index_.CompareKeys(key_.data(), Key(heap_.front()), 0) >= 0) {
      return;
    }
    // pop_heap moves the worst row's slot to the back, where it is taken for reuse.
    std::pop_heap(heap_.begin(), heap_.end(), heapOrder);
    slot = heap_.back();
    heap_.pop_back();
  }
  std::memcpy(Key(slot), key_.data(), keyLength_);
  std::memcpy(Image(slot), record, recordSize_);
  // Only stored rows take a number; a rejected row leaves arrivals_ unchanged, which keeps the
  // relative order.
  arrival_[slot] = arrivals_++;
  heap_.push_back(slot);
  std::push_heap(heap_.begin(), heap_.end(), heapOrder);
}

void TKestrelTopRows::Emit(const std::function<void(const uint8_t*)>& store) {
  // Sorting a copy leaves heap_ a valid heap.
  std::vector<uint32_t> order = heap_;
  std::sort(order.begin(), order.end(),
            [this](uint32_t left, uint32_t right) { return Before(left, right); });
  for (uint32_t slot : order) {
    store(Image(slot));
  }
}

}  // namespace kestrel
