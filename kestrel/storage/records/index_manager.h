#pragma once
// A table's index definitions and the index object of each, made by the
// table's index factory; insert, update and delete go to every index, all
// or none.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "kestrel/storage/dictionary/dictionary_indexes.h"
#include "kestrel/storage/records/table_index.h"

namespace kestrel {

class TKestrelTableData;

using TKestrelTableIndexFactory = std::function<std::unique_ptr<TKestrelTableIndex>(
    TKestrelIndexDef& index, TKestrelTableData& table)>;

// The index definitions of a table and one index object per definition,
// made by the table's index factory. An index keeps a reference to its
// definition (it updates RootPageNo); definitions are therefore replaced
// only together with their index objects.
class TKestrelIndexManager {
 public:
  TKestrelIndexManager(TKestrelTableData& table, TKestrelTableIndexFactory factory)
      : table_(table), factory_(std::move(factory)) {}

  TKestrelIndexDefs& IndexDefs() { return defs_; }
  const TKestrelIndexDefs& IndexDefs() const { return defs_; }
  const TKestrelTableIndexFactory& IndexFactory() const { return factory_; }
  void SetIndexFactory(TKestrelTableIndexFactory factory) { factory_ = std::move(factory); }
  // Opens the index objects of every definition.
  void OpenIndexes();
  // Drops every index object (not the pages).
  void CloseIndexes() { indexes_.clear(); }
  // Opens the index object of one definition and returns it. Without a
  // factory: "Cannot create index '%s'. No index factory is installed"
  // (20105).
  TKestrelTableIndex& OpenIndex(TKestrelIndexDef& def);
  // Drops the index object of a definition.
  void CloseIndex(int32_t objectID) { indexes_.erase(objectID); }
  TKestrelTableIndex* Index(int32_t objectID) const;
  // "Index not found" (20018) for an unknown identifier.
  TKestrelTableIndex& IndexByID(int32_t objectID) const;

  // Each keeps every index or none: when one index fails, the indexes
  // already changed are changed back before the error goes on.
  void InsertRecord(int32_t session, const uint8_t* record, TKestrelRecordID id);
  void UpdateRecord(int32_t session, const uint8_t* oldRecord, const uint8_t* newRecord,
                    TKestrelRecordID id);
  void DeleteRecord(int32_t session, const uint8_t* record, TKestrelRecordID id);
  // Every index loses its pages.
  void Clear(int32_t session);
  void CommitPages(int32_t session);

 private:
  TKestrelTableData& table_;
  TKestrelTableIndexFactory factory_;
  TKestrelIndexDefs defs_;
  std::map<int32_t, std::unique_ptr<TKestrelTableIndex>> indexes_;
};

}  // namespace kestrel
