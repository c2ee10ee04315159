/*
 * Presents one stored table as a dataset and runs the table's file operations. Place() bundles the
 * connection, the name and allocBy_, and every operation passes it to a free kestrel function,
 * most of them through RunBusy and only while the table is closed. The current index is chosen
 * either by name or by a list of field names. In master-detail use, MasterChanged builds a key
 * from the master's field values and limits the cursor to that key on the current index.
 * lastRange_ remembers the last key so that unchanged master values do not reset the range.
 */
#include "kestrel/components/kestrel_table.h"

#include <cstring>

#include "kestrel/engine/component_errors.h"
#include "kestrel/engine/engine.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {

// Follows the master's record, fields and activity.
class TKestrelTable::MasterLink : public dataset::TDataLink {
 public:
  explicit MasterLink(TKestrelTable& table) : table_(table) {}

 protected:
  void ActiveChanged() override { table_.MasterChanged(); }
  void DataSetChanged() override { table_.MasterChanged(); }
  // Every activity, data or record change triggers MasterChanged, including edits to single
  // fields; the comparison with lastRange_ there skips repeats.
  void RecordChanged(dataset::TField*) override { table_.MasterChanged(); }

 private:
  TKestrelTable& table_;
};

TKestrelTable::TKestrelTable() : tableName_("Table" + RandomComponentNumber()) {
  SetFilterServices(&filterServices_);
}

TKestrelTable::~TKestrelTable() {
  masterLink_.reset();
  CloseForDestruction();
}

void TKestrelTable::SetTableName(const std::string& value) {
  CheckInactive();
  tableName_ = value;
}

void TKestrelTable::SetExclusive(bool value) {
  CheckInactive();
  exclusive_ = value;
}

bool TKestrelTable::Exists() const {
  return TableExists(Place());
}

TKestrelTablePlace TKestrelTable::Place() const {
  return {Connection(), tableName_, allocBy_};
}

TKestrelTableDefinitions TKestrelTable::Definitions() {
  return {FieldDefs(), advFieldDefs_, indexDefs_};
}

std::unique_ptr<TKestrelLocalCursor> TKestrelTable::CreateCursor() {
  return TableCursor(Place());
}

void TKestrelTable::CheckWritableDatabase() const {
  Connection().CheckWritable();
}

// ---- current index and master range

void TKestrelTable::SetIndexName(const std::string& value) {
  // Setting the index by name clears the field list, and setting the field list clears the name,
  // so exactly one of them chooses the index.
  indexName_ = value;
  indexFieldNames_.clear();
  if (Active()) {
    CheckBrowseMode();
    ApplyIndex();
    First();
  }
}

void TKestrelTable::SetIndexFieldNames(const std::string& value) {
  indexFieldNames_ = value;
  indexName_.clear();
  if (Active()) {
    CheckBrowseMode();
    ApplyIndex();
    First();
  }
}

void TKestrelTable::ApplyIndex() {
  TKestrelLocalCursor& cursor = *Cursor();
  // Clearing lastRange_ makes the next MasterChanged set the range again on the newly chosen
  // index.
  lastRange_.clear();
  std::string name = indexName_;
  if (!indexFieldNames_.empty()) {
    name = cursor.FindIndex(dataset::SplitFieldNames(indexFieldNames_), nullptr, nullptr);
    if (name.empty()) {
      throw EKestrelException(kCannotFindIndex, {indexFieldNames_}, kErrCannotFindIndex);
    }
  }
  // With neither a name nor a field list, SetIndex(-1) selects no index.
  if (name.empty()) {
    cursor.SetIndex(-1);
    return;
  }
  const TKestrelIndexDef* index = cursor.IndexDefs().Find(name);
  if (index == nullptr) {
    throw EKestrelException(kCannotFindIndex, {name}, kErrCannotFindIndex);
  }
  cursor.SetIndex(index->ObjectID);
}

void TKestrelTable::CursorOpened() {
  ApplyIndex();
  if (masterLink_ != nullptr && masterLink_->Active()) {
    // The range is set here; the dataset reads its first record after.
    lastRange_.clear();
    MasterChanged();
  }
}

dataset::TDataSource* TKestrelTable::MasterSource() const {
  return masterLink_ != nullptr ? masterLink_->DataSource() : nullptr;
}

