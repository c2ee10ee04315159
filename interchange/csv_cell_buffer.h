#pragma once
// The converted values of the records a CSV import has checked, packed
// tight, so that storing them afterwards reads and converts nothing again.
// Its size is bounded: once a record would pass the budget the buffer is
// full, keeps no further record, and the importer reads the rest of the
// file a second time.
//
// Layout, one record after another, each cell as its kind's byte and then:
//
// | kind                  | bytes that follow                  |
// |-----------------------|------------------------------------|
// | none, null            | nothing                            |
// | text                  | its length (4 bytes), its bytes    |
// | integer               | 8 bytes                            |
// | float, date-time      | 8 bytes (the double)               |
// | boolean               | 1 byte                             |

#include <cstddef>
#include <string>
#include <vector>

#include "interchange/csv_values.h"

namespace interchange {

class CsvCellBuffer {
 public:
  explicit CsvCellBuffer(std::size_t budget) : budget_(budget) {}

  // Keeps one record's cells; false, keeping nothing, once the buffer is
  // full.
  bool Append(const std::vector<CsvCell>& cells);
  // Whether a record has been refused for the budget.
  bool Full() const { return full_; }
  // The records kept.
  int Records() const { return records_; }
  // The next record kept, in the order appended, into cells; false after
  // the last. REQUIRES: cells holds as many cells as each record appended.
  bool Next(std::vector<CsvCell>& cells);

 private:
  std::string bytes_;
  std::size_t budget_;
  std::size_t read_ = 0;
  int records_ = 0;
  int recordsRead_ = 0;
  bool full_ = false;
};

}  // namespace interchange
