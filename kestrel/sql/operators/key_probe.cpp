/*
 * Implements the key probe that joins and set operations use to find an input's rows whose key
 * fields equal given values. Attach binds it to the input's row cursor and adds an index on the
 * first key field when none is found. It then either picks an index to seek directly or installs
 * the probe as the cursor's statement filter, chained to the filter the input table already had.
 * First and Next yield matches through one of three paths: the cursor's own filtered scan, record
 * IDs collected from the seek index, or, when the first key has no exact seek key, a scan tested
 * row by row. Detach undoes what Attach installed.
 */
#include "kestrel/sql/operators/key_probe.h"

#include "kestrel/engine/engine.h"
#include "kestrel/sql/operators/table_operator.h"
#include "kestrel/storage/cursors/session.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

// Follows a chain of copies to the column that owns a field, but only before materialisation. It
// then takes the result field number once the input is materialised, or the row-cursor field
// number before that.
int InputFieldNo(TKestrelAO& input, int inputColumn) {
  const TKestrelFieldLink& column = input.Columns()[static_cast<std::size_t>(inputColumn)];
  if (!input.Materialized() && column.CopyOf >= 0) {
    return InputFieldNo(input, column.CopyOf);
  }
  return input.Materialized() ? column.ResultFieldNo : column.FieldNo;
}

bool TKestrelKeyProbe::Matches(const uint8_t* record) {
  return KeysMatch(record) && (chained_ == nullptr || chained_->Matches(record));
}

// Every key must match. A NULL on either side matches only when nullEqual_ is set and both are
// NULL; otherwise the record is refused. Non-NULL values are compared with the field value read
// from the record.
bool TKestrelKeyProbe::KeysMatch(const uint8_t* record) {
  for (const Key& key : Keys) {
    const bool fieldNull = IsFieldNull(record, key.FieldNo);
    if (key.Value.IsNull() || fieldNull) {
      if (!(nullEqual_ && key.Value.IsNull() && fieldNull)) {
        return false;
      }
      continue;
    }
    if (FieldValue(record, key.FieldNo, *key.Field).Compare(key.Value, false, false, false) !=
        TKestrelCompareCode::kEqual) {
      return false;
    }
  }
  return true;
}

// Gives the scan one equality term per non-NULL key, followed by the chained filter's terms. NULL
// keys give no term, and KeysMatch still decides them row by row.
void TKestrelKeyProbe::FieldConditions(std::vector<TKestrelFieldCondition>& conditions) const {
  for (const Key& key : Keys) {
    if (key.Value.IsNull()) {
      continue;
    }
    TKestrelFieldCondition condition;
    condition.FieldNo = key.FieldNo;
    condition.Comparison = TKestrelKeyComparison::kEqual;
    condition.Value = key.Value;
    conditions.push_back(std::move(condition));
  }
  if (chained_ != nullptr) {
    chained_->FieldConditions(conditions);
  }
}

namespace {

// Answers remembered by one probe at most: beyond that the keys hardly
// repeat, and each new one would only cost memory.
constexpr std::size_t kMaxSeekAnswers = 65536;

}  // namespace

