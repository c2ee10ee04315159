#pragma once
// The table component: a Kestrel dataset over one table of the memory
// database, with the table's management operations (create, delete,
// rename, empty, indexes, fields, restructure, import) and its table files,
// which the engine's table management (engine/table_management.h) does for
// it. Its filters and Locate are the SQL engine's expressions.
//
// Each operation requires the table to be closed ("Cannot perform this
// operation on an open dataset") and a TableName ("Missing TableName
// property"), and works through a fresh cursor; the dataset is marked busy
// while it runs.
//
// Master and detail: while MasterSource's dataset is open and MasterFields
// names fields of it, the table shows the records of its current index
// whose leading key fields equal the master fields' values.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dataset/data_source.h"
#include "dataset/field_def.h"
#include "kestrel/engine/adv_field_defs.h"
#include "kestrel/engine/kestrel_dataset.h"
#include "kestrel/engine/table_management.h"
#include "kestrel/sql/expressions/cursor_filter.h"

namespace kestrel {

// OnProgress reports the operation codes of engine/record_copy.h
// (kProgressImport, kProgressRestructure).

class TKestrelTable : public TKestrelDataSet {
 public:
  using TProgressEvent =
      std::function<void(TKestrelTable& sender, double progress, int operation, bool& abort)>;

  // Named "Table" and a random number until named otherwise.
  TKestrelTable();
  ~TKestrelTable() override;

  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& value);
  dataset::TIndexDefs& IndexDefs() { return indexDefs_; }
  TKestrelAdvFieldDefs& AdvFieldDefs() { return advFieldDefs_; }
  // Setting one clears the other.
  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(const std::string& value);
  const std::string& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const std::string& value);
  dataset::TDataSource* MasterSource() const;
  // "Circular datalinks are not allowed" when the master's chain leads back
  // to this table.
  void SetMasterSource(dataset::TDataSource* source);
  const std::string& MasterFields() const { return masterFields_; }
  void SetMasterFields(const std::string& value);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  // Whether the database knows the table name.
  bool Exists() const;
  int32_t MemoryTableAllocBy() const { return allocBy_; }
  void SetMemoryTableAllocBy(int32_t value) { allocBy_ = value; }
  TProgressEvent OnProgress;

  void CreateTable();
  void DeleteTable();
  void RenameTable(const std::string& newName);
  void EmptyTable();
  void AddIndex(const std::string& name, const std::string& fields, dataset::TIndexOptions options);
  // With descending and case-insensitive fields of its own.
  void AddIndex(const dataset::TIndexDef& definition);
  void DeleteIndex(const std::string& name);
  void RenameField(const std::string& oldName, const std::string& newName);
  // Applies FieldDefs (or AdvFieldDefs) and IndexDefs to the stored table
  // through a work table; failures go to errorLog, one line each. True when
  // nothing was logged; otherwise the table is as it was.
  bool RestructureTable(std::string& errorLog);
  // Appends fields without a work table: the stored records get them in
  // place (their defaults, else NULL) and the indexes keep their pages.
  // False, with nothing changed, when the fields need RestructureTable
  // instead: NOT NULL, bounds, auto-increment or BLOB fields, a temporary
  // index, or the table open elsewhere. The names must be new.
  bool AppendFieldsInPlace(const TKestrelAdvFieldDefs& added);
  // Replaces the definitions by source's and copies its records; true when
  // nothing was added to errorLog.
  bool ImportTable(dataset::TDataSet& source, std::string& errorLog);

  // The table in a table file; LoadFromFile and LoadFromStream take the
  // name stored in the file as TableName.
  void SaveToFile(const std::string& fileName, int compressionAlgorithm = 0, int32_t reserved = 0,
                  int compressionMode = 0);
  void LoadFromFile(const std::string& fileName);
  void SaveToStream(TKestrelStream& stream, int compressionAlgorithm = 0, int32_t reserved = 0,
                    int compressionMode = 0);
  void LoadFromStream(TKestrelStream& stream);

  // Reports progress of a copy from this table; false when aborted.
  bool ReportProgress(double progress, int operation);

 protected:
  std::unique_ptr<TKestrelLocalCursor> CreateCursor() override;
  void CursorOpened() override;

 private:
  class MasterLink;
  TKestrelTablePlace Place() const;
  TKestrelTableDefinitions Definitions();
  TKestrelCopyProgress ProgressReport();
  void CheckWritableDatabase() const;
  void ApplyIndex();
  void MasterChanged();

  TKestrelExpressionFilterServices filterServices_;
  std::string tableName_;
  dataset::TIndexDefs indexDefs_;
  TKestrelAdvFieldDefs advFieldDefs_;
  std::string indexName_;
  std::string indexFieldNames_;
  std::unique_ptr<MasterLink> masterLink_;
  std::string masterFields_;
  std::vector<uint8_t> lastRange_;
  bool exclusive_ = false;
  int32_t allocBy_ = 1000;
};

}  // namespace kestrel
