#pragma once
// Cursors: a client's handle on one table. Dataset components, statements
// and relational operators read, search, filter, order and change records
// only through a cursor.
//
// The record buffer of a cursor is the table's record image followed by the
// record's 6-byte ID and a bookmark flag (3 when the record was inserted
// through this cursor). Navigation answers with result codes; Post and
// Delete report through ErrorCode()/ErrorMessage(); everything else raises
// EKestrelException.
//
// While a cursor has a filter, a range or a distinct setting, it sees its
// records through a record map (record_map.h), built by the first
// navigation after a change by scanning the table (scan_conditions.h says
// how a scan chooses an index to walk). Without one it walks the record
// manager (record order) or its current index.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/storage/btree/btree_key.h"
#include "kestrel/storage/cursors/record_filter.h"
#include "kestrel/storage/cursors/record_map.h"
#include "kestrel/storage/cursors/scan_conditions.h"
#include "kestrel/storage/records/database_data.h"
#include "kestrel/storage/records/table_data.h"

namespace kestrel {

class TKestrelBaseSession;

// Post and Delete results.
enum class TKestrelCursorError : int {
  kNone = 0,
  kAddFailed = -1,
  kUpdateFailed = -2,
  kDeleteFailed = -3,
  kConstraintViolated = -8,
  kEditTemporary = -9,
  kDeleteTemporary = -10,
  kCancelTemporary = -11,
};

enum class TKestrelTableLockMode : uint8_t { kShared, kInsertReadWrite, kReadWrite };

inline constexpr uint8_t kBookmarkInserted = 3;
inline constexpr int32_t kBookmarkSize = kRecordIDSize + 1;

class TKestrelCursor {
 public:
  virtual ~TKestrelCursor() = default;

  // Table management.
  virtual void CreateTable(const TKestrelFieldDefs& fields, const TKestrelIndexDefs& indexes,
                           const TKestrelConstraintDefs& constraints) = 0;
  virtual void DeleteTable() = 0;
  virtual void EmptyTable() = 0;
  virtual void RenameTable(const std::string& newName) = 0;
  virtual void RenameField(const std::string& oldName, const std::string& newName) = 0;
  virtual void AddIndex(const TKestrelIndexDef& index) = 0;
  virtual void DeleteIndex(const std::string& name) = 0;

  virtual void OpenTable() = 0;
  virtual void CloseTable() = 0;

  virtual void SetIndex(int32_t indexID) = 0;
  virtual void SetProjection(const std::vector<std::string>& fieldNames,
                             const std::vector<std::string>& aliases) = 0;

  virtual TKestrelNavigationResult First() = 0;
  virtual TKestrelNavigationResult Last() = 0;
  virtual TKestrelNavigationResult Next() = 0;
  virtual TKestrelNavigationResult Prior() = 0;
  virtual int64_t GetRecordCount() = 0;
  virtual int64_t GetRecNo() = 0;
  virtual TKestrelNavigationResult SetRecNo(int64_t recNo) = 0;

  virtual void InitRecord(bool newRecord) = 0;
  virtual bool Post(bool inserting) = 0;
  virtual bool Delete() = 0;
};

class TKestrelLocalCursor : public TKestrelCursor, public TKestrelTableClient {
 public:
  // The cursor works in database for session (SessionID() numbers its
  // record and page operations).
  TKestrelLocalCursor(TKestrelDatabaseData& database, TKestrelBaseSession& session,
                      std::string tableName);
  ~TKestrelLocalCursor() override;
  TKestrelLocalCursor(const TKestrelLocalCursor&) = delete;
  TKestrelLocalCursor& operator=(const TKestrelLocalCursor&) = delete;

  const std::string& TableName() const { return tableName_; }
  TKestrelDatabaseData& Database() const { return database_; }
  TKestrelBaseSession& Session() const { return session_; }
  int32_t AllocBy() const { return allocBy_; }
  void SetAllocBy(int32_t value) { allocBy_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool Temporary() const { return temporary_; }
  // Opened for this client alone (a table component's Exclusive).
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value) { exclusive_ = value; }
  void SetTemporary(bool value) { temporary_ = value; }
  // Keeps an index-driven scan's order in the record map (a join's inner
  // cursor) instead of sorting it by record ID.
  void SetKeepScanOrder(bool value) { keepScanOrder_ = value; }
  void SetFilterServices(TKestrelFilterServices* services) { services_ = services; }

