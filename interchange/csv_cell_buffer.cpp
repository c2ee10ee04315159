/*
 * Append sizes a whole record with EncodedSize before writing any byte, so a record is kept
 * entirely or not at all, and Next walks the same bytes back in append order with the read_
 * cursor. The counts of records kept and read, not the byte positions, tell Next when to stop.
 * Numbers are copied in host byte order, so the bytes are only meant to be read back by this
 * buffer.
 */
#include "interchange/csv_cell_buffer.h"

#include <cstdint>
#include <cstring>

namespace interchange {
namespace {

template <typename T>
void Put(std::string& bytes, const T& value) {
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes.append(raw, sizeof value);
}

template <typename T>
T Take(const std::string& bytes, std::size_t& at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  at += sizeof value;
  return value;
}

// Must match what Append writes, or the budget check is off: the text "abc" takes 1 + 4 + 3 = 8
// bytes, an integer 9, a NULL 1.
std::size_t EncodedSize(const CsvCell& cell) {
  switch (cell.kind) {
    case CsvCell::Kind::kText:
      return 1 + sizeof(std::uint32_t) + cell.text.size();
    case CsvCell::Kind::kInteger:
    case CsvCell::Kind::kFloat:
    case CsvCell::Kind::kDateTime:
      return 1 + 8;
    case CsvCell::Kind::kBoolean:
      return 2;
    case CsvCell::Kind::kNone:
    case CsvCell::Kind::kNull:
      break;
  }
  return 1;
}

}  // namespace

bool CsvCellBuffer::Append(const std::vector<CsvCell>& cells) {
  // Once full the buffer stays full, so later records are refused even if a smaller one would
  // still fit.
  if (full_) {
    return false;
  }
  std::size_t size = 0;
  for (const CsvCell& cell : cells) {
    size += EncodedSize(cell);
  }
  if (bytes_.size() + size > budget_) {
    full_ = true;
    return false;
  }
  for (const CsvCell& cell : cells) {
    bytes_ += static_cast<char>(cell.kind);
    switch (cell.kind) {
      case CsvCell::Kind::kText:
        Put(bytes_, static_cast<std::uint32_t>(cell.text.size()));
        bytes_ += cell.text;
        break;
      case CsvCell::Kind::kInteger:
        Put(bytes_, cell.integer);
        break;
      case CsvCell::Kind::kFloat:
      case CsvCell::Kind::kDateTime:
        Put(bytes_, cell.number);
        break;
      case CsvCell::Kind::kBoolean:
        bytes_ += static_cast<char>(cell.flag ? 1 : 0);
        break;
      case CsvCell::Kind::kNone:
      case CsvCell::Kind::kNull:
        break;
    }
  }
  // Counted only after every cell is written, so Next only ever sees whole records.
  ++records_;
  return true;
}

bool CsvCellBuffer::Next(std::vector<CsvCell>& cells) {
  if (recordsRead_ == records_) {
    return false;
  }
  ++recordsRead_;
  for (CsvCell& cell : cells) {
    cell.kind = static_cast<CsvCell::Kind>(bytes_[read_++]);
    switch (cell.kind) {
      case CsvCell::Kind::kText: {
        const auto length = Take<std::uint32_t>(bytes_, read_);
        cell.text.assign(bytes_, read_, length);
        read_ += length;
        break;
      }
      case CsvCell::Kind::kInteger:
        cell.integer = Take<std::int64_t>(bytes_, read_);
        break;
      case CsvCell::Kind::kFloat:
      case CsvCell::Kind::kDateTime:
        cell.number = Take<double>(bytes_, read_);
        break;
      case CsvCell::Kind::kBoolean:
        cell.flag = bytes_[read_++] != 0;
        break;
      case CsvCell::Kind::kNone:
      case CsvCell::Kind::kNull:
        break;
    }
  }
  return true;
}

}  // namespace interchange
