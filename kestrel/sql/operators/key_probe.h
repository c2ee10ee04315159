#pragma once
// A statement filter that finds the rows of a cursor whose key fields equal
// given values, chained with the cursor's own filter. It hands the scan its
// "field = value" terms, so an index on the first key field turns a probe
// into an index range. Joins probe their inner side with it, EXCEPT and
// INTERSECT their lookup side.
//
// A probe runs once per outer row, so its fixed cost counts: when the index
// on the first key field is the one such a scan would walk (unique on that
// field alone, or the only index leading with it on a cursor in record
// order), the probe seeks the index itself and makes each record found
// current, with no record map in between. The rows and their order are
// those of the scan. A unique seek also remembers its answer for each value
// while it stays attached: a join whose outer rows repeat keys descends the
// index once per distinct key (the probed table does not change while a
// statement reads it).

#include <string>
#include <unordered_map>
#include <vector>

#include "kestrel/sql/operators/operator.h"
#include "kestrel/storage/records/table_index.h"

namespace kestrel {

class TKestrelKeyProbe : public TKestrelRecordFilter {
 public:
  struct Key {
    int FieldNo = -1;
    const TKestrelFieldDef* Field = nullptr;
    TKestrelVariant Value;
  };

  // nullEqual: a NULL value finds NULL fields (set operations); otherwise
  // NULL finds nothing.
  explicit TKestrelKeyProbe(bool nullEqual) : nullEqual_(nullEqual) {}

  bool Matches(const uint8_t* record) override;
  void FieldConditions(std::vector<TKestrelFieldCondition>& conditions) const override;
  // The input's own filter, which the probe evaluates after its keys, may.
  bool OpensTables() const override { return chained_ != nullptr && chained_->OpensTables(); }

  // Probes the input's row cursor by its columns inputColumns; gives the
  // cursor an index on the first of them when it has none (materialising a
  // live input first). Installs itself as the cursor's statement filter.
  void Attach(TKestrelAO& input, const std::vector<int>& inputColumns);
  // Puts the cursor's own filter back.
  void Detach();
  // Whether some row holds the key values (Keys[i].Value).
  bool Found() { return First(); }
  // The rows that hold the key values, each made the cursor's current row
  // in turn; false after the last.
  bool First();
  bool Next();

  std::vector<Key> Keys;

 private:
  bool KeysMatch(const uint8_t* record);
  // Chooses the index a probe seeks, or none (the cursor's own scan).
  void ChooseSeekIndex();
  // The record IDs of the index entries equal to the first key value;
  // false when the value has no exact key (the cursor's scan decides then).
  bool CollectSeekIDs();
  // Makes the next collected record that holds every key current.
  bool NextSeekMatch();
  // Without an exact key: the cursor's rows, tested one by one.
  bool NextScanMatch(TKestrelNavigationResult found);

  bool nullEqual_;
  TKestrelLocalCursor* cursor_ = nullptr;
  TKestrelRecordFilter* chained_ = nullptr;
  TKestrelTableIndex* seekIndex_ = nullptr;
  bool seekUnique_ = false;
  bool filterInstalled_ = false;
  bool scanning_ = false;
  std::vector<uint8_t> seekRecord_;
  std::vector<uint8_t> seekKey_;
  std::vector<TKestrelRecordID> seekIDs_;
  std::size_t seekAt_ = 0;
  // The seek key of a value for the first key field into seekKey_; false
  // when the field cannot hold the value exactly (no key to seek).
  bool SeekKeyOf(const TKestrelVariant& value);
  // A unique seek's answers by value: whether the value has a key, and the
  // record found, if any.
  struct TSeekAnswer {
    bool Exact = false;
    bool Found = false;
    TKestrelRecordID ID;
  };
  std::unordered_map<std::string, TSeekAnswer> seekAnswers_;
  std::string answerKey_;
};

// The field of an input's row cursor that holds one of its columns.
int InputFieldNo(TKestrelAO& input, int inputColumn);

}  // namespace kestrel
