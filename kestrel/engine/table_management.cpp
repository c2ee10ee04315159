/*
 * Carries out table operations through cursors made by TableCursor and OpenTableCursor.
 * BuildEngineDefinitions turns user definitions into engine field, index and constraint lists,
 * which CreateTable uses. RestructureTable creates a randomly named work table, copies the records
 * into it with CopyRecords, carries the auto-increment sequences forward, and then swaps the two
 * tables' names. ImportTable creates a table from DefinitionsOf and copies the source into it.
 * Both judge success by whether errorLog grew, so text already in it does not count as a failure.
 */
#include "kestrel/engine/table_management.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "kestrel/engine/component_errors.h"
#include "kestrel/engine/engine.h"
#include "kestrel/engine/table_rows.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

void BuildEngineDefinitions(const std::string& tableName, const TKestrelTableDefinitions& defs,
                            TKestrelFieldDefs& fields, TKestrelIndexDefs& indexes,
                            TKestrelConstraintDefs& constraints) {
  // Without full definitions, they are derived from the dataset ones. Size is kept only for text
  // and byte types, and a BLOB type gets 0: ftString of size 20 keeps 20, while ftInteger gets 0.
  TKestrelAdvFieldDefs adv = defs.AdvFieldDefs;
  if (adv.Count() == 0) {
    for (const dataset::TFieldDef& def : defs.FieldDefs) {
      const int size = dataset::IsTextFieldType(def.DataType) || dataset::IsBytesType(def.DataType)
                           ? def.Size
                           : 0;
      adv.Add(def.Name, FieldTypeToDataType(def.DataType),
              dataset::IsBlobFieldType(def.DataType) ? 0 : size, def.Required);
    }
  }
  for (const TKestrelAdvFieldDef& def : adv) {
    AddEngineField(fields, def);
    // Each required field adds a NOT NULL constraint named "C_NotNull$" plus the field name, and a
    // field with either bound adds one check constraint.
    if (def.Required) {
      auto notNull = std::make_unique<TKestrelConstraintDefNotNull>();
      notNull->Name = "C_NotNull$" + def.Name;
      notNull->TableReference.Name = tableName;
      notNull->TargetReference.Name = def.Name;
      constraints.Add(std::move(notNull));
    }
    if (!def.LowerBound.IsClear() || !def.UpperBound.IsClear()) {
      auto check = std::make_unique<TKestrelConstraintDefCheck>();
      check->Name = "C_Check$" + def.Name;
      check->TableReference.Name = tableName;
      check->TargetReference.Name = def.Name;
      if (!def.LowerBound.IsClear()) {
        check->LowerBound.FromPlatformVariant(def.LowerBound);
      }
      if (!def.UpperBound.IsClear()) {
        check->UpperBound.FromPlatformVariant(def.UpperBound);
      }
      constraints.Add(std::move(check));
    }
  }
  // Index definitions are resolved against dataset field definitions rebuilt from adv, so they see
  // the final names and types.
  dataset::TFieldDefs datasetFields;
  for (const TKestrelAdvFieldDef& def : adv) {
    datasetFields.Add(def.Name, DataTypeToFieldType(def.DataType), def.Size, def.Required);
  }
  for (const dataset::TIndexDef& source : defs.IndexDefs) {
    auto index = std::make_unique<TKestrelIndexDef>();
    IndexDefFromDatasetIndexDef(source, datasetFields, *index);
    std::unique_ptr<TKestrelConstraintDef> constraint = ConstraintForIndex(*index);
    // When ConstraintForIndex yields a constraint for the index, it is stamped with the table name
    // and kept alongside the index.
    if (constraint != nullptr) {
      constraint->TableReference.Name = tableName;
      constraints.Add(std::move(constraint));
    }
    indexes.Add(std::move(index));
  }
}

