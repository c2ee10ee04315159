// B-tree searches and walks: descents, steps along the leaves, boundary
// searches, ordered navigation for cursors, record numbers in index order,
// range scans and their estimates, and duplicate removal.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kestrel/storage/btree/btree_index.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel {
namespace {

// Column count passed to every search and key compare that does not take its count from a bound;
// the kFirst and kLast descents pass it together with a null key, which those two modes never
// read.
constexpr int kAllColumns = 0;

// A side counts as bounded only when it has both a key and a comparison; any other bound is
// treated as open, and FindBoundaryLocked then answers with the first or last entry of the whole
// index.
bool Bounded(const TKestrelIndexBound& bound) {
  return bound.Key != nullptr && bound.Comparison != TKestrelKeyComparison::kNone;
}

// Two record IDs match only when both RecordNo and High are equal.
bool SameRecord(TKestrelRecordID left, TKestrelRecordID right) {
  return left.RecordNo == right.RecordNo && left.High == right.High;
}

}  // namespace

// Fills path with one level per page, from the root down to a leaf, and returns false only when
// the tree has no root page. At a leaf the stored position is the bound itself, so it can equal
// ItemCount (one past the last item); Settle or Step moves such a path onto a real entry. On
// interior pages the bound minus one picks the child: a LowerBound of 3 follows Child(2).
bool TKestrelBTreeIndex::Descend(int32_t session, TDescent descent, const uint8_t* key, int columns,
                                 TKestrelKeyPath& path) {
  path.Clear();
  int32_t pageNo = def_.RootPageNo;
  if (pageNo == -1) {
    return false;
  }
  for (int depth = 0;; ++depth) {
    // Levels has room for kMaxKeyPathDepth pages, so a deeper tree or a cycle of child links is
    // reported as corruption instead of overrunning the array.
    if (depth >= kMaxKeyPathDepth) {
      RaiseIntegrityViolated(pageNo, -1);
    }
    const TKestrelPageHandle handle = GetChecked(session, pageNo);
    const TKestrelBTreePage page = View(handle);
    // The root flag must be set on the first page visited and on no page below it.
    if ((depth == 0) != page.IsRoot()) {
      RaiseIntegrityViolated(pageNo, -1);
    }
    const int32_t count = page.ItemCount();
    auto& level = path.Levels[static_cast<std::size_t>(depth)];
    if (page.IsLeaf()) {
      int32_t position = 0;
      switch (descent) {
        case TDescent::kLower:
          position = page.LowerBound(key, columns);
          break;
        case TDescent::kUpper:
          position = page.UpperBound(key, columns);
          break;
        case TDescent::kFirst:
          position = 0;
          break;
        case TDescent::kLast:
          // An empty leaf gets position 0 and count 0; callers test ItemCount before reading the
          // entry.
          position = std::max(count - 1, 0);
          break;
      }
      // The item count is kept in the path so that Step and Settle can tell when the position has
      // run past the end of the leaf.
      level = {pageNo, position, count};
      path.Depth = depth + 1;
      return true;
    }
    // An interior page with no items has no child to follow.
    if (count == 0) {
      RaiseIntegrityViolated(pageNo, -1);
    }
    int32_t position = 0;
    switch (descent) {
      case TDescent::kLower:
        position = page.LowerBound(key, columns) - 1;
        break;
      case TDescent::kUpper:
        position = page.UpperBound(key, columns) - 1;
        break;
      case TDescent::kFirst:
        position = 0;
        break;
      case TDescent::kLast:
        position = count - 1;
        break;
    }
    level = {pageNo, position, count};
    pageNo = page.Child(position);
  }
}

// Leaves the path alone when its leaf position names a real item; otherwise, for example when a
// descent stopped one past the last key of a leaf, it moves on to the first entry of the next
// non-empty leaf and returns false if there is none.
bool TKestrelBTreeIndex::Settle(int32_t session, TKestrelKeyPath& path) {
  const TKestrelKeyPathLevel& leaf = path.Leaf();
  if (leaf.Position < leaf.ItemCount) {
    return true;
  }
  return Step(session, path, true);
}

