// The join's choice of the side it probes when no index decides: the side
// with more rows is probed, and a table of a database kept on disk with
// variable-length text fields counts five times its rows. The choice shows
// in the order of the joined rows: they follow the side that is scanned.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrel/engine/engine.h"
#include "kestrel/engine/session.h"
#include "kestrel/sql/operators/join_operator.h"
#include "kestrel/sql/operators/table_operator.h"
#include "kestrel/storage/records/table_data.h"

namespace kestrel::test {
namespace {

// A database that is neither the memory database nor a temporary one, as
// a database kept on disk is; its tables hold their rows like memory
// tables do.
class TDiskLikeDatabase : public TKestrelDatabaseData {
 public:
  TDiskLikeDatabase() : TKestrelDatabaseData("JS_DISK") {}
  TKestrelTableData& CreateTableData(const std::string& tableName, int32_t allocBy) override {
    return AddTable(std::make_unique<TKestrelMemoryTableData>(*this, tableName, allocBy));
  }
};

class JoinSideTest : public ::testing::Test {
 protected:
  JoinSideTest() {
    context_.Session = &TKestrelEngine::Instance().DefaultSession().LocalSession();
    context_.TempDatabase = &TKestrelEngine::Instance().TempDatabase();
  }
  ~JoinSideTest() override {
    for (auto& [database, name] : created_) {
      TKestrelLocalCursor cursor(*database, *context_.Session, name);
      cursor.DeleteTable();
    }
  }

  // A table of key values K, with a text field S of the given type.
  void MakeTable(TKestrelDatabaseData& database, const std::string& name, TKestrelDataType textType,
                 const std::vector<int>& keys) {
    TKestrelFieldDefs fields;
    fields.AddField("K", TKestrelDataType::kInteger);
    fields.AddField("S", textType, 10);
    TKestrelLocalCursor cursor(database, *context_.Session, name);
    cursor.CreateTable(fields, TKestrelIndexDefs(), TKestrelConstraintDefs());
    created_.emplace_back(&database, name);
    cursor.OpenTable();
    for (int key : keys) {
      cursor.InitRecord(true);
      TKestrelVariant number;
      number.SetAsInteger(key);
      cursor.SetFieldValue(0, number);
      TKestrelVariant text;
      text.SetAsString("s" + std::to_string(key));
      cursor.SetFieldValue(1, text);
      ASSERT_TRUE(cursor.Post(true));
    }
    cursor.CloseTable();
  }

  // The K values of "SELECT * FROM JS_A JOIN JS_B ON JS_A.K = JS_B.K", in
  // the order the join produced them.
  std::vector<int> JoinedKeys(TKestrelDatabaseData& aDatabase) {
    TKestrelDatabaseData& memory = TKestrelEngine::Instance().MemoryDatabase();
    auto left = std::make_unique<TKestrelAOTable>(context_, aDatabase, false, false, "", "JS_A");
    auto right = std::make_unique<TKestrelAOTable>(context_, memory, false, false, "", "JS_B");
    TKestrelFields leftKeys;
    leftKeys.push_back(ColumnItem("JS_A", "K"));
    TKestrelFields rightKeys;
    rightKeys.push_back(ColumnItem("JS_B", "K"));
    TKestrelAOJoin join(context_, std::move(left), leftKeys, rightKeys, false,
                        TKestrelJoinKind::kInner, std::move(right));
    TKestrelFields all;
    join.SetSelectList(all, false);
    join.Prepare();
    join.Execute(true);
    std::unique_ptr<TKestrelLocalCursor> rows = join.OpenResultCursor();
    std::vector<int> keys;
    for (auto found = rows->First(); found == TKestrelNavigationResult::kFound;
         found = rows->Next()) {
      keys.push_back(rows->FieldValue(rows->Projection()[0]).AsInteger());
    }
    return keys;
  }

  TKestrelAOContext context_;
  TDiskLikeDatabase disk_;
  std::vector<std::pair<TKestrelDatabaseData*, std::string>> created_;
};

struct TSideCase {
  bool onDisk;
  TKestrelDataType textType;
  std::vector<int> expected;
};

TEST_F(JoinSideTest, DiskTablesWithVarcharFieldsWeighFiveTimesTheirRows) {
  // JS_A holds 3 rows, JS_B 5: JS_B is probed and the rows follow JS_A's
  // order (3, 1, 2), unless JS_A weighs 3 * 5 = 15; then JS_A is probed and
  // the rows follow JS_B's order (1, 2, 3).
  const std::vector<TSideCase> cases = {
      {false, TKestrelDataType::kVarchar, {3, 1, 2}},
      {true, TKestrelDataType::kChar, {3, 1, 2}},
      {true, TKestrelDataType::kVarchar, {1, 2, 3}},
      {true, TKestrelDataType::kWideVarchar, {1, 2, 3}},
  };
  TKestrelDatabaseData& memory = TKestrelEngine::Instance().MemoryDatabase();
  for (const TSideCase& sideCase : cases) {
    TKestrelDatabaseData& aDatabase =
        sideCase.onDisk ? static_cast<TKestrelDatabaseData&>(disk_) : memory;
    MakeTable(aDatabase, "JS_A", sideCase.textType, {3, 1, 2});
    MakeTable(memory, "JS_B", TKestrelDataType::kVarchar, {1, 2, 3, 4, 5});
    EXPECT_EQ(JoinedKeys(aDatabase), sideCase.expected)
        << "disk " << sideCase.onDisk << ", type " << static_cast<int>(sideCase.textType);
    for (auto& [database, name] : created_) {
      TKestrelLocalCursor cursor(*database, *context_.Session, name);
      cursor.DeleteTable();
    }
    created_.clear();
  }
}

TEST_F(JoinSideTest, WeightCountsRowsAndTheDiskVarcharRule) {
  MakeTable(disk_, "JS_A", TKestrelDataType::kVarchar, {1, 2});
  MakeTable(TKestrelEngine::Instance().MemoryDatabase(), "JS_B", TKestrelDataType::kVarchar,
            {1, 2});
  TKestrelLocalCursor onDisk(disk_, *context_.Session, "JS_A");
  onDisk.OpenTable();
  EXPECT_EQ(JoinSideWeight(onDisk), 10);
  onDisk.CloseTable();
  TKestrelLocalCursor inMemory(TKestrelEngine::Instance().MemoryDatabase(), *context_.Session,
                               "JS_B");
  inMemory.OpenTable();
  EXPECT_EQ(JoinSideWeight(inMemory), 2);
  inMemory.CloseTable();
}

}  // namespace
}  // namespace kestrel::test
