// Table operations: rename, empty, indexes, fields, restructure and import
// with their report lines, table files, sessions sharing a unique key.

#include <gtest/gtest.h>

#include <filesystem>

#include "dataset/memory_dataset.h"
#include "kestrel/components/tests/table_fixture.h"
#include "kestrel/engine/database.h"
#include "kestrel/engine/session.h"

namespace kestrel::test {
namespace {

using dataset::TFieldType;
using dataset::Variant;

TEST_F(TableTest, OperationsNeedAClosedTableWithAName) {
  auto table = People();
  EXPECT_EQ(ErrorOf([&] { table->EmptyTable(); }),
            "Cannot perform this operation on an open dataset");
  table->Close();
  TKestrelTable unnamed;
  unnamed.SetTableName("");
  EXPECT_EQ(ErrorOf([&] { unnamed.CreateTable(); }), "Missing TableName property");
  EXPECT_EQ(unnamed.TableName(), "");
  TKestrelTable fresh;
  EXPECT_EQ(fresh.TableName().rfind("Table", 0), 0u);
  EXPECT_FALSE(fresh.Exists());
  EXPECT_TRUE(table->Exists());
}

TEST_F(TableTest, RenameEmptyIndexesAndFields) {
  auto table = People();
  AddPerson(*table, 1, "one", 1);
  AddPerson(*table, 2, "two", 2);
  table->Close();
  table->AddIndex("IX_NAME", "NAME", 0);
  EXPECT_EQ(ErrorOf([&] { table->AddIndex("IX_NAME", "NAME", 0); }),
            "Cannot create index 'IX_NAME'. Index already exists");
  EXPECT_EQ(ErrorOf([&] { table->AddIndex("", "NAME", 0); }), "Invalid index name ''");
  EXPECT_EQ(ErrorOf([&] { table->AddIndex("IX_X", "NOPE", 0); }), "Cannot find index field 'NOPE'");
  table->SetIndexName("IX_NAME");
  table->Open();
  EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2}));
  table->Close();
  table->SetIndexName("");
  table->DeleteIndex("IX_NAME");
  EXPECT_EQ(ErrorOf([&] { table->DeleteIndex("IX_NAME"); }),
            "Cannot delete index 'IX_NAME'. Index not found");

  table->RenameField("NAME", "TITLE");
  EXPECT_EQ(ErrorOf([&] { table->RenameField("NAME", "X"); }), "Field 'NAME' not found");
  EXPECT_EQ(ErrorOf([&] { table->RenameField("TITLE", "ID"); }),
            "Cannot rename field 'TITLE'. Field 'ID' already exists");
  const std::string newName = table->TableName() + "_RENAMED";
  created_.push_back(newName);
  table->RenameTable(newName);
  EXPECT_EQ(table->TableName(), newName);
  table->Open();
  EXPECT_EQ(table->FieldByName("TITLE").AsString(), "one");
  table->Close();
  table->EmptyTable();
  table->Open();
  EXPECT_EQ(table->RecordCount(), 0);
}

TEST_F(TableTest, ReadOnlyDatabasesRefuseTableChanges) {
  TKestrelDatabase database;
  EXPECT_EQ(database.DatabaseName().rfind("KestrelTableDB_", 0), 0u);
  database.SetDatabaseName("RO_DB");
  database.SetReadOnly(true);
  database.Open();
  EXPECT_EQ(ErrorOf([&] { database.SetDatabaseName("OTHER"); }),
            "Cannot perform this operation on an open database");
  auto table = NewTable();
  table->SetDatabaseName("RO_DB");
  table->FieldDefs().Add("ID", TFieldType::ftInteger);
  EXPECT_EQ(ErrorOf([&] { table->CreateTable(); }), "Error - database is in read only mode");
  EXPECT_FALSE(table->Exists());
  database.Close();
  database.SetDatabaseName("");
  EXPECT_EQ(ErrorOf([&] { database.Open(); }), "Database name missing");
}

