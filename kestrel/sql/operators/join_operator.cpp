/*
 * Builds and runs a nested-loop join. The constructor lays out the left input's shown columns,
 * then the right's, renaming clashes, and resolves the key pairs. ProduceRows picks which input to
 * probe, attaches a TKestrelKeyProbe to it, walks the other input's cursor and hands each joined
 * row to the sink. Execute calls InputsExecuted, which binds the ON condition, before Materialize
 * runs ProduceRows. While a row is offered, nullInner_ and nullOuter_ make ReadColumn answer NULL,
 * and StoredSource gives no stored source, for one side's columns; this is how outer joins emit
 * NULL-extended rows.
 */
#include "kestrel/sql/operators/join_operator.h"

#include <algorithm>

#include "kestrel/engine/engine.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

// Each join column keeps its input as Owner and its position in that input's column list as
// FieldNo, so the base ReadColumn reads it through the input. Left columns take numbers [0,
// leftCount_) and right ones [leftCount_, inputCount_). With three shown left columns and two
// right ones, column 4 is the right input's second shown column.
TKestrelAOJoin::TKestrelAOJoin(const TKestrelAOContext& context, std::unique_ptr<TKestrelAO> left,
                               const TKestrelFields& leftKeys, const TKestrelFields& rightKeys,
                               bool natural, TKestrelJoinKind kind,
                               std::unique_ptr<TKestrelAO> right)
    : TKestrelAO(context, std::move(left), std::move(right)), kind_(kind) {
  // Hidden input columns are skipped, but i still counts them, so FieldNo stays an index into the
  // input's full column list.
  const auto addSide = [this](TKestrelAO& input) {
    const std::vector<TKestrelFieldLink>& inputColumns = input.Columns();
    for (int i = 0; i < static_cast<int>(inputColumns.size()); ++i) {
      const TKestrelFieldLink& source = inputColumns[static_cast<std::size_t>(i)];
      if (source.Hidden) {
        continue;
      }
      TKestrelFieldLink link = source.CopyPlain();
      link.Owner = &input;
      link.FieldNo = i;
      link.CopyOf = -1;
      // A clashing name gets _1 appended, and each further clash appends the next counter to what
      // is already there: id, id_1, id_12, id_123. The test covers every column added so far,
      // including the other side's.
      std::string name = source.Name.empty() ? "Expr" + RandomComponentNumber() : source.Name;
      const auto taken = [this](const std::string& candidate) {
        return std::any_of(columns_.begin(), columns_.end(), [&](const TKestrelFieldLink& column) {
          return platform::SameText(column.Name, candidate);
        });
      };
      if (taken(name)) {
        name += "_1";
        for (int next = 2; taken(name); ++next) {
          name += std::to_string(next);
        }
      }
      link.Name = name;
      link.DisplayName = name;
      columns_.push_back(std::move(link));
    }
  };
  addSide(*left_);
  // Recorded between the two sides, so IsLeftColumn can tell a column's side from its number
  // alone.
  leftCount_ = static_cast<int>(columns_.size());
  addSide(*right_);
  inputCount_ = static_cast<int>(columns_.size());

  // NATURAL pairs each left column with each right column of the same source name, ignoring case.
  // A left name that matches two right columns yields two pairs.
  if (natural) {
    for (int l = 0; l < leftCount_; ++l) {
      for (int r = leftCount_; r < inputCount_; ++r) {
        if (platform::SameText(columns_[static_cast<std::size_t>(l)].SourceName,
                               columns_[static_cast<std::size_t>(r)].SourceName)) {
          keys_.emplace_back(l, r);
        }
      }
    }
  } else {
    // Explicit keys are paired by position, so the two lists must be equally long.
    if (leftKeys.size() != rightKeys.size()) {
      throw EKestrelException(
          "Error - different lists length. L1 = %d, L2 = %d",
          {static_cast<int64_t>(leftKeys.size()), static_cast<int64_t>(rightKeys.size())}, 10330);
    }
    for (std::size_t i = 0; i < leftKeys.size(); ++i) {
      int first = ResolveKey(leftKeys[i], true, 10331, static_cast<int>(i));
      int second = ResolveKey(rightKeys[i], false, 10332, static_cast<int>(i));
      // Each pair must take one column from each side. A pair written right-to-left, with the
      // right column in leftKeys, is swapped so that every entry of keys_ reads (left, right).
      if (IsLeftColumn(first) == IsLeftColumn(second)) {
        throw EKestrelException(
            "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, "
            "No2 = %d.",
            {leftKeys[i].FieldName, rightKeys[i].FieldName, first, second}, 10334);
      }
      if (!IsLeftColumn(first)) {
        std::swap(first, second);
      }
      keys_.emplace_back(first, second);
    }
  }
  // Only a cross join may run without keys. ProduceRows then attaches the probe with no columns,
  // and every inner row matches.
  if (kind_ != TKestrelJoinKind::kCross && keys_.empty()) {
    throw EKestrelException("Empty field list, item count = %d", {0}, 10333);
  }
}

