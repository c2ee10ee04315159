#pragma once
// Tunisqldataset: the dataset every result of the uniform data access is
// read through. It runs its statement text through the installed backend,
// keeps the whole result on the client and serves records by row number,
// each converted into a record image (record_layout.h) when it is read.
//
// Buffers hold the image, the row number (32-bit) and a bookmark-flag byte;
// a bookmark is the row number. The ChangeCache holds the images of rows
// posted while the dataset stayed open, and marks deleted rows, so that the
// fetched result shows them without a new query.
//
// Backend failures are shown to the user with the backend's text and are
// not raised: a failed open leaves an open dataset without rows. A run
// stopped by the backend's Cancel is not a failure to show: it is
// remembered (LastRunCancelled) for the caller to report.
//
// Streaming (SetStreaming): Open returns once the columns are known, with
// the rows that arrived so far. A worker thread then calls FetchMoreRows,
// which touches nothing but the backend's result; the dataset's own thread
// calls PublishArrivedRows to make the rows that arrived records. Until
// AllRowsArrived (or the fetch ended), nothing else may run on the
// connection and the dataset must stay open.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "platform/string_list.h"
#include "uniaccess/backend.h"
#include "uniaccess/record_layout.h"
#include "uniaccess/unisql_database.h"

namespace uniaccess {

class Tunisqldataset : public dataset::TDataSet {
 public:
  // Row number -> the row's image as posted, or no image for a deleted row.
  using ChangeCache = std::map<int, std::optional<std::vector<uint8_t>>>;
  static constexpr size_t kChangeCacheLimit = 100;

  Tunisqldataset();
  ~Tunisqldataset() override;

  TUniSQLDatabase* Database() const { return database_; }
  void SetDatabase(TUniSQLDatabase* database) { database_ = database; }
  // How scripts for its database are cut into statements (the SQL mode's
  // rules while it has none).
  ScriptDialect StatementDialect() const;
  // Kept for the published interface: always reads empty, writes are ignored.
  std::string About() const { return {}; }
  void SetAbout(std::string_view) {}

  // Runs the statement text without producing rows.
  virtual void ExecSQL();

  const ChangeCache& Cache() const { return cache_; }
  // Whether the last open or ExecSQL met a failure (which was shown).
  bool LastRunFailed() const { return lastRunFailed_; }
  // Whether the last open or ExecSQL was stopped by a cancel (not shown,
  // not a failure).
  bool LastRunCancelled() const { return lastRunCancelled_; }
  // The text of the failure the last open or ExecSQL showed; empty when
  // none did.
  const std::string& LastRunError() const { return lastRunError_; }
  // When the last open or ExecSQL met the failure it showed (before the
  // user read it); nothing when none did.
  std::optional<std::chrono::steady_clock::time_point> LastRunFailedAt() const {
    return lastRunFailedAt_;
  }
  // Rows the statements of the last ExecSQL wrote, as their backend counts
  // them (for an UPDATE, the rows it matched); -1 when it cannot tell.
  int64_t RowsAffected() const { return rowsAffected_; }

  bool Streaming() const { return streaming_; }
  // Takes effect at the next open.
  void SetStreaming(bool streaming) { streaming_ = streaming; }
  // Worker thread: reads up to maxRows more rows of a streaming open into
  // the result; answers the rows added, 0 once the fetch has ended (every
  // row arrived, cancelled or failed). Rows already published stay
  // readable from the dataset's thread meanwhile.
  int64_t FetchMoreRows(int64_t maxRows);
  // The dataset's thread: the record count grows to the rows that arrived
  // and data-aware controls are told (deDataSetChange); the current record
  // stays where it is (the first row becomes current when there was none).
  // A fetch that failed for another reason than a cancel is shown here,
  // once. Answers the rows added.
  int PublishArrivedRows();
  // Whether no more rows will arrive: every row has, or the fetch ended
  // early (FetchCancelled, or a failure). Always true when not streaming.
  bool FetchEnded() const { return fetchEnded_.load(std::memory_order_acquire); }
  // Whether every row of the result arrived.
  bool AllRowsArrived() const { return allRowsArrived_.load(std::memory_order_acquire); }
  // Bytes the open result holds for its rows (Backend::ResultBytes); -1
  // where the backend cannot tell.
  int64_t ResultBytes() const;
  // Whether the fetch was stopped by a cancel; the rows that arrived stay.
  bool FetchCancelled() const { return fetchCancelled_.load(std::memory_order_acquire); }

