// Changes of many records at once: DeleteRecords takes every record with
// its keys or, when an index fails, none; AppendFields gives every stored
// record new fields in place, keeping record IDs and index pages.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kestrel/storage/btree/btree_index.h"
#include "kestrel/storage/records/database_data.h"
#include "kestrel/storage/tests/kestrel_test_util.h"

namespace kestrel {
namespace {

using DT = TKestrelDataType;
// Every change and index call runs in this session, so ChangedPageCount(kSession) shows whether an
// operation left pages pending.
constexpr int32_t kSession = 5;

// A B-tree index whose key deletes fail once a budget is spent.
class FailingDeletes : public TKestrelBTreeIndex {
 public:
  FailingDeletes(TKestrelIndexDef& def, TKestrelTableData& table, int& budget)
      : TKestrelBTreeIndex(def, table), budget_(budget) {}
  // The budget counts key deletes across all indexes. Budget n lets n deletes through and throws
  // on the next one. Starting from -1, the count only moves further from 0.
  void DeleteKey(int32_t session, const uint8_t* record, TKestrelRecordID id) override {
    if (budget_-- == 0) {
      throw EKestrelException("Index page lost", 1);
    }
    TKestrelBTreeIndex::DeleteKey(session, record, id);
  }

 private:
  // This is a reference to the fixture's budget, so a test can arm or disarm the failure after the
  // indexes exist.
  int& budget_;
};

// Single and batch notices are stored apart, so a test can require that a bulk delete reports
// exactly one batch and no single IDs.
class RecordingClient : public TKestrelTableClient {
 public:
  void RecordDeleted(TKestrelRecordID id) override { single.push_back(id); }
  void RecordsDeleted(const std::vector<TKestrelRecordID>& ids) override { batches.push_back(ids); }
  std::vector<TKestrelRecordID> single;
  std::vector<std::vector<TKestrelRecordID>> batches;
};

class BulkChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    // Eight fields: one more makes the null bitmap a byte longer.
    fields_.AddField("ID", DT::kInteger);
    fields_.AddField("QTY", DT::kInteger);
    fields_.AddField("NAME", DT::kVarchar, 6);
    for (const char* name : {"F4", "F5", "F6", "F7"}) {
      fields_.AddField(name, DT::kInteger);
    }
    fields_.AddField("NOTE", DT::kMemo);
    // BY_ID is declared first, which fixes the order in which each record's keys are removed.
    AddIndex("BY_ID", "ID", true);
    AddIndex("BY_QTY", "QTY", false);
    table_ = &database_.CreateTableData("T", 64);
    table_->CreateTable(fields_, indexes_, TKestrelConstraintDefs());
  }
  void AddIndex(const std::string& name, const std::string& field, bool unique) {
    auto* index = static_cast<TKestrelIndexDef*>(indexes_.AddCreated());
    index->Name = name;
    index->Unique = unique;
    index->SetColumnCount(1);
    index->Columns[0]->FieldName = field;
  }
  void Put(std::vector<uint8_t>& record, const char* field, int32_t value) {
    const TKestrelFieldDef& def = *table_->FieldDefs().Find(field);
    // The value's 4 bytes go at the field's data offset, and its null flag is cleared so the value
    // counts.
    std::memcpy(record.data() + def.DataOffset(), &value, 4);
    SetFieldNull(record.data(), table_->FieldDefs().IndexOf(field), false);
  }
  // Record i: ID i, QTY i mod 7, NAME "n<i>", F7 i * 3 when i is even
  // (NULL otherwise), NOTE "memo <i>" for every fifth.
  TKestrelRecordID Insert(int32_t i) {
    std::vector<uint8_t> record(static_cast<std::size_t>(table_->RecordSize()));
    table_->InitRecord(record.data(), true, true);
    Put(record, "ID", i);
    Put(record, "QTY", i % 7);
    const std::string name = "n" + std::to_string(i);
    std::memcpy(record.data() + table_->FieldDefs().Find("NAME")->DataOffset(), name.c_str(),
                name.size() + 1);
    // Field 2 is NAME; clearing its flag makes the string just copied visible.
    SetFieldNull(record.data(), 2, false);
    if (i % 2 == 0) {
      Put(record, "F7", i * 3);
    }
    if (i % 5 == 0) {
      TKestrelBlobValue memo;
      const std::string text = "memo " + std::to_string(i);
      memo.ValueLength = static_cast<int64_t>(text.size());
      memo.StoredBytes.assign(text.begin(), text.end());
      // Field 7 is NOTE. Each memo takes blob blocks, which the delete tests follow through
      // LiveBlobBlocks.
      table_->WriteBlob(record.data(), 7, memo);
    }
    TKestrelRecordID id;
    EXPECT_TRUE(table_->InsertRecord(record.data(), id, kSession));
    return id;
  }
  std::vector<uint8_t> Stored(TKestrelRecordID id) {
    std::vector<uint8_t> record(static_cast<std::size_t>(table_->RecordSize()));
    TKestrelRecordRequest request;
    request.RecordID = id;
    request.Buffer = record.data();
    // The read goes straight to the record manager, so it sees the stored bytes without any index.
    EXPECT_EQ(table_->RecordManager()->GetRecord(request), TKestrelNavigationResult::kFound);
    return record;
  }
  TKestrelVariant Value(const std::vector<uint8_t>& record, const char* field) {
    const int fieldNo = table_->FieldDefs().IndexOf(field);
    return FieldValue(record.data(), fieldNo, *table_->FieldDefs().Items(fieldNo));
  }
  // Every index: checked, one entry per stored record, each entry's key the
  // key of its record as the record reads now.
  void ExpectIndexesMatchRecords() {
    TKestrelIndexManager& manager = table_->IndexManager();
    for (int i = 0; i < manager.IndexDefs().Count(); ++i) {
      TKestrelTableIndex& index = manager.IndexByID(manager.IndexDefs().Items(i)->ObjectID);
      index.CheckIntegrity(kSession);
      std::vector<uint8_t> entryKey(static_cast<std::size_t>(index.KeyLength()));
      std::vector<uint8_t> recordKey(entryKey.size());
      int64_t entries = 0;
      TKestrelKeyPath path;
      for (bool more = index.FirstEntry(kSession, path); more;
           more = index.NextEntry(kSession, path)) {
        ++entries;
        index.EntryKey(kSession, path, entryKey.data());
        // The key rebuilt from the record the entry points to must equal the entry's key. An entry
        // left on a deleted or rewritten record fails here.
        index.BuildKey(Stored(index.EntryRecordID(kSession, path)).data(), recordKey.data());
        EXPECT_EQ(entryKey, recordKey) << manager.IndexDefs().Items(i)->Name;
      }
      // Matching the entry count to the record count catches keys that were left behind or lost.
      EXPECT_EQ(entries, table_->GetRecordCount()) << manager.IndexDefs().Items(i)->Name;
    }
  }

