// The query file reader over any file, into a model over a fixed table
// list. Whatever it read, the model keeps its invariants, and a query file
// read completely writes back and reads again completely.

#include "fuzz/fuzz_target.h"
#include "platform/errors.h"
#include "querybuilder/query_file.h"
#include "querybuilder/tests/model_testing.h"

using querybuilder::QueryFileReadResult;
using querybuilder::testing::BrokenInvariant;
using querybuilder::testing::ListEngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static querybuilder::testing::RecordingDialogs dialogs;
  dialogs.Clear();
  const std::string path = fuzz::InputFile("query.qry", data, size);
  ListEngine engine(
      {{"customers", {"id", "name"}}, {"orders", {"id", "customer_id", "total"}}, {"x y", {"a"}}});
  engine.SetDatabaseName("shop");
  engine.Load();
  querybuilder::QueryModel model(engine);
  querybuilder::WrenWindowLayout layout;
  try {
    const QueryFileReadResult result = querybuilder::ReadQueryFile(path, model, layout);
    fuzz::Check(BrokenInvariant(model).empty(), "the model keeps its invariants");
    if (result.outcome == QueryFileReadResult::Outcome::kRead) {
      const std::string again = fuzz::ScratchFolder() + "/again.qry";
      querybuilder::WriteQueryFile(again, model, layout);
      querybuilder::QueryModel reread(engine);
      querybuilder::WrenWindowLayout rereadLayout;
      fuzz::Check(querybuilder::ReadQueryFile(again, reread, rereadLayout).outcome ==
                      QueryFileReadResult::Outcome::kRead,
                  "a query file read whole writes back whole");
    }
  } catch (const platform::Exception&) {
  }
  return 0;
}