TKestrelAOJoin::~TKestrelAOJoin() = default;

// A single hit among the non-hidden columns is returned as is, even from the other side; the
// constructor's side check catches that case. Several hits are narrowed to the requested side. If
// that still leaves other than one hit and the key has no table name, the side's columns are
// matched by SourceName, which also finds a column the constructor renamed (id_1 keeps id as its
// source name). Any result other than one hit throws errorCode, reporting the first lookup's
// count.
int TKestrelAOJoin::ResolveKey(const TKestrelSelectListItem& key, bool leftSide, int errorCode,
                               int i) const {
  std::vector<int> numbers;
  const int count = FindColumnNumbers(key.FieldName, key.TableName, false, numbers);
  if (count == 1) {
    return numbers.front();
  }
  // USING names a column of each side: look on the side it belongs to.
  std::vector<int> onSide;
  for (int number : numbers) {
    if (IsLeftColumn(number) == leftSide) {
      onSide.push_back(number);
    }
  }
  if (onSide.size() != 1 && key.TableName.empty()) {
    onSide.clear();
    for (int number = leftSide ? 0 : leftCount_; number < (leftSide ? leftCount_ : inputCount_);
         ++number) {
      if (platform::SameText(columns_[static_cast<std::size_t>(number)].SourceName,
                             key.FieldName)) {
        onSide.push_back(number);
      }
    }
  }
  if (onSide.size() != 1) {
    throw EKestrelException(
        "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
        "FieldExists = %d",
        {key.TableName, key.FieldName, i, count}, errorCode);
  }
  return onSide.front();
}

// A null or empty condition is ignored and leaves onCondition_ as it was; with none set,
// ProduceRows skips the per-candidate test.
void TKestrelAOJoin::SetOnCondition(std::unique_ptr<TKestrelExpression> condition) {
  if (condition != nullptr && !condition->IsEmpty()) {
    onCondition_ = std::move(condition);
  }
}

// Before materialisation, an input column reads NULL while its side is being NULL-extended:
// nullInner_ covers the probed side and nullOuter_ the walked side. Copies made by MakeVisible
// also pass through this override, because the base ReadColumn re-enters it with CopyOf.
void TKestrelAOJoin::ReadColumn(int32_t columnNo, TKestrelVariant& value) {
  if (!materialized_ && columnNo < inputCount_) {
    const bool inner = IsLeftColumn(columnNo) == innerIsLeft_;
    if ((inner && nullInner_) || (!inner && nullOuter_)) {
      value.SetNull();
      return;
    }
  }
  TKestrelAO::ReadColumn(columnNo, value);
}

// Materialize byte-copies a column only when it has a stored source. Denying one for an outer
// join's input columns sends those reads through ReadColumn, where the NULL-extension flags apply.
TKestrelStoredField TKestrelAOJoin::StoredSource(int32_t columnNo) {
  const bool outer = kind_ == TKestrelJoinKind::kLeftOuter ||
                     kind_ == TKestrelJoinKind::kRightOuter ||
                     kind_ == TKestrelJoinKind::kFullOuter;
  if (!materialized_ && outer && columnNo < inputCount_) {
    return {};
  }
  return TKestrelAO::StoredSource(columnNo);
}

