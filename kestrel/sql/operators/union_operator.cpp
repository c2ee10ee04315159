/*
 * Builds a set operator over two inputs. The constructor pairs left and right columns by position,
 * by equal names, or by a CORRESPONDING list. For each pair it adds one result column that reads
 * from the left input, with a name unique within the result and a type wide enough for both sides.
 * It asks for DISTINCT on all of them when requested. A union scans left then right, and
 * readingRight_ makes ReadColumn read the paired right column. Any other operation probes the
 * right input with each left row and passes the row when the probe result matches keepFound.
 */
#include "kestrel/sql/operators/union_operator.h"

#include <algorithm>

#include "kestrel/sql/operators/key_probe.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

namespace {

using DT = TKestrelDataType;

bool IsNumber(DT type) {
  return IsNumericStorageType(DataTypeToStorageType(type));
}
bool IsInteger(DT type) {
  return IsIntegerStorageType(DataTypeToStorageType(type));
}
bool IsMemo(DT type) {
  return type == DT::kMemo || type == DT::kFormattedMemo || type == DT::kWideMemo;
}
bool IsText(DT type) {
  return IsStringDataType(type) || IsWideStringDataType(type) || IsMemo(type);
}
bool IsWideText(DT type) {
  return IsWideStringDataType(type) || type == DT::kWideMemo;
}
// kTimeStamp counts with the dates so that it can be paired with them.
bool IsDateOrMoment(DT type) {
  return type == DT::kDate || type == DT::kDateTime || type == DT::kTimeStamp;
}

// The type one result column holds values of both sides in: the same type
// (text as long as the longer side), numbers in the wider of integer and
// floating point, text wide when one side is and a memo when one side is,
// dates as date-times. Other
// pairs are refused: a value shown in another type's form is a wrong
// answer ("Column %d of a set operator holds %s and %s", 30423).
void WidenToBoth(TKestrelFieldLink& column, const TKestrelFieldLink& right, std::size_t number) {
  const DT left = column.DataType;
  const DT other = right.DataType;
  // A side of type kNone adopts the other side's type and size, or leaves the column unchanged.
  if (other == DT::kNone) {
    return;
  }
  if (left == DT::kNone) {
    column.DataType = other;
    column.Size = right.Size;
    return;
  }
  if (left == other) {
    column.Size = std::max(column.Size, right.Size);
    return;
  }
  if (IsNumber(left) && IsNumber(other)) {
    // Two integer types always give kLargeInt, and integer with floating point gives kDouble.
    // Varchar(10) with a wide string of size 20 gives kWideVarchar of size 20.
    column.DataType = IsInteger(left) && IsInteger(other) ? DT::kLargeInt : DT::kDouble;
    column.Size = 0;
    return;
  }
  if (IsText(left) && IsText(other)) {
    const bool wide = IsWideText(left) || IsWideText(other);
    if (IsMemo(left) || IsMemo(other)) {
      column.DataType = wide ? DT::kWideMemo : DT::kMemo;
      column.Size = 0;
      return;
    }
    column.DataType = wide ? DT::kWideVarchar : DT::kVarchar;
    column.Size = std::max(column.Size, right.Size);
    return;
  }
  if (IsDateOrMoment(left) && IsDateOrMoment(other)) {
    // kDate with kTimeStamp gives kTimeStamp, and kDate with kDateTime gives kDateTime.
    column.DataType =
        left == DT::kTimeStamp || other == DT::kTimeStamp ? DT::kTimeStamp : DT::kDateTime;
    column.Size = 0;
    return;
  }
  // The column number shown is 1-based, since the caller passes pair + 1.
  throw EKestrelException(
      "Column %d of a set operator holds %s and %s",
      {static_cast<int64_t>(number), DataTypeDisplayName(left), DataTypeDisplayName(other)}, 30423);
}

}  // namespace