bool TableExists(const TKestrelTablePlace& place) {
  // An empty name answers false without asking the database.
  return !place.TableName.empty() && place.Connection.DatabaseData().TableExists(place.TableName);
}

void CreateTable(const TKestrelTablePlace& place, const TKestrelTableDefinitions& defs) {
  // The writable check comes first, so a read-only connection is refused before anything is built.
  // The cursor is not opened because the table does not exist yet.
  place.Connection.CheckWritable();
  std::unique_ptr<TKestrelLocalCursor> cursor = TableCursor(place);
  TKestrelFieldDefs fields;
  TKestrelIndexDefs indexes;
  TKestrelConstraintDefs constraints;
  BuildEngineDefinitions(place.TableName, defs, fields, indexes, constraints);
  cursor->CreateTable(fields, indexes, constraints);
}

void DeleteTable(const TKestrelTablePlace& place) {
  place.Connection.CheckWritable();
  OpenTableCursor(place)->DeleteTable();
}

void RenameTable(const TKestrelTablePlace& place, const std::string& newName) {
  place.Connection.CheckWritable();
  OpenTableCursor(place)->RenameTable(newName);
}

void EmptyTable(const TKestrelTablePlace& place) {
  OpenTableCursor(place)->EmptyTable();
}

void AddIndex(const TKestrelTablePlace& place, const dataset::TIndexDef& definition) {
  std::unique_ptr<TKestrelLocalCursor> cursor = OpenTableCursor(place);
  dataset::TFieldDefs datasetFields;
  // The index's field names are resolved against the stored table's fields, not against any
  // component's definitions.
  const TKestrelFieldDefs& tableFields = cursor->TableFields();
  for (int i = 0; i < tableFields.Count(); ++i) {
    const TKestrelFieldDef& field = *tableFields.Items(i);
    datasetFields.Add(field.Name, DataTypeToFieldType(field.DataType()), field.Size());
  }
  TKestrelIndexDef index;
  IndexDefFromDatasetIndexDef(definition, datasetFields, index);
  cursor->AddIndex(index);
}

void DeleteIndex(const TKestrelTablePlace& place, const std::string& name) {
  OpenTableCursor(place)->DeleteIndex(name);
}

void RenameField(const TKestrelTablePlace& place, const std::string& oldName,
                 const std::string& newName) {
  OpenTableCursor(place)->RenameField(oldName, newName);
}

bool CanAppendInPlace(const TKestrelAdvFieldDefs& added) {
  // A rule on a new field would have to hold for every record: the copy of
  // a full restructure checks it record by record.
  return std::none_of(added.begin(), added.end(), [](const TKestrelAdvFieldDef& def) {
    return def.Required || !def.LowerBound.IsClear() || !def.UpperBound.IsClear();
  });
}

bool AppendFieldsInPlace(const TKestrelTablePlace& place, const TKestrelAdvFieldDefs& added) {
  // The writable check runs before the rule check, so a read-only connection throws even for
  // fields that would be refused anyway.
  place.Connection.CheckWritable();
  if (!CanAppendInPlace(added)) {
    return false;
  }
  TKestrelFieldDefs fields;
  for (const TKestrelAdvFieldDef& def : added) {
    AddEngineField(fields, def);
  }
  std::unique_ptr<TKestrelLocalCursor> cursor = OpenTableCursor(place);
  // The answer of AppendFields is returned after the table is closed.
  const bool appended = cursor->Table().AppendFields(fields, cursor.get());
  cursor->CloseTable();
  return appended;
}