  // -1 keeps every delete working until a test sets a budget.
  int budget_ = -1;
  TKestrelMemoryManager memory_;
  // Every index the database creates is a FailingDeletes sharing budget_. budget_ is declared
  // earlier, so it exists before the database does.
  TKestrelMemoryDatabaseData database_{
      memory_, [this](TKestrelIndexDef& def, TKestrelTableData& table) {
        return std::make_unique<FailingDeletes>(def, table, budget_);
      }};
  TKestrelFieldDefs fields_;
  TKestrelIndexDefs indexes_;
  TKestrelTableData* table_ = nullptr;
};

TEST_F(BulkChanges, DeleteRecordsTakesRecordsKeysAndBlobsAndTellsEachClientOnce) {
  std::vector<TKestrelRecordID> ids;
  for (int32_t i = 0; i < 300; ++i) {
    ids.push_back(Insert(i));
  }
  RecordingClient client;
  table_->OpenClient(&client);
  const int64_t blobs = table_->LiveBlobBlocks();
  // Out of order, one twice, one that does not exist.
  std::vector<TKestrelRecordID> doomed;
  // i runs 299, 296, ..., 101: 67 records. The repeated ids[101] and the missing ID 5000 must not
  // add to that count.
  for (int32_t i = 299; i >= 100; i -= 3) {
    doomed.push_back(ids[static_cast<std::size_t>(i)]);
  }
  doomed.push_back(ids[101]);
  doomed.push_back(TKestrelRecordID{5000, 0});
  table_->DeleteRecords(doomed, kSession);

  EXPECT_EQ(table_->GetRecordCount(), 300 - 67);
  ASSERT_EQ(client.batches.size(), 1u);
  EXPECT_TRUE(client.single.empty());
  const std::vector<TKestrelRecordID>& told = client.batches.front();
  ASSERT_EQ(told.size(), 67u);
  // The batch comes back sorted by record number with duplicates removed, so record 101 leads.
  for (std::size_t i = 1; i < told.size(); ++i) {
    EXPECT_LT(told[i - 1].RecordNo, told[i].RecordNo);
  }
  EXPECT_EQ(told.front().RecordNo, ids[101].RecordNo);
  for (int32_t i = 0; i < 300; ++i) {
    // A record is gone exactly when it was on the 299-down-by-3 walk, which stops at 101.
    const bool gone = i > 100 && (299 - i) % 3 == 0;
    EXPECT_EQ(table_->RecordManager()->RecordExists(ids[static_cast<std::size_t>(i)]), !gone) << i;
  }
  // Every fifth record had a memo: those deleted gave their blocks back.
  int64_t freed = 0;
  // This counts the told IDs whose RecordNo is a multiple of five, the records Insert gave a memo,
  // one block each.
  for (const TKestrelRecordID id : told) {
    freed += id.RecordNo % 5 == 0 ? 1 : 0;
  }
  EXPECT_GT(freed, 0);
  EXPECT_EQ(table_->LiveBlobBlocks(), blobs - freed);
  ExpectIndexesMatchRecords();
  // Zero changed pages means the delete committed everything it touched in the session.
  EXPECT_EQ(table_->PageManager().ChangedPageCount(kSession), 0);
  table_->CloseClient(&client);
}

