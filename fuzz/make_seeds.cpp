// Writes the binary and generated seeds of the fuzz corpora from the
// fixtures the module tests use: table files, stored BLOB values, PPMd
// values, CSV and XML exports. Run once when a format changes:
// fuzz_make_seeds fuzz/corpus

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dataset/data_source.h"
#include "fuzz/interchange_dataset.h"
#include "interchange/csv_exp_imp.h"
#include "interchange/xml_exp_imp.h"
#include "kestrel/storage/streams/codecs/ppmd_codec.h"
#include "kestrel/storage/streams/compressed_blob_stream.h"
#include "kestrel/storage/tests/tablefile/table_file_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Creates the seed's folder first and truncates the file, so running the tool again overwrites
// earlier seeds instead of appending to them.
void Write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Appends the low 32 bits, least significant byte first: 300 becomes 2C 01 00 00.
void PutInt32(Bytes& bytes, int64_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> shift));
  }
}

void TableFiles(const fs::path& folder) {
  using namespace kestrel;
  using namespace kestrel::table_file_test;
  TKestrelMemoryManager memory;
  TKestrelMemoryDatabaseData database(memory);
  TKestrelMemoryTableData& table = CreateEveryTypeTable(database);
  // Compressed: the plain form of this table is 200 KB of page images.
  InsertRecords(table, 1, 6);
  DeleteRecord(table, 3);
  Write(folder / "every_zlib.kdt", SaveToBytes(table, 1, 0, 6));

  // A second table, of two fields, is saved right after creation with no record inserted, as
  // empty.kdt.
  TKestrelFieldDefs fields;
  fields.AddField("ID", DT::kInteger);
  fields.AddField("NAME", DT::kVarchar, 8);
  fields.CalculateLayout();
  TKestrelIndexDefs indexes;
  AddIndex(indexes, "PK", "ID", true, false, false);
  auto& small = static_cast<TKestrelMemoryTableData&>(database.CreateTableData("S", 4));
  small.CreateTable(fields, indexes, TKestrelConstraintDefs());
  Write(folder / "empty.kdt", SaveToBytes(small));
}

void BlobValues(const fs::path& folder) {
  using namespace kestrel;
  Bytes value;
  for (int i = 0; i < 300; ++i) {
    // Cycles through the 19 characters of the phrase and adds i / 40, so the text shifts by one
    // code every 40 bytes: i = 45 gives the space at 45 % 19 = 7, plus 1, which is '!'.
    value.push_back(static_cast<uint8_t>("kestrel blob value "[i % 19] + i / 40));
  }
  for (uint8_t algorithm : {0, 1, 2, 3}) {
    TKestrelMemoryStream stored;
    TKestrelBlobDescriptor descriptor;
    descriptor.BlockSize = 64;
    descriptor.CompressionAlgorithm = algorithm;
    descriptor.CompressionMode = algorithm == 1 ? 6 : 1;
    {
      TKestrelCompressedBLOBStream stream(stored, false, true, descriptor);
      WriteStreamBuffer(stream, value.data(), static_cast<int32_t>(value.size()), 1);
      // The descriptor is copied back from the stream because the BlockCount and ValueLength
      // written into the seed come from it.
      descriptor = stream.Descriptor();
    }
    // Seed header: the algorithm byte, the mode byte, a zero byte, then block size, block count
    // and value length as 4-byte little-endian fields, 15 bytes before the stored stream bytes.
    Bytes seed{descriptor.CompressionAlgorithm, descriptor.CompressionMode, 0};
    PutInt32(seed, descriptor.BlockSize);
    PutInt32(seed, descriptor.BlockCount);
    PutInt32(seed, descriptor.ValueLength);
    const Bytes bytes = stored.Bytes();
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    Write(folder / ("algorithm" + std::to_string(algorithm) + ".blob"), seed);
  }
}

// Up to eight seeds, each of four texts at levels 1 and 4, numbered from value0.ppmd onward.
void PpmdValues(const fs::path& folder) {
  const std::string texts[] = {"", "a", "abracadabra abracadabra abracadabra",
                               std::string(400, 'z') + "SELECT * FROM orders WHERE id = 1;"};
  const kestrel::TKestrelPpmdCodec codec;
  int n = 0;
  for (const std::string& text : texts) {
    for (int level : {1, 4}) {
      const Bytes input(text.begin(), text.end());
      const auto coded = codec.Compress(level, input);
      // A failed compression writes no seed and does not advance n, so the file numbers stay
      // consecutive.
      if (!coded) {
        continue;
      }
      // A 2-byte little-endian length precedes the coded bytes; the longest text, 400 + 34 = 434
      // bytes, gives B2 01.
      Bytes seed{static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() >> 8)};
      seed.insert(seed.end(), coded->begin(), coded->end());
      Write(folder / ("value" + std::to_string(n++) + ".ppmd"), seed);
    }
  }
}

void Exports(const fs::path& corpus) {
  auto dataSet = fuzz::EveryTypeDataSet();
  interchange::testing::AddAwkwardRows(*dataSet);
  dataset::TDataSource source(dataSet.get());
  const fs::path scratch = fs::temp_directory_path() / "brindle-make-seeds";
  fs::create_directories(scratch);
  interchange::TXMLEXPIMP xml;
  xml.SetDatasource(&source);
  xml.SetOKMsg(false);
  xml.SetXMLnev((scratch / "every.xml").string());
  xml.Export();
  Write(corpus / "xml_import" / "every.xml", Read(scratch / "every.xml"));
  const char* const separators[] = {";", ",", "\t", "|"};
  // The low two bits of flags pick the separator and the value 4 turns the header on: 0 is ';'
  // without a header, 5 is ',' with one, 6 is a tab with one.
  for (uint8_t flags : {0, 5, 6}) {
    interchange::TCSVEXPIMP csv;
    csv.SetDatasource(&source);
    csv.SetOKMsg(false);
    csv.SetCSVnev((scratch / "every.csv").string());
    csv.SetElvalaszt(separators[flags & 3]);
    csv.SetElsonemkell((flags & 4) != 0);
    csv.Export();
    // The flags byte leads each CSV seed, ahead of the exported file's bytes.
    Bytes seed{flags};
    const Bytes bytes = Read(scratch / "every.csv");
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    Write(corpus / "csv_import" / ("every" + std::to_string(flags) + ".csv"), seed);
  }
  fs::remove_all(scratch);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const fs::path corpus(argv[1]);
  TableFiles(corpus / "table_file");
  BlobValues(corpus / "blob_stream");
  PpmdValues(corpus / "ppmd");
  Exports(corpus);
  return 0;
}