TKestrelAOUnion::TKestrelAOUnion(const TKestrelAOContext& context, std::unique_ptr<TKestrelAO> left,
                                 const std::vector<std::string>& correspondingColumns,
                                 bool distinct, bool corresponding, TKestrelSetOperation operation,
                                 std::unique_ptr<TKestrelAO> right)
    : TKestrelAO(context, std::move(left), std::move(right)), operation_(operation) {
  const std::vector<int>& leftVisible = left_->VisibleColumns();
  const std::vector<int>& rightVisible = right_->VisibleColumns();
  const auto name = [](TKestrelAO& input, int column) -> const std::string& {
    return input.Columns()[static_cast<std::size_t>(column)].Name;
  };
  // Returns the first visible column whose Name or DisplayName matches by SameText, in visible
  // order, or -1.
  const auto findIn = [&](TKestrelAO& input, const std::vector<int>& visible,
                          const std::string& wanted) {
    for (int column : visible) {
      if (platform::SameText(name(input, column), wanted) ||
          platform::SameText(input.Columns()[static_cast<std::size_t>(column)].DisplayName,
                             wanted)) {
        return column;
      }
    }
    return -1;
  };
  std::vector<int> leftPairs;
  if (!corresponding && leftVisible.size() != rightVisible.size()) {
    // Pairing by position: a column without a partner would be lost.
    throw EKestrelException(
        "Error - different lists length. L1 = %d, L2 = %d",
        {static_cast<int64_t>(leftVisible.size()), static_cast<int64_t>(rightVisible.size())},
        10338);
  }
  if (!corresponding) {
    for (std::size_t i = 0; i < leftVisible.size() && i < rightVisible.size(); ++i) {
      leftPairs.push_back(leftVisible[i]);
      rightColumns_.push_back(rightVisible[i]);
    }
  } else if (correspondingColumns.empty()) {
    // CORRESPONDING without a list keeps left order; a left column with no right column of the
    // same name is dropped.
    for (int column : leftVisible) {
      const int match = findIn(*right_, rightVisible, name(*left_, column));
      if (match >= 0) {
        leftPairs.push_back(column);
        rightColumns_.push_back(match);
      }
    }
  } else {
    // Names that are missing on either side are skipped rather than refused.
    for (const std::string& wanted : correspondingColumns) {
      const int l = findIn(*left_, leftVisible, wanted);
      const int r = findIn(*right_, rightVisible, wanted);
      if (l >= 0 && r >= 0) {
        leftPairs.push_back(l);
        rightColumns_.push_back(r);
      }
    }
  }
  if (leftPairs.empty()) {
    // Without CORRESPONDING this is only reached when both inputs have no visible columns.
    throw EKestrelException("Empty field list, item count = %d", {0},
                            corresponding ? 10339 : 10337);
  }
  if (leftPairs.size() != rightColumns_.size()) {
    throw EKestrelException(
        "Error - different lists length. L1 = %d, L2 = %d",
        {static_cast<int64_t>(leftPairs.size()), static_cast<int64_t>(rightColumns_.size())},
        10338);
  }
  for (int column : leftPairs) {
    TKestrelFieldLink link = left_->Columns()[static_cast<std::size_t>(column)].CopyPlain();
    // Owner and FieldNo point at the left input's column, so the base ReadColumn reads left
    // values.
    link.Owner = left_.get();
    link.FieldNo = column;
    link.Hidden = false;
    const TKestrelFieldLink& source = left_->Columns()[static_cast<std::size_t>(column)];
    // Each result column has a name of its own ("SELECT a, a" gives a and
    // a_1): sort keys, DISTINCT and the result table find columns by name.
    link.Name = source.Name;
    // For example, a second "a" finds "a" taken and tries "a_1", then "a_2" if that is taken too.
    for (int suffix = 1; std::any_of(columns_.begin(), columns_.end(),
                                     [&](const TKestrelFieldLink& taken) {
                                       return platform::SameText(taken.Name, link.Name);
                                     });
         ++suffix) {
      link.Name = source.Name + "_" + std::to_string(suffix);
    }
    link.DisplayName = source.DisplayName;
    // The pair index equals the new column's position, matching its entry in rightColumns_.
    const std::size_t pair = columns_.size();
    WidenToBoth(link, right_->Columns()[static_cast<std::size_t>(rightColumns_[pair])], pair + 1);
    columns_.push_back(std::move(link));
    visible_.push_back(static_cast<int>(columns_.size()) - 1);
  }
  if (distinct) {
    std::vector<std::string> names;
    for (const TKestrelFieldLink& column : columns_) {
      // Names are upper-cased before they go to SetDistinct.
      names.push_back(platform::UpperCase(column.Name));
    }
    SetDistinct(names);
  }
}

void TKestrelAOUnion::ReadColumn(int32_t columnNo, TKestrelVariant& value) {
  // Right values are read through the pair map only while the right input is being scanned and
  // nothing has been copied; otherwise the base class reads the left-owned link.
  if (!materialized_ && readingRight_ && columnNo < static_cast<int32_t>(rightColumns_.size())) {
    right_->ReadColumn(rightColumns_[static_cast<std::size_t>(columnNo)], value);
    return;
  }
  TKestrelAO::ReadColumn(columnNo, value);
}

void TKestrelAOUnion::ProduceRows(const TRowSink& sink) {
  if (operation_ == TKestrelSetOperation::kUnion) {
    bool go = true;
    readingRight_ = false;
    // go records the sink's answer, so the right input is skipped once the sink has stopped the
    // scan.
    ScanInput(*left_, [&] { return go = sink(); });
    if (go) {
      readingRight_ = true;
      ScanInput(*right_, sink);
      readingRight_ = false;
    }
    return;
  }
  // Each probe key i stands for result column i, paired with rightColumns_[i] of the right input.
  TKestrelKeyProbe probe(true);
  probe.Attach(*right_, rightColumns_);
  const bool keepFound = operation_ == TKestrelSetOperation::kIntersect;
  try {
    readingRight_ = false;
    ScanInput(*left_, [&] {
      for (std::size_t i = 0; i < rightColumns_.size(); ++i) {
        // readingRight_ is false here, so these are the left row's values.
        ReadColumn(static_cast<int32_t>(i), probe.Keys[i].Value);
      }
      // For INTERSECT, keepFound is true: a found row calls the sink, and a missing row returns
      // true and the scan goes on. The other operation does the reverse.
      return probe.Found() != keepFound || sink();
    });
  } catch (...) {
    probe.Detach();
    throw;
  }
  probe.Detach();
}

}  // namespace kestrel