// Moves one entry forward or back. Inside a leaf it only changes the position; at the leaf's edge
// it climbs to the nearest ancestor that can still move in that direction, moves it by one and
// descends again along the near edge of each new subtree. The work is done on a copy, so path is
// unchanged when false is returned.
bool TKestrelBTreeIndex::Step(int32_t session, TKestrelKeyPath& path, bool forward) {
  if (path.IsEmpty()) {
    throw EKestrelException("Index error: invalid position", forward ? 20068 : 20069);
  }
  TKestrelKeyPathLevel& leaf = path.Leaf();
  if (forward && leaf.Position + 1 < leaf.ItemCount) {
    ++leaf.Position;
    return true;
  }
  // The position may equal ItemCount after a descent, so the min keeps a step back from position 5
  // in a 5-item leaf on item 4 rather than skipping it.
  if (!forward && leaf.Position > 0 && leaf.ItemCount > 0) {
    leaf.Position = std::min(leaf.Position, leaf.ItemCount) - 1;
    return true;
  }
  TKestrelKeyPath next = path;
  const int leafLevel = next.Depth - 1;
  for (;;) {
    int level = leafLevel - 1;
    while (level >= 0) {
      const TKestrelKeyPathLevel& at = next.Levels[static_cast<std::size_t>(level)];
      // A level can move forward unless it is on its last item, and back unless it is on its
      // first.
      if (forward ? at.Position < at.ItemCount - 1 : at.Position > 0) {
        break;
      }
      --level;
    }
    // Every ancestor is at its edge, so no entry lies beyond this one in that direction.
    if (level < 0) {
      return false;
    }
    next.Levels[static_cast<std::size_t>(level)].Position += forward ? 1 : -1;
    // Every level below the one that moved is reloaded with the first child (forward) or last
    // child (backward) of the page above it.
    for (int below = level + 1; below <= leafLevel; ++below) {
      const TKestrelKeyPathLevel& above = next.Levels[static_cast<std::size_t>(below - 1)];
      TKestrelKeyPathLevel& current = next.Levels[static_cast<std::size_t>(below)];
      int32_t child = -1;
      {
        const TKestrelPageHandle handle = GetChecked(session, above.PageNo);
        const TKestrelBTreePage page = View(handle);
        if (page.IsLeaf() || above.Position < 0 || above.Position >= page.ItemCount()) {
          RaiseIntegrityViolated(above.PageNo, above.Position);
        }
        child = page.Child(above.Position);
      }
      {
        // The sibling chain must lead to the same page as the tree.
        const TKestrelPageHandle handle = GetChecked(session, current.PageNo);
        const TKestrelBTreePage page = View(handle);
        // The page this level used to hold must link, through its next or previous pointer, to the
        // child just chosen; otherwise the sibling links and the tree disagree.
        if ((forward ? page.NextPageNo() : page.PrevPageNo()) != child) {
          RaiseIntegrityViolated(current.PageNo, -1);
        }
      }
      const TKestrelPageHandle handle = GetChecked(session, child);
      const TKestrelBTreePage page = View(handle);
      const int32_t count = page.ItemCount();
      // A child must be a leaf exactly at the leaf depth, and a child above that depth must have
      // items to descend into.
      if (page.IsLeaf() != (below == leafLevel) || (below < leafLevel && count == 0)) {
        RaiseIntegrityViolated(child, -1);
      }
      // Forward steps land on item 0 and backward steps on the last item; an empty leaf gets
      // position 0 and count 0, so the test below sends the loop on past it.
      current = {child, forward ? 0 : std::max(count - 1, 0), count};
    }
    if (next.Leaf().ItemCount > 0) {
      path = next;
      return true;
    }
    // An empty leaf: on to the one after it.
  }
}

// The leftmost leaf may be empty, so a forward step looks for the first entry that exists; false
// means no root or no entries at all.
bool TKestrelBTreeIndex::FirstEntry(int32_t session, TKestrelKeyPath& path) {
  if (!Descend(session, TDescent::kFirst, nullptr, kAllColumns, path)) {
    return false;
  }
  return path.Leaf().ItemCount > 0 || Step(session, path, true);
}

// The mirror of FirstEntry: a backward step skips an empty rightmost leaf.
bool TKestrelBTreeIndex::LastEntry(int32_t session, TKestrelKeyPath& path) {
  if (!Descend(session, TDescent::kLast, nullptr, kAllColumns, path)) {
    return false;
  }
  return path.Leaf().ItemCount > 0 || Step(session, path, false);
}

bool TKestrelBTreeIndex::NextEntry(int32_t session, TKestrelKeyPath& path) {
  return Step(session, path, true);
}

bool TKestrelBTreeIndex::PriorEntry(int32_t session, TKestrelKeyPath& path) {
  return Step(session, path, false);
}