namespace {

constexpr const char* kRestructureError = "Error restructuring table. ";

void LogRestructure(std::string& errorLog, const char* step, const std::exception& error) {
  // Each failure becomes one line: the prefix, the step, the exception text and CRLF.
  errorLog += std::string(kRestructureError) + step + " due to error: " + error.what() + "\r\n";
}

// The auto-increment sequences of the work table carry on where the old
// table's were, and never below a value the column holds (a column that has
// just become auto-increment kept its values), so no value comes twice.
void CarryOnSequences(TKestrelTableRows& work, TKestrelTableRows& old) {
  // For example, if the old current value is 50 and the work column holds 70, the sequence resumes
  // at 70. A column that is new, or that was not auto-increment before, starts from the work
  // table's own current value. The stored values are scanned only when the increment is positive.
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
      std::unique_ptr<TKestrelLocalCursor> rows = work.NewCursor();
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
}

}  // namespace

bool RestructureTable(const TKestrelTablePlace& place, const TKestrelTableDefinitions& defs,
                      const TKestrelCopyProgress& progress, std::string& errorLog) {
  place.Connection.CheckWritable();
  // Success is judged by growth past this length, not by the log being empty.
  const size_t logged = errorLog.size();
  TKestrelTablePlace workPlace = place;
  workPlace.TableName = "TEMP_TABLE_" + RandomComponentNumber();
  try {
    CreateTable(workPlace, defs);
  } catch (const std::exception& error) {
    LogRestructure(errorLog, "Cannot create table", error);
    return false;
  }
  // The records are read through a dataset of their own: a component's
  // filter, record callback and master range would hide records, and the
  // old table is deleted after the copy.
  TKestrelTableRows work(workPlace);
  TKestrelTableRows old(place);
  try {
    work.Open();
    old.Open();
    // The whole copy report is appended as one entry after the prefix.
    const std::string report = CopyRecords(old, work, progress, kProgressRestructure);
    if (!report.empty()) {
      errorLog +=
          std::string(kRestructureError) + "Cannot copy data due to error: " + report + "\r\n";
    }
  } catch (const std::exception& error) {
    LogRestructure(errorLog, "Cannot copy data", error);
  }
  // Sequences are carried forward only when the copy logged nothing.
  if (errorLog.size() == logged) {
    try {
      CarryOnSequences(work, old);
    } catch (const std::exception& error) {
      LogRestructure(errorLog, "Cannot copy data", error);
    }
  }
  // Both datasets are closed before any table is deleted or renamed.
  work.Close();
  old.Close();
  if (errorLog.size() != logged) {
    // Something was not copied: the old table stays as it was.
    try {
      DeleteTable(workPlace);
    } catch (const std::exception& error) {
      LogRestructure(errorLog, "Cannot delete table", error);
    }
    return false;
  }
  // The old table steps aside under a work name until the new one holds
  // its name, so a failure at any step leaves one complete table under the
  // original name.
  TKestrelTablePlace oldPlace = place;
  oldPlace.TableName = "OLD_TABLE_" + RandomComponentNumber();
  try {
    RenameTable(place, oldPlace.TableName);
  } catch (const std::exception& error) {
    LogRestructure(errorLog, "Cannot rename table", error);
    // If the old table cannot step aside, only the work table is removed, and the original stays
    // untouched.
    DeleteTable(workPlace);
    return false;
  }
  try {
    RenameTable(workPlace, place.TableName);
  } catch (const std::exception& error) {
    LogRestructure(errorLog, "Cannot rename table", error);
    // If the work table cannot take the name, the old table gets its name back.
    RenameTable(oldPlace, place.TableName);
    DeleteTable(workPlace);
    return false;
  }
  try {
    DeleteTable(oldPlace);
  } catch (const std::exception& error) {
    // The new table is in place; the old one stays behind under its work
    // name.
    LogRestructure(errorLog, "Cannot delete table", error);
  }
  // A failed delete of the old table also yields false here, although the new table already holds
  // the name.
  return errorLog.size() == logged;
}

