#pragma once
// A query's result compared with its record's expected block: the values
// formatted by the column types, sorted as the record asks (rowsort: the
// rows as lists of texts; valuesort: every value on its own), then either
// compared one by one with the expected lines or, past the hash threshold,
// hashed: "N values hashing to H", H the MD5 of every value followed by a
// newline.

#include <cstddef>
#include <string>
#include <vector>

#include "kestrel/tests/sqllogictest/slt_script.h"
#include "kestrel/tests/sqllogictest/slt_value.h"

namespace kestrel::slt {

using SltRows = std::vector<std::vector<SltValue>>;

// The result's values in the order of comparison.
// REQUIRES: every row has types.size() values.
std::vector<std::string> SltResultValues(const SltRows& rows, const std::string& types,
                                         SltSort sort);

// "N values hashing to H" for the values.
std::string SltHashLine(const std::vector<std::string>& values);

struct SltCheck {
  bool passed = false;
  std::string problem;  // why not, in a line
};

// The query record's result checked; hashThreshold 0 never hashes.
SltCheck CheckSltResult(const SltRecord& record, std::size_t columns, const SltRows& rows,
                        int hashThreshold);

}  // namespace kestrel::slt