  // Table management. Outside the table: "Table not found, table name =
  // %s" (10930).
  void CreateTable(const TKestrelFieldDefs& fields, const TKestrelIndexDefs& indexes,
                   const TKestrelConstraintDefs& constraints) override;
  void DeleteTable() override;
  void EmptyTable() override;
  void RenameTable(const std::string& newName) override;
  // "Field '%s' not found" (10931), "Cannot rename field '%s'. Field '%s'
  // already exists" (10932).
  void RenameField(const std::string& oldName, const std::string& newName) override;
  // "Cannot create index '%s'. Index already exists" (20022).
  void AddIndex(const TKestrelIndexDef& index) override;
  // "Cannot delete index '%s'. Index not found" (20021).
  void DeleteIndex(const std::string& name) override;
  void DeleteAllIndexes();
  // Copies every record that can still be read into a new table named
  // after this one with "_REPAIRED_" appended, and returns the log of what
  // could not be copied. REQUIRES: the cursor is open and exclusive, else
  // "Error - table '%s' is not opened in exclusive mode" (10942); a table
  // that cannot be made raises "Error - repair table failed. Cannot create
  // new table: " with the table name and the reason (10943).
  std::string RepairTable();
  // The name of the index over the columns (see FindIndexForColumns), empty
  // when none; a null orders or cases list accepts either for every column.
  std::string FindIndex(const std::vector<std::string>& columns,
                        const std::vector<std::string>* orders,
                        const std::vector<std::string>* cases) const;

  void OpenTable() override;
  void CloseTable() override;
  bool Active() const { return table_ != nullptr; }
  // REQUIRES: Active(); else "Nil pointer occured" (10933).
  TKestrelTableData& Table() const;
  // Copies the table's definitions again (after an index change).
  void ReloadDefinitions();
  const TKestrelFieldDefs& TableFields() const;
  const TKestrelIndexDefs& IndexDefs() const;

  // The cursor's own field list: table field numbers in projection order.
  const std::vector<int>& Projection() const { return projection_; }
  const std::vector<std::string>& Aliases() const { return aliases_; }
  // "Error - different lists length. L1 = %d, L2 = %d" (10934), "No fields
  // were specified while setting projection" (10935), "Cannot find field
  // %s" (10936).
  void SetProjection(const std::vector<std::string>& fieldNames,
                     const std::vector<std::string>& aliases) override;

  // -1 for record order. "Index not found" (20018) for an unknown ID.
  void SetIndex(int32_t indexID) override;
  int32_t IndexID() const { return indexID_; }
  // Keys in the current index's key format; either may be empty (no
  // bound). columns: the key columns each fixes. A range needs an index
  // ("Index not found", 20018).
  void SetRange(std::vector<uint8_t> startKey, std::vector<uint8_t> endKey, int columns,
                bool startExclusive = false, bool endExclusive = false);
  void ClearRange();
  // Parses through the installed filter services; an empty text clears.
  void SetFilter(std::string_view text, bool partialCompare, bool caseInsensitive);
  void SetFilter(std::unique_ptr<TKestrelRecordFilter> filter);
  void SetFilterCallback(TKestrelRecordCallback callback);
  void ClearFilter();
  // A filter owned by the statement layer, evaluated with the cursor's own.
  void SetStatementFilter(TKestrelRecordFilter* filter);
  void SetDistinct(bool value);
  // Orders the records the cursor sees by the columns of an index
  // definition that the table need not have: the record map is sorted in
  // memory with that index's key comparison, stably, so records with equal
  // keys keep the order of the scan (the order an index built from the
  // scanned records would give). Null clears it. "Cannot find index field
  // '%s'" (20043) for a column that is no field of the table.
  void SetSortOrder(const TKestrelIndexDef* index);
  bool HasSortOrder() const { return sortKey_ != nullptr; }
  void InvalidateRecordMap();
  bool HasRecordMap() const { return map_ != nullptr; }
  const TKestrelRecordBitmap* RecordMap() const { return map_.get(); }