TKestrelTableDefinitions DefinitionsOf(dataset::TDataSet& source) {
  TKestrelTableDefinitions defs;
  // For a Kestrel source with a cursor, the full field definitions come from its table fields and
  // projection. Each field is then renamed to the cursor's alias at the same position, so column
  // aliases become field names.
  if (auto* kestrelSource = dynamic_cast<TKestrelDataSet*>(&source);
      kestrelSource != nullptr && kestrelSource->Cursor() != nullptr) {
    TKestrelLocalCursor& cursor = *kestrelSource->Cursor();
    defs.AdvFieldDefs = AdvFieldDefsOf(cursor.TableFields(), cursor.Projection());
    for (int i = 0; i < defs.AdvFieldDefs.Count(); ++i) {
      defs.AdvFieldDefs[i].Name = cursor.Aliases()[static_cast<size_t>(i)];
    }
    return defs;
  }
  const bool wasActive = source.Active();
  // An inactive source offers its updated field definitions. Wide-string sizes are doubled, so
  // ftWideString of size 10 becomes 20, and precision is carried over.
  for (const dataset::TFieldDef& def : wasActive ? source.FieldDefs() : source.UpdatedFieldDefs()) {
    const int size = def.DataType == dataset::TFieldType::ftWideString ? def.Size * 2 : def.Size;
    dataset::TFieldDef& copy = defs.FieldDefs.Add(def.Name, def.DataType, size, def.Required);
    copy.Precision = def.Precision;
  }
  return defs;
}

bool ImportTable(const TKestrelTablePlace& place, dataset::TDataSet& source,
                 const TKestrelCopyProgress& progress, std::string& errorLog) {
  const size_t logged = errorLog.size();
  try {
    // If the table cannot be created, nothing is copied and false is returned.
    CreateTable(place, DefinitionsOf(source));
  } catch (const std::exception& error) {
    errorLog += std::string("Error importing table. Cannot create table due to error: ") +
                error.what() + "\r\n";
    return false;
  }
  TKestrelTableRows target(place);
  target.Open();
  std::string report;
  // An exception from the copy becomes the report text, so the target is still closed and the
  // failure is logged. The created table stays.
  try {
    report = CopyRecords(source, target, progress, kProgressImport);
  } catch (const std::exception& error) {
    report = error.what();
  }
  target.Close();
  if (!report.empty()) {
    errorLog += "Error importing table. Cannot copy data due to error: " + report + "\r\n";
  }
  return errorLog.size() == logged;
}

void SaveTableFile(const TKestrelTablePlace& place, const std::string& fileName,
                   int compressionAlgorithm, int32_t reserved, int compressionMode) {
  // The open cursor is handed to the save along with the table.
  std::unique_ptr<TKestrelLocalCursor> cursor = OpenTableCursor(place);
  SaveTableToFile(cursor->Table(), fileName, compressionAlgorithm, reserved, compressionMode,
                  cursor.get());
}

void SaveTableStream(const TKestrelTablePlace& place, TKestrelStream& stream,
                     int compressionAlgorithm, int32_t reserved, int compressionMode) {
  std::unique_ptr<TKestrelLocalCursor> cursor = OpenTableCursor(place);
  SaveTableToStream(cursor->Table(), stream, compressionAlgorithm, reserved, compressionMode,
                    cursor.get());
}

std::string LoadTableFile(const TKestrelTablePlace& place, const std::string& fileName) {
  // An empty name is refused before the file is read. The returned name is the one in the loader's
  // result.
  if (place.TableName.empty()) {
    throw EKestrelException(kMissingTableName, kErrMissingTableName);
  }
  return LoadTableFromFile(place.Connection.DatabaseData(), place.TableName, fileName, nullptr,
                           place.AllocBy)
      .TableName;
}

std::string LoadTableStream(const TKestrelTablePlace& place, TKestrelStream& stream) {
  if (place.TableName.empty()) {
    throw EKestrelException(kMissingTableName, kErrMissingTableName);
  }
  return LoadTableFromStream(place.Connection.DatabaseData(), place.TableName, stream, nullptr,
                             place.AllocBy)
      .TableName;
}

}  // namespace kestrel
