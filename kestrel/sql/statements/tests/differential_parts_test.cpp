// The parts of the differential test that its counts rest on: a query is
// made again from its seed and number alone (a crashed worker's query is
// described so), outcomes travel by name, a query is of the expected
// groups only when every group it has is listed, and the counts land
// under each of a query's groups.

#include <gtest/gtest.h>

#include <string>

#include "kestrel/sql/statements/tests/differential/differential_features.h"
#include "kestrel/sql/statements/tests/differential/differential_run.h"

namespace kestrel::test {
namespace {

// Sets one bit per listed feature, at the feature's enum value; an empty list gives the empty set,
// and a listed duplicate sets the same bit once.
FeatureSet Of(std::initializer_list<Feature> features) {
  FeatureSet set;
  for (const Feature feature : features) {
    set.set(static_cast<std::size_t>(feature));
  }
  return set;
}

TEST(DifferentialParts, AQueryIsMadeAgainFromItsSeedAndNumber) {
  int differentTexts = 0;
  // Each of 200 query numbers is made twice under seed 7, and the two makings must match in both
  // texts, the order flag and the groups.
  for (int64_t q = 0; q < 200; ++q) {
    bool ordered = false;
    // The two flags start opposite, so the equality check below passes only if each call writes
    // its flag.
    bool orderedAgain = true;
    FeatureSet features;
    FeatureSet featuresAgain;
    const Sql sql = DifferentialQuery(7, q, ordered, features);
    const Sql again = DifferentialQuery(7, q, orderedAgain, featuresAgain);
    EXPECT_EQ(sql.k, again.k);
    EXPECT_EQ(sql.s, again.s);
    EXPECT_EQ(ordered, orderedAgain);
    EXPECT_EQ(features, featuresAgain);
    // Every query must draw at least one group, or its outcome would be counted nowhere.
    EXPECT_TRUE(features.any()) << sql.k;
    bool otherOrdered = false;
    // Reuses features as output for seed 8 once its checks are done, counting the queries whose
    // Kestrel text differs from seed 7's.
    differentTexts += DifferentialQuery(8, q, otherOrdered, features).k != sql.k ? 1 : 0;
    EXPECT_EQ(TablesDirectives(DifferentialTables(7, q)),
              TablesDirectives(DifferentialTables(7, q)));
  }
  // A few of the 200 may match by chance, such as short queries, so the test asks for more than
  // 190 rather than all.
  EXPECT_GT(differentTexts, 190) << "another seed, other queries";
}

TEST(DifferentialParts, OutcomesTravelByName) {
  for (std::size_t o = 0; o < kOutcomeCount; ++o) {
    Outcome back = Outcome::kCount;
    // Every outcome, from its number, must go to a name and back to the same outcome.
    ASSERT_TRUE(OutcomeFromName(OutcomeName(static_cast<Outcome>(o)), back));
    EXPECT_EQ(back, static_cast<Outcome>(o));
  }
  Outcome outcome = Outcome::kSame;
  EXPECT_FALSE(OutcomeFromName("maybe", outcome));
}

TEST(DifferentialParts, OnlyAQueryOfListedGroupsIsExpectedToAgree) {
  EXPECT_TRUE(OnlyExpected(Of({})));
  EXPECT_TRUE(OnlyExpected(Of({Feature::kSingleTable, Feature::kPredicates, Feature::kUnion})));
  // With the single-table group held fixed, the pair is of expected groups only exactly when the
  // added group is expected.
  for (std::size_t f = 0; f < kFeatureCount; ++f) {
    const auto feature = static_cast<Feature>(f);
    EXPECT_EQ(OnlyExpected(Of({Feature::kSingleTable, feature})), ExpectedToAgree(feature))
        << FeatureName(feature);
  }
  EXPECT_FALSE(ExpectedToAgree(Feature::kCase)) << "the engine refuses CASE";
}

TEST(DifferentialParts, EachGroupOfAQueryCountsItsOutcome) {
  FeatureTally tally;
  // This query has two groups, so its crash lands under each group, while the total below counts
  // it once.
  tally.Add(Of({Feature::kSingleTable, Feature::kFromSubquery}), Outcome::kCrash);
  tally.Add(Of({Feature::kSingleTable}), Outcome::kSame);
  tally.Add(Of({Feature::kFromSubquery}), Outcome::kDifferent);
  EXPECT_EQ(tally.Count(Feature::kSingleTable, Outcome::kSame), 1);
  EXPECT_EQ(tally.Count(Feature::kSingleTable, Outcome::kCrash), 1);
  EXPECT_EQ(tally.Count(Feature::kFromSubquery, Outcome::kCrash), 1);
  EXPECT_EQ(tally.Count(Feature::kFromSubquery, Outcome::kDifferent), 1);
  EXPECT_EQ(tally.Count(Feature::kCase, Outcome::kSame), 0);
  EXPECT_EQ(tally.Total(Outcome::kCrash), 1);
  const std::string table = tally.Table();
  EXPECT_NE(table.find("  * single table "), std::string::npos) << table;
  // A group's row shows "same" even at zero but leaves out other outcomes at zero, while the line
  // for all queries lists every outcome.
  EXPECT_NE(table.find(" 1 same, 1 crashes\n"), std::string::npos) << table;
  EXPECT_NE(table.find("    FROM subquery "), std::string::npos) << table;
  EXPECT_NE(table.find(" 0 same, 1 different, 1 crashes\n"), std::string::npos) << table;
  EXPECT_NE(table.find("all queries: 1 same, 0 refused, 0 both refused, 0 SQLite refused, 1 "
                       "different, 1 crashes, 0 hangs"),
            std::string::npos)
      << table;
}

}  // namespace
}  // namespace kestrel::test