 protected:
  // The text to run: lines joined with CR LF. Descendants fill it in
  // PrepareStatement, which runs before every open and before the field
  // definitions are built while closed.
  platform::StringList& StatementText() { return statement_; }
  virtual void PrepareStatement() {}
  ChangeCache& MutableCache() { return cache_; }
  Backend* InstalledBackend() const;
  BackendConnection* Handle() const { return handle_; }
  int RowNumber() const { return row_; }
  void SetRowNumber(int row) { row_ = row; }
  int RowCount() const { return rowCount_; }
  // Opens again with the fields and layout of the last open and no rows,
  // running nothing on the server; false (and nothing done) when there was
  // no such open or the connection is gone.
  bool ReopenWithoutRows();
  void SetRowCount(int count) { rowCount_ = count; }
  const RecordLayout& Layout() const { return layout_; }
  // The row number held in a buffer.
  int RowOf(const dataset::TRecordBuffer buffer) const;
  // Runs one statement as ExecSQL does (busy cursor, checks, error shown).
  void ExecuteStatement(const std::string& text);
  // Shows a failure through the installed dialogs and remembers it.
  void Show(const std::string& text);
  // The backend a statement runs through; null (and the reason shown) when
  // the dataset has no database, the database is not connected or no
  // backend is installed.
  Backend* BackendToRun();
  void ResetRunFailure() {
    lastRunFailed_ = false;
    lastRunCancelled_ = false;
    lastRunError_.clear();
    lastRunFailedAt_.reset();
    rowsAffected_ = -1;
  }
  // Shows the backend's failure of the last run, unless it was cancelled,
  // which is remembered instead.
  void ShowRunFailure(Backend& backend, BackendConnection* handle);
  // Remembers a failure the caller reports itself (by raising it).
  void MarkRunFailed() { lastRunFailed_ = true; }

  int RecordBufferSize() override { return imageSize_; }
  int GetRecordSize() override { return recordSize_; }
  dataset::TGetResult GetRecord(dataset::TRecordBuffer buffer, dataset::TGetMode mode,
                                bool doCheck) override;
  dataset::TBookmark GetBookmarkData(const dataset::TRecordBuffer buffer) override;
  void SetBookmarkData(dataset::TRecordBuffer buffer, const dataset::TBookmark& bookmark) override;
  dataset::TBookmarkFlag GetBookmarkFlag(const dataset::TRecordBuffer buffer) override;
  void SetBookmarkFlag(dataset::TRecordBuffer buffer, dataset::TBookmarkFlag flag) override;
  void InternalFirst() override { row_ = -1; }
  void InternalLast() override { row_ = rowCount_; }
  void InternalGotoBookmark(const dataset::TBookmark& bookmark) override;
  void InternalSetToRecord(dataset::TRecordBuffer buffer) override;
  void InternalInitFieldDefs() override;
  void InternalInitRecord(dataset::TRecordBuffer buffer) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalPost() override;
  void InternalDelete() override;
  bool GetFieldData(const dataset::TField& field, void* dest) override;
  void SetFieldData(dataset::TField& field, const void* source) override;
  std::unique_ptr<dataset::TBlobStream> CreateBlobStream(dataset::TField& field,
                                                         dataset::TBlobStreamMode mode) override;
  int GetRecordCount() override { return rowCount_; }
  int GetRecNo() override;
  bool InternalSetToRecNo(int recNo) override;
  bool GetCanModify() const override { return false; }

 private:
  // Steps shared by open and by building the field definitions while closed:
  // the "teszt.ini" rule, Execute and OpenResult. Null when it failed (the
  // failure has been shown).
  std::unique_ptr<BackendResult> RunForResult(BackendConnection* handle, bool streaming);
  // Starts (a backend) or ends (null) the fetch state of a streaming open.
  void ResetFetchState(Backend* fetching);
  void SaveStatementForTesting(const std::string& text) const;
  void FillFieldDefs(const std::vector<UniFieldDesc>& descs);
  std::string JoinedStatement() const;
  bool RowDeleted(int row) const;
  bool ReadRow(int row, dataset::TRecordBuffer buffer);
  const FieldSlot& SlotOf(const dataset::TField& field) const;

  TUniSQLDatabase* database_ = nullptr;
  platform::StringList statement_;
  BackendConnection* handle_ = nullptr;
  std::unique_ptr<BackendResult> result_;
  RecordLayout layout_;
  // The fields of the last open that read them, for ReopenWithoutRows.
  std::vector<UniFieldDesc> lastDescs_;
  int row_ = -1;
  int rowCount_ = 0;
  int recordSize_ = 0;
  int imageSize_ = 5;
  bool open_ = false;
  bool lastRunFailed_ = false;
  bool lastRunCancelled_ = false;
  std::string lastRunError_;
  std::optional<std::chrono::steady_clock::time_point> lastRunFailedAt_;
  int64_t rowsAffected_ = -1;
  bool streaming_ = false;
  // Of a streaming open: the backend fetching, and how the fetch ended.
  // The fetch thread writes these; the dataset's thread reads them.
  Backend* fetchBackend_ = nullptr;
  std::atomic<bool> fetchEnded_{true};
  std::atomic<bool> allRowsArrived_{true};
  std::atomic<bool> fetchCancelled_{false};
  std::atomic<bool> fetchFailed_{false};
  std::string fetchError_;  // written before fetchEnded_ is set
  ChangeCache cache_;
  // Memo and BLOB values written while the dataset is open; images refer to
  // them by position (record_layout.h). Emptied with the ChangeCache.
  std::vector<std::string> blobStore_;
  // What the backend reported about the row just read; kept so that reading
  // allocates nothing while rows convert cleanly.
  std::string problem_;
};

}  // namespace uniaccess