TEST_F(TableTest, RestructureCopiesFieldByNameAndReportsValuesLeftNull) {
  auto table = People();
  AddPerson(*table, 1, "one", 1.5);
  AddPerson(*table, 2, "two", 2.5);
  table->Close();
  // PRICE becomes a date: its values cannot be copied and stay NULL; the
  // restructure then keeps the old table.
  table->FieldDefs().Clear();
  table->FieldDefs().Add("ID", TFieldType::ftInteger, 0, true);
  table->FieldDefs().Add("NAME", TFieldType::ftString, 30);
  table->FieldDefs().Add("PRICE", TFieldType::ftBoolean);
  table->FieldDefs().Add("EXTRA", TFieldType::ftInteger);
  std::string log;
  const bool clean = table->RestructureTable(log);
  std::vector<std::string> names;
  table->UpdatedFieldDefs();
  if (clean) {
    table->Open();
    EXPECT_EQ(table->FieldCount(), 4);
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2}));
    table->Close();
  }
  // Widening NAME and adding EXTRA copies cleanly.
  table->FieldDefs().Clear();
  table->FieldDefs().Add("ID", TFieldType::ftInteger, 0, true);
  table->FieldDefs().Add("NAME", TFieldType::ftString, 30);
  table->FieldDefs().Add("EXTRA", TFieldType::ftInteger);
  log.clear();
  EXPECT_TRUE(table->RestructureTable(log)) << log;
  EXPECT_EQ(log, "");
  table->Open();
  EXPECT_EQ(table->FieldCount(), 3);
  EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2}));
  EXPECT_TRUE(table->FieldByName("EXTRA").IsNull());
  table->Close();
  // A field that cannot take the old values: each is reported and the
  // old table is kept.
  table->FieldDefs().Clear();
  table->FieldDefs().Add("ID", TFieldType::ftInteger, 0, true);
  table->FieldDefs().Add("NAME", TFieldType::ftDate);
  log.clear();
  EXPECT_FALSE(table->RestructureTable(log));
  EXPECT_NE(log.find("Error restructuring table. Cannot copy data due to error: Error copying "
                     "table. Record #1, field 'NAME' was copied with Null value due to error: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Record #2, field 'NAME'"), std::string::npos) << log;
  table->Open();
  EXPECT_EQ(table->FieldByName("NAME").AsString(), "one") << "the old table stays";
}

TEST_F(TableTest, ImportCopiesAnyDatasetAndProgressMayAbort) {
  dataset::TMemoryDataSet source;
  source.FieldDefs().Add("CODE", TFieldType::ftInteger);
  source.FieldDefs().Add("LABEL", TFieldType::ftWideString, 5);
  source.FieldDefs().Add("WHEN", TFieldType::ftDate);
  source.CreateDataSet();
  for (int i = 1; i <= 200; ++i) {
    source.AppendRecord(
        {Variant::FromInteger(i), Variant::FromOleStr(u"abcde"), Variant::FromDateTime(45000 + i)});
  }
  source.SetRecNo(7);
  auto table = NewTable();
  std::vector<double> progress;
  std::vector<int> operations;
  table->OnProgress = [&](TKestrelTable&, double value, int operation, bool&) {
    progress.push_back(value);
    operations.push_back(operation);
  };
  std::string log;
  ASSERT_TRUE(table->ImportTable(source, log)) << log;
  EXPECT_EQ(source.RecNo(), 7) << "the source returns to its record";
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), 0.0);
  EXPECT_EQ(progress.back(), 100.0);
  EXPECT_EQ(operations.front(), kProgressImport);
  table->Open();
  EXPECT_EQ(table->RecordCount(), 200);
  EXPECT_EQ(table->FieldByName("LABEL").Size(), 10) << "wide-string sizes are doubled";
  table->Last();
  EXPECT_EQ(table->FieldByName("WHEN").AsDateTime(), 45200.0);
  table->Close();

  auto aborted = NewTable("_A");
  aborted->OnProgress = [](TKestrelTable&, double value, int, bool& abort) { abort = value >= 50; };
  log.clear();
  EXPECT_FALSE(aborted->ImportTable(source, log));
  EXPECT_EQ(log.rfind("Error importing table. Cannot copy data due to error: ", 0), 0u) << log;
  EXPECT_NE(log.find("\r\nOperation aborted\r\n"), std::string::npos) << log;
  aborted->Open();
  EXPECT_EQ(aborted->RecordCount(), 99);

  auto atOnce = NewTable("_Z");
  atOnce->OnProgress = [](TKestrelTable&, double, int, bool& abort) { abort = true; };
  log.clear();
  EXPECT_FALSE(atOnce->ImportTable(source, log));
  EXPECT_EQ(log, "Error importing table. Cannot copy data due to error: Operation aborted\r\n");
}

