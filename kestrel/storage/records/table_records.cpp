// The table's record operations: new records, constraint checks, insert,
// update and delete, each undone whole when it fails.

#include <algorithm>
#include <cstring>
#include <limits>

#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/records/database_data.h"
#include "kestrel/storage/records/record_manager_memory.h"
#include "kestrel/storage/records/record_manager_temporary.h"
#include "kestrel/storage/records/table_blob_format.h"
#include "kestrel/storage/records/table_data.h"
#include "kestrel/storage/streams/stream_errors.h"
#include "kestrel/storage/streams/temporary_stream.h"
#include "platform/text.h"

namespace kestrel {

using namespace blob_format;

void TKestrelTableData::InitRecord(uint8_t* buffer, bool newRecord, bool forWriting,
                                   int64_t sessionID) {
  std::lock_guard guard(lock_);
  const int32_t recordSize = RecordSize();
  std::memset(buffer, 0, static_cast<std::size_t>(recordSize));
  std::memset(buffer, 0xFF, static_cast<std::size_t>(fields_.NullBitmapSize()));
  if (!forWriting) {
    return;
  }
  for (int i = 0; i < fields_.Count() && fields_.HasDefaultValues(); ++i) {
    const TKestrelFieldDef& field = *fields_.Items(i);
    if (field.DefaultValue.IsNull()) {
      continue;
    }
    if (IsBlobStorageType(field.StorageType())) {
      TKestrelVariant value = field.DefaultValue;
      if (value.DataType() != field.StorageType()) {
        value.ConvertTo(field.StorageType());
      }
      if (!value.IsNull()) {
        StoreDefaultBlob(buffer, i, DefaultBlobValue(field, value));
      }
      continue;
    }
    SetFieldValue(buffer, i, field, field.DefaultValue);
  }
  if (!newRecord) {
    return;
  }
  for (int i = 0; i < fields_.Count() && fields_.HasAutoIncFields(); ++i) {
    const TKestrelFieldDef& field = *fields_.Items(i);
    if (!IsAutoIncDataType(field.DataType())) {
      continue;
    }
    const int64_t value = sequences_.NextValue(field.SequenceID, sessionID);
    uint8_t* target = buffer + field.DataOffset();
    auto bits = static_cast<uint64_t>(value);
    for (int32_t b = 0; b < field.DataSize() && b < 8; ++b) {
      target[b] = static_cast<uint8_t>(bits & 0xFF);
      bits >>= 8;
    }
    SetFieldNull(buffer, i, false);
  }
}

void TKestrelTableData::CheckConstraints(const uint8_t* buffer, TKestrelRecordID id, bool inserting,
                                         int32_t session) {
  std::lock_guard guard(lock_);
  for (int i = 0; i < constraints_.Count(); ++i) {
    CheckConstraint(*constraints_.Items(i), buffer, id, inserting, session);
  }
}

const uint8_t* TKestrelTableData::StoredRecord(TKestrelRecordID id) {
  stored_.resize(static_cast<std::size_t>(records_->RecordSize()));
  TKestrelRecordRequest request;
  request.RecordID = id;
  request.Buffer = stored_.data();
  if (records_->GetRecord(request) != TKestrelNavigationResult::kFound) {
    return nullptr;
  }
  return stored_.data();
}

void TKestrelTableData::CheckConstraint(const TKestrelConstraintDef& constraint,
                                        const uint8_t* buffer, TKestrelRecordID id, bool inserting,
                                        int32_t session) {
  const auto duplicate = [&] {
    TKestrelTableIndex* index = indexes_.Index(constraint.TargetReference.ObjectID);
    if (index == nullptr) {
      throw EKestrelException("Index '%s' not found", {constraint.TargetReference.Name},
                              constraint.ConstraintType() == kConstraintPrimary ? 30325 : 30326);
    }
    const uint8_t* stored = inserting || records_ == nullptr ? nullptr : StoredRecord(id);
    return stored != nullptr ? !index->IsUpdateUnique(session, stored, buffer)
                             : !index->IsKeyUnique(session, buffer);
  };
  switch (constraint.ConstraintType()) {
    case kConstraintPrimary: {
      for (const auto& column :
           static_cast<const TKestrelConstraintDefUnique&>(constraint).Columns) {
        const int fieldNo = fields_.IndexOfID(column.ObjectID);
        if (fieldNo < 0) {
          throw EKestrelException("Field #%d not found", {column.ObjectID}, 30329);
        }
        if (IsFieldNull(buffer, fieldNo)) {
          throw EKestrelException("Constraint '%s' violated. Value in field '%s' cannot be null",
                                  {constraint.Name, fields_.Items(fieldNo)->Name}, 30330);
        }
      }
      if (duplicate()) {
        throw EKestrelException("Primary Key constraint '%s' violated. Duplicate found.",
                                {constraint.Name}, 30319);
      }
      return;
    }
    case kConstraintUnique:
      if (duplicate()) {
        throw EKestrelException("Constraint unique '%s' violated. Duplicate found.",
                                {constraint.Name}, 30320);
      }
      return;
    case kConstraintNotNull: {
      const int fieldNo = fields_.IndexOfID(constraint.TargetReference.ObjectID);
      if (fieldNo < 0) {
        throw EKestrelException("Field #%d not found", {constraint.TargetReference.ObjectID},
                                30024);
      }
      if (IsFieldNull(buffer, fieldNo)) {
        throw EKestrelException("Constraint '%s' violated. Value in field '%s' cannot be null",
                                {constraint.Name, fields_.Items(fieldNo)->Name}, 30026);
      }
      return;
    }
    case kConstraintCheck: {
      const auto& check = static_cast<const TKestrelConstraintDefCheck&>(constraint);
      const int fieldNo = fields_.IndexOfID(constraint.TargetReference.ObjectID);
      if (fieldNo < 0) {
        throw EKestrelException("Field #%d not found", {constraint.TargetReference.ObjectID},
                                30024);
      }
      const TKestrelFieldDef& field = *fields_.Items(fieldNo);
      const TKestrelVariant value = FieldValue(buffer, fieldNo, field);
      if (value.IsNull()) {
        return;
      }
      if (!check.LowerBound.IsNull() &&
          check.LowerBound.Compare(value, false, false, false) == TKestrelCompareCode::kGreater) {
        throw EKestrelException(
            "Constraint '%s' violated. Value in field '%s' cannot be lower then '%s'",
            {constraint.Name, field.Name, check.LowerBound.AsString()}, 30029);
      }
      if (!check.UpperBound.IsNull() &&
          check.UpperBound.Compare(value, false, false, false) == TKestrelCompareCode::kLess) {
        throw EKestrelException(
            "Constraint '%s' violated. Value in field '%s' cannot be greater then '%s'",
            {constraint.Name, field.Name, check.UpperBound.AsString()}, 30030);
      }
      return;
    }
    default:
      throw EKestrelException("Not implemented yet", 30036);
  }
}

void TKestrelTableData::MarkBlobsOwnedByBuffer(uint8_t* buffer) {
  for (int i = 0; i < fields_.Count() && hasBlobs_; ++i) {
    const TKestrelFieldDef& field = *fields_.Items(i);
    if (IsBlobStorageType(field.StorageType()) && !IsFieldNull(buffer, i)) {
      SetBlobMarker(buffer + field.DataOffset(), kBlobOwnedByBuffer);
    }
  }
}

bool TKestrelTableData::InsertRecord(uint8_t* buffer, TKestrelRecordID& id, int32_t session) {
  std::lock_guard guard(lock_);
  if (records_ == nullptr) {
    throw EKestrelException("Nil pointer occured", 10392);
  }
  std::vector<uint8_t>& stored = scratch_;
  stored.assign(buffer, buffer + records_->RecordSize());
  for (int i = 0; i < fields_.Count() && hasBlobs_; ++i) {
    const TKestrelFieldDef& field = *fields_.Items(i);
    if (IsBlobStorageType(field.StorageType()) && !IsFieldNull(buffer, i)) {
      SetBlobMarker(stored.data() + field.DataOffset(), kBlobOwnedByRecord);
    }
  }
  if (!records_->InsertRecord(stored.data(), id)) {
    return false;
  }
  std::memcpy(buffer, stored.data(), stored.size());
  try {
    indexes_.InsertRecord(session, buffer, id);
  } catch (...) {
    // The record goes again; its BLOB blocks are the buffer's once more.
    records_->DeleteRecord(id);
    MarkBlobsOwnedByBuffer(buffer);
    indexes_.CommitPages(session);
    throw;
  }
  indexes_.CommitPages(session);
  return true;
}

bool TKestrelTableData::PostRecord(uint8_t* buffer, TKestrelRecordID& id, bool inserting,
                                   int32_t session) {
  std::lock_guard guard(lock_);
  CheckConstraints(buffer, id, inserting, session);
  return inserting ? InsertRecord(buffer, id, session) : UpdateRecord(buffer, id, session);
}

bool TKestrelTableData::UpdateRecord(uint8_t* buffer, TKestrelRecordID id, int32_t session) {
  std::lock_guard guard(lock_);
  if (records_ == nullptr) {
    throw EKestrelException("Nil pointer occured", 10393);
  }
  std::vector<uint8_t> old(static_cast<std::size_t>(records_->RecordSize()));
  TKestrelRecordRequest request;
  request.RecordID = id;
  request.Buffer = old.data();
  if (records_->GetRecord(request) != TKestrelNavigationResult::kFound) {
    return false;
  }
  // The new image owns its blocks once stored; the blocks it replaces are
  // freed only when the store succeeded.
  std::vector<uint8_t> stored(buffer, buffer + records_->RecordSize());
  std::vector<uint32_t> replaced;
  for (int i = 0; i < fields_.Count() && hasBlobs_; ++i) {
    const TKestrelFieldDef& field = *fields_.Items(i);
    if (!IsBlobStorageType(field.StorageType()) || IsFieldNull(old.data(), i)) {
      continue;
    }
    const uint32_t oldHandle = BlobHandle(old.data(), i);
    if (IsFieldNull(buffer, i)) {
      replaced.push_back(oldHandle);
    } else if (BlobMarker(buffer + field.DataOffset()) == kBlobOwnedByBuffer &&
               BlobHandle(buffer, i) != oldHandle) {
      replaced.push_back(oldHandle);
    }
  }
  for (int i = 0; i < fields_.Count() && hasBlobs_; ++i) {
    const TKestrelFieldDef& field = *fields_.Items(i);
    if (IsBlobStorageType(field.StorageType()) && !IsFieldNull(buffer, i)) {
      SetBlobMarker(stored.data() + field.DataOffset(), kBlobOwnedByRecord);
    }
  }
  // The indexes change first: a failing one leaves record and indexes as
  // they were.
  try {
    indexes_.UpdateRecord(session, old.data(), stored.data(), id);
  } catch (...) {
    indexes_.CommitPages(session);
    throw;
  }
  if (!records_->UpdateRecord(stored.data(), id)) {
    indexes_.UpdateRecord(session, stored.data(), old.data(), id);
    indexes_.CommitPages(session);
    return false;
  }
  indexes_.CommitPages(session);
  for (const uint32_t handle : replaced) {
    FreeBlobBlock(handle);
  }
  std::memcpy(buffer, stored.data(), stored.size());
  return true;
}

bool TKestrelTableData::DeleteRecord(TKestrelRecordID id, int32_t session) {
  std::lock_guard guard(lock_);
  if (records_ == nullptr) {
    throw EKestrelException("Nil pointer occured", 10394);
  }
  std::vector<uint8_t> old(static_cast<std::size_t>(records_->RecordSize()));
  TKestrelRecordRequest request;
  request.RecordID = id;
  request.Buffer = old.data();
  if (records_->GetRecord(request) != TKestrelNavigationResult::kFound) {
    return false;
  }
  try {
    indexes_.DeleteRecord(session, old.data(), id);
  } catch (...) {
    indexes_.CommitPages(session);
    throw;
  }
  if (!records_->DeleteRecord(id)) {
    indexes_.InsertRecord(session, old.data(), id);
    indexes_.CommitPages(session);
    return false;
  }
  indexes_.CommitPages(session);
  FreeRecordBlobs(old.data());
  for (TKestrelTableClient* client : clients_) {
    client->RecordDeleted(id);
  }
  return true;
}

int64_t TKestrelTableData::GetRecordCount() const {
  std::lock_guard guard(lock_);
  return records_ == nullptr ? 0 : records_->GetRecordCount();
}

}  // namespace kestrel