// Returns a pointer into the page viewed through handle; each caller keeps its handle in scope
// while it reads through that pointer. A path that is not on an item of a leaf throws 20068.
const uint8_t* TKestrelBTreeIndex::EntryKeyPointer(const TKestrelPageHandle& handle,
                                                   const TKestrelKeyPathLevel& leaf) const {
  const TKestrelBTreePage page = View(handle);
  if (!page.IsLeaf() || leaf.Position < 0 || leaf.Position >= page.ItemCount()) {
    throw EKestrelException("Index error: invalid position", 20068);
  }
  return page.Key(leaf.Position);
}

// Returns CompareKeys of the path's entry against key over the given columns, so a negative result
// means the entry sorts before the key.
int TKestrelBTreeIndex::CompareEntry(int32_t session, const TKestrelKeyPath& path,
                                     const uint8_t* key, int columns) {
  const TKestrelPageHandle handle = GetChecked(session, path.Leaf().PageNo);
  return keyRef_.CompareKeys(EntryKeyPointer(handle, path.Leaf()), key, columns);
}

// Each leaf entry stores its record ID directly after the KeyLength bytes of the key.
TKestrelRecordID TKestrelBTreeIndex::EntryRecordID(int32_t session, const TKestrelKeyPath& path) {
  if (path.IsEmpty()) {
    throw EKestrelException("Index error: invalid position", 20068);
  }
  const TKestrelPageHandle handle = GetChecked(session, path.Leaf().PageNo);
  const uint8_t* key = EntryKeyPointer(handle, path.Leaf());
  return RecordIDFromBytes(key + keyRef_.KeyLength());
}

// Copies only the KeyLength key bytes, not the record ID after them, so key needs room for
// KeyLength bytes.
void TKestrelBTreeIndex::EntryKey(int32_t session, const TKestrelKeyPath& path, uint8_t* key) {
  if (path.IsEmpty()) {
    throw EKestrelException("Index error: invalid position", 20068);
  }
  const TKestrelPageHandle handle = GetChecked(session, path.Leaf().PageNo);
  std::memcpy(key, EntryKeyPointer(handle, path.Leaf()),
              static_cast<std::size_t>(keyRef_.KeyLength()));
}

// Finds the leaf entry that has both this key and this record ID. When the remembered lastEntry_
// no longer matches, a lower-bound descent lands on the first entry whose key is not below key,
// and the loop walks the run of equal keys across leaves, comparing record IDs until the key
// changes.
bool TKestrelBTreeIndex::FindEntry(int32_t session, const uint8_t* key, TKestrelRecordID id,
                                   TKestrelKeyPath& path) {
  // The entry a search has just found, when it is this one.
  if (StillValid(lastEntry_)) {
    const TKestrelKeyPathLevel& leaf = lastEntry_.path.Leaf();
    const TKestrelPageHandle handle = GetChecked(session, leaf.PageNo);
    const TKestrelBTreePage page = View(handle);
    // The remembered slot still counts only if it is on a leaf, in range, and holds this record ID
    // under an equal key.
    if (page.IsLeaf() && leaf.Position < page.ItemCount() &&
        SameRecord(page.RecordIDAt(leaf.Position), id) &&
        keyRef_.CompareKeys(page.Key(leaf.Position), key, kAllColumns) == 0) {
      path = lastEntry_.path;
      return true;
    }
  }
  if (!Descend(session, TDescent::kLower, key, kAllColumns, path) || !Settle(session, path)) {
    return false;
  }
  for (;;) {
    {
      const TKestrelPageHandle handle = GetChecked(session, path.Leaf().PageNo);
      const TKestrelBTreePage page = View(handle);
      if (!page.IsLeaf()) {
        RaiseIntegrityViolated(path.Leaf().PageNo, -1);
      }
      const int32_t count = page.ItemCount();
      for (int32_t position = path.Leaf().Position; position < count; ++position) {
        // Entries are ordered by key, so the first unequal key ends the run: the record is not
        // indexed under this key.
        if (keyRef_.CompareKeys(page.Key(position), key, kAllColumns) != 0) {
          return false;
        }
        if (SameRecord(page.RecordIDAt(position), id)) {
          path.Leaf().Position = position;
          Remember(lastEntry_, path);
          return true;
        }
      }
      // Parking on the last item makes the forward Step go on to the next leaf; an empty leaf gets
      // 0, which the Step also moves past.
      path.Leaf().Position = std::max(count - 1, 0);
    }
    if (!Step(session, path, true)) {
      return false;
    }
  }
}

