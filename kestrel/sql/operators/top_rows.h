#pragma once
// The rows of "TOP n ... ORDER BY" while they are produced: at most n
// record images, the best ones so far in the order of the result's sort
// index. A sort of every row into the index, followed by a cut, would keep
// the same rows: the comparison is the index's own key comparison, and
// rows with equal keys rank by arrival, as the index keeps them.
//
// Storage is one slot per kept row (record image and key), reused when a
// better row replaces the worst one: nothing is allocated per row once n
// rows are held.

#include <cstdint>
#include <functional>
#include <vector>

#include "kestrel/storage/records/table_index.h"

namespace kestrel {

class TKestrelTopRows {
 public:
  // REQUIRES: limit >= 1; index orders records of recordSize bytes.
  TKestrelTopRows(TKestrelTableIndex& index, int32_t recordSize, int64_t limit);

  // Whether a record with this key (only the key fields need be set) would
  // be kept.
  bool Admits(const uint8_t* record);
  // Keeps a copy of the record image when it ranks among the best rows.
  void Offer(const uint8_t* record);
  // Hands the kept images to store in index order.
  void Emit(const std::function<void(const uint8_t*)>& store);

 private:
  uint8_t* Key(uint32_t slot) { return keys_.data() + slot * keyLength_; }
  uint8_t* Image(uint32_t slot) { return images_.data() + slot * recordSize_; }
  // Index order, then arrival.
  bool Before(uint32_t left, uint32_t right);

  TKestrelTableIndex& index_;
  std::size_t recordSize_;
  std::size_t keyLength_;
  std::size_t limit_;
  uint64_t arrivals_ = 0;
  std::vector<uint8_t> keys_;
  std::vector<uint8_t> images_;
  std::vector<uint64_t> arrival_;
  std::vector<uint32_t> heap_;  // slots; the worst kept row on top
  std::vector<uint8_t> key_;    // the offered row's key
};

}  // namespace kestrel
