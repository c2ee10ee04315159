// B-tree construction and maintenance: opening, building and dropping an
// index, the uniqueness questions, and the inserts with their splits and
// deletes with their merges.

#include "kestrel/storage/btree/btree_index.h"

#include <algorithm>
#include <cstring>

#include "kestrel/storage/kestrel_exception.h"
#include "kestrel/storage/pages/page_manager_temporary.h"

namespace kestrel {
namespace {

// Column count passed where whole keys must be compared: in the uniqueness checks and in the
// unchanged-key tests of updates.
constexpr int kAllColumns = 0;

}  // namespace

// Pages start as the table's page manager. key_, otherKey_, separator_ and insertionKey_ hold one
// key each, and item_ holds one leaf item.
TKestrelBTreeIndex::TKestrelBTreeIndex(TKestrelIndexDef& def, TKestrelTableData& table)
    : def_(def),
      table_(table),
      keyRef_(def, table.FieldDefs(), table.PageManager().PageSize()),
      pages_(&table.PageManager()) {
  // A temporary index switches pages_ to a manager it owns; ownPages_ keeps that manager alive for
  // as long as the index uses pages_.
  if (def.Temporary) {
    ownPages_ = std::make_unique<TKestrelTemporaryPageManager>(table.Memory());
    pages_ = ownPages_.get();
  }
  const auto keyLength = static_cast<std::size_t>(keyRef_.KeyLength());
  const int32_t room = pages_->PageSize() - btree_header::kSize;
  // The items a page can hold, plus one for the item being inserted, size gathered_ for a split.
  // For example, with 4000 bytes of room and 20 bytes per node item, 200 fit and mostItems is 201.
  const int32_t mostItems = room / (keyRef_.KeyLength() + TKestrelBTreeKeyRef::kNodeTailSize) + 1;
  key_.resize(keyLength);
  insertionKey_.resize(keyLength);
  otherKey_.resize(keyLength);
  separator_.resize(keyLength);
  item_.resize(keyLength + TKestrelBTreeKeyRef::kLeafTailSize);
  gathered_.resize(static_cast<std::size_t>(mostItems) *
                   (keyLength + TKestrelBTreeKeyRef::kLeafTailSize));
}

TKestrelBTreeIndex::~TKestrelBTreeIndex() = default;

// The pages this file reads come through here, so a page that fails its check raises an error
// before any of its items are used.
TKestrelPageHandle TKestrelBTreeIndex::GetChecked(int32_t session, int32_t pageNo) {
  TKestrelPageHandle handle = pages_->GetPage(session, pageNo);
  View(handle).Check(pageNo);
  return handle;
}

void TKestrelBTreeIndex::BuildKey(const uint8_t* record, uint8_t* key) const {
  keyRef_.BuildKey(record, key);
}

int TKestrelBTreeIndex::CompareKeys(const uint8_t* left, const uint8_t* right, int columns) const {
  return keyRef_.CompareKeys(left, right, columns);
}

// Builds both keys into key_ and otherKey_, so whatever those scratch keys held before is gone
// after this call.
int TKestrelBTreeIndex::CompareRecordKeys(const uint8_t* left, const uint8_t* right, int columns) {
  keyRef_.BuildKey(left, key_.data());
  keyRef_.BuildKey(right, otherKey_.data());
  return keyRef_.CompareKeys(key_.data(), otherKey_.data(), columns);
}

// After a commit the session can no longer roll back, so its saved root numbers are dropped.
void TKestrelBTreeIndex::CommitPages(int32_t session) {
  pages_->CommitPages(session);
  std::erase_if(savedRoots_,
                [session](const TSavedRoot& saved) { return saved.session == session; });
}

// Bumping changes_ makes every remembered path invalid, since the pages it points at may have
// reverted. RememberRoot keeps at most one entry per session, so the first match is the root as it
// was before the session's first root change.
void TKestrelBTreeIndex::RollbackPages(int32_t session) {
  ++changes_;
  pages_->RollbackPages(session);
  for (auto it = savedRoots_.begin(); it != savedRoots_.end(); ++it) {
    if (it->session == session) {
      def_.RootPageNo = it->rootPageNo;
      savedRoots_.erase(it);
      break;
    }
  }
}

// Only a session's first root change is recorded; later changes keep the older number, which is
// the one a rollback must restore.
void TKestrelBTreeIndex::RememberRoot(int32_t session) {
  for (const TSavedRoot& saved : savedRoots_) {
    if (saved.session == session) {
      return;
    }
  }
  savedRoots_.push_back({session, def_.RootPageNo});
}

// An index is empty without a root page, or when the root is a leaf with no items, which is the
// shape CollapseRoot leaves behind.
bool TKestrelBTreeIndex::IsEmpty(int32_t session) {
  if (def_.RootPageNo == -1) {
    return true;
  }
  const TKestrelPageHandle root = GetChecked(session, def_.RootPageNo);
  return View(root).IsLeaf() && View(root).ItemCount() == 0;
}

// Inserts one entry per record the record manager returns, reading forward from the start into
// record_. A table without a record manager leaves the index as it is.
void TKestrelBTreeIndex::Build(int32_t session) {
  TKestrelBaseRecordManager* records = table_.RecordManager();
  if (records == nullptr) {
    return;
  }
  record_.resize(static_cast<std::size_t>(records->RecordSize()));
  TKestrelRecordRequest request;
  request.Direction = TKestrelNavigation::kNext;
  request.AtBeginning = true;
  request.Buffer = record_.data();
  while (records->GetRecord(request) == TKestrelNavigationResult::kFound) {
    InsertKey(session, record_.data(), request.RecordID);
  }
}

// Gathers every page number first and only then frees the pages, so the walk reads no freed page.
// The old root is remembered before RootPageNo becomes -1, so a rollback can restore it, and
// changes_ invalidates remembered paths.
void TKestrelBTreeIndex::DropPages(int32_t session) {
  if (def_.RootPageNo == -1) {
    return;
  }
  std::vector<int32_t> numbers;
  CollectPages(session, def_.RootPageNo, 0, numbers);
  for (const int32_t pageNo : numbers) {
    pages_->FreePage(session, pageNo);
  }
  RememberRoot(session);
  ++changes_;
  def_.RootPageNo = -1;
}

// Collects a subtree's page numbers depth first. The depth limit turns a child link that loops
// back into an integrity error instead of endless recursion. The child numbers are copied out so
// that the page's handle goes out of scope before the descent.
void TKestrelBTreeIndex::CollectPages(int32_t session, int32_t pageNo, int level,
                                      std::vector<int32_t>& numbers) {
  if (level >= kMaxKeyPathDepth) {
    throw EKestrelException("Index integrity violated. PageNo=%d EntryNo=%d", {pageNo, -1}, 20028);
  }
  numbers.push_back(pageNo);
  std::vector<int32_t> children;
  {
    const TKestrelPageHandle handle = GetChecked(session, pageNo);
    const TKestrelBTreePage page = View(handle);
    if (page.IsLeaf()) {
      return;
    }
    for (int32_t i = 0; i < page.ItemCount(); ++i) {
      children.push_back(page.Child(i));
    }
  }
  for (const int32_t child : children) {
    CollectPages(session, child, level + 1, numbers);
  }
}

// Uniqueness.

bool TKestrelBTreeIndex::IsKeyUnique(int32_t session, const uint8_t* record) {
  // Indexes that are neither unique nor primary accept any key.
  if (!def_.Unique && !def_.Primary) {
    return true;
  }
  keyRef_.BuildKey(record, key_.data());
  TKestrelKeyPath& path = path_;
  // The kLower descent finds the first position whose key is not below key_; without a root, no
  // entry can clash.
  if (!Descend(session, TDescent::kLower, key_.data(), kAllColumns, path)) {
    return true;
  }
  // Without an equal key this is also where the key would be inserted.
  Remember(insertionPoint_, path);
  // Kept so InsertKey can confirm that the remembered point belongs to the key it is inserting.
  std::memcpy(insertionKey_.data(), key_.data(), key_.size());
  // A position past its page's last item is moved to the next entry; false means no entry lies at
  // or above key_, so the key is unique.
  if (!Settle(session, path)) {
    return true;
  }
  const bool unique = CompareEntry(session, path, key_.data(), kAllColumns) != 0;
  // The point is kept only for a unique key. With no equal entries, the first position not below
  // the key is also the position after its equals, which is where InsertKey puts a new entry. For
  // a duplicate the two positions differ, so the point is dropped.
  insertionPoint_.valid = unique;
  return unique;
}

// A remembered path is usable only if this index has not changed, the page manager's generation is
// the same and the root number is the same as when the path was taken.
bool TKestrelBTreeIndex::StillValid(const TRememberedPath& remembered) const {
  return remembered.valid && remembered.changes == changes_ &&
         remembered.pagesGeneration == pages_->Generation() &&
         remembered.rootPageNo == def_.RootPageNo;
}

void TKestrelBTreeIndex::Remember(TRememberedPath& remembered, const TKestrelKeyPath& path) {
  remembered.path.Depth = path.Depth;
  std::copy_n(path.Levels.begin(), path.Depth, remembered.path.Levels.begin());
  remembered.changes = changes_;
  remembered.pagesGeneration = pages_->Generation();
  remembered.rootPageNo = def_.RootPageNo;
  remembered.valid = true;
}

bool TKestrelBTreeIndex::IsUpdateUnique(int32_t session, const uint8_t* storedRecord,
                                        const uint8_t* newRecord) {
  // A record whose key does not change keeps its own entry, so it cannot clash with itself; only a
  // changed key is checked like a new one.
  keyRef_.BuildKey(storedRecord, otherKey_.data());
  keyRef_.BuildKey(newRecord, key_.data());
  if (keyRef_.CompareKeys(otherKey_.data(), key_.data(), kAllColumns) == 0) {
    return true;
  }
  return IsKeyUnique(session, newRecord);
}

// Inserts.

void TKestrelBTreeIndex::CreateRoot(int32_t session) {
  // The new page becomes an empty root leaf. changes_ is bumped so that remembered paths are
  // invalidated, and the previous number (-1) is saved for a rollback.
  TKestrelPageHandle root = pages_->AddPage(session);
  TKestrelBTreePage page = View(root);
  page.FormatRoot();
  ++changes_;
  RememberRoot(session);
  def_.RootPageNo = root.PageNo();
}

// An item is the key followed by the record ID's bytes. A valid insertion point for the same key,
// left by IsKeyUnique, saves the descent; otherwise kUpper places the entry after its equals,
// which keeps insertion order among equal keys. changes_ is bumped before the insert, so
// remembered paths, including the one just used, become invalid.
void TKestrelBTreeIndex::InsertKey(int32_t session, const uint8_t* record, TKestrelRecordID id) {
  keyRef_.BuildKey(record, key_.data());
  std::memcpy(item_.data(), key_.data(), key_.size());
  RecordIDToBytes(id, item_.data() + key_.size());
  if (def_.RootPageNo == -1) {
    CreateRoot(session);
  }
  TKestrelKeyPath& path = path_;
  if (StillValid(insertionPoint_) &&
      std::memcmp(insertionKey_.data(), key_.data(), key_.size()) == 0) {
    path = insertionPoint_.path;
  } else {
    Descend(session, TDescent::kUpper, key_.data(), kAllColumns, path);
  }
  ++changes_;
  InsertItem(session, path, path.Depth - 1, path.Leaf().Position);
}

// Writes the page's items into gathered_ with item placed at position, and returns the new count.
// For count 3 and position 1 the order is item 0, the new item, item 1, item 2, and 4 is returned.
int32_t TKestrelBTreeIndex::GatherItems(const TKestrelBTreePage& page, const uint8_t* item,
                                        int32_t position) {
  const auto size = static_cast<std::size_t>(page.ItemSize());
  const int32_t count = page.ItemCount();
  uint8_t* out = gathered_.data();
  std::memcpy(out, page.Item(0), static_cast<std::size_t>(position) * size);
  std::memcpy(out + static_cast<std::size_t>(position) * size, item, size);
  std::memcpy(out + static_cast<std::size_t>(position + 1) * size, page.Item(position),
              static_cast<std::size_t>(count - position) * size);
  return count + 1;
}

// Items are gathered first because the page's own items are overwritten. The left page keeps total
// / 2 items and the right page the rest, so 7 items give 3 and 4. The right page is formatted as
// the same kind, leaf or node.
void TKestrelBTreeIndex::SplitPage(TKestrelBTreePage& page, TKestrelBTreePage& right,
                                   const uint8_t* item, int32_t position) {
  const auto size = static_cast<std::size_t>(page.ItemSize());
  const int32_t total = GatherItems(page, item, position);
  const int32_t half = total / 2;
  right.Format(page.IsLeaf());
  std::memcpy(right.Item(0), gathered_.data() + static_cast<std::size_t>(half) * size,
              static_cast<std::size_t>(total - half) * size);
  right.SetItemCount(total - half);
  std::memcpy(page.Item(0), gathered_.data(), static_cast<std::size_t>(half) * size);
  page.SetItemCount(half);
}

// Both halves go into new pages linked to each other, so the root keeps its page number, as an
// index with entries requires.
void TKestrelBTreeIndex::SplitRoot(TKestrelBTreePage& root, TKestrelBTreePage& left, int32_t leftNo,
                                   TKestrelBTreePage& right, int32_t rightNo, const uint8_t* item,
                                   int32_t position) {
  const auto size = static_cast<std::size_t>(root.ItemSize());
  const bool leaf = root.IsLeaf();
  const int32_t total = GatherItems(root, item, position);
  const int32_t half = total / 2;
  left.Format(leaf);
  right.Format(leaf);
  std::memcpy(left.Item(0), gathered_.data(), static_cast<std::size_t>(half) * size);
  left.SetItemCount(half);
  std::memcpy(right.Item(0), gathered_.data() + static_cast<std::size_t>(half) * size,
              static_cast<std::size_t>(total - half) * size);
  right.SetItemCount(total - half);
  left.SetNextPageNo(rightNo);
  right.SetPrevPageNo(leftNo);
  // The root stays where it is and becomes a node over the two halves.
  root.SetLeaf(false);
  root.SetItemCount(0);
  // Item 0 of a node separates nothing, so its key is zeroed; item 1 carries the right half's
  // first key.
  std::memset(root.Item(0), 0, static_cast<std::size_t>(keyRef_.KeyLength()));
  root.SetChild(0, leftNo);
  root.SetKey(1, right.Key(0));
  root.SetChild(1, rightNo);
  root.SetItemCount(2);
}

// A page with room takes the item directly. Otherwise the split runs in two phases: first it gets
// every existing and new page the splits need, then it rewrites them from the leaf upward, passing
// a separator item to each parent.
void TKestrelBTreeIndex::InsertItem(int32_t session, TKestrelKeyPath& path, int level,
                                    int32_t position) {
  {
    TKestrelPageHandle handle = GetChecked(session, path.Levels[level].PageNo);
    TKestrelBTreePage page = View(handle);
    if (!page.IsFull()) {
      page.InsertItem(position, item_.data());
      handle.MarkModified();
      return;
    }
  }
  // Every full page from the leaf up splits. All pages the splits touch
  // are obtained first: a page that cannot be had leaves the tree as it was.
  struct TSplit {
    TKestrelPageHandle page;
    TKestrelPageHandle right;    // the new page (the root's right half)
    TKestrelPageHandle left;     // the root's new left half
    TKestrelPageHandle sibling;  // the old next page, whose back link moves
  };
  TSplit splits[kMaxKeyPathDepth];
  TKestrelPageHandle parent;
  // top ends as the highest level that splits. parent is the first ancestor with room, and it
  // stays empty when the split reaches the root.
  int top = level;
  std::vector<int32_t> added;
  try {
    // Climbs from level while pages are full. A non-root page needs one new right page and its old
    // next sibling, whose back link will point at the new page; the root needs two new pages.
    for (int current = level;; --current) {
      TSplit& split = splits[current];
      split.page = GetChecked(session, path.Levels[current].PageNo);
      const TKestrelBTreePage page = View(split.page);
      if (!page.IsFull()) {
        parent = std::move(split.page);
        top = current + 1;
        break;
      }
      top = current;
      if (current == 0) {
        split.left = pages_->AddPage(session);
        added.push_back(split.left.PageNo());
        split.right = pages_->AddPage(session);
        added.push_back(split.right.PageNo());
        break;
      }
      split.right = pages_->AddPage(session);
      added.push_back(split.right.PageNo());
      if (page.NextPageNo() != -1) {
        split.sibling = GetChecked(session, page.NextPageNo());
      }
    }
  } catch (...) {
    // Nothing has been written yet, so freeing the new pages restores the tree before the error
    // propagates.
    for (const int32_t pageNo : added) {
      pages_->FreePage(session, pageNo);
    }
    throw;
  }
  // at is the new item's position in the page being split; it starts as the leaf position.
  int32_t at = position;
  for (int current = level; current >= top; --current) {
    TSplit& split = splits[current];
    TKestrelBTreePage page = View(split.page);
    split.page.MarkModified();
    if (current == 0) {
      TKestrelBTreePage left = View(split.left);
      TKestrelBTreePage right = View(split.right);
      SplitRoot(page, left, split.left.PageNo(), right, split.right.PageNo(), item_.data(), at);
      return;
    }
    TKestrelBTreePage right = View(split.right);
    SplitPage(page, right, item_.data(), at);
    // The right page goes between page and its old next sibling in the chain.
    right.SetPrevPageNo(split.page.PageNo());
    right.SetNextPageNo(page.NextPageNo());
    if (split.sibling) {
      View(split.sibling).SetPrevPageNo(split.right.PageNo());
      split.sibling.MarkModified();
    }
    page.SetNextPageNo(split.right.PageNo());
    // The parent's new item: the right page's first key and its number.
    std::memcpy(item_.data(), right.Key(0), key_.size());
    const int32_t rightNo = split.right.PageNo();
    std::memcpy(item_.data() + key_.size(), &rightNo, 4);
    // The parent's item for this page sits at its path position, so the new item goes just after
    // it. The parent has not changed yet, so that position still holds.
    at = path.Levels[current - 1].Position + 1;
  }
  // Reached only when the loop stopped at a page with room; a root split has already returned
  // above.
  TKestrelBTreePage page = View(parent);
  page.InsertItem(at, item_.data());
  parent.MarkModified();
}

// Deletes.

void TKestrelBTreeIndex::DeleteKey(int32_t session, const uint8_t* record, TKestrelRecordID id) {
  // An entry next to the previously deleted one is tried first, and otherwise a full search for
  // (key, id) is made. A missing entry raises an error.
  keyRef_.BuildKey(record, key_.data());
  TKestrelKeyPath& path = path_;
  if (!AtNeighbourEntry(session, key_.data(), id, path) &&
      !FindEntry(session, key_.data(), id, path)) {
    throw EKestrelException("Index error: cannot delete entry. Entry not found", 20027);
  }
  ++changes_;
  // When the shape held, the leaf lost one item, so the path's item count drops by one and the
  // spot is remembered for the next delete. After a merge the path is stale and is dropped.
  if (DeleteAt(session, path)) {
    --path.Leaf().ItemCount;
    Remember(lastDeleted_, path);
  } else {
    lastDeleted_.valid = false;
  }
}

// An update that leaves the key as it was needs no index change; otherwise the entry moves by a
// delete and an insert under the same record ID.
void TKestrelBTreeIndex::UpdateKey(int32_t session, const uint8_t* oldRecord,
                                   const uint8_t* newRecord, TKestrelRecordID id) {
  keyRef_.BuildKey(oldRecord, otherKey_.data());
  keyRef_.BuildKey(newRecord, key_.data());
  if (keyRef_.CompareKeys(otherKey_.data(), key_.data(), kAllColumns) == 0) {
    return;
  }
  DeleteKey(session, oldRecord, id);
  InsertKey(session, newRecord, id);
}

// Removes the leaf item at the path's position, then merges upward for as long as each level
// leaves its parent.
bool TKestrelBTreeIndex::DeleteAt(int32_t session, TKestrelKeyPath& path) {
  const int leafLevel = path.Depth - 1;
  {
    TKestrelPageHandle handle = GetChecked(session, path.Leaf().PageNo);
    TKestrelBTreePage leaf = View(handle);
    const int32_t position = path.Leaf().Position;
    if (leaf.ItemCount() == 0) {
      throw EKestrelException("Index error: page is empty", 20025);
    }
    if (position < 0 || position >= leaf.ItemCount()) {
      throw EKestrelException("Index error: invalid position", 20068);
    }
    TKestrelPageHandle parent;
    // The separator repair applies when item 0 goes, items remain, and the leaf is not its
    // parent's first child, since a node's item 0 separates nothing. The parent is fetched before
    // the removal, so a failure leaves the leaf untouched.
    if (leafLevel > 0 && position == 0 && leaf.ItemCount() > 1 &&
        path.Levels[leafLevel - 1].Position > 0) {
      parent = GetChecked(session, path.Levels[leafLevel - 1].PageNo);
    }
    leaf.RemoveItem(position);
    handle.MarkModified();
    if (parent) {
      // The page's first key changed: so does its separator.
      View(parent).SetKey(path.Levels[leafLevel - 1].Position, leaf.Key(0));
      parent.MarkModified();
    }
  }
  // A merge always takes a page out of its parent; without one no page
  // above the leaf changed its items and the root stays as it is.
  if (leafLevel == 0 || !MergeLevel(session, path, leafLevel)) {
    return true;
  }
  // Each merge took an item from the level above, so that level may fall below half too. The root,
  // level 0, is never merged here but may collapse.
  for (int level = leafLevel - 1; level > 0; --level) {
    if (!MergeLevel(session, path, level)) {
      break;
    }
  }
  CollapseRoot(session);
  return false;
}

// Returns false for a page that is at least half full. Otherwise an empty page is unlinked and
// dropped. A page that is not the first child is appended to its previous sibling if both fit;
// failing that, it is put in front of its next sibling under the same parent if both fit;
// otherwise nothing changes.
bool TKestrelBTreeIndex::MergeLevel(int32_t session, const TKestrelKeyPath& path, int level) {
  const int32_t pageNo = path.Levels[level].PageNo;
  TKestrelPageHandle handle = GetChecked(session, pageNo);
  TKestrelBTreePage page = View(handle);
  if (!page.IsBelowHalf()) {
    return false;
  }
  TKestrelPageHandle parentHandle = GetChecked(session, path.Levels[level - 1].PageNo);
  TKestrelBTreePage parent = View(parentHandle);
  const int32_t at = path.Levels[level - 1].Position;
  const int32_t count = page.ItemCount();
  const auto size = static_cast<std::size_t>(page.ItemSize());
  const int32_t pageSize = pages_->PageSize();
  // Both pages' items plus the header must stay strictly below the page size. With 20-byte items,
  // a 32-byte header and 4096-byte pages, 203 items (4092 bytes) fit and 204 do not.
  const auto fits = [&](const TKestrelBTreePage& other) {
    return (other.ItemCount() + count) * page.ItemSize() + btree_header::kSize < pageSize;
  };
  // Siblings at one level must agree on being leaves; a mismatch means a damaged tree.
  const auto sameKind = [&](const TKestrelPageHandle& other, int32_t otherNo) {
    if (View(other).IsLeaf() != page.IsLeaf()) {
      RaiseIntegrityViolated(otherNo, -1);
    }
  };
  // Removes this page's item from the parent and frees the page, releasing its handle first so the
  // page is not held while it is freed.
  const auto leaveParent = [&] {
    parent.RemoveItem(at);
    parentHandle.MarkModified();
    handle.Release();
    pages_->FreePage(session, pageNo);
  };
  const int32_t prevNo = page.PrevPageNo();
  const int32_t nextNo = page.NextPageNo();

  if (count == 0) {
    // An empty page goes whatever its siblings hold.
    TKestrelPageHandle prev;
    TKestrelPageHandle next;
    // Both neighbours are fetched before either is written, so a failed fetch changes nothing.
    if (prevNo != -1) {
      prev = GetChecked(session, prevNo);
    }
    if (nextNo != -1) {
      next = GetChecked(session, nextNo);
    }
    if (prev) {
      View(prev).SetNextPageNo(nextNo);
      prev.MarkModified();
    }
    if (next) {
      View(next).SetPrevPageNo(prevNo);
      next.MarkModified();
    }
    leaveParent();
    return true;
  }

  if (at > 0) {
    const int32_t siblingNo = parent.Child(at - 1);
    TKestrelPageHandle sibling = GetChecked(session, siblingNo);
    sameKind(sibling, siblingNo);
    TKestrelBTreePage previous = View(sibling);
    if (fits(previous)) {
      TKestrelPageHandle next;
      if (nextNo != -1) {
        next = GetChecked(session, nextNo);
      }
      if (!page.IsLeaf()) {
        // Item 0 becomes an inner item: it takes the separator above it.
        page.SetKey(0, parent.Key(at));
      }
      // The page's items follow the sibling's, and the sibling takes over the page's next link.
      // The next page was fetched before these writes.
      std::memcpy(previous.Item(previous.ItemCount()), page.Item(0),
                  static_cast<std::size_t>(count) * size);
      previous.SetItemCount(previous.ItemCount() + count);
      previous.SetNextPageNo(nextNo);
      sibling.MarkModified();
      if (next) {
        View(next).SetPrevPageNo(siblingNo);
        next.MarkModified();
      }
      leaveParent();
      return true;
    }
  }

  // Reached when there is no previous sibling or when the two did not fit.
  if (at + 1 < parent.ItemCount()) {
    const int32_t siblingNo = parent.Child(at + 1);
    TKestrelPageHandle sibling = GetChecked(session, siblingNo);
    sameKind(sibling, siblingNo);
    TKestrelBTreePage following = View(sibling);
    if (fits(following)) {
      TKestrelPageHandle prev;
      if (prevNo != -1) {
        prev = GetChecked(session, prevNo);
      }
      // As above, the following page's item 0 becomes an inner item and takes its separator,
      // before the items shift.
      if (!following.IsLeaf()) {
        following.SetKey(0, parent.Key(at + 1));
      }
      const int32_t followingCount = following.ItemCount();
      // memmove is needed because source and destination overlap: the following page's items move
      // up by count to make room in front.
      std::memmove(following.Item(count), following.Item(0),
                   static_cast<std::size_t>(followingCount) * size);
      std::memcpy(following.Item(0), page.Item(0), static_cast<std::size_t>(count) * size);
      following.SetItemCount(followingCount + count);
      // The following page now starts lower: its separator moves down to
      // its new first key (for a node, the separator of the page it took
      // in).
      std::memcpy(separator_.data(), page.IsLeaf() ? following.Key(0) : parent.Key(at),
                  separator_.size());
      parent.SetKey(at + 1, separator_.data());
      following.SetPrevPageNo(prevNo);
      sibling.MarkModified();
      if (prev) {
        View(prev).SetNextPageNo(siblingNo);
        prev.MarkModified();
      }
      leaveParent();
      return true;
    }
  }
  // Neither sibling can take the page, so it stays below half.
  return false;
}

// Shrinks a node root with one child by copying that child into the root page, so the root number
// stays. The loop repeats because the copied child may itself be a one-child node, and it is
// bounded by the depth limit.
void TKestrelBTreeIndex::CollapseRoot(int32_t session) {
  for (int guard = 0; guard < kMaxKeyPathDepth; ++guard) {
    TKestrelPageHandle rootHandle = GetChecked(session, def_.RootPageNo);
    TKestrelBTreePage root = View(rootHandle);
    if (root.IsLeaf() || root.ItemCount() > 1) {
      return;
    }
    // A node root with no items becomes an empty root leaf, the empty-index shape that IsEmpty
    // recognises.
    if (root.ItemCount() == 0) {
      root.Format(true);
      root.SetRoot(true);
      rootHandle.MarkModified();
      return;
    }
    const int32_t childNo = root.Child(0);
    {
      TKestrelPageHandle childHandle = GetChecked(session, childNo);
      const TKestrelBTreePage child = View(childHandle);
      root.SetLeaf(child.IsLeaf());
      std::memcpy(root.Item(0), child.Item(0),
                  static_cast<std::size_t>(child.ItemCount()) * child.ItemSize());
      root.SetItemCount(child.ItemCount());
      // The root has no siblings, so the child's chain links are not carried over.
      root.SetPrevPageNo(-1);
      root.SetNextPageNo(-1);
      root.SetRoot(true);
      rootHandle.MarkModified();
    }
    // The child is freed only after its handle's scope has ended.
    pages_->FreePage(session, childNo);
  }
}

// The factory.

TKestrelTableIndexFactory BTreeIndexFactory() {
  // Each call of the returned factory opens a B-tree index over the given definition and table,
  // owned by the caller.
  return
      [](TKestrelIndexDef& def, TKestrelTableData& table) -> std::unique_ptr<TKestrelTableIndex> {
        return std::make_unique<TKestrelBTreeIndex>(def, table);
      };
}

}  // namespace kestrel
