// CSV import of any file into a memory dataset of every type the files
// carry. The first byte picks the separator and whether a header line is
// skipped; the rest is the file.

#include "dataset/memory_dataset.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/interchange_dataset.h"
#include "interchange/csv_exp_imp.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fuzz::QuietDialogs dialogs;
  if (size == 0) {
    return 0;
  }
  static const char* const kSeparators[] = {";", ",", "\t", "|"};
  const std::string path = fuzz::InputFile("import.csv", data + 1, size - 1);
  auto dataSet = fuzz::EveryTypeDataSet();
  dataset::TDataSource source;
  source.SetDataSet(dataSet.get());
  interchange::TCSVEXPIMP csv;
  csv.SetDatasource(&source);
  csv.SetCSVnev(path);
  csv.SetOKMsg(false);
  csv.SetElvalaszt(kSeparators[data[0] & 3]);
  csv.SetElsonemkell((data[0] & 4) != 0);
  try {
    const interchange::TTransferResult result = csv.Import();
    fuzz::Check(result.records >= 0, "the record count is a count");
    fuzz::ReadEveryValue(*dataSet);
  } catch (const platform::Exception&) {
  }
  return 0;
}