TEST_F(BulkChanges, AFailingIndexLeavesEveryRecordAndKey) {
  std::vector<TKestrelRecordID> ids;
  for (int32_t i = 0; i < 200; ++i) {
    ids.push_back(Insert(i));
  }
  RecordingClient client;
  table_->OpenClient(&client);
  const int64_t blobs = table_->LiveBlobBlocks();
  const std::vector<TKestrelRecordID> doomed(ids.begin() + 20, ids.begin() + 180);
  // Two indexes, each record's keys in turn: the second index fails on
  // the 76th record, after 75 records lost both keys and the 76th its first.
  budget_ = 151;
  test::ExpectKestrelError([&] { table_->DeleteRecords(doomed, kSession); }, "Index page lost", 1);
  // Disarm the failure so the repeat delete below can finish.
  budget_ = -1;
  // No record, notice or blob block changed, and the keys already removed from the first 75
  // records are back in both indexes.
  EXPECT_EQ(table_->GetRecordCount(), 200);
  EXPECT_TRUE(client.batches.empty());
  EXPECT_TRUE(client.single.empty());
  EXPECT_EQ(table_->LiveBlobBlocks(), blobs);
  ExpectIndexesMatchRecords();
  EXPECT_EQ(table_->PageManager().ChangedPageCount(kSession), 0);
  // The same delete goes through once the index works.
  table_->DeleteRecords(doomed, kSession);
  // 200 records minus the 160 in ids[20..179] leaves 40.
  EXPECT_EQ(table_->GetRecordCount(), 40);
  ExpectIndexesMatchRecords();
  table_->CloseClient(&client);
}