void TKestrelKeyProbe::Attach(TKestrelAO& input, const std::vector<int>& inputColumns) {
  // Every Attach starts from cleared keys, seek state and answers, so a probe can be reattached
  // without leftovers from its last input.
  Keys.clear();
  seekIndex_ = nullptr;
  seekAnswers_.clear();
  filterInstalled_ = false;
  // With no key columns, nothing is installed, and First and Next walk the cursor's rows
  // unfiltered.
  if (inputColumns.empty()) {
    cursor_ = &input.RowCursor();  // every row matches (a cross join)
    return;
  }
  const auto fieldName = [&](int column) {
    return input.RowCursor().TableFields().Items(InputFieldNo(input, column))->Name;
  };
  const std::vector<std::string> cases{"CASE"};
  // When FindIndex finds no index on the first key field, a live input is materialised and its
  // result gets a temporary single-column index on that field.
  if (input.RowCursor().FindIndex({fieldName(inputColumns.front())}, nullptr, &cases).empty()) {
    if (!input.Materialized()) {
      input.MaterializeNow();
    }
    TKestrelIndexDef index;
    index.Name = "TEMPORARY_TABLE_INDEX_" + RandomComponentNumber();
    index.Temporary = true;
    auto column = std::make_unique<TKestrelIndexColumn>();
    column->FieldName = fieldName(inputColumns.front());
    index.Columns.push_back(std::move(column));
    input.RowCursor().AddIndex(index);
  }
  // Taken after the step above, so it is the cursor as it stands after any materialisation.
  cursor_ = &input.RowCursor();
  auto* table = dynamic_cast<TKestrelAOTable*>(&input);
  // Only a live table input supplies a filter to chain. When the probe installs itself, it takes
  // that filter's place and evaluates it in Matches, and Detach restores it.
  chained_ = table != nullptr && !input.Materialized() ? table->StatementFilter() : nullptr;
  for (int column : inputColumns) {
    Key key;
    key.FieldNo = InputFieldNo(input, column);
    key.Field = cursor_->TableFields().Items(key.FieldNo);
    Keys.push_back(std::move(key));
  }
  // Without a seek index, the probe works as a filter: the cursor keeps its scan order and
  // consults Matches and FieldConditions.
  ChooseSeekIndex();
  if (seekIndex_ == nullptr) {
    cursor_->SetKeepScanOrder(true);
    cursor_->SetStatementFilter(this);
    filterInstalled_ = true;
  }
}

// Among indexes whose first column is the first key field, a case-sensitive one is chosen, and a
// later unique single-column index replaces an earlier choice. The probe seeks only when that
// choice is unique, or is the sole index leading with the field on a cursor with no current index
// (IndexID below zero). Scratch buffers for one record and one key are sized here.
void TKestrelKeyProbe::ChooseSeekIndex() {
  seekIndex_ = nullptr;
  seekUnique_ = false;
  if (!cursor_->CanSeekRecords()) {
    return;
  }
  const TKestrelFieldDef& field = *Keys.front().Field;
  const TKestrelIndexDefs& indexes = cursor_->IndexDefs();
  const TKestrelIndexDef* chosen = nullptr;
  int leading = 0;
  for (int i = 0; i < indexes.Count(); ++i) {
    const TKestrelIndexDef& index = *indexes.Items(i);
    if (index.ColumnCount() == 0 || !platform::SameText(index.Columns[0]->FieldName, field.Name)) {
      continue;
    }
    ++leading;
    const bool exact = !index.Columns[0]->CaseInsensitive;
    const bool unique = (index.Unique || index.Primary) && index.ColumnCount() == 1;
    if (exact && (chosen == nullptr || unique)) {
      chosen = &index;
      seekUnique_ = unique;
    }
  }
  // A scan prefers a unique point search; otherwise it may pick among the
  // indexes by estimate, or keep the cursor's index order.
  if (chosen == nullptr || (!seekUnique_ && (leading > 1 || cursor_->IndexID() >= 0))) {
    return;
  }
  seekIndex_ = &cursor_->Table().IndexManager().IndexByID(chosen->ObjectID);
  seekRecord_.assign(static_cast<std::size_t>(cursor_->Table().RecordSize()), 0);
  seekKey_.assign(static_cast<std::size_t>(seekIndex_->KeyLength()), 0);
}

void TKestrelKeyProbe::Detach() {
  if (cursor_ != nullptr) {
    if (filterInstalled_) {
      filterInstalled_ = false;
      cursor_->SetStatementFilter(chained_);
      cursor_->SetKeepScanOrder(false);
      cursor_->InvalidateRecordMap();
    }
    seekIndex_ = nullptr;
    cursor_ = nullptr;
  }
  seekAnswers_.clear();
}

bool TKestrelKeyProbe::First() {
  if (seekIndex_ == nullptr) {
    // The record map is invalidated so the cursor's scan runs again with the current key values.
    cursor_->InvalidateRecordMap();
    return cursor_->First() == TKestrelNavigationResult::kFound;
  }
  // A NULL first key, or one with no exact seek key, falls back to scanning the cursor and testing
  // each row with KeysMatch. With nullEqual_ set, that path is how NULL keys find NULL fields.
  scanning_ = !CollectSeekIDs();
  if (scanning_) {
    return NextScanMatch(cursor_->First());
  }
  return NextSeekMatch();
}

