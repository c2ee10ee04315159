#pragma once
// Copying records from any dataset into a Kestrel dataset: import,
// restructure and the statement layer's insert from a query. Fields are
// matched by name; a value that cannot be copied leaves its field NULL, a
// record that cannot be posted is skipped, and each such event adds a line
// to the report. Progress goes to the progress callback (when given),
// which may abort the copy by answering false.

#include <functional>
#include <string>

#include "dataset/dataset.h"

namespace kestrel {

class TKestrelDataSet;

// Operation codes of a copy's progress (and of the table component's
// OnProgress).
inline constexpr int kProgressImport = 0;
inline constexpr int kProgressInsertFromQuery = 2;
inline constexpr int kProgressRestructure = 3;

// progress(percent, operation): false aborts the copy.
using TKestrelCopyProgress = std::function<bool(double progress, int operation)>;

// Returns the report; empty when every record and value was copied.
std::string CopyRecords(dataset::TDataSet& source, TKestrelDataSet& target,
                        const TKestrelCopyProgress& progress, int operation);

}  // namespace kestrel
