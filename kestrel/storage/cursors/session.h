#pragma once
// The engine side of a session: its identifier (the number every record
// and page operation carries), the databases it opened for its cursors, and
// the named objects it keeps, such as the last value it drew from each
// sequence. The engine's databases live in memory, so a session never has
// a transaction: StartTransaction is refused for them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrel {

class TKestrelDatabaseData;

// The native error of a statement stopped by RequestCancel.
inline constexpr int kStatementCancelled = 30401;

class TKestrelSessionNamedObject {
 public:
  explicit TKestrelSessionNamedObject(std::string name) : name_(std::move(name)) {}
  virtual ~TKestrelSessionNamedObject() = default;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

class TKestrelSessionNamedObjectSequenceValue : public TKestrelSessionNamedObject {
 public:
  TKestrelSessionNamedObjectSequenceValue(std::string sequenceName, int64_t value)
      : TKestrelSessionNamedObject(std::move(sequenceName)), Value(value) {}
  int64_t Value;
};

class TKestrelBaseSession {
 public:
  explicit TKestrelBaseSession(int32_t sessionID) : sessionID_(sessionID) {}
  virtual ~TKestrelBaseSession() = default;
  TKestrelBaseSession(const TKestrelBaseSession&) = delete;
  TKestrelBaseSession& operator=(const TKestrelBaseSession&) = delete;

  int32_t SessionID() const { return sessionID_; }

  // ---- Cancel
  //
  // Any thread may ask the statement running on the session to stop; the
  // relational operators and the data-change loops look at the flag for
  // every row they step over (a relaxed load: it costs next to nothing)
  // and stop with "Statement cancelled" (kStatementCancelled). A statement
  // that changes data puts back what it changed before it stops. The
  // caller clears the flag before the next statement starts.
  void RequestCancel() { cancelRequested_.store(true, std::memory_order_relaxed); }
  void ClearCancel() { cancelRequested_.store(false, std::memory_order_relaxed); }
  bool CancelRequested() const { return cancelRequested_.load(std::memory_order_relaxed); }
  // Raises "Statement cancelled" when a cancel was asked for.
  void CheckCancelled() const {
    if (CancelRequested())
      RaiseCancelled();
  }

  // "Cannot create database. Database is already open" (10920) when one is.
  virtual void OpenDatabase(TKestrelDatabaseData& database) = 0;
  virtual void CloseDatabase() = 0;
  virtual TKestrelDatabaseData* Database() const = 0;
  virtual bool InTransaction() const = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;

  // Sequence last values by sequence name (compared without letter case).
  virtual void SetSequenceLastValue(const std::string& sequenceName, int64_t value) = 0;
  // "No SequenceLastValue in session for sequence '%s'. Call GetNextVal
  // first" (10921) before the first draw.
  virtual int64_t GetSequenceLastValue(const std::string& sequenceName) const = 0;

 private:
  [[noreturn]] static void RaiseCancelled();

  int32_t sessionID_;
  std::atomic<bool> cancelRequested_{false};
};

class TKestrelLocalSession : public TKestrelBaseSession {
 public:
  using TKestrelBaseSession::TKestrelBaseSession;

  void OpenDatabase(TKestrelDatabaseData& database) override;
  void CloseDatabase() override;
  TKestrelDatabaseData* Database() const override { return database_; }
  bool InTransaction() const override { return false; }
  // "Transaction already started in database '%s'" cannot arise here:
  // "MEMORY" and "TEMP" refuse with "Cannot start transaction. Only disk
  // databases are allowed for this" (10922).
  void StartTransaction() override;
  // "Transaction is not started in database '%s'" (10923, 10924).
  void Commit() override;
  void Rollback() override;

  void SetSequenceLastValue(const std::string& sequenceName, int64_t value) override;
  int64_t GetSequenceLastValue(const std::string& sequenceName) const override;

  // The named-object registry.
  TKestrelSessionNamedObject* FindNamedObject(const std::string& name) const;
  void AddNamedObject(std::unique_ptr<TKestrelSessionNamedObject> object);
  void RemoveNamedObject(const std::string& name);

 private:
  std::string DatabaseName() const;

  mutable std::recursive_mutex lock_;
  TKestrelDatabaseData* database_ = nullptr;
  std::vector<std::unique_ptr<TKestrelSessionNamedObject>> objects_;
};

}  // namespace kestrel