// Checks the two entries beside the remembered deleted position for key and id before a full
// search is needed: the entry just before it, and the one that Settle puts at or after that
// position.
bool TKestrelBTreeIndex::AtNeighbourEntry(int32_t session, const uint8_t* key, TKestrelRecordID id,
                                          TKestrelKeyPath& path) {
  if (!StillValid(lastDeleted_)) {
    return false;
  }
  const auto holds = [&](const TKestrelKeyPath& at) {
    const TKestrelPageHandle handle = GetChecked(session, at.Leaf().PageNo);
    const TKestrelBTreePage page = View(handle);
    const int32_t position = at.Leaf().Position;
    return page.IsLeaf() && position < page.ItemCount() &&
           SameRecord(page.RecordIDAt(position), id) &&
           keyRef_.CompareKeys(page.Key(position), key, kAllColumns) == 0;
  };
  // The entry before the deleted one, then the one after it.
  TKestrelKeyPath prior = lastDeleted_.path;
  if (Step(session, prior, false) && holds(prior)) {
    path = prior;
    return true;
  }
  TKestrelKeyPath next = lastDeleted_.path;
  if (Settle(session, next) && holds(next)) {
    path = next;
    return true;
  }
  return false;
}

// The same search as FindBoundaryLocked; on success the path is also kept in lastEntry_ so that a
// later FindEntry for that entry can use it without a descent.
bool TKestrelBTreeIndex::FindBoundary(int32_t session, const TKestrelIndexBound& bound, bool last,
                                      TKestrelKeyPath& path) {
  if (!FindBoundaryLocked(session, bound, last, path)) {
    return false;
  }
  Remember(lastEntry_, path);
  return true;
}

// Finds the first entry (last false) or last entry (last true) that meets the bound; an open bound
// gives the first or last entry of the index. Each case combines a descent with a step, and the &&
// chains stop at the first failure, which can leave path part-way through the search.
bool TKestrelBTreeIndex::FindBoundaryLocked(int32_t session, const TKestrelIndexBound& bound,
                                            bool last, TKestrelKeyPath& path) {
  if (!Bounded(bound)) {
    return last ? LastEntry(session, path) : FirstEntry(session, path);
  }
  const uint8_t* key = bound.Key;
  const int columns = bound.Columns;
  const auto entry = [&] { return CompareEntry(session, path, key, columns); };
  const auto lower = [&] { return Descend(session, TDescent::kLower, key, columns, path); };
  const auto upper = [&] { return Descend(session, TDescent::kUpper, key, columns, path); };
  const auto back = [&] { return Step(session, path, false); };
  const auto settle = [&] { return Settle(session, path); };
  switch (bound.Comparison) {
    case TKestrelKeyComparison::kEqual:
      // Last equal entry: the upper descent stops after the run of equal keys and one step back
      // lands on its final entry, which must still compare equal. First equal entry: the lower
      // descent plus Settle gives the start of the run.
      return last ? upper() && back() && entry() == 0 : lower() && settle() && entry() == 0;
    case TKestrelKeyComparison::kLess:
      // The first entry below the key exists only if the first entry in the index qualifies; the
      // last one is the entry just before the first key that is not below the bound.
      return last ? lower() && back() : FirstEntry(session, path) && entry() < 0;
    case TKestrelKeyComparison::kLessOrEqual:
      return last ? upper() && back() : FirstEntry(session, path) && entry() <= 0;
    case TKestrelKeyComparison::kGreater:
      // Any entry above the key exists only if the very last entry is above it; the first one
      // follows the run of equal keys.
      return last ? LastEntry(session, path) && entry() > 0 : upper() && settle();
    case TKestrelKeyComparison::kGreaterOrEqual:
      return last ? LastEntry(session, path) && entry() >= 0 : lower() && settle();
    case TKestrelKeyComparison::kNone:
      break;
  }
  return false;
}

// Orders two paths through the same tree by their positions from the root down; the first level
// where the positions differ decides the result, and the deeper levels are not read. For example,
// root positions 1 and 1, then leaf positions 3 and 5, give -1. A depth mismatch throws 20051, and
// a page mismatch before the paths part throws 20052.
int TKestrelBTreeIndex::CompareKeyPaths(const TKestrelKeyPath& left,
                                        const TKestrelKeyPath& right) const {
  if (left.Depth != right.Depth) {
    throw EKestrelException("Invalid index key path", 20051);
  }
  for (int level = 0; level < left.Depth; ++level) {
    const TKestrelKeyPathLevel& a = left.Levels[static_cast<std::size_t>(level)];
    const TKestrelKeyPathLevel& b = right.Levels[static_cast<std::size_t>(level)];
    if (a.PageNo != b.PageNo) {
      throw EKestrelException("Invalid index key path", 20052);
    }
    if (a.Position != b.Position) {
      return a.Position < b.Position ? -1 : 1;
    }
  }
  return 0;
}

// Records.

