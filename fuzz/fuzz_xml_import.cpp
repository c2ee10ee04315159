// XML import of any file into a memory dataset of every type the files
// carry.

#include "dataset/memory_dataset.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/interchange_dataset.h"
#include "interchange/xml_exp_imp.h"
#include "platform/errors.h"

// Static, so it is built once, on the first input, and lasts through every later one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fuzz::QuietDialogs dialogs;
  const std::string path = fuzz::InputFile("import.xml", data, size);
  auto dataSet = fuzz::EveryTypeDataSet();
  dataset::TDataSource source;
  source.SetDataSet(dataSet.get());
  interchange::TXMLEXPIMP xml;
  xml.SetDatasource(&source);
  xml.SetXMLnev(path);
  xml.SetOKMsg(false);
  // A platform::Exception from a malformed file is an expected outcome; any other exception leaves
  // the function and the fuzzer reports it.
  try {
    const interchange::TTransferResult result = xml.Import();
    fuzz::Check(result.records >= 0, "the record count is a count");
    fuzz::ReadEveryValue(*dataSet);
  } catch (const platform::Exception&) {
  }
  return 0;
}