  // Navigation.
  TKestrelNavigationResult First() override;
  TKestrelNavigationResult Last() override;
  TKestrelNavigationResult Next() override;
  TKestrelNavigationResult Prior() override;
  TKestrelNavigationResult GetRecord(TKestrelNavigation direction);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool RecordExists() const;
  int64_t GetRecordCount() override;
  // -1 at the beginning, at the end or in an empty set.
  int64_t GetRecNo() override;
  // A number beyond the count means the last record.
  TKestrelNavigationResult SetRecNo(int64_t recNo) override;
  // Searches the whole set forward; true and positioned on the first
  // qualifying record (in record order: the lowest record ID).
  bool Locate(std::string_view keyFieldNames, std::span<const TKestrelVariant> keyValues,
              bool partialKey, bool caseInsensitive);
  // The first record of the current index whose leading key columns equal
  // the key (the index's key format); true and positioned when found.
  bool FindKey(const std::vector<uint8_t>& key, int columns);

  // The record buffer: the record image, its ID and the bookmark flag.
  uint8_t* RecordBuffer() { return buffer_.data(); }
  const uint8_t* RecordBuffer() const { return buffer_.data(); }
  TKestrelRecordID CurrentRecordID() const { return recordID_; }
  // The table's field, or "Invalid field number - FieldNo = %d, FieldCount =
  // %d" (10937).
  const TKestrelFieldDef& Field(int fieldNo) const;
  TKestrelVariant FieldValue(int fieldNo) const;
  void SetFieldValue(int fieldNo, const TKestrelVariant& value);

  // Whether SeekRecord can stand for the cursor's own navigation: no range,
  // distinct setting or sort order, whose sets only the record map knows.
  bool CanSeekRecords() const {
    return rangeStart_.empty() && rangeEnd_.empty() && !distinct_ && sortKey_ == nullptr;
  }
  // Makes the record current when it exists and the cursor's filters admit
  // it, without the record map: for a caller that found the record through
  // an index itself (a join's key probe). REQUIRES: CanSeekRecords().
  bool SeekRecord(TKestrelRecordID id);

  // Bookmarks: the record ID and the flag.
  std::vector<uint8_t> GetBookmark() const;
  // Positions on the bookmarked record; false when it is gone.
  bool GotoBookmark(const std::vector<uint8_t>& bookmark);
  // By record number in the current order; a missing bookmark (empty, or
  // its record gone) sorts first.
  int CompareBookmarks(const std::vector<uint8_t>& left, const std::vector<uint8_t>& right);

  // Changes.
  void InitRecord(bool newRecord) override;
  // Remembers the stored image of the current record for the update.
  void EditRecord();
  void CancelRecord();
  bool Post(bool inserting) override;
  bool Delete() override;
  // Deletes every record the cursor sees; the cursor is then at the end.
  void DeleteVisibleRecords();
  TKestrelCursorError ErrorCode() const { return errorCode_; }
  const std::string& ErrorMessage() const { return errorMessage_; }
  // The native code to raise the last change's failure with: the failed
  // constraint's own code, else the result code.
  int ErrorNativeCode() const { return errorNativeCode_; }

  // BLOBs. "Invalid field number - FieldNo = %d, FieldCount = %d" (10937);
  // "BLOB field already opened. FieldNo = %d, FieldName = %s" (10938) for a
  // second writer of one field.
  TKestrelLocalBLOBStream& OpenBlob(int fieldNo, TKestrelBlobOpenMode mode);
  // Stores a written value into the record buffer and frees the stream.
  void CloseBlob(int fieldNo);
  void CloseBlobStreams(bool writersOnly);

  // Auto-increment values of a field's sequence: "Field #%d not found"
  // (30335 for the last value, 10575 for setting it).
  int64_t GetAutoincLastValue(int fieldNo);
  void SetAutoincValue(int fieldNo, int64_t value);
  // The sequence's present value (the one SetAutoincValue sets), whichever
  // session drew it: what a failed statement puts back.
  int64_t GetAutoincCurrentValue(int fieldNo);

  // Table locks; nativeError goes with the refusal message.
  void LockTable(TKestrelTableLockMode mode, int nativeError);
  void UnlockTable(TKestrelTableLockMode mode, int nativeError);
  bool IsTableLocked(TKestrelTableLockMode mode) const;