// Execute calls this after both inputs have run, so the ON condition is bound to this operator's
// columns before ProduceRows evaluates it.
void TKestrelAOJoin::InputsExecuted() {
  if (onCondition_ != nullptr) {
    onCondition_->BindToOperator(*this);
  }
}

// Picks the probed (inner) side. An outer join must keep every row of its preserved side, so that
// side is walked: LEFT OUTER probes the right input and RIGHT OUTER the left. Other kinds, FULL
// OUTER included, choose by index first and then by JoinSideWeight.
void TKestrelAOJoin::ChooseInnerSide() {
  if (kind_ == TKestrelJoinKind::kLeftOuter) {
    innerIsLeft_ = false;
    return;
  }
  if (kind_ == TKestrelJoinKind::kRightOuter) {
    innerIsLeft_ = true;
    return;
  }
  // True when some key column of the side is the leading column of an index of its cursor that can
  // serve exact matching. Columns with no cursor field (InputFieldNo below zero) are skipped.
  const auto indexed = [this](bool leftSide) {
    TKestrelAO& input = leftSide ? *left_ : *right_;
    TKestrelLocalCursor& cursor = input.RowCursor();
    const TKestrelIndexDefs& indexes = cursor.IndexDefs();
    for (const auto& [l, r] : keys_) {
      const TKestrelFieldLink& column = columns_[static_cast<std::size_t>(leftSide ? l : r)];
      const int fieldNo = InputFieldNo(input, column.FieldNo);
      if (fieldNo < 0) {
        continue;
      }
      const TKestrelFieldDef& field = *cursor.TableFields().Items(fieldNo);
      for (int i = 0; i < indexes.Count(); ++i) {
        const TKestrelIndexDef& index = *indexes.Items(i);
        // Only an index's first column counts. A case-insensitive index on a string field is
        // passed over.
        if (index.ColumnCount() > 0 &&
            platform::SameText(index.Columns[0]->FieldName, field.Name) &&
            !(IsStringDataType(field.DataType()) && index.Columns[0]->CaseInsensitive)) {
          return true;
        }
      }
    }
    return false;
  };
  // With no keys (a cross join) neither side counts as indexed, so the weights decide.
  const bool leftIndexed = !keys_.empty() && indexed(true);
  const bool rightIndexed = !keys_.empty() && indexed(false);
  // If exactly one side is indexed, that side becomes the inner side. With both or neither
  // indexed, the weights decide.
  if (leftIndexed != rightIndexed) {
    innerIsLeft_ = leftIndexed;
    return;
  }
  // The heavier side is probed, and the right one on a tie. For example, 200 disk rows with a
  // Varchar field weigh 1000 against 600 memory rows, so the left input becomes inner.
  innerIsLeft_ = JoinSideWeight(left_->RowCursor()) > JoinSideWeight(right_->RowCursor());
}

int64_t JoinSideWeight(TKestrelLocalCursor& cursor) {
  const int64_t count = cursor.GetRecordCount();
  const TKestrelDatabaseData& database = cursor.Database();
  const bool held = cursor.Temporary() ||
                    dynamic_cast<const TKestrelMemoryDatabaseData*>(&database) != nullptr ||
                    dynamic_cast<const TKestrelTemporaryDatabaseData*>(&database) != nullptr;
  if (held) {
    return count;
  }
  const TKestrelFieldDefs& fields = cursor.TableFields();
  for (int i = 0; i < fields.Count(); ++i) {
    const TKestrelDataType type = fields.Items(i)->DataType();
    // The first Varchar or WideVarchar field found ends the scan. A held cursor's fields are never
    // examined.
    if (type == TKestrelDataType::kVarchar || type == TKestrelDataType::kWideVarchar) {
      return count * 5;
    }
  }
  return count;
}

