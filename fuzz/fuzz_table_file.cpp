// The table file loader over any file: a table that loads is read through,
// every record, BLOB value and index entry; a refused file leaves no table
// behind.

#include "fuzz/fuzz_target.h"
#include "kestrel/storage/tests/tablefile/table_file_fixture.h"
#include "platform/errors.h"

namespace {

using namespace kestrel;
using namespace kestrel::table_file_test;

void ReadThrough(TKestrelTableData& table) {
  try {
    for (const int32_t id : RecordIDs(table)) {
      const Bytes record = StoredRecord(table, id);
      for (int i = 0; i < table.FieldDefs().Count(); ++i) {
        if (IsBlobStorageType(table.FieldDefs().Items(i)->StorageType()) &&
            !IsFieldNull(record.data(), i)) {
          BlobBytes(table, record, i);
        }
      }
    }
    for (int i = 0; i < table.IndexManager().IndexDefs().Count(); ++i) {
      IndexOrder(table, i);
    }
  } catch (const platform::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TKestrelMemoryManager memory;
  TKestrelMemoryDatabaseData database(memory);
  try {
    const TKestrelLoadedTable loaded = LoadFromBytes(database, "T", Bytes(data, data + size));
    ReadThrough(*loaded.Table);
  } catch (const platform::Exception&) {
    fuzz::Check(database.TableCount() == 0, "a refused file leaves no table");
  }
  return 0;
}
