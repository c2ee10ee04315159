#include "kestrel/storage/cursors/session.h"

#include <algorithm>

#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/records/database_data.h"
#include "platform/text.h"

namespace kestrel {

void TKestrelBaseSession::RaiseCancelled() {
  throw EKestrelException("Statement cancelled", kStatementCancelled);
}

void TKestrelLocalSession::OpenDatabase(TKestrelDatabaseData& database) {
  std::lock_guard guard(lock_);
  if (database_ != nullptr) {
    throw EKestrelException("Cannot create database. Database is already open", 10920);
  }
  database.RegisterClient(this);
  database_ = &database;
}

void TKestrelLocalSession::CloseDatabase() {
  std::lock_guard guard(lock_);
  if (database_ != nullptr) {
    database_->UnregisterClient(this);
    database_ = nullptr;
  }
}

std::string TKestrelLocalSession::DatabaseName() const {
  return database_ != nullptr ? database_->Name() : std::string();
}

void TKestrelLocalSession::StartTransaction() {
  // Every database of this engine is a memory database.
  throw EKestrelException("Cannot start transaction. Only disk databases are allowed for this",
                          10922);
}

void TKestrelLocalSession::Commit() {
  throw EKestrelException("Transaction is not started in database '%s'", {DatabaseName()}, 10923);
}

void TKestrelLocalSession::Rollback() {
  throw EKestrelException("Transaction is not started in database '%s'", {DatabaseName()}, 10924);
}

TKestrelSessionNamedObject* TKestrelLocalSession::FindNamedObject(const std::string& name) const {
  std::lock_guard guard(lock_);
  for (const auto& object : objects_) {
    if (platform::SameText(object->Name(), name)) {
      return object.get();
    }
  }
  return nullptr;
}

void TKestrelLocalSession::AddNamedObject(std::unique_ptr<TKestrelSessionNamedObject> object) {
  std::lock_guard guard(lock_);
  RemoveNamedObject(object->Name());
  objects_.push_back(std::move(object));
}

void TKestrelLocalSession::RemoveNamedObject(const std::string& name) {
  std::lock_guard guard(lock_);
  std::erase_if(objects_,
                [&name](const auto& object) { return platform::SameText(object->Name(), name); });
}

void TKestrelLocalSession::SetSequenceLastValue(const std::string& sequenceName, int64_t value) {
  std::lock_guard guard(lock_);
  if (auto* entry =
          dynamic_cast<TKestrelSessionNamedObjectSequenceValue*>(FindNamedObject(sequenceName))) {
    entry->Value = value;
    return;
  }
  AddNamedObject(std::make_unique<TKestrelSessionNamedObjectSequenceValue>(sequenceName, value));
}

int64_t TKestrelLocalSession::GetSequenceLastValue(const std::string& sequenceName) const {
  std::lock_guard guard(lock_);
  if (const auto* entry = dynamic_cast<const TKestrelSessionNamedObjectSequenceValue*>(
          FindNamedObject(sequenceName))) {
    return entry->Value;
  }
  throw EKestrelException(
      "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first", {sequenceName},
      10921);
}

}  // namespace kestrel