void TKestrelTable::SetMasterSource(dataset::TDataSource* source) {
  // Walks the chain of master sources through TKestrelTable masters, so a loop such as A to B to A
  // is refused. The walk stops at the first master that is not a TKestrelTable.
  for (dataset::TDataSource* link = source; link != nullptr;) {
    dataset::TDataSet* master = link->DataSet();
    if (master == this) {
      throw EKestrelException(kCircularDataLink, kErrCircularDataLink);
    }
    auto* table = dynamic_cast<TKestrelTable*>(master);
    link = table != nullptr ? table->MasterSource() : nullptr;
  }
  if (source == nullptr) {
    masterLink_.reset();
  } else {
    if (masterLink_ == nullptr) {
      masterLink_ = std::make_unique<MasterLink>(*this);
    }
    masterLink_->SetDataSource(source);
  }
  MasterChanged();
}

void TKestrelTable::SetMasterFields(const std::string& value) {
  masterFields_ = value;
  MasterChanged();
}

void TKestrelTable::MasterChanged() {
  TKestrelLocalCursor* cursor = Cursor();
  if (!Active() || cursor == nullptr) {
    return;
  }
  dataset::TDataSet* master = masterLink_ != nullptr ? masterLink_->DataSet() : nullptr;
  const std::vector<std::string> names = dataset::SplitFieldNames(masterFields_);
  if (master == nullptr || !master->Active() || names.empty()) {
    // Without a master, an active master or master fields, any range that was set is removed and
    // the records are read again.
    if (!lastRange_.empty()) {
      lastRange_.clear();
      cursor->ClearRange();
      if (State() != dataset::TDataSetState::dsInactive) {
        Refresh();
      }
    }
    return;
  }
  if (State() == dataset::TDataSetState::dsEdit || State() == dataset::TDataSetState::dsInsert) {
    Cancel();
  }
  if (cursor->IndexID() < 0) {
    throw EKestrelException(kFieldNotInIndex, {names[0]}, kErrFieldNotInIndex);
  }
  const TKestrelIndexDef& index = *cursor->IndexDefs().FindByID(cursor->IndexID());
  // Master fields pair with index columns by position. With a two-column index and three names,
  // the name reported is names[2], the first one without a column.
  if (static_cast<int>(names.size()) > index.ColumnCount()) {
    throw EKestrelException(kFieldNotInIndex, {names[index.ColumnCount()]}, kErrFieldNotInIndex);
  }
  // The key: per index column a null flag and the field's bytes, made by
  // storing the master values into a scratch record.
  const TKestrelFieldDefs& fields = cursor->TableFields();
  std::vector<uint8_t> record(static_cast<size_t>(RecordSize()), 0);
  int32_t keySize = 0;
  for (const auto& column : index.Columns) {
    // The key has room for every index column, each as one null-flag byte followed by the field's
    // bytes. For an index on a 4-byte and a 10-byte field, keySize = 5 + 11 = 16; one master field
    // fills only bytes 0 to 4, and the rest stay zero.
    keySize += fields.Find(column->FieldName)->DataSize() + 1;
  }
  std::vector<uint8_t> key(static_cast<size_t>(keySize), 0);
  int32_t offset = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const int fieldNo = fields.IndexOf(index.Columns[i]->FieldName);
    const TKestrelFieldDef& field = *fields.Items(fieldNo);
    const dataset::Variant value = master->FieldByName(names[i]).AsVariant();
    if (value.IsClear()) {
      key[static_cast<size_t>(offset)] = 1;
    } else {
      TKestrelVariant engineValue;
      engineValue.FromPlatformVariant(value);
      // Storing the value into the scratch record converts it to the field's stored form, which is
      // then copied into the key after the flag byte.
      SetFieldValue(record.data(), fieldNo, field, engineValue);
      std::memcpy(key.data() + offset + 1, record.data() + field.DataOffset(),
                  static_cast<size_t>(field.DataSize()));
    }
    offset += field.DataSize() + 1;
  }
  // Skipping an unchanged key avoids moving to the first record on every master notification.
  if (key == lastRange_) {
    return;
  }
  lastRange_ = key;
  cursor->SetRange(key, key, static_cast<int>(names.size()));
  First();
}

// ---- table operations

void TKestrelTable::CreateTable() {
  CheckWritableDatabase();
  CheckInactive();
  RunBusy([&] { kestrel::CreateTable(Place(), Definitions()); });
}

