#include "kestrel/storage/records/index_manager.h"

#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/records/table_data.h"

namespace kestrel {

void TKestrelIndexManager::OpenIndexes() {
  indexes_.clear();
  for (int i = 0; i < defs_.Count(); ++i) {
    OpenIndex(*defs_.Items(i));
  }
}

TKestrelTableIndex& TKestrelIndexManager::OpenIndex(TKestrelIndexDef& def) {
  if (!factory_) {
    throw EKestrelException("Cannot create index '%s'. No index factory is installed", {def.Name},
                            20105);
  }
  std::unique_ptr<TKestrelTableIndex> index = factory_(def, table_);
  auto& slot = indexes_[def.ObjectID];
  slot = std::move(index);
  return *slot;
}

TKestrelTableIndex* TKestrelIndexManager::Index(int32_t objectID) const {
  const auto it = indexes_.find(objectID);
  return it == indexes_.end() ? nullptr : it->second.get();
}

TKestrelTableIndex& TKestrelIndexManager::IndexByID(int32_t objectID) const {
  TKestrelTableIndex* index = Index(objectID);
  if (index == nullptr) {
    throw EKestrelException("Index not found", 20018);
  }
  return *index;
}

namespace {

// Changes every index in order; when one fails, the indexes already changed
// are changed back (their own errors dropped) and the first error goes on.
template <typename Indexes, typename Change, typename Undo>
void ChangeEveryIndex(Indexes& indexes, Change change, Undo undo) {
  auto it = indexes.begin();
  try {
    for (; it != indexes.end(); ++it) {
      change(*it->second);
    }
  } catch (...) {
    for (auto done = indexes.begin(); done != it; ++done) {
      try {
        undo(*done->second);
      } catch (...) {
        // The first error is the one to report.
      }
    }
    throw;
  }
}

}  // namespace

void TKestrelIndexManager::InsertRecord(int32_t session, const uint8_t* record,
                                        TKestrelRecordID id) {
  ChangeEveryIndex(
      indexes_, [&](TKestrelTableIndex& index) { index.InsertKey(session, record, id); },
      [&](TKestrelTableIndex& index) { index.DeleteKey(session, record, id); });
}

void TKestrelIndexManager::UpdateRecord(int32_t session, const uint8_t* oldRecord,
                                        const uint8_t* newRecord, TKestrelRecordID id) {
  ChangeEveryIndex(
      indexes_,
      [&](TKestrelTableIndex& index) { index.UpdateKey(session, oldRecord, newRecord, id); },
      [&](TKestrelTableIndex& index) { index.UpdateKey(session, newRecord, oldRecord, id); });
}

void TKestrelIndexManager::DeleteRecord(int32_t session, const uint8_t* record,
                                        TKestrelRecordID id) {
  ChangeEveryIndex(
      indexes_, [&](TKestrelTableIndex& index) { index.DeleteKey(session, record, id); },
      [&](TKestrelTableIndex& index) { index.InsertKey(session, record, id); });
}

void TKestrelIndexManager::Clear(int32_t session) {
  for (auto& [objectID, index] : indexes_) {
    index->DropPages(session);
  }
  CommitPages(session);
}

void TKestrelIndexManager::CommitPages(int32_t session) {
  for (auto& [objectID, index] : indexes_) {
    index->CommitPages(session);
  }
}

}  // namespace kestrel