TEST_F(BulkChanges, AppendedFieldsReachEveryRecordInPlace) {
  std::vector<TKestrelRecordID> ids;
  for (int32_t i = 0; i < 150; ++i) {
    ids.push_back(Insert(i));
  }
  // Holes among the slots.
  std::vector<TKestrelRecordID> doomed;
  // i runs 3, 7, ..., 147: 37 deleted records spread among the slots.
  for (int32_t i = 3; i < 150; i += 4) {
    doomed.push_back(ids[static_cast<std::size_t>(i)]);
  }
  table_->DeleteRecords(doomed, kSession);
  const int32_t oldSize = table_->RecordSize();
  const int64_t pages = table_->PageManager().GetUsedPageCount();

  TKestrelFieldDefs added;
  // EXTRA and RATE carry defaults; LABEL has none, so stored records get it as NULL.
  added.AddField("EXTRA", DT::kInteger)->DefaultValue.SetAsInteger(42);
  added.AddField("LABEL", DT::kVarchar, 5);
  added.AddField("RATE", DT::kDouble)->DefaultValue.SetAsDouble(0.5);
  ASSERT_TRUE(table_->AppendFields(added, nullptr));

  EXPECT_EQ(table_->FieldDefs().Count(), 11);
  // One more bitmap byte and the three fields at the end.
  EXPECT_EQ(table_->RecordSize(),
            oldSize + 1 + 4 + table_->FieldDefs().Find("LABEL")->DataSize() + 8);
  EXPECT_EQ(table_->FieldDefs().Find("EXTRA")->DataOffset(), oldSize + 1);
  EXPECT_EQ(table_->PageManager().GetUsedPageCount(), pages) << "the index pages are kept";
  // 150 records minus the 37 deleted leaves 113.
  EXPECT_EQ(table_->GetRecordCount(), 150 - 37);
  for (int32_t i = 0; i < 150; ++i) {
    const TKestrelRecordID id = ids[static_cast<std::size_t>(i)];
    if (i % 4 == 3) {
      EXPECT_FALSE(table_->RecordManager()->RecordExists(id));
      continue;
    }
    const std::vector<uint8_t> record = Stored(id);
    EXPECT_EQ(Value(record, "ID").AsLargeInt(), i);
    EXPECT_EQ(Value(record, "QTY").AsLargeInt(), i % 7);
    EXPECT_EQ(Value(record, "NAME").AsString(), "n" + std::to_string(i));
    EXPECT_TRUE(Value(record, "F4").IsNull());
    EXPECT_EQ(Value(record, "F7").IsNull(), i % 2 != 0);
    if (i % 2 == 0) {
      EXPECT_EQ(Value(record, "F7").AsLargeInt(), i * 3);
    }
    EXPECT_EQ(Value(record, "EXTRA").AsLargeInt(), 42);
    EXPECT_TRUE(Value(record, "LABEL").IsNull());
    EXPECT_EQ(Value(record, "RATE").AsDouble(), 0.5);
    const std::string memo = i % 5 == 0 ? "memo " + std::to_string(i) : "";
    // Each record's memo length must survive the rewrite: "memo <i>" for every fifth record, 0 for
    // the rest.
    EXPECT_EQ(table_->OpenBlob(record.data(), 7).ValueLength, static_cast<int64_t>(memo.size()))
        << i;
  }
  ExpectIndexesMatchRecords();
  // New records take the new layout, and the unique index still answers.
  Insert(1000);
  std::vector<uint8_t> record(static_cast<std::size_t>(table_->RecordSize()));
  table_->InitRecord(record.data(), true, true);
  // InitRecord fills in the appended field's default.
  EXPECT_EQ(Value(record, "EXTRA").AsLargeInt(), 42);
  Put(record, "ID", 4);
  TKestrelTableIndex& byId =
      table_->IndexManager().IndexByID(table_->IndexManager().IndexDefs().Find("BY_ID")->ObjectID);
  // ID 4 is still stored (4 % 4 is 0, not 3), so its key is taken.
  EXPECT_FALSE(byId.IsKeyUnique(kSession, record.data()));
  Put(record, "ID", 3);
  EXPECT_TRUE(byId.IsKeyUnique(kSession, record.data())) << "record 3 was deleted";
  ExpectIndexesMatchRecords();
}

// Each refusal must return false and leave the field count at 8 and the record size unchanged.
TEST_F(BulkChanges, AppendFieldsRefusesWhatNeedsACopyAndChangesNothing) {
  for (int32_t i = 0; i < 20; ++i) {
    Insert(i);
  }
  const int32_t size = table_->RecordSize();
  struct Case {
    const char* what;
    DT type;
    const char* name;
    bool otherClient;
  };
  const Case cases[] = {
      {"a BLOB field", DT::kBlob, "B", false},
      {"an auto-increment field", DT::kAutoInc, "A", false},
      {"a name the table has", DT::kInteger, "qty", false},
      {"another client open", DT::kInteger, "X", true},
  };
  for (const Case& c : cases) {
    TKestrelFieldDefs added;
    added.AddField(c.name, c.type);
    RecordingClient other;
    if (c.otherClient) {
      // Another open client is enough to refuse the change.
      table_->OpenClient(&other);
    }
    EXPECT_FALSE(table_->AppendFields(added, nullptr)) << c.what;
    if (c.otherClient) {
      table_->CloseClient(&other);
    }
    EXPECT_EQ(table_->FieldDefs().Count(), 8) << c.what;
    EXPECT_EQ(table_->RecordSize(), size) << c.what;
  }
  // A default that does not convert fails before any record changes.
  TKestrelFieldDefs added;
  // The default is converted before any record is touched, so the throw leaves the definitions and
  // record 7's data as they were.
  added.AddField("N", DT::kInteger)->DefaultValue.SetAsString("not a number");
  EXPECT_ANY_THROW(table_->AppendFields(added, nullptr));
  EXPECT_EQ(table_->FieldDefs().Count(), 8);
  EXPECT_EQ(table_->RecordSize(), size);
  EXPECT_EQ(Value(Stored(TKestrelRecordID{7, 0}), "NAME").AsString(), "n7");
  ExpectIndexesMatchRecords();
}

}  // namespace
}  // namespace kestrel