bool TKestrelBTreeIndex::FetchRecord(TKestrelRecordID id, uint8_t* target) {
  // Reads the record with exactly this ID into target, or into record_ when target is null,
  // resizing it to RecordSize first. Returns false when the table has no record manager or the
  // record is not found.
  TKestrelBaseRecordManager* records = table_.RecordManager();
  if (records == nullptr) {
    return false;
  }
  if (target == nullptr) {
    record_.resize(static_cast<std::size_t>(records->RecordSize()));
    target = record_.data();
  }
  TKestrelRecordRequest request;
  request.Direction = TKestrelNavigation::kExact;
  request.RecordID = id;
  request.Buffer = target;
  return records->GetRecord(request) == TKestrelNavigationResult::kFound;
}

// Copies the record behind the path's entry into request.Buffer, or into record_ when the buffer
// is null, and clears both edge flags. An indexed record that cannot be read throws 10019.
TKestrelNavigationResult TKestrelBTreeIndex::Deliver(int32_t session, const TKestrelKeyPath& path,
                                                     TKestrelRecordRequest& request) {
  const TKestrelRecordID id = EntryRecordID(session, path);
  if (!FetchRecord(id, request.Buffer)) {
    throw EKestrelException("Error retreiving record", 10019);
  }
  request.RecordID = id;
  request.AtBeginning = false;
  request.AtEnd = false;
  // The next request starts from this entry: remembered, it is found again
  // without walking a run of equal keys.
  Remember(lastEntry_, path);
  return TKestrelNavigationResult::kFound;
}

// kNext moves forward; every other direction except kExact moves backward. From an edge, moving
// into the table gives the first or last entry, and moving out returns that edge: with AtBeginning
// set, kNext gives the first entry while a backward move gives kBeginningOfTable.
TKestrelNavigationResult TKestrelBTreeIndex::GetRecord(int32_t session,
                                                       TKestrelRecordRequest& request) {
  using R = TKestrelNavigationResult;
  const bool forward = request.Direction == TKestrelNavigation::kNext;
  if (request.Direction == TKestrelNavigation::kExact) {
    throw EKestrelException("Invalid get record mode for index: grmCurrent", 20053);
  }
  if (IsEmpty(session)) {
    return R::kEndOfTable;
  }
  TKestrelKeyPath& path = path_;
  if (request.AtBeginning || request.AtEnd) {
    if (request.AtBeginning != forward) {
      return forward ? R::kEndOfTable : R::kBeginningOfTable;
    }
    const bool found = forward ? FirstEntry(session, path) : LastEntry(session, path);
    return found ? Deliver(session, path, request) : R::kEndOfTable;
  }
  // From the current record: its entry when it is stored, else where its
  // last image would stand.
  bool located = false;
  // The record is read again and its key rebuilt, because the entry is found by its stored key,
  // not by the caller's buffer.
  if (FetchRecord(request.RecordID, nullptr)) {
    keyRef_.BuildKey(record_.data(), otherKey_.data());
    located = FindEntry(session, otherKey_.data(), request.RecordID, path);
  }
  if (located) {
    if (!Step(session, path, forward)) {
      return forward ? R::kEndOfTable : R::kBeginningOfTable;
    }
    return Deliver(session, path, request);
  }
  if (request.Buffer == nullptr) {
    return R::kNotFound;
  }
  // When the stored record is gone or no longer indexed at that key, the caller's buffer supplies
  // the key. Forward uses an upper descent and backward a lower descent followed by a step back,
  // so every entry with that key is passed over in either direction.
  keyRef_.BuildKey(request.Buffer, otherKey_.data());
  const bool found =
      forward ? Descend(session, TDescent::kUpper, otherKey_.data(), kAllColumns, path) &&
                    Settle(session, path)
              : Descend(session, TDescent::kLower, otherKey_.data(), kAllColumns, path) &&
                    Step(session, path, false);
  if (!found) {
    return forward ? R::kEndOfTable : R::kBeginningOfTable;
  }
  return Deliver(session, path, request);
}

// Visits leaf pages along the sibling chain from pageNo until the chain ends or visit returns
// false.
template <typename Visit>
void TKestrelBTreeIndex::WalkLeaves(int32_t session, int32_t pageNo, bool forward, Visit visit) {
  // Each page must link back to the one before it; a chain longer than the
  // pages in use is a loop.
  int32_t previous = -1;
  const int32_t limit = pages_->GetUsedPageCount();
  for (int32_t steps = 0; pageNo != -1; ++steps) {
    const TKestrelPageHandle handle = GetChecked(session, pageNo);
    const TKestrelBTreePage page = View(handle);
    const int32_t back = forward ? page.PrevPageNo() : page.NextPageNo();
    // The page must be a leaf, and the link back from it must name the page just visited.
    if (steps > limit || !page.IsLeaf() || (previous != -1 && back != previous)) {
      RaiseIntegrityViolated(pageNo, -1);
    }
    if (!visit(page)) {
      return;
    }
    previous = pageNo;
    pageNo = forward ? page.NextPageNo() : page.PrevPageNo();
  }
}