// The probe is attached before the two cursors are taken, because Attach may materialise the inner
// input first. innerColumns holds the inner input's own column numbers for the keys, in key order,
// so probe_->Keys[i] lines up with keys_[i].
void TKestrelAOJoin::ProduceRows(const TRowSink& sink) {
  ChooseInnerSide();
  TKestrelAO& outer = innerIsLeft_ ? *right_ : *left_;
  TKestrelAO& inner = innerIsLeft_ ? *left_ : *right_;
  std::vector<int> innerColumns;
  for (const auto& [l, r] : keys_) {
    innerColumns.push_back(columns_[static_cast<std::size_t>(innerIsLeft_ ? l : r)].FieldNo);
  }
  // With nullEqual false, a NULL key value finds no inner row.
  probe_ = std::make_unique<TKestrelKeyProbe>(false);
  probe_->Attach(inner, innerColumns);
  TKestrelLocalCursor& outerCursor = outer.RowCursor();
  TKestrelLocalCursor& innerCursor = inner.RowCursor();
  const bool keepUnmatchedOuter = kind_ == TKestrelJoinKind::kLeftOuter ||
                                  kind_ == TKestrelJoinKind::kRightOuter ||
                                  kind_ == TKestrelJoinKind::kFullOuter;
  const bool full = kind_ == TKestrelJoinKind::kFullOuter;
  // Record IDs of inner rows matched at least once. They are kept only for FULL OUTER, whose final
  // pass emits the rest.
  std::set<int64_t> innerMatched;
  try {
    bool stopped = false;
    for (TKestrelNavigationResult found = outerCursor.First();
         !stopped && found == TKestrelNavigationResult::kFound; found = outerCursor.Next()) {
      CheckCancelled();
      // The outer row's key values are read into the probe. Any NULL key means no inner row can
      // equal it, so probing is skipped and the row counts as unmatched.
      bool nullKey = false;
      for (std::size_t i = 0; i < keys_.size(); ++i) {
        const int outerColumn = innerIsLeft_ ? keys_[i].second : keys_[i].first;
        ReadColumn(outerColumn, probe_->Keys[i].Value);
        nullKey = nullKey || probe_->Keys[i].Value.IsNull();
      }
      bool matched = false;
      if (!nullKey) {
        // Each probe hit becomes the inner cursor's current row, so the sink and the ON condition
        // read the inner columns from it.
        for (bool innerFound = probe_->First(); innerFound; innerFound = probe_->Next()) {
          CheckCancelled();
          // A candidate that fails the rest of the ON condition is not a match. If every candidate
          // fails, an outer join still NULL-extends the outer row below.
          if (onCondition_ != nullptr && !onCondition_->EvaluateCondition()) {
            continue;
          }
          matched = true;
          if (full) {
            innerMatched.insert(RecordIDToInt64(innerCursor.CurrentRecordID()));
          }
          // A false from the sink, for example when Materialize's row limit is reached, stops the
          // whole join, including the outer loop.
          if (!sink()) {
            stopped = true;
            break;
          }
        }
      }
      // An unmatched outer row of an outer join is emitted once with the inner columns reading
      // NULL. The flag is cleared right after, so later reads see real values.
      if (!stopped && !matched && keepUnmatchedOuter) {
        nullInner_ = true;
        stopped = !sink();
        nullInner_ = false;
      }
    }
    // FULL OUTER's second pass: with the probe detached, the inner cursor sees every row again.
    // Each row never matched is emitted with the outer columns reading NULL.
    if (full && !stopped) {
      probe_->Detach();
      nullOuter_ = true;
      for (TKestrelNavigationResult found = innerCursor.First();
           found == TKestrelNavigationResult::kFound; found = innerCursor.Next()) {
        if (innerMatched.count(RecordIDToInt64(innerCursor.CurrentRecordID())) == 0 && !sink()) {
          break;
        }
      }
      nullOuter_ = false;
    }
  } catch (...) {
    // On any failure, the NULL flags are cleared and the inner cursor's own filter is put back
    // before rethrowing, so the inputs are not left filtered by the probe.
    nullInner_ = nullOuter_ = false;
    probe_->Detach();
    throw;
  }
  probe_->Detach();
}

}  // namespace kestrel
