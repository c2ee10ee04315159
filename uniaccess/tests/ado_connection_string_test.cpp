// ADO connection strings, the provider → ODBC driver map, the driver's
// connection string and "ADO.INI": pure functions and a scratch folder.

#include "uniaccess/ado/ado_connection_string.h"

#include <gtest/gtest.h>

#include "platform/program_files.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/ado/ado_ini.h"

namespace uniaccess::ado {
namespace {

TEST(AdoConnectionString, IsBuiltFromTheConnectionsProperties) {
  EXPECT_EQ(BuildAdoConnectionString("SQLOLEDB.1", "sa", "", "master", "srv"),
            "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=master;"
            "Data Source=srv");
  EXPECT_EQ(BuildAdoConnectionString("SQLOLEDB.1", "sa", "pw", "shop", "srv,1433"),
            "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=pw;"
            "Initial Catalog=shop;Data Source=srv,1433");
  // A password that holds the separator stays one item, and reads back.
  const std::string text = BuildAdoConnectionString("SQLOLEDB.1", "sa", "a;b\"c", "shop", "srv");
  EXPECT_NE(text.find("Password=\"a;b\"\"c\";"), std::string::npos) << text;
  const std::vector<ConnectionItem> items = ParseConnectionString(text);
  EXPECT_EQ(ConnectionValue(items, "password"), "a;b\"c");
  EXPECT_EQ(ConnectionValue(items, "Initial Catalog"), "shop");
  EXPECT_EQ(ConnectionValue(items, "data source"), "srv");
}

TEST(AdoConnectionString, ProvidersMapToOdbcDrivers) {
  const struct {
    const char* provider;
    const char* driver;
  } cases[] = {
      {"SQLOLEDB.1", "FreeTDS"},
      {"SQLOLEDB", "FreeTDS"},
      {"sqloledb.1", "FreeTDS"},
      {"SQLNCLI11", "FreeTDS"},
      {"MSOLEDBSQL", "FreeTDS"},
      {"MSOLEDBSQL19", "FreeTDS"},
      {"", "FreeTDS"},
      {"SQLite3", "SQLite3"},
      {" PostgreSQL ", "PostgreSQL"},
      {"MariaDB Unicode", "MariaDB Unicode"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DriverForProvider(c.provider), c.driver) << c.provider;
}

TEST(AdoConnectionString, TranslatesToTheDriversConnectionString) {
  const struct {
    const char* ado;
    const char* odbc;
  } cases[] = {
      {"Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=master;"
       "Data Source=srv",
       "DRIVER=FreeTDS;UID=sa;DATABASE=master;SERVER=srv;ClientCharset=UTF-8;TDS_Version=7.4;"},
      // A port after a comma, as SQL Server writes it; an instance stays in the name.
      {"Provider=SQLNCLI11;User ID=u;Password=p;Initial Catalog=db;Data Source=10.0.0.5, 1444",
       "DRIVER=FreeTDS;UID=u;PWD=p;DATABASE=db;SERVER=10.0.0.5;PORT=1444;ClientCharset=UTF-8;TDS_"
       "Version=7.4;"},
      {"Provider=SQLOLEDB.1;Data Source=srv\\SQLEXPRESS;User ID=u",
       "DRIVER=FreeTDS;SERVER=srv\\SQLEXPRESS;UID=u;ClientCharset=UTF-8;TDS_Version=7.4;"},
      // Values the driver manager would read as syntax go in braces.
      {"Provider=SQLOLEDB.1;User ID=u;Password=\"x;y}z\";Data Source=s",
       "DRIVER=FreeTDS;UID=u;PWD={x;y}}z};SERVER=s;ClientCharset=UTF-8;TDS_Version=7.4;"},
      // A protocol version the string names is kept.
      {"Provider=SQLOLEDB.1;Data Source=old;TDS_Version=7.1",
       "DRIVER=FreeTDS;SERVER=old;TDS_Version=7.1;ClientCharset=UTF-8;"},
      // SQLite: the data source is the file; the catalogue, user and password mean nothing.
      {"Provider=SQLite3;User ID=sa;Password=pw;Initial Catalog=shop;Data Source=/tmp/a.db",
       "DRIVER=SQLite3;Database=/tmp/a.db;StepAPI=1;"},
      // Another driver: the common ODBC keys; unknown items pass unchanged.
      {"Provider=PostgreSQL;User ID=u;Initial Catalog=db;Data Source=h;Port=5433",
       "DRIVER=PostgreSQL;UID=u;DATABASE=db;SERVER=h;Port=5433;"},
      // No provider at all: SQL Server's default.
      {"Data Source=srv", "DRIVER=FreeTDS;SERVER=srv;ClientCharset=UTF-8;TDS_Version=7.4;"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToDriverConnectionString(c.ado), c.odbc) << c.ado;
}

TEST(AdoConnectionString, ParsesQuotesAndSkipsItemsWithoutValues) {
  const std::vector<ConnectionItem> items =
      ParseConnectionString(" Provider = SQLOLEDB.1 ;junk;User ID='o''neil';;Data Source=\"a=b\"");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].key, "Provider");
  EXPECT_EQ(items[0].value, "SQLOLEDB.1");
  EXPECT_EQ(items[1].value, "o'neil");
  EXPECT_EQ(items[2].value, "a=b");
}

TEST(AdoIni, ReadsTheProviderWithItsDefault) {
  platform::testing::ScriptedUserDialogs dialogs;
  platform::testing::TempDirectory directory;
  const std::string path = directory.File("ADO.INI");
  EXPECT_EQ(ReadAdoProvider(path), "SQLOLEDB.1") << "no file";
  platform::testing::WriteFileBytes(path, "[INI]\r\nPROVIDER=\r\n");
  EXPECT_EQ(ReadAdoProvider(path), "SQLOLEDB.1") << "an empty value";
  platform::testing::WriteFileBytes(path, "[OTHER]\r\nX=1\r\n\r\n[INI]\r\nPROVIDER=SQLite3\r\n");
  EXPECT_EQ(ReadAdoProvider(path), "SQLite3");
}

TEST(AdoIni, WritesOnlyTheProviderAndKeepsTheRest) {
  platform::testing::ScriptedUserDialogs dialogs;
  platform::testing::TempDirectory directory;
  const std::string path = directory.File("ADO.INI");
  ASSERT_TRUE(WriteAdoProvider(path, "SQLNCLI11"));
  EXPECT_EQ(platform::testing::ReadFileBytes(path), "[INI]\r\nPROVIDER=SQLNCLI11\r\n\r\n");
  platform::testing::WriteFileBytes(path, "[OTHER]\r\nX=1\r\n\r\n[INI]\r\nPROVIDER=a\r\n");
  ASSERT_TRUE(WriteAdoProvider(path, "SQLite3"));
  EXPECT_EQ(platform::testing::ReadFileBytes(path),
            "[OTHER]\r\nX=1\r\n\r\n[INI]\r\nPROVIDER=SQLite3\r\n\r\n");
  // A line break would let a second line into the file.
  EXPECT_FALSE(WriteAdoProvider(path, "SQLite3\r\nPassword=secret"));
  EXPECT_EQ(ReadAdoProvider(path), "SQLite3");
  // Nothing but the file itself is left in the folder (no temporary file).
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory.Path()))
    ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(AdoIni, LivesInTheUsersConfigurationFolderUnlessSet) {
  SetAdoIniDirectory("");
  EXPECT_EQ(AdoIniPath(), platform::UserConfigDirectory() + "ADO.INI");
  SetAdoIniDirectory("/somewhere");
  EXPECT_EQ(AdoIniPath(), "/somewhere/ADO.INI");
  SetAdoIniDirectory("");
}

}  // namespace
}  // namespace uniaccess::ado