bool TKestrelKeyProbe::Next() {
  if (seekIndex_ == nullptr) {
    return cursor_->Next() == TKestrelNavigationResult::kFound;
  }
  return scanning_ ? NextScanMatch(cursor_->Next()) : NextSeekMatch();
}

// Writing into a zeroed scratch record and reading the value back detects a value the field cannot
// hold. Only when it survives is the index key built from that record.
bool TKestrelKeyProbe::SeekKeyOf(const TKestrelVariant& value) {
  const Key& first = Keys.front();
  // The key of the value as the field stores it; a value the field cannot
  // hold exactly has no key to seek.
  std::fill(seekRecord_.begin(), seekRecord_.end(), uint8_t{0});
  try {
    SetFieldValue(seekRecord_.data(), first.FieldNo, *first.Field, value);
  } catch (const EKestrelException&) {
    return false;
  }
  if (FieldValue(seekRecord_.data(), first.FieldNo, *first.Field)
          .Compare(value, false, false, false) != TKestrelCompareCode::kEqual) {
    return false;
  }
  std::fill(seekKey_.begin(), seekKey_.end(), uint8_t{0});
  seekIndex_->BuildKey(seekRecord_.data(), seekKey_.data());
  return true;
}

bool TKestrelKeyProbe::CollectSeekIDs() {
  seekIDs_.clear();
  seekAt_ = 0;
  const Key& first = Keys.front();
  if (first.Value.IsNull()) {
    return false;
  }
  const int32_t session = cursor_->Session().SessionID();
  if (seekUnique_) {
    // What a unique seek finds depends on the value alone: its type and
    // bytes name the answer.
    answerKey_.assign(1, static_cast<char>(first.Value.DataType()));
    answerKey_.append(reinterpret_cast<const char*>(first.Value.Data()),
                      static_cast<std::size_t>(first.Value.Size()));
    TSeekAnswer answer;
    if (const auto known = seekAnswers_.find(answerKey_); known != seekAnswers_.end()) {
      answer = known->second;
    } else {
      answer.Exact = SeekKeyOf(first.Value);
      if (answer.Exact) {
        const TKestrelIndexBound bound{TKestrelKeyComparison::kEqual, seekKey_.data(), 1};
        std::lock_guard guard(cursor_->Table().Lock());
        TKestrelKeyPath path;
        answer.Found = seekIndex_->FindBoundary(session, bound, false, path);
        if (answer.Found) {
          answer.ID = seekIndex_->EntryRecordID(session, path);
        }
      }
      // Beyond the cap, answers are still computed but no longer stored.
      if (seekAnswers_.size() < kMaxSeekAnswers) {
        seekAnswers_.emplace(answerKey_, answer);
      }
    }
    if (answer.Found) {
      seekIDs_.push_back(answer.ID);
    }
    return answer.Exact;
  }
  if (!SeekKeyOf(first.Value)) {
    return false;
  }
  // A non-unique index is read as an equality range. Every matching record ID is collected before
  // any record is visited, so the table lock is held only while the index is read.
  const TKestrelIndexBound bound{TKestrelKeyComparison::kEqual, seekKey_.data(), 1};
  std::lock_guard guard(cursor_->Table().Lock());
  TKestrelIndexScan scan;
  seekIndex_->StartScan(session, bound, TKestrelIndexBound{}, false, scan);
  TKestrelRecordID id;
  while (seekIndex_->ScanNext(session, scan, id)) {
    seekIDs_.push_back(id);
  }
  return true;
}

// Each collected record is made current and checked against every key, which also tests the keys
// after the first that the index did not cover. Records that cannot be sought are skipped.
bool TKestrelKeyProbe::NextSeekMatch() {
  while (seekAt_ < seekIDs_.size()) {
    const TKestrelRecordID id = seekIDs_[seekAt_++];
    if (cursor_->SeekRecord(id) && KeysMatch(cursor_->RecordBuffer())) {
      return true;
    }
  }
  return false;
}

// Stops at the first row whose keys match, leaving it current. The caller passes cursor_->First()
// or cursor_->Next() as the starting position.
bool TKestrelKeyProbe::NextScanMatch(TKestrelNavigationResult found) {
  for (; found == TKestrelNavigationResult::kFound; found = cursor_->Next()) {
    if (KeysMatch(cursor_->RecordBuffer())) {
      return true;
    }
  }
  return false;
}

}  // namespace kestrel