// Returns the 1-based place of id in index order, counting only visible records when visible is
// given, or -1 when the record cannot be read, is not visible or has no entry. Entries before its
// position in its own leaf and every entry in earlier leaves are counted: position 3 after two
// full leaves of 10 gives 3 + 20 + 1 = 24.
int64_t TKestrelBTreeIndex::GetRecNo(int32_t session, TKestrelRecordID id,
                                     const TKestrelRecordSet* visible) {
  if (!FetchRecord(id, nullptr) || (visible != nullptr && !visible->Contains(id))) {
    return -1;
  }
  keyRef_.BuildKey(record_.data(), otherKey_.data());
  TKestrelKeyPath& path = path_;
  if (!FindEntry(session, otherKey_.data(), id, path)) {
    return -1;
  }
  int64_t before = 0;
  int32_t end = path.Leaf().Position;
  WalkLeaves(session, path.Leaf().PageNo, false, [&](const TKestrelBTreePage& page) {
    const int32_t count = std::min(end, page.ItemCount());
    if (visible == nullptr) {
      before += count;
    } else {
      for (int32_t position = 0; position < count; ++position) {
        before += visible->Contains(page.RecordIDAt(position)) ? 1 : 0;
      }
    }
    // Only the record's own leaf is cut short; each earlier leaf is counted whole.
    end = INT32_MAX;
    return true;
  });
  return before + 1;
}

// Walks the leaves from the leftmost one, counting down recNo. Without a visible set whole pages
// are subtracted: recNo 25 over leaves of 10 ends as item 4 of the third leaf (25, then 15, then
// 5). Returns false for recNo below 1 or past the last counted entry.
bool TKestrelBTreeIndex::GetRecordAtRecNo(int32_t session, int64_t recNo,
                                          const TKestrelRecordSet* visible, TKestrelRecordID& id) {
  if (IsEmpty(session)) {
    throw EKestrelException("Cannot retreive record from empty index", 20074);
  }
  TKestrelKeyPath& path = path_;
  if (recNo < 1 || !Descend(session, TDescent::kFirst, nullptr, kAllColumns, path)) {
    return false;
  }
  int64_t remaining = recNo;
  bool found = false;
  WalkLeaves(session, path.Leaf().PageNo, true, [&](const TKestrelBTreePage& page) {
    const int32_t count = page.ItemCount();
    if (visible == nullptr) {
      if (remaining <= count) {
        id = page.RecordIDAt(static_cast<int32_t>(remaining - 1));
        found = true;
        return false;
      }
      remaining -= count;
      return true;
    }
    for (int32_t position = 0; position < count; ++position) {
      const TKestrelRecordID entry = page.RecordIDAt(position);
      // remaining is counted down only for entries that are visible.
      if (visible->Contains(entry) && --remaining == 0) {
        id = entry;
        found = true;
        return false;
      }
    }
    return true;
  });
  return found;
}

// Walks the whole index in key order and, among entries whose record ID is in records, keeps the
// first of each run of equal keys and removes the others. separator_ holds the key of the last
// kept entry, and entries outside the set are skipped without ending a run.
void TKestrelBTreeIndex::RemoveDuplicates(int32_t session, TKestrelRecordSet& records) {
  TKestrelKeyPath& path = path_;
  if (!FirstEntry(session, path)) {
    return;
  }
  bool kept = false;
  do {
    const TKestrelPageHandle handle = GetChecked(session, path.Leaf().PageNo);
    const uint8_t* key = EntryKeyPointer(handle, path.Leaf());
    const TKestrelRecordID id = RecordIDFromBytes(key + keyRef_.KeyLength());
    if (!records.Contains(id)) {
      // Inside a do-while, continue goes to the condition, so the Step to the next entry still
      // runs.
      continue;
    }
    if (kept && keyRef_.CompareKeys(key, separator_.data(), kAllColumns) == 0) {
      records.Remove(id);
      continue;
    }
    std::memcpy(separator_.data(), key, separator_.size());
    kept = true;
  } while (Step(session, path, true));
}

// Range scans.

