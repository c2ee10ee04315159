#include "kestrel/components/record_copy.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "kestrel/components/component_errors.h"
#include "kestrel/components/engine.h"
#include "kestrel/components/kestrel_dataset.h"
#include "kestrel/components/kestrel_table.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

namespace {

constexpr const char* kLineBreak = "\r\n";

bool Progress(TKestrelTable* table, double progress, int operation) {
  return table == nullptr || table->ReportProgress(progress, operation);
}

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
                        TKestrelTable* progressTable, int operation) {
  std::string report;
  if (source.State() == dataset::TDataSetState::dsEdit ||
      source.State() == dataset::TDataSetState::dsInsert) {
    source.Post();
  }
  const dataset::TBookmark start = source.GetBookmark();
  const int count = source.RecordCount();
  if (!Progress(progressTable, 0, operation)) {
    return "Operation aborted";
  }
  dataset::ControlsDisabled quietSource(source);
  dataset::ControlsDisabled quietTarget(target);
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
    for (int i = 0; i < source.FieldCount(); ++i) {
      const dataset::TField& from = source.Fields(i);
      dataset::TField* to = target.FindField(from.FieldName());
      if (to == nullptr || from.IsNull()) {
        continue;
      }
      // A restructure keeps the values of auto-increment fields, which the
      // dataset otherwise refuses to set.
      const bool readOnly = to->ReadOnly();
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
    try {
      target.Post();
      ++copied;
    } catch (const std::exception& error) {
      report += "Error copying table. Record #" + std::to_string(recordNo) +
                " was not imported due to error: " + error.what() + kLineBreak;
      target.Cancel();
    }
    try {
      source.Next();
    } catch (const std::exception&) {
      report += std::string(kLineBreak) + "Cannot retieve record #" + std::to_string(recordNo + 1) +
                ", operation aborted. " + std::to_string(copied) +
                " records were successfully copied" + kLineBreak;
      break;
    }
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
  try {
    if (!start.empty() && source.BookmarkValid(start)) {
      source.GotoBookmark(start);
    }
  } catch (const std::exception&) {
    // The source stays where the copy left it.
  }
  Progress(progressTable, 100, operation);
  return report;
}

// ---- restructure and import

bool TKestrelTable::RestructureTable(std::string& errorLog) {
  CheckInactive();
  CheckWritableDatabase();
  const size_t logged = errorLog.size();
  TKestrelTable work;
  work.SetDatabaseName(DatabaseName());
  work.SetInMemory(InMemory());
  work.SetSessionName(SessionName());
  work.SetTableName("TEMP_TABLE_" + RandomComponentNumber());
  work.FieldDefs() = FieldDefs();
  work.IndexDefs() = indexDefs_;
  work.AdvFieldDefs() = advFieldDefs_;
  work.SetMemoryTableAllocBy(allocBy_);
  try {
    work.CreateTable();
  } catch (const std::exception& error) {
    errorLog += std::string("Error restructuring table. Cannot create table due to error: ") +
                error.what() + "\r\n";
    return false;
  }
  // The records are read through a component of their own: this one's
  // filter, record callback and master range would hide records, and the
  // old table is deleted after the copy.
  TKestrelTable old;
  old.SetDatabaseName(DatabaseName());
  old.SetInMemory(InMemory());
  old.SetSessionName(SessionName());
  old.SetTableName(tableName_);
  try {
    work.Open();
    old.Open();
    const std::string report = CopyRecords(old, work, this, kProgressRestructure);
    if (!report.empty()) {
      errorLog += "Error restructuring table. Cannot copy data due to error: " + report + "\r\n";
    }
  } catch (const std::exception& error) {
    errorLog += std::string("Error restructuring table. Cannot copy data due to error: ") +
                error.what() + "\r\n";
  }
  if (errorLog.size() == logged) {
    // The auto-increment sequences carry on where the old table's were,
    // and never below a value the column holds (a column that has just
    // become auto-increment kept its values), so no value comes twice.
    try {
      const TKestrelFieldDefs& workFields = work.Cursor()->TableFields();
      for (int i = 0; i < workFields.Count(); ++i) {
        const TKestrelFieldDef& field = *workFields.Items(i);
        if (!IsAutoIncDataType(field.DataType())) {
          continue;
        }
        const int oldNo = old.Cursor()->TableFields().IndexOf(field.Name);
        int64_t current = work.Cursor()->GetAutoincCurrentValue(i);
        if (oldNo >= 0 && IsAutoIncDataType(old.Cursor()->TableFields().Items(oldNo)->DataType())) {
          current = old.Cursor()->GetAutoincCurrentValue(oldNo);
        }
        if (field.Increment > 0) {
          std::unique_ptr<TKestrelLocalCursor> rows = work.CreateCursor();
          rows->OpenTable();
          for (TKestrelNavigationResult found = rows->First();
               found == TKestrelNavigationResult::kFound; found = rows->Next()) {
            const TKestrelVariant value = rows->FieldValue(i);
            if (!value.IsNull()) {
              current = std::max(current, value.AsLargeInt());
            }
          }
          rows->CloseTable();
        }
        work.Cursor()->SetAutoincValue(i, current);
      }
    } catch (const std::exception& error) {
      errorLog += std::string("Error restructuring table. Cannot copy data due to error: ") +
                  error.what() + "\r\n";
    }
  }
  work.Close();
  old.Close();
  if (errorLog.size() != logged) {
    // Something was not copied: the old table stays as it was.
    try {
      work.DeleteTable();
    } catch (const std::exception& error) {
      errorLog += std::string("Error restructuring table. Cannot delete table due to error: ") +
                  error.what() + "\r\n";
    }
    return false;
  }
  // The old table steps aside under a work name until the new one holds
  // its name, so a failure at any step leaves one complete table under the
  // original name.
  const std::string name = tableName_;
  try {
    RenameTable("OLD_TABLE_" + RandomComponentNumber());
  } catch (const std::exception& error) {
    errorLog += std::string("Error restructuring table. Cannot rename table due to error: ") +
                error.what() + "\r\n";
    work.DeleteTable();
    return false;
  }
  try {
    work.RenameTable(name);
  } catch (const std::exception& error) {
    errorLog += std::string("Error restructuring table. Cannot rename table due to error: ") +
                error.what() + "\r\n";
    RenameTable(name);
    work.DeleteTable();
    return false;
  }
  try {
    DeleteTable();
  } catch (const std::exception& error) {
    // The new table is in place; the old one stays behind under its work
    // name.
    errorLog += std::string("Error restructuring table. Cannot delete table due to error: ") +
                error.what() + "\r\n";
  }
  tableName_ = name;
  return errorLog.size() == logged;
}

bool TKestrelTable::AppendFieldsInPlace(const TKestrelAdvFieldDefs& added) {
  CheckWritableDatabase();
  TKestrelFieldDefs fields;
  for (const TKestrelAdvFieldDef& def : added) {
    // A rule on the new field would have to hold for every record: the
    // copy of a full restructure checks it record by record.
    if (def.Required || !def.LowerBound.IsClear() || !def.UpperBound.IsClear()) {
      return false;
    }
    AddEngineField(fields, def);
  }
  std::unique_ptr<TKestrelLocalCursor> cursor = OperationCursor(true);
  bool appended = false;
  RunBusy([&] { appended = cursor->Table().AppendFields(fields, cursor.get()); });
  cursor->CloseTable();
  return appended;
}

bool TKestrelTable::ImportTable(dataset::TDataSet& source, std::string& errorLog) {
  CheckInactive();
  const size_t logged = errorLog.size();
  indexDefs_.Clear();
  FieldDefs().Clear();
  advFieldDefs_.Clear();
  if (auto* kestrelSource = dynamic_cast<TKestrelDataSet*>(&source);
      kestrelSource != nullptr && kestrelSource->Cursor() != nullptr) {
    TKestrelLocalCursor& cursor = *kestrelSource->Cursor();
    advFieldDefs_ = AdvFieldDefsOf(cursor.TableFields(), cursor.Projection());
    for (int i = 0; i < advFieldDefs_.Count(); ++i) {
      advFieldDefs_[i].Name = cursor.Aliases()[static_cast<size_t>(i)];
    }
  } else {
    const bool wasActive = source.Active();
    for (const dataset::TFieldDef& def :
         wasActive ? source.FieldDefs() : source.UpdatedFieldDefs()) {
      const int size = def.DataType == dataset::TFieldType::ftWideString ? def.Size * 2 : def.Size;
      dataset::TFieldDef& copy = FieldDefs().Add(def.Name, def.DataType, size, def.Required);
      copy.Precision = def.Precision;
    }
  }
  try {
    CreateTable();
  } catch (const std::exception& error) {
    errorLog += std::string("Error importing table. Cannot create table due to error: ") +
                error.what() + "\r\n";
    return false;
  }
  Open();
  std::string report;
  try {
    report = CopyRecords(source, *this, this, kProgressImport);
  } catch (const std::exception& error) {
    report = error.what();
  }
  Close();
  if (!report.empty()) {
    errorLog += "Error importing table. Cannot copy data due to error: " + report + "\r\n";
  }
  return errorLog.size() == logged;
}

}  // namespace kestrel
