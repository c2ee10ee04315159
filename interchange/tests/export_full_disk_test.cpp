// CSV and XML exports onto a full disk: the file system lets a file grow
// only so far (as a full disk would), the export reports an I/O error at
// whatever point the writes stop, and the file it was to replace keeps its
// old content, with no work file left beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "interchange/csv_exp_imp.h"
#include "interchange/tests/interchange_fixture.h"
#include "interchange/xml_exp_imp.h"
#include "platform/errors.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "platform/testing/temp_directory.h"

namespace interchange {
namespace {

using platform::testing::FileNamesIn;
using platform::testing::ReadFileBytes;
using platform::testing::ScopedFileSizeLimit;
using platform::testing::TempDirectory;

struct ExportKind {
  const char* name;
  std::function<TTransferResult(dataset::TDataSource&, const std::string&)> run;
};

TTransferResult ExportCsv(dataset::TDataSource& source, const std::string& path) {
  TCSVEXPIMP csv;
  csv.SetDatasource(&source);
  csv.SetCSVnev(path);
  csv.SetOKMsg(false);
  return csv.Export();
}

TTransferResult ExportXml(dataset::TDataSource& source, const std::string& path) {
  TXMLEXPIMP xml;
  xml.SetDatasource(&source);
  xml.SetXMLnev(path);
  xml.SetOKMsg(false);
  return xml.Export();
}

class ExportFullDisk : public ::testing::TestWithParam<ExportKind> {
 protected:
  platform::testing::ScriptedUserDialogs dialogs_;
  TempDirectory dir_;
};

TEST_P(ExportFullDisk, TheOldFileStaysWholeWhereverTheWritesStop) {
  auto dataSet = testing::EveryTypeDataSet();
  testing::AddAwkwardRows(*dataSet);
  dataset::TDataSource source(dataSet.get());
  const std::string path = dir_.File("out");
  ASSERT_EQ(GetParam().run(source, path).records, 4);
  const std::string old = ReadFileBytes(path);
  // Enough rows that the new file spans several write buffers.
  for (int copy = 0; copy < 300; ++copy) {
    testing::AddAwkwardRows(*dataSet);
  }
  // A name as long as the real one: an XML file holds its own path.
  const std::string sized = dir_.File("new");
  GetParam().run(source, sized);
  const std::size_t newSize = ReadFileBytes(sized).size();
  std::filesystem::remove(sized);
  ASSERT_GT(newSize, 2 * kFileBufferSize);
  for (const rlim_t limit : {rlim_t{0}, rlim_t{10}, rlim_t{old.size()}, rlim_t{kFileBufferSize},
                             rlim_t{newSize / 2}, rlim_t{newSize - 1}}) {
    {
      const ScopedFileSizeLimit full(limit);
      EXPECT_THROW(GetParam().run(source, path), platform::EInOutError) << "limit " << limit;
    }
    // Compared without printing: the files are large.
    EXPECT_TRUE(ReadFileBytes(path) == old) << "limit " << limit;
    EXPECT_EQ(FileNamesIn(dir_.Path()), std::vector<std::string>{"out"}) << "limit " << limit;
  }
  // With room again the export goes through.
  EXPECT_EQ(GetParam().run(source, path).records, 4 + 300 * 4);
  EXPECT_EQ(ReadFileBytes(path).size(), newSize);
}

std::string KindName(const ::testing::TestParamInfo<ExportKind>& kind) {
  return kind.param.name;
}

INSTANTIATE_TEST_SUITE_P(CsvAndXml, ExportFullDisk,
                         ::testing::Values(ExportKind{"Csv", ExportCsv},
                                           ExportKind{"Xml", ExportXml}),
                         KindName);

}  // namespace
}  // namespace interchange