void TKestrelTable::DeleteTable() {
  CheckWritableDatabase();
  CheckInactive();
  RunBusy([&] { kestrel::DeleteTable(Place()); });
}

void TKestrelTable::RenameTable(const std::string& newName) {
  CheckWritableDatabase();
  CheckInactive();
  RunBusy([&] { kestrel::RenameTable(Place(), newName); });
  // The new name is taken only after RunBusy returns.
  tableName_ = newName;
}

void TKestrelTable::EmptyTable() {
  CheckInactive();
  RunBusy([&] { kestrel::EmptyTable(Place()); });
}

void TKestrelTable::AddIndex(const std::string& name, const std::string& fields,
                             dataset::TIndexOptions options) {
  dataset::TIndexDef definition;
  definition.Name = name;
  definition.Fields = fields;
  definition.Options = options;
  AddIndex(definition);
}

void TKestrelTable::AddIndex(const dataset::TIndexDef& source) {
  CheckInactive();
  RunBusy([&] { kestrel::AddIndex(Place(), source); });
}

void TKestrelTable::DeleteIndex(const std::string& name) {
  CheckInactive();
  RunBusy([&] { kestrel::DeleteIndex(Place(), name); });
}

void TKestrelTable::RenameField(const std::string& oldName, const std::string& newName) {
  CheckInactive();
  RunBusy([&] { kestrel::RenameField(Place(), oldName, newName); });
}

bool TKestrelTable::AppendFieldsInPlace(const TKestrelAdvFieldDefs& added) {
  CheckWritableDatabase();
  // When CanAppendInPlace refuses, the method returns false before checking that the table is
  // closed.
  if (!CanAppendInPlace(added)) {
    return false;
  }
  CheckInactive();
  bool appended = false;
  RunBusy([&] { appended = kestrel::AppendFieldsInPlace(Place(), added); });
  return appended;
}

bool TKestrelTable::RestructureTable(std::string& errorLog) {
  CheckInactive();
  CheckWritableDatabase();
  // This call does not go through RunBusy; progress reaches OnProgress through ProgressReport.
  return kestrel::RestructureTable(Place(), Definitions(), ProgressReport(), errorLog);
}

bool TKestrelTable::ImportTable(dataset::TDataSet& source, std::string& errorLog) {
  CheckInactive();
  // The component shows the definitions the table gets.
  TKestrelTableDefinitions defs = DefinitionsOf(source);
  // The component's definitions are replaced by the source's and its index definitions are cleared
  // before the import.
  indexDefs_.Clear();
  FieldDefs() = defs.FieldDefs;
  advFieldDefs_ = defs.AdvFieldDefs;
  return kestrel::ImportTable(Place(), source, ProgressReport(), errorLog);
}

TKestrelCopyProgress TKestrelTable::ProgressReport() {
  // The callback captures this, so it may be used only while the table exists.
  return [this](double progress, int operation) { return ReportProgress(progress, operation); };
}

// ---- table files

void TKestrelTable::SaveToStream(TKestrelStream& stream, int compressionAlgorithm, int32_t reserved,
                                 int compressionMode) {
  CheckInactive();
  RunBusy(
      [&] { SaveTableStream(Place(), stream, compressionAlgorithm, reserved, compressionMode); });
}

void TKestrelTable::SaveToFile(const std::string& fileName, int compressionAlgorithm,
                               int32_t reserved, int compressionMode) {
  CheckInactive();
  RunBusy(
      [&] { SaveTableFile(Place(), fileName, compressionAlgorithm, reserved, compressionMode); });
}

void TKestrelTable::LoadFromStream(TKestrelStream& stream) {
  CheckInactive();
  RunBusy([&] { tableName_ = LoadTableStream(Place(), stream); });
}

void TKestrelTable::LoadFromFile(const std::string& fileName) {
  CheckInactive();
  RunBusy([&] { tableName_ = LoadTableFile(Place(), fileName); });
}

bool TKestrelTable::ReportProgress(double progress, int operation) {
  bool abort = false;
  if (OnProgress) {
    OnProgress(*this, progress, operation, abort);
  }
  // Returns false, which stops the operation, when the handler sets abort; with no handler the
  // operation goes on.
  return !abort;
}

}  // namespace kestrel