namespace {

// Comparisons that start a range from below.
bool IsLowerComparison(TKestrelKeyComparison comparison) {
  return comparison == TKestrelKeyComparison::kGreater ||
         comparison == TKestrelKeyComparison::kGreaterOrEqual;
}

// Comparisons that close a range from above.
bool IsUpperComparison(TKestrelKeyComparison comparison) {
  return comparison == TKestrelKeyComparison::kLess ||
         comparison == TKestrelKeyComparison::kLessOrEqual;
}

}  // namespace

// Stores the bounds and the boundary paths of an estimate so that StartScan can begin a scan with
// the same bounds without searching again. The old range is dropped first, so a shape that cannot
// be stored leaves nothing behind.
void TKestrelBTreeIndex::RememberRange(int32_t session, const TKestrelIndexBound& lower,
                                       const TKestrelIndexBound& upper,
                                       const TKestrelKeyPath& first, const TKestrelKeyPath& last) {
  rangeFirst_.valid = false;
  const bool equal = Bounded(lower) && lower.Comparison == TKestrelKeyComparison::kEqual;
  // Only the shapes whose scan starts and ends where the estimate's search
  // did: "=" alone, or a lower bound and an upper bound.
  if (!(equal || !Bounded(lower) || IsLowerComparison(lower.Comparison)) ||
      !(equal || !Bounded(upper) || IsUpperComparison(upper.Comparison))) {
    return;
  }
  const auto keep = [this](TRememberedBound& kept, const TKestrelIndexBound& bound) {
    kept.Comparison = Bounded(bound) ? bound.Comparison : TKestrelKeyComparison::kNone;
    kept.Columns = bound.Columns;
    if (Bounded(bound)) {
      // Only KeyLength bytes of the bound's key are kept.
      kept.Key.assign(bound.Key, bound.Key + keyRef_.KeyLength());
    }
  };
  keep(rangeLower_, lower);
  // With "=" the upper side is stored as open, so the range matches a scan called with the "="
  // bound and an open bound.
  keep(rangeUpper_, equal ? TKestrelIndexBound{} : upper);
  Remember(rangeFirst_, first);
  Remember(rangeLast_, last);
  rangeSession_ = session;
}

// True only for the session that stored the range, while both remembered paths are still valid,
// and when the two bounds match the stored pair in comparison, column count and KeyLength key
// bytes, in either order.
bool TKestrelBTreeIndex::RememberedRange(int32_t session, const TKestrelIndexBound& first,
                                         const TKestrelIndexBound& second) const {
  if (session != rangeSession_ || !StillValid(rangeFirst_) || !StillValid(rangeLast_)) {
    return false;
  }
  const auto same = [this](const TRememberedBound& kept, const TKestrelIndexBound& bound) {
    if (!Bounded(bound)) {
      return kept.Comparison == TKestrelKeyComparison::kNone;
    }
    return kept.Comparison == bound.Comparison && kept.Columns == bound.Columns &&
           std::memcmp(kept.Key.data(), bound.Key, keyRef_.KeyLength()) == 0;
  };
  return (same(rangeLower_, first) && same(rangeUpper_, second)) ||
         (same(rangeLower_, second) && same(rangeUpper_, first));
}

// Prepares an inclusive scan between two entries. Without a stored range each bounded side gives
// its own first and last matching entries, and the scan keeps the later start and the earlier end:
// with >= 10 and < 20 it starts at the first 10 and ends before the first 20. With no bounds it
// covers the whole index; when nothing qualifies, Finished stays true.
void TKestrelBTreeIndex::StartScan(int32_t session, const TKestrelIndexBound& first,
                                   const TKestrelIndexBound& second, bool backward,
                                   TKestrelIndexScan& scan) {
  scan.Finished = true;
  scan.Backward = backward;
  TKestrelKeyPath start;
  TKestrelKeyPath end;
  TKestrelKeyPath candidate;
  bool bounded = false;
  if (RememberedRange(session, first, second)) {
    if (CompareKeyPaths(rangeFirst_.path, rangeLast_.path) > 0) {
      return;  // bounds that cross: nothing between them
    }
    scan.Position = backward ? rangeLast_.path : rangeFirst_.path;
    scan.End = backward ? rangeFirst_.path : rangeLast_.path;
    scan.Finished = false;
    return;
  }
  for (const TKestrelIndexBound* bound : {&first, &second}) {
    if (!Bounded(*bound)) {
      continue;
    }
    if (!FindBoundaryLocked(session, *bound, false, candidate)) {
      return;
    }
    if (!bounded || CompareKeyPaths(candidate, start) > 0) {
      start = candidate;
    }
    TKestrelKeyPath near;
    // For "=" a short forward walk from the first equal entry is tried before a second full
    // descent to find the last one.
    if (bound->Comparison == TKestrelKeyComparison::kEqual &&
        LastEqualNear(session, *bound, candidate, near)) {
      candidate = near;
    } else if (!FindBoundaryLocked(session, *bound, true, candidate)) {
      return;
    }
    if (!bounded || CompareKeyPaths(candidate, end) < 0) {
      end = candidate;
    }
    bounded = true;
  }
  if (!bounded && (!FirstEntry(session, start) || !LastEntry(session, end))) {
    return;
  }
  // Ranges that do not meet, such as >= 20 with < 10, leave the scan finished.
  if (CompareKeyPaths(start, end) > 0) {
    return;
  }
  scan.Position = backward ? end : start;
  scan.End = backward ? start : end;
  scan.Finished = false;
}

