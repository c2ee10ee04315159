// The query component's shell: its SQL and parameters, handed to the
// statement processor it runs them through.

#include <gtest/gtest.h>

#include "kestrel/components/kestrel_query.h"
#include "kestrel/components/tests/table_fixture.h"

namespace kestrel::test {
namespace {

std::string QueryError(const std::function<void()>& call) {
  try {
    call();
  } catch (const EKestrelException& error) {
    return error.Text() + " #" + std::to_string(error.NativeError());
  }
  return "";
}

TEST(KestrelQuery, ParametersAreRebuiltKeepingSurvivingValues) {
  TKestrelQuery query;
  EXPECT_TRUE(query.ParamCheck());
  EXPECT_FALSE(query.RequestLive());
  query.SetSQL({"SELECT * FROM T WHERE A = :alpha", "AND B = :beta OR C = :alpha"});
  ASSERT_EQ(query.Params().size(), 2u);
  EXPECT_EQ(query.Params()[0].Name, "alpha");
  EXPECT_EQ(query.Params()[1].Name, "beta");
  query.FindParam("ALPHA")->Value = dataset::Variant::FromInteger(4);
  query.SetSQL({"SELECT * FROM T WHERE B = :gamma AND A = :Alpha"});
  ASSERT_EQ(query.Params().size(), 2u);
  EXPECT_EQ(query.Params()[0].Name, "gamma");
  EXPECT_FALSE(query.Params()[0].Bound());
  EXPECT_EQ(query.Params()[1].Name, "Alpha");
  EXPECT_EQ(query.Params()[1].Value.ToInteger(), 4);
}

TEST(KestrelQuery, WithoutSqlNothingRunsAndAFailureLeavesItClosed) {
  TKestrelQuery query;
  EXPECT_EQ(QueryError([&] { query.ExecSQL(); }), "No SQL statement available #20034");
  query.SetSQL({" "});
  EXPECT_EQ(QueryError([&] { query.Prepare(); }), "No SQL statement available #30142");
  query.SetSQL({"DELETE FROM NO_SUCH_QUERY_TABLE"});
  EXPECT_NE(QueryError([&] { query.ExecSQL(); }), "");
  EXPECT_NE(QueryError([&] { query.Open(); }), "");
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(query.RowsAffected(), 0) << "prepared: the processor's count";
}

class KestrelQueryTable : public TableTest {};

TEST_F(KestrelQueryTable, ExecSQLRunsTheTextWithItsParameters) {
  std::unique_ptr<TKestrelTable> people = People();
  AddPerson(*people, 1, "a", 1.0);
  AddPerson(*people, 2, "b", 2.0);
  AddPerson(*people, 3, "c", 2.0);
  people->Close();
  const std::string table = people->TableName();
  TKestrelQuery query;
  query.SetSQL({"UPDATE " + table + " SET NAME = :name", "WHERE PRICE = :price"});
  query.FindParam("name")->Value = dataset::Variant::FromString("x");
  // An unbound parameter is NULL: nothing equals it.
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 0);
  query.FindParam("price")->Value = dataset::Variant::FromDouble(2.0);
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 2);
  query.Unprepare();
  EXPECT_EQ(query.RowsAffected(), 2) << "remembered after the processor is gone";
  // A statement without a result cannot open the dataset.
  EXPECT_NE(QueryError([&] { query.Open(); }), "");
  EXPECT_FALSE(query.Active());

  TKestrelQuery check;
  check.SetSQL({"SELECT ID FROM " + table + " WHERE NAME = 'x' ORDER BY ID"});
  check.Open();
  std::vector<int> ids;
  for (check.First(); !check.Eof(); check.Next()) {
    ids.push_back(check.Fields(0).AsInteger());
  }
  EXPECT_EQ(ids, (std::vector<int>{2, 3}));
}

}  // namespace
}  // namespace kestrel::test