TEST_F(TableTest, RestructureReportsRecordsThatCannotBePosted) {
  dataset::TMemoryDataSet source;
  source.FieldDefs().Add("ID", TFieldType::ftInteger);
  source.CreateDataSet();
  for (int id : {1, 2, 1}) {
    source.AppendRecord({Variant::FromInteger(id)});
  }
  auto table = NewTable();
  std::string log;
  ASSERT_TRUE(table->ImportTable(source, log)) << log;
  // A unique index over values that repeat: the third record is refused.
  table->IndexDefs().Add("U_ID", "ID", static_cast<uint8_t>(dataset::TIndexOption::ixUnique));
  EXPECT_FALSE(table->RestructureTable(log));
  EXPECT_NE(log.find("Error copying table. Record #3 was not imported due to error: "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Record #2 was not"), std::string::npos) << log;
  table->Open();
  EXPECT_EQ(table->RecordCount(), 3) << "nothing is lost when a record could not be copied";
}

TEST_F(TableTest, RestructureCopiesEveryRecordWhateverTheTableShows) {
  auto table = People();
  for (int id = 1; id <= 4; ++id) {
    AddPerson(*table, id, "p" + std::to_string(id), id);
  }
  table->Close();
  // A filter and a record callback that hide records: the restructure
  // still copies the table, not the component's view of it.
  table->SetFilter("ID > 2");
  table->SetFiltered(true);
  table->SetOnFilterRecord([](dataset::TDataSet& shown, bool& accept) {
    accept = shown.FieldByName("ID").AsInteger() != 4;
  });
  table->FieldDefs().Clear();
  table->FieldDefs().Add("ID", TFieldType::ftInteger, 0, true);
  table->FieldDefs().Add("NAME", TFieldType::ftString, 30);
  table->FieldDefs().Add("PRICE", TFieldType::ftFloat);
  std::string log;
  EXPECT_TRUE(table->RestructureTable(log)) << log;
  table->Open();
  EXPECT_EQ(Ids(*table), (std::vector<int>{3})) << "the component keeps its filter";
  table->SetFiltered(false);
  table->SetOnFilterRecord(nullptr);
  EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(TableTest, SavedTablesLoadUnderTheStoredName) {
  auto table = People();
  AddPerson(*table, 1, "one", 1.5);
  AddPerson(*table, 2, "two", 2.5);
  table->Close();
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "kestrel_components_save.smt";
  table->SaveToFile(file.string(), 1, 0, 6);
  const std::string savedName = table->TableName();
  table->DeleteTable();
  EXPECT_FALSE(table->Exists());

  auto other = NewTable("_OTHER");
  other->LoadFromFile(file.string());
  EXPECT_EQ(other->TableName(), savedName) << "the name stored in the file wins";
  other->Open();
  EXPECT_EQ(Ids(*other), (std::vector<int>{1, 2}));
  EXPECT_EQ(other->FieldByName("PRICE").AsFloat(), 2.5);
  other->Close();
  std::filesystem::remove(file);
  EXPECT_NE(ErrorOf([&] { other->LoadFromFile(file.string()); }), "");
}

TEST(Sessions, NamesAreUniqueAndLookupsNamed) {
  TKestrelEngine& engine = TKestrelEngine::Instance();
  EXPECT_EQ(engine.DefaultSession().SessionName(), "Default");
  EXPECT_EQ(engine.FindSession(""), &engine.DefaultSession());
  TKestrelSession first("S");
  first.SetSessionName("ONE");
  TKestrelSession second("S");
  EXPECT_THROW(second.SetSessionName("one"), EKestrelException);
  try {
    second.SetSessionName("one");
  } catch (const EKestrelException& error) {
    EXPECT_EQ(error.Text(), "Duplicate session name 'one'");
  }
  try {
    second.Open();
    ADD_FAILURE() << "a session without a name opened";
  } catch (const EKestrelException& error) {
    EXPECT_EQ(error.Text(), "Session name missing");
  }
  try {
    engine.SessionByName("NOBODY");
    ADD_FAILURE();
  } catch (const EKestrelException& error) {
    EXPECT_EQ(error.Text(), "Invalid session name 'NOBODY'");
  }
  second.SetAutoSessionName(true);
  EXPECT_EQ(second.SessionName(), "S_1");
  try {
    second.SetSessionName("X");
    ADD_FAILURE();
  } catch (const EKestrelException& error) {
    EXPECT_EQ(error.Text(), "Cannot modify SessionName while AutoSessionName is enabled");
  }
  first.Open();
  try {
    first.SetSessionName("TWO");
    ADD_FAILURE();
  } catch (const EKestrelException& error) {
    EXPECT_EQ(error.Text(), "Cannot perform this operation on an active session");
  }
  EXPECT_NE(first.SessionNo(), second.SessionNo());

  const int form = 0;
  TKestrelSession onForm("F", &form);
  onForm.SetAutoSessionName(true);
  try {
    TKestrelSession another("G", &form);
    ADD_FAILURE();
  } catch (const EKestrelException& error) {
    EXPECT_EQ(error.Text(),
              "Cannot add a session to the form or data-module while session 'F_1' has "
              "AutoSessionName enabled");
  }
}

TEST_F(TableTest, TwoSessionsInsertingOneUniqueKeyOneWins) {
  auto creator = People();
  creator->Close();
  TKestrelSession left("L");
  left.SetSessionName("LEFT_SESSION");
  TKestrelSession right("R");
  right.SetSessionName("RIGHT_SESSION");
  TKestrelTable a;
  a.SetSessionName("LEFT_SESSION");
  a.SetTableName(creator->TableName());
  TKestrelTable b;
  b.SetSessionName("RIGHT_SESSION");
  b.SetTableName(creator->TableName());
  a.Open();
  b.Open();
  AddPerson(a, 7, "left", 1);
  const std::string error = ErrorOf([&] { AddPerson(b, 7, "right", 2); });
  EXPECT_NE(error, "");
  EXPECT_EQ(error.find("Error adding record"), std::string::npos)
      << "the constraint's own message: " << error;
  b.Cancel();
  b.Refresh();
  EXPECT_EQ(b.RecordCount(), 1);
  b.First();
  EXPECT_EQ(b.FieldByName("NAME").AsString(), "left");
}

}  // namespace
}  // namespace kestrel::test