// Steps forward from first while entries still equal the bound and returns true with last on the
// final equal entry when the run or the index ends within kNearSteps steps. With three equal
// entries, two steps succeed and the third meets a different key. Past eight equal steps it
// returns false, and the caller searches instead.
bool TKestrelBTreeIndex::LastEqualNear(int32_t session, const TKestrelIndexBound& bound,
                                       const TKestrelKeyPath& first, TKestrelKeyPath& last) {
  constexpr int kNearSteps = 8;
  last = first;
  TKestrelKeyPath next;
  for (int step = 0; step < kNearSteps; ++step) {
    next = last;
    if (!Step(session, next, true) || CompareEntry(session, next, bound.Key, bound.Columns) != 0) {
      return true;
    }
    last = next;
  }
  return false;
}

// Returns the current entry's record ID, then advances; the scan is finished after End itself has
// been returned or when no entry is left to step to.
bool TKestrelBTreeIndex::ScanNext(int32_t session, TKestrelIndexScan& scan, TKestrelRecordID& id) {
  if (scan.Finished) {
    return false;
  }
  id = EntryRecordID(session, scan.Position);
  if (CompareKeyPaths(scan.Position, scan.End) == 0 ||
      !Step(session, scan.Position, !scan.Backward)) {
    scan.Finished = true;
  }
  return true;
}

// Estimates how many records lie between the first entry meeting lower and the last entry meeting
// upper; an empty index or a side with no match gives 0. oneEqual compares key pointers, not the
// bytes they point to.
int64_t TKestrelBTreeIndex::EstimateRangeCount(int32_t session, const TKestrelIndexBound& lower,
                                               const TKestrelIndexBound& upper,
                                               int64_t recordCount) {
  if (IsEmpty(session)) {
    return 0;
  }
  TKestrelKeyPath first;
  TKestrelKeyPath last;
  if (!FindBoundaryLocked(session, lower, false, first)) {
    return 0;
  }
  const bool oneEqual = lower.Comparison == TKestrelKeyComparison::kEqual &&
                        upper.Comparison == TKestrelKeyComparison::kEqual &&
                        lower.Key == upper.Key && lower.Columns == upper.Columns;
  if (!(oneEqual && LastEqualNear(session, upper, first, last)) &&
      !FindBoundaryLocked(session, upper, true, last)) {
    return 0;
  }
  // The paths are stored for StartScan unless lower is "=" while the bounds are not one shared "="
  // bound.
  if (oneEqual || !(Bounded(lower) && lower.Comparison == TKestrelKeyComparison::kEqual)) {
    RememberRange(session, lower, upper, first, last);
  }
  // A key path read as the digits of a mixed-radix fraction whose radices
  // are the item counts of its pages.
  const auto fraction = [](const TKestrelKeyPath& path) {
    double value = 0;
    double scale = 1;
    for (int level = 0; level < path.Depth; ++level) {
      const TKestrelKeyPathLevel& at = path.Levels[static_cast<std::size_t>(level)];
      // Each level narrows the scale by its page's item count, and an empty page counts as 1 so
      // the division never divides by zero.
      scale /= std::max(at.ItemCount, 1);
      value += at.Position * scale;
    }
    return value;
  };
  // Depth 2, root position 1 of 4 and leaf position 5 of 10 give 0.25 + 0.125 = 0.375; root 3 and
  // leaf 0 give 0.75; the difference of 0.375 times 800 records estimates 300.
  const auto estimate =
      std::llround((fraction(last) - fraction(first)) * static_cast<double>(recordCount));
  // Rounding error and unbalanced pages can push the estimate outside 0 to recordCount, so it is
  // clamped into that range.
  return std::clamp<int64_t>(estimate, 0, recordCount);
}

}  // namespace kestrel
