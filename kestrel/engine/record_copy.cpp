/*
 * Copies every record of a source dataset into a Kestrel dataset, matching fields by name, and
 * builds a text report of each value or record that could not be copied. CopyRecords drives the
 * loop, CopyField chooses how one value is assigned, and Progress turns an absent callback into
 * "carry on". The source's pending edit is posted before the copy, and its starting record is
 * sought again afterwards. Guard objects on both datasets live from the start of the copy loop
 * until the function returns.
 */
#include "kestrel/engine/record_copy.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "kestrel/engine/component_errors.h"
#include "kestrel/engine/kestrel_dataset.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

namespace {

constexpr const char* kLineBreak = "\r\n";

// With no callback set, the copy always goes on; otherwise the callback's answer decides, and
// false stops the copy.
bool Progress(const TKestrelCopyProgress& report, double progress, int operation) {
  return !report || report(progress, operation);
}

// The target's type picks the route: 64-bit integers are copied as such, byte fields through their
// string form, and every other type through a variant.
void CopyField(const dataset::TField& from, dataset::TField& to) {
  switch (to.DataType()) {
    case dataset::TFieldType::ftLargeint:
      to.SetAsLargeInt(from.AsLargeInt());
      break;
    case dataset::TFieldType::ftBytes:
    case dataset::TFieldType::ftVarBytes:
      to.SetAsString(from.AsString());
      break;
    default:
      to.SetAsVariant(from.AsVariant());
      break;
  }
}

}  // namespace

std::string CopyRecords(dataset::TDataSet& source, TKestrelDataSet& target,
                        const TKestrelCopyProgress& progressTable, int operation) {
  std::string report;
  // Posting first writes the values being edited into the record, so the copy reads what the user
  // last entered.
  if (source.State() == dataset::TDataSetState::dsEdit ||
      source.State() == dataset::TDataSetState::dsInsert) {
    source.Post();
  }
  // The bookmark lets the source return to its starting record at the end, and the record count
  // scales the progress percentage.
  const dataset::TBookmark start = source.GetBookmark();
  const int count = source.RecordCount();
  // Aborting here returns before the source has moved and before any guard is taken.
  if (!Progress(progressTable, 0, operation)) {
    return "Operation aborted";
  }
  dataset::ControlsDisabled quietSource(source);
  dataset::ControlsDisabled quietTarget(target);
  // If the first record cannot be read, the source goes back to its bookmark and the callback
  // still hears 100 before the report returns.
  try {
    source.First();
  } catch (const std::exception&) {
    report = "Cannot retrieve first record";
    source.GotoBookmark(start);
    Progress(progressTable, 100, operation);
    return report;
  }
  int recordNo = 0;
  int copied = 0;
  int reported = 0;
  while (!source.Eof()) {
    ++recordNo;
    target.Append();
    // Source fields with no same-named target field, and NULL source values, are skipped, so that
    // target field keeps whatever Append gave it.
    for (int i = 0; i < source.FieldCount(); ++i) {
      const dataset::TField& from = source.Fields(i);
      dataset::TField* to = target.FindField(from.FieldName());
      if (to == nullptr || from.IsNull()) {
        continue;
      }
      // A restructure keeps the values of auto-increment fields, which the
      // dataset otherwise refuses to set.
      const bool readOnly = to->ReadOnly();
      // The original read-only flag is put back on both the success and the failure path.
      if (operation == kProgressRestructure) {
        to->SetReadOnly(false);
      }
      try {
        CopyField(from, *to);
        // A restructure must not lose text to a narrower column.
        if (operation == kProgressRestructure && dataset::IsTextFieldType(from.DataType()) &&
            dataset::IsTextFieldType(to->DataType()) && !dataset::IsBlobFieldType(to->DataType()) &&
            to->AsString().size() < from.AsString().size()) {
          throw EKestrelException(kValueDoesNotFit, {from.AsString(), to->FieldName(), to->Size()},
                                  kErrValueDoesNotFit);
        }
        to->SetReadOnly(readOnly);
      } catch (const std::exception& error) {
        to->SetReadOnly(readOnly);
        try {
          to->Clear();
        } catch (const std::exception&) {
          // The field keeps whatever the failed assignment left.
        }
        report += "Error copying table. Record #" + std::to_string(recordNo) + ", field '" +
                  from.FieldName() + "' was copied with Null value due to error: " + error.what() +
                  kLineBreak;
      }
    }
    // A failed post cancels the appended record so the next Append starts clean; copied counts
    // only records that were posted.
    try {
      target.Post();
      ++copied;
    } catch (const std::exception& error) {
      report += "Error copying table. Record #" + std::to_string(recordNo) +
                " was not imported due to error: " + error.what() + kLineBreak;
      target.Cancel();
    }
    // If the next record cannot be read, the loop stops and the report says how many records were
    // posted.
    try {
      source.Next();
    } catch (const std::exception&) {
      report += std::string(kLineBreak) + "Cannot retieve record #" + std::to_string(recordNo + 1) +
                ", operation aborted. " + std::to_string(copied) +
                " records were successfully copied" + kLineBreak;
      break;
    }
    // The callback is called only when the whole percentage rises. For example, with 200 records,
    // after the first record progress is 2 * 100 / 200 = 1.0 and whole is 1 > 0, so it reports;
    // after the second, 1.5 truncates to 1 and it does not. With a count of 0 there are no calls
    // inside the loop.
    if (count > 0) {
      const double progress = static_cast<double>(recordNo + 1) * 100.0 / count;
      const int whole = static_cast<int>(std::trunc(progress));
      if (whole > reported) {
        reported = whole;
        if (!Progress(progressTable, progress, operation)) {
          report += std::string(kLineBreak) + "Operation aborted";
          break;
        }
      }
    }
  }
  // The bookmark is used only when it is non-empty and still valid; an error here is swallowed.
  try {
    if (!start.empty() && source.BookmarkValid(start)) {
      source.GotoBookmark(start);
    }
  } catch (const std::exception&) {
    // The source stays where the copy left it.
  }
  // The final 100 is always sent, and its answer is ignored.
  Progress(progressTable, 100, operation);
  return report;
}

}  // namespace kestrel