  // TKestrelTableClient.
  void RecordDeleted(TKestrelRecordID id) override;
  void RecordsDeleted(const std::vector<TKestrelRecordID>& ids) override;
  void AllRecordsDeleted() override;

 private:
  int32_t SessionNo() const;
  void ClearError();
  // nativeCode 0: the result code itself.
  void SetError(TKestrelCursorError code, std::string message, int nativeCode = 0);
  TKestrelTableIndex* CurrentIndex() const;
  TKestrelNavigationResult Found(TKestrelRecordID id);
  TKestrelNavigationResult NavigateTable(TKestrelNavigation direction);
  TKestrelNavigationResult NavigateMap(TKestrelNavigation direction);
  bool NeedsRecordMap() const;
  void BuildRecordMap();
  // Sorts the built map by sortKey_.
  void SortRecordMap();
  // The scan conditions of the range, the filter and extra search
  // arguments; false when they contradict each other.
  bool CollectConditions(TKestrelScanSearchConditionArray& conditions,
                         const std::vector<TKestrelScanSearchCondition>* extra);
  // Scans the table (inside its lock), handing every qualifying record's
  // ID to deliver (bool(TKestrelRecordID)) until it answers false. Filters
  // that open tables are evaluated after the walk, outside the lock, on
  // each candidate as it is then (FiltersOpenTables). Defined and used in
  // cursor.cpp only.
  template <typename Deliver>
  void Scan(const std::vector<TKestrelScanSearchCondition>* extra, TKestrelRecordFilter* lookup,
            bool backward, Deliver&& deliver);
  bool Qualifies(const uint8_t* record, const TKestrelScanSearchConditionArray& conditions,
                 TKestrelDrivingChoice driving, TKestrelRecordFilter* lookup);
  // The two halves of Qualifies: the key conditions the walk does not
  // guarantee, then the filters and the callback.
  bool KeyConditionsHold(const uint8_t* record, const TKestrelScanSearchConditionArray& conditions,
                         TKestrelDrivingChoice driving);
  bool FiltersHold(const uint8_t* record, TKestrelRecordFilter* lookup);
  // Whether one of the cursor's filters, or lookup, opens tables of its own.
  bool FiltersOpenTables(const TKestrelRecordFilter* lookup) const;
  bool FetchInto(TKestrelRecordID id, uint8_t* record) const;
  void ClearPosition();
  TKestrelBlobValue* NoBlob() { return nullptr; }

  TKestrelDatabaseData& database_;
  TKestrelBaseSession& session_;
  std::string tableName_;
  int32_t allocBy_ = 1000;
  bool readOnly_ = false;
  bool temporary_ = false;
  bool exclusive_ = false;
  bool keepScanOrder_ = false;
  TKestrelFilterServices* services_ = nullptr;

  TKestrelTableData* table_ = nullptr;
  std::vector<int> projection_;
  std::vector<std::string> aliases_;
  int32_t indexID_ = -1;

  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> storedImage_;  // the record being edited, as stored
  std::vector<uint8_t> scanRecord_;
  std::vector<uint8_t> scanKey_;
  TKestrelRecordID recordID_;
  bool bof_ = true;
  bool eof_ = false;

  std::unique_ptr<TKestrelRecordFilter> filter_;
  TKestrelRecordFilter* statementFilter_ = nullptr;
  TKestrelRecordCallback callback_;
  std::vector<uint8_t> rangeStart_;
  std::vector<uint8_t> rangeEnd_;
  int rangeColumns_ = 0;
  bool rangeStartExclusive_ = false;
  bool rangeEndExclusive_ = false;
  bool distinct_ = false;
  std::unique_ptr<TKestrelRecordBitmap> map_;
  // The map position of the current record, when it came from the map: a
  // step need not search the map for it.
  int64_t mapPosition_ = -1;
  std::unique_ptr<TKestrelBTreeKeyRef> sortKey_;

  struct OpenBlobEntry {
    int FieldNo;
    TKestrelBlobOpenMode Mode;
    std::unique_ptr<TKestrelLocalBLOBStream> Stream;
  };
  std::vector<OpenBlobEntry> blobs_;

  TKestrelCursorError errorCode_ = TKestrelCursorError::kNone;
  std::string errorMessage_;
  int errorNativeCode_ = 0;
};

}  // namespace kestrel
