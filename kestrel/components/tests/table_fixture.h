#pragma once
// Tables of the engine's memory database for the component tests: each
// test gets table names of its own and drops its tables at the end.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrel/engine/engine.h"
#include "kestrel/components/kestrel_table.h"
#include "kestrel/storage/kestrel_exception.h"

namespace kestrel::test {

class TableTest : public ::testing::Test {
 protected:
  ~TableTest() override {
    for (const std::string& name : created_) {
      TKestrelTable table;
      table.SetTableName(name);
      if (table.Exists()) {
        table.DeleteTable();
      }
    }
  }

  // A table component named after the test and a suffix, not created.
  std::unique_ptr<TKestrelTable> NewTable(const std::string& suffix = "") {
    auto table = std::make_unique<TKestrelTable>();
    const std::string name =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + suffix;
    table->SetTableName(name);
    created_.push_back(name);
    return table;
  }
  // ID integer (required), NAME varchar(20), PRICE double, a unique index
  // on ID, created and opened.
  std::unique_ptr<TKestrelTable> People(const std::string& suffix = "") {
    auto table = NewTable(suffix);
    table->FieldDefs().Add("ID", dataset::TFieldType::ftInteger, 0, true);
    table->FieldDefs().Add("NAME", dataset::TFieldType::ftString, 20);
    table->FieldDefs().Add("PRICE", dataset::TFieldType::ftFloat);
    table->IndexDefs().Add("IX_ID", "ID", static_cast<uint8_t>(dataset::TIndexOption::ixUnique));
    table->CreateTable();
    table->Open();
    return table;
  }
  static void AddPerson(TKestrelTable& table, int id, const std::string& name, double price) {
    table.AppendRecord({dataset::Variant::FromInteger(id), dataset::Variant::FromString(name),
                        dataset::Variant::FromDouble(price)});
  }
  static std::vector<int> Ids(TKestrelTable& table) {
    std::vector<int> ids;
    for (table.First(); !table.Eof(); table.Next()) {
      ids.push_back(table.FieldByName("ID").AsInteger());
    }
    return ids;
  }
  // The message of what the call raises ("" when nothing).
  template <typename Call>
  static std::string ErrorOf(Call&& call) {
    try {
      call();
    } catch (const EKestrelException& error) {
      return error.Text();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  std::vector<std::string> created_;
};

}  // namespace kestrel::test
