#pragma once
// What a cursor asks of a filter: whether a record qualifies, and which of
// its terms compare one field with a constant, so that a scan can drive
// through an index instead of reading every record.
//
// Filters are expressions of the SQL side; the storage side only knows this
// interface. Whoever creates a cursor and wants text filters or lookups
// installs TKestrelFilterServices on it (the SQL side's expression
// adapter); a cursor without them refuses filter texts and lookups with
// "Error - operation is not supported".

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "kestrel/storage/records/table_index.h"
#include "kestrel/storage/values/variant.h"

namespace kestrel {

class TKestrelLocalCursor;

// "field <comparison> value" among the terms of a top-level AND.
struct TKestrelFieldCondition {
  int32_t FieldNo = -1;  // in the table's field list
  TKestrelKeyComparison Comparison = TKestrelKeyComparison::kNone;
  TKestrelVariant Value;
  bool CaseInsensitive = false;
};

class TKestrelRecordFilter {
 public:
  virtual ~TKestrelRecordFilter() = default;
  // REQUIRES: record is laid out as the cursor's table record.
  virtual bool Matches(const uint8_t* record) = 0;
  // The terms a scan may drive by; a filter whose terms cannot be told
  // apart gives none, and is then only evaluated.
  virtual void FieldConditions(std::vector<TKestrelFieldCondition>& conditions) const {
    (void)conditions;
  }
  // Whether Matches may open tables of its own (a subquery, LASTAUTOINC).
  // A scan evaluates such a filter outside its table's lock: the tables it
  // opens take the database lock and their own, which must never wait
  // while this table's lock is held (the database lock comes first, and
  // another statement may hold the other table while it waits for this).
  virtual bool OpensTables() const { return false; }
};

class TKestrelFilterServices {
 public:
  virtual ~TKestrelFilterServices() = default;
  // A filter text bound to the cursor (its fields, its BLOB reads).
  virtual std::unique_ptr<TKestrelRecordFilter> ParseFilter(TKestrelLocalCursor& cursor,
                                                            std::string_view text,
                                                            bool partialCompare,
                                                            bool caseInsensitive) = 0;
  // A key lookup: each named field (names split at ";") equals its value.
  virtual std::unique_ptr<TKestrelRecordFilter> BuildLookup(
      TKestrelLocalCursor& cursor, std::string_view fieldNames,
      std::span<const TKestrelVariant> keyValues, bool partialCompare, bool caseInsensitive) = 0;
};

// A record callback (a dataset's OnFilterRecord): true keeps the record.
using TKestrelRecordCallback = std::function<bool(const uint8_t* record)>;

}  // namespace kestrel
