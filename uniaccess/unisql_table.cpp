#include "uniaccess/unisql_table.h"

#include <algorithm>
#include <cstring>

#include "dataset/dataset_errors.h"
#include "dataset/field.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "uniaccess/sql_literals.h"
#include "uniaccess/unisql_query.h"

namespace uniaccess {

using dataset::TField;
using dataset::TFieldType;

namespace {

bool IsString(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar;
}

constexpr const char* kCrLf = "\r\n";

}  // namespace

TUniSQLTable::~TUniSQLTable() {
  CloseForDestruction();
}

std::string TUniSQLTable::QuotedName(std::string_view name) const {
  // Without a backend no statement runs (the dataset says why), so the
  // name only has to read well in the statement text.
  const Backend* backend = InstalledBackend();
  return backend != nullptr ? backend->QuoteName(name) : std::string(name);
}

std::string TUniSQLTable::OpenStatement() const {
  std::string text = "SELECT * FROM " + QuotedName(tablename_);
  if (Filtered() && !Filter().empty())
    text += std::string(kCrLf) + "WHERE " + Filter();
  if (!indexFields_.empty())
    text += std::string(kCrLf) + "ORDER BY " + indexFields_;
  return text;
}

void TUniSQLTable::PrepareStatement() {
  // A batch still on its way is answered before the connection runs more.
  FinishBulk();
  StatementText().Clear();
  // A table reopened while a bulk insert runs reads no rows: an import
  // that reopens it every few thousand records would otherwise read the
  // whole growing table each time. The rows are read once when it ends.
  StatementText().Add(bulk_ ? "SELECT * FROM " + QuotedName(tablename_) + " WHERE 1=0"
                            : OpenStatement());
  keyWhere_.clear();
}

void TUniSQLTable::InternalOpen() {
  rowGone_ = false;
  // A reopen during a bulk insert keeps the fields it had and asks the
  // server nothing: the batch on its way is not waited for.
  if (bulk_ && bulkTable_ == tablename_ && ReopenWithoutRows())
    return;
  Tunisqldataset::InternalOpen();
  ReadKeyColumns();
}

std::vector<IndexInfo> TUniSQLTable::GetIndexes() {
  Backend* backend = InstalledBackend();
  if (backend == nullptr || Database() == nullptr)
    return {};
  return backend->ListIndexDetails(Database()->Handle(), tablename_);
}

platform::StringList TUniSQLTable::GetIndexNames() {
  Backend* backend = InstalledBackend();
  if (backend == nullptr || Database() == nullptr)
    return {};
  return backend->ListIndexes(Database()->Handle(), tablename_);
}

void TUniSQLTable::ReadKeyColumns() {
  keyColumns_.clear();
  uncarriedColumns_.clear();
  generatedColumns_.clear();
  if (Handle() == nullptr)
    return;  // the open failed
  const std::vector<ColumnType> columns = ColumnTypes();
  for (const ColumnType& column : columns) {
    if (column.generated)
      generatedColumns_.push_back(column.name);
  }
  const std::vector<IndexInfo> indexes = GetIndexes();
  const IndexInfo* key = nullptr;
  for (const IndexInfo& index : indexes) {
    if (index.primary) {
      key = &index;
      break;
    }
    if (key == nullptr && index.unique && index.columnsNotNull)
      key = &index;
  }
  // Every key column must be a column the dataset carries, or the key
  // cannot name a row.
  if (key != nullptr &&
      std::all_of(key->columns.begin(), key->columns.end(),
                  [this](const std::string& column) { return Layout().IndexOf(column) >= 0; })) {
    keyColumns_ = key->columns;
    return;
  }
  // Without a key a row is named by all its values: a column the dataset
  // leaves out (a BLOB, say) could be all that tells two rows apart.
  for (const ColumnType& column : columns) {
    if (Layout().IndexOf(column.name) < 0)
      uncarriedColumns_ += (uncarriedColumns_.empty() ? "" : ", ") + column.name;
  }
}

bool TUniSQLTable::Writable(const TField& field) const {
  return field.FieldKind() == dataset::TFieldKind::fkData &&
         (field.DataSize() > 0 || field.IsBlob());
}

bool TUniSQLTable::Inserted(const TField& field) const {
  return Writable(field) && std::none_of(generatedColumns_.begin(), generatedColumns_.end(),
                                         [&field](const std::string& name) {
                                           return platform::SameText(name, field.FieldName());
                                         });
}

// ---------------------------------------------------------------- statements

bool TUniSQLTable::NullValue(const TField& field) const {
  if (field.IsNull())
    return true;
  // A number carried as its text (see DescribeFields) is none when empty.
  return Layout().Slot(field.FieldNo() - 1).desc.numberAsText && field.AsString().empty();
}

std::string TUniSQLTable::KeyItem(const TField& field) const {
  const std::string name = QuotedName(field.FieldName());
  if (NullValue(field))
    return name + " IS NULL";
  const UniFieldDesc& column = Layout().Slot(field.FieldNo() - 1).desc;
  return InstalledBackend()->EqualsCondition(name, FieldLiteral(field), column);
}

std::string TUniSQLTable::Translated(const char* text) const {
  return translator_ ? translator_(text) : std::string(text);
}

std::string TUniSQLTable::KeyWhere() const {
  return "WHERE " + KeyConditions() + InstalledBackend()->OneRowLimit() + ";" + kCrLf;
}

void TUniSQLTable::RefuseRowsAlike() {
  Backend* backend = InstalledBackend();
  if (!keyColumns_.empty() || backend == nullptr || !backend->OneRowLimit().empty())
    return;
  TUniSQLQuery helper;
  helper.SetDatabase(Database());
  // One line, as it stands: a value holding a line break keeps it.
  helper.SetSQL(platform::StringList{"SELECT COUNT(*) FROM " + QuotedName(tablename_) + " WHERE " +
                                     KeyConditions()});
  helper.Open();
  const bool counted = !helper.LastRunFailed() && helper.RecordCount() > 0;
  const int64_t rows = counted ? helper.Fields(0).AsLargeInt() : 0;
  helper.Close();
  if (!counted)
    WriteFailed(Translated(kRowsNotCounted));
  if (rows == 0) {
    rowGone_ = true;
    WriteFailed(Translated(kRowChangedElsewhere));
  }
  if (rows > 1)
    WriteFailed(Translated(kRowsAlike));
}

std::string TUniSQLTable::KeyConditions() const {
  if (keyColumns_.empty() && !uncarriedColumns_.empty())
    dataset::DatabaseError(Translated(kRowNotNamed) + uncarriedColumns_);
  std::string items;
  auto add = [&items, this](const TField& field) {
    if (!items.empty())
      items += " and ";
    items += KeyItem(field);
  };
  if (!keyColumns_.empty()) {
    for (const std::string& column : keyColumns_)
      add(FieldByName(column));
  } else {
    for (int i = 0; i < FieldCount(); ++i) {
      if (Writable(Fields(i)))
        add(Fields(i));
    }
  }
  return items;
}

std::vector<TUniSQLTable::ColumnType> TUniSQLTable::ColumnTypes() {
  Backend* backend = InstalledBackend();
  if (backend == nullptr || Database() == nullptr)
    return {};
  return backend->ColumnTypes(Database()->Handle(), tablename_);
}

std::string TUniSQLTable::FieldLiteral(const TField& field) const {
  if (NullValue(field))
    return "NULL";
  return FieldSqlLiteral(*InstalledBackend(), Handle(), field);
}

void TUniSQLTable::WriteFailed(const std::string& text) {
  MarkRunFailed();
  dataset::DatabaseError(text);
}

void TUniSQLTable::RunWrite(const std::string& statement) {
  FinishBulk();
  Backend* backend = InstalledBackend();
  if (Database() == nullptr || !Database()->Connected() || backend == nullptr ||
      Handle() == nullptr) {
    WriteFailed("Not connected to a database");
  }
  if (!backend->Execute(Handle(), statement))
    WriteFailed(backend->LastError(Handle()));
  if (backend->AffectedRows(Handle()) < 1) {
    rowGone_ = true;
    WriteFailed(Translated(kRowChangedElsewhere));
  }
}

int64_t TUniSQLTable::NextAutoIncNumber(TUniSQLQuery& helper) {
  helper.SetSQL("SELECT MAX(" + QuotedName(autoIncField_) + ") UTOLSO FROM " +
                QuotedName(tablename_));
  helper.Open();
  int64_t number = 1;
  if (helper.RecordCount() > 0 && helper.FieldCount() > 0) {
    number = helper.Fields(0).AsLargeInt() + 1;
  }
  helper.Close();
  return number;
}

void TUniSQLTable::StoreInCache(int row) {
  dataset::TRecordBuffer buffer = ActiveBuffer();
  const int32_t number = row;
  std::memcpy(buffer + GetRecordSize(), &number, sizeof number);
  buffer[GetRecordSize() + 4] = static_cast<uint8_t>(dataset::TBookmarkFlag::bfCurrent);
  MutableCache()[row] =
      std::vector<uint8_t>(buffer, buffer + GetRecordSize() + static_cast<int>(sizeof number) + 1);
  SetRowNumber(row);
}

void TUniSQLTable::InternalEdit() {
  keyWhere_ = KeyWhere();
  RefuseRowsAlike();
  editedFrom_.clear();
  for (int i = 0; i < FieldCount(); ++i)
    editedFrom_.push_back(Writable(Fields(i)) ? FieldLiteral(Fields(i)) : std::string());
}

void TUniSQLTable::InternalPost() {
  ResetRunFailure();
  rowGone_ = false;
  if (State() == dataset::TDataSetState::dsInsert && bulk_ && autoIncField_.empty()) {
    std::string names;
    std::string values;
    for (int i = 0; i < FieldCount(); ++i) {
      const TField& field = Fields(i);
      if (!Inserted(field))
        continue;
      names += (names.empty() ? "" : ",") + QuotedName(field.FieldName());
      values += (values.empty() ? "(" : ",") + FieldLiteral(field);
    }
    if (bulkRows_ > 0 && names != bulkNames_)
      SendBulk();
    bulkNames_ = names;
    bulkValues_ += (bulkValues_.empty() ? "" : ",") + values + ")";
    ++bulkRows_;
    constexpr size_t kBulkBytes = 1 << 20;
    const Backend* backend = InstalledBackend();
    if (bulkValues_.size() >= kBulkBytes || (backend != nullptr && !backend->InsertsSeveralRows()))
      SendBulk();
    return;
  }
  if (State() == dataset::TDataSetState::dsInsert) {
    std::unique_ptr<TUniSQLQuery> helper;
    int64_t number = 0;
    if (!autoIncField_.empty()) {
      helper = std::make_unique<TUniSQLQuery>();
      helper->SetDatabase(Database());
      helper->SetSQL("LOCK TABLES " + QuotedName(tablename_) + " WRITE");
      helper->ExecSQL();
    }
    try {
      if (helper)
        number = NextAutoIncNumber(*helper);
      std::string names;
      std::string values;
      for (int i = 0; i < FieldCount(); ++i) {
        TField& field = Fields(i);
        if (!Inserted(field))
          continue;
        if (!names.empty()) {
          names += ",";
          values += ",";
        }
        names += QuotedName(field.FieldName());
        if (helper && field.FieldName() == autoIncField_ && !IsString(field.DataType())) {
          field.SetAsLargeInt(number);
        }
        values += FieldLiteral(field);
      }
      RunWrite("INSERT INTO " + QuotedName(tablename_) + kCrLf + "(" + names + ") VALUES" + kCrLf +
               "(" + values + ");");
      const int row = RowCount();
      SetRowCount(row + 1);
      StoreInCache(row);
    } catch (...) {
      if (helper) {
        helper->SetSQL("UNLOCK TABLES");
        helper->ExecSQL();
      }
      throw;
    }
    if (helper) {
      helper->SetSQL("UNLOCK TABLES");
      helper->ExecSQL();
    }
    return;
  }
  const int row = RowOf(ActiveBuffer());
  // Only the columns the user changed are written: the others hold values
  // the dataset may carry less exactly than the server (a FLOAT's six
  // digits, a long DECIMAL as a double, fractions of a second), and
  // writing them back would change them.
  std::string items;
  std::string firstName;
  for (int i = 0; i < FieldCount(); ++i) {
    const TField& field = Fields(i);
    if (!Writable(field))
      continue;
    const std::string name = QuotedName(field.FieldName());
    if (firstName.empty())
      firstName = name;
    const std::string literal = FieldLiteral(field);
    if (static_cast<size_t>(i) < editedFrom_.size() && literal == editedFrom_[i])
      continue;
    if (!items.empty())
      items += ",";
    items += name + "=" + literal;
  }
  // Nothing changed: the statement still tells whether the row is there.
  if (items.empty())
    items = firstName + "=" + firstName;
  RunWrite("UPDATE " + QuotedName(tablename_) + " SET" + kCrLf + items + kCrLf + keyWhere_);
  StoreInCache(row);
}

void TUniSQLTable::InternalDelete() {
  ResetRunFailure();
  rowGone_ = false;
  try {
    const std::string where = KeyWhere();
    RefuseRowsAlike();
    RunWrite("DELETE FROM " + QuotedName(tablename_) + kCrLf + where);
  } catch (const platform::Exception&) {
    if (rowGone_) {
      // The row shown is not on the server as shown: the grid shows what
      // the server has before the message does.
      ReadAgain();
      MarkRunFailed();
    }
    throw;
  }
  MutableCache()[RowNumber()] = std::nullopt;
}

void TUniSQLTable::InternalCancelCompleted() {
  // The edit the user gave up on found no row: what the grid still shows of
  // it is stale, so the rows are read again.
  if (!rowGone_)
    return;
  rowGone_ = false;
  ReadAgain();
}

void TUniSQLTable::BeginBulkInsert() {
  bulk_ = true;
  bulkTable_ = Active() ? tablename_ : std::string();
  RunSessionSettings(false);
}

void TUniSQLTable::EndBulkInsert() {
  if (!bulk_)
    return;
  bulk_ = false;
  // The session is restored even when the last batch fails.
  try {
    SendBulk();
    FinishBulk();
  } catch (...) {
    RunSessionSettings(true);
    throw;
  }
  RunSessionSettings(true);
  if (Active())
    ReadAgain();
}

void TUniSQLTable::RunSessionSettings(bool restore) {
  FinishBulk();
  Backend* backend = InstalledBackend();
  if (backend == nullptr || Database() == nullptr || Database()->Handle() == nullptr)
    return;
  for (const std::string& statement : backend->BulkInsertSessionSettings(restore)) {
    if (!backend->Execute(Database()->Handle(), statement))
      WriteFailed(backend->LastError(Database()->Handle()));
  }
}

void TUniSQLTable::SendBulk() {
  FinishBulk();
  if (bulkRows_ == 0)
    return;
  const std::string statement =
      "INSERT INTO " + QuotedName(tablename_) + " (" + bulkNames_ + ") VALUES " + bulkValues_ + ";";
  const int64_t rows = bulkRows_;
  bulkValues_.clear();
  bulkRows_ = 0;
  Backend* backend = InstalledBackend();
  if (Database() == nullptr || !Database()->Connected() || backend == nullptr ||
      Handle() == nullptr) {
    WriteFailed("Not connected to a database");
  }
  // The server stores this batch while the next one is gathered.
  if (!backend->StartStatement(Handle(), statement))
    WriteFailed(backend->LastError(Handle()));
  sentRows_ = rows;
}

void TUniSQLTable::FinishBulk() {
  if (sentRows_ == 0)
    return;
  const int64_t rows = sentRows_;
  sentRows_ = 0;
  // A refused batch stops the insert where it failed: the rows gathered
  // since (read after the refused ones) are dropped, not sent behind it
  // when the insert ends, which would leave a hole where the failure was.
  const auto refused = [this](const std::string& text) {
    bulkValues_.clear();
    bulkRows_ = 0;
    WriteFailed(text);
  };
  // The answer may come while the table is closed for a reopen: it is read
  // through the connection the batch went out on.
  Backend* backend = InstalledBackend();
  BackendConnection* connection = Database() != nullptr ? Database()->Handle() : nullptr;
  if (backend == nullptr || connection == nullptr)
    refused("Not connected to a database");
  if (!backend->FinishStatement(connection))
    refused(backend->LastError(connection));
  const int64_t stored = backend->AffectedRows(connection);
  if (stored != rows) {
    refused("The server stored " + std::to_string(stored) + " of " + std::to_string(rows) +
            " rows");
  }
}

void TUniSQLTable::ReadAgain() {
  const int position = RecNo();
  Close();
  Open();
  if (position > 0 && RecordCount() > 0)
    SetRecNo(std::min(position, RecordCount()));
}

void TUniSQLTable::FlushCacheWhenFull() {
  if (Cache().size() < kChangeCacheLimit)
    return;
  ReadAgain();
}

}  // namespace uniaccess
