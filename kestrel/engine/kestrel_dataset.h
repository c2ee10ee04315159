#pragma once
// The dataset base of the Kestrel components: a dataset::TDataSet over one
// engine cursor.
//
// Record buffer: the table's record image, the record's 6-byte ID and the
// cursor's bookmark flag (together the 7-byte bookmark), then the dataset's
// bookmark flag. The buffer being edited is the authoritative copy of the
// new record; it is copied into the cursor's buffer just before the cursor
// needs it (post, BLOB streams, cancel), because reading other records for
// a view moves the cursor.
//
// Record counts, record numbers and positioning by number go to the cursor
// (logarithmic in record order and in index order). Filter, FilterOptions
// and OnFilterRecord are handed to the cursor, which builds its record map
// from them; Locate goes to the cursor's Locate. A filter text and Locate
// need the filter services a derived component gives (the SQL engine's
// expressions, a floor above this one); without them the cursor refuses
// both.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "kestrel/engine/connection.h"
#include "kestrel/storage/cursors/cursor.h"

namespace kestrel {

class TKestrelSession;
class TKestrelDatabase;

class TKestrelDataSet : public dataset::TDataSet {
 public:
  TKestrelDataSet();
  ~TKestrelDataSet() override;

  // "2.60 ": the table file version this engine writes.
  std::string CurrentVersion() const;
  bool StoreDefs() const { return storeDefs_; }
  void SetStoreDefs(bool value) { storeDefs_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  // The database component the dataset works through (none: the memory
  // database of the session).
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& value);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& value);
  // The table lives in the engine's memory database, whatever the
  // database name says.
  bool InMemory() const { return inMemory_; }
  void SetInMemory(bool value) { inMemory_ = value; }

  // How the dataset reaches the engine, from the three properties above.
  TKestrelConnection Connection() const { return {databaseName_, sessionName_, inMemory_}; }
  TKestrelSession& Session() const;
  TKestrelDatabase* DatabaseComponent() const;
  TKestrelDatabaseData& DatabaseData() const;
  // The open cursor, null while closed.
  TKestrelLocalCursor* Cursor() const { return cursor_.get(); }
  // Whether a table operation is in progress.
  bool Busy() const { return busy_; }

  bool Locate(std::string_view keyFields, const std::vector<dataset::Variant>& values,
              dataset::TLocateOptions options) override;
  using TDataSet::Locate;
  int CompareBookmarks(const dataset::TBookmark& left, const dataset::TBookmark& right) override;
  bool BookmarkValid(const dataset::TBookmark& bookmark) override;
  std::unique_ptr<dataset::TBlobStream> CreateBlobStream(dataset::TField& field,
                                                         dataset::TBlobStreamMode mode) override;

  // Records read from the cursor into record buffers since the last reset.
  int64_t RecordFetches() const { return fetches_; }
  void ResetRecordFetches() { fetches_ = 0; }

  // The table field number of a dataset field.
  int TableFieldNo(const dataset::TField& field) const;
  int RecordSize() const { return recordSize_; }

 protected:
  // A cursor for the dataset's records, not opened yet.
  virtual std::unique_ptr<TKestrelLocalCursor> CreateCursor() = 0;
  // After the cursor opened and before the first record is read.
  virtual void CursorOpened() {}

  int RecordBufferSize() override { return recordSize_ + kBookmarkSize + 1; }
  int GetRecordSize() override { return recordSize_; }
  dataset::TGetResult GetRecord(dataset::TRecordBuffer buffer, dataset::TGetMode mode,
                                bool doCheck) override;
  dataset::TBookmark GetBookmarkData(const dataset::TRecordBuffer buffer) override;
  void SetBookmarkData(dataset::TRecordBuffer buffer, const dataset::TBookmark& bookmark) override;
  dataset::TBookmarkFlag GetBookmarkFlag(const dataset::TRecordBuffer buffer) override;
  void SetBookmarkFlag(dataset::TRecordBuffer buffer, dataset::TBookmarkFlag flag) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const dataset::TBookmark& bookmark) override;
  void InternalSetToRecord(dataset::TRecordBuffer buffer) override;
  void InternalInitFieldDefs() override;
  void InternalInitRecord(dataset::TRecordBuffer buffer) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalEdit() override;
  void InternalCancel() override;
  bool GetFieldData(const dataset::TField& field, void* dest) override;
  void SetFieldData(dataset::TField& field, const void* source) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  bool InternalSetToRecNo(int recNo) override;
  bool GetCanModify() const override { return !readOnly_; }
  bool CursorFilters() const override { return true; }
  void FilterChanged() override;

  // Copies the buffer's record image and ID into the cursor's buffer.
  void CopyToCursor(const uint8_t* buffer);
  // Runs a table operation with the busy mark set (cleared on failure too).
  template <typename Operation>
  void RunBusy(Operation&& operation) {
    busy_ = true;
    try {
      operation();
    } catch (...) {
      busy_ = false;
      throw;
    }
    busy_ = false;
  }

  // The services that make filter texts and Locate lookups for the cursor
  // (owned by the derived component); null: none.
  TKestrelFilterServices* FilterServices() const { return filterServices_; }
  void SetFilterServices(TKestrelFilterServices* services) { filterServices_ = services; }

 private:
  friend class TKestrelBlobStream;
  void ApplyCursorFilter();
  void PositionOn(const uint8_t* bookmark);

  std::unique_ptr<TKestrelLocalCursor> cursor_;
  TKestrelFilterServices* filterServices_ = nullptr;
  std::string databaseName_;
  std::string sessionName_;
  int recordSize_ = 0;
  bool readOnly_ = false;
  bool storeDefs_ = false;
  bool busy_ = false;
  bool inMemory_ = false;
  // The cursor is before the first (or after the last) record; the next
  // read starts from that end.
  bool atStart_ = false;
  bool atEnd_ = false;
  std::vector<uint8_t> filterImage_;
  int64_t fetches_ = 0;
};

}  // namespace kestrel
