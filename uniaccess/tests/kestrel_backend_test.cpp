// The Kestrel backend end to end: database components and query datasets in
// SQL mode 9 over a fresh data directory, statements in the client's MySQL
// flavour, and the directory and its files afterwards.

#include "uniaccess/kestrel/kestrel_backend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "kestrel/directory/kestrel_catalogue.h"
#include "kestrel/engine/engine.h"
#include "platform/errors.h"
#include "platform/format_settings.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/unisql_database.h"
#include "uniaccess/unisql_query.h"
#include "uniaccess/unisql_table.h"

namespace uniaccess::kestrelbackend {
namespace {

namespace fs = std::filesystem;
using platform::DialogButton;
using platform::testing::ReadFileBytes;
using platform::testing::ScriptedUserDialogs;
using platform::testing::TempDirectory;

// Each test gets a fresh temporary data directory in Kestrel mode; connections open databases as
// subdirectories of it, and TearDown closes the query before both connections and switches back to
// MySQL mode.
class KestrelBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalSqlModeState().sqlMode = kSqlModeKestrel;
    // Databases are subdirectories of this path; Shop() is the one the default name "shop" opens.
    SetDataDirectory(data_.Path().string());
  }
  void TearDown() override {
    // The query goes first so its result is released before its database disconnects;
    // disconnecting is also what writes the tables to their files in these tests.
    query_.Close();
    db_.Disconnect();
    other_.Disconnect();
    GlobalSqlModeState().sqlMode = kSqlModeMySql;
  }
  void Connect(TUniSQLDatabase& db, const std::string& name = "shop") {
    db.SetDatabasename(name);
    db.Connect();
    // ASSERT_TRUE inside a helper returns only from the helper: the test goes on and its later
    // checks fail instead.
    ASSERT_TRUE(db.Connected());
  }
  // Runs a statement; the error text when it failed, empty otherwise.
  std::string Run(const std::string& sql, TUniSQLDatabase* db = nullptr) {
    // Calls the backend directly rather than a dataset component; a failure with no error text
    // becomes "failed", so an empty string always means success.
    TUniSQLDatabase& on = db != nullptr ? *db : db_;
    Backend* backend = on.ActiveBackend();
    if (backend->Execute(on.Handle(), sql))
      return {};
    std::string error = backend->LastError(on.Handle());
    return error.empty() ? "failed" : error;
  }
  std::vector<std::vector<std::string>> Rows(const std::string& sql,
                                             TUniSQLDatabase* db = nullptr) {
    // query_ is closed before and after, so it is free for the next call and for TearDown, and
    // each field is read as text with null written as "NULL".
    query_.Close();
    query_.SetDatabase(db != nullptr ? db : &db_);
    query_.SetSQL(sql);
    query_.Open();
    std::vector<std::vector<std::string>> rows;
    for (query_.First(); !query_.Eof(); query_.Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < query_.FieldCount(); ++i)
        row.push_back(query_.Fields(i).IsNull() ? "NULL" : query_.Fields(i).AsString());
      rows.push_back(std::move(row));
    }
    query_.Close();
    return rows;
  }
  fs::path Shop() const { return data_.Path() / "shop"; }
  // The catalogue is one table name per line, each ended by CRLF, as the expected texts such as
  // "tbl\r\n" show.
  std::string CatalogueText() const { return ReadFileBytes(Shop() / kCatalogueFileName); }

  TempDirectory data_;
  // Tests queue a button answer before an action that shows a message, then read the texts that
  // were shown.
  ScriptedUserDialogs dialogs_;
  TUniSQLDatabase db_;
  TUniSQLDatabase other_;
  TUniSQLQuery query_;
};

// The Kestrel backend, but its row copy runs out of memory.
class RowCopyFails : public KestrelBackend {
 public:
  // Throws where the rows would be copied, to see what the query component makes of an exception
  // raised inside the backend.
  std::unique_ptr<BackendResult> OpenResult(BackendConnection*) override { throw std::bad_alloc(); }
};

std::unique_ptr<Backend> CreateRowCopyFails() {
  return std::make_unique<RowCopyFails>();
}

// Installs a backend of its own for Kestrel mode while it lives.
class KestrelBackendSwap {
 public:
  // Replaces the Kestrel factory for the object's lifetime; the destructor always installs
  // CreateKestrelBackend, not whatever was registered before.
  explicit KestrelBackendSwap(BackendFactory factory) { Install(factory); }
  ~KestrelBackendSwap() { Install(&CreateKestrelBackend); }
  KestrelBackendSwap(const KestrelBackendSwap&) = delete;
  KestrelBackendSwap& operator=(const KestrelBackendSwap&) = delete;

 private:
  static void Install(BackendFactory factory) {
    // The old factory for the mode is unregistered before the new one is registered.
    UnregisterBackendFactory(kSqlModeKestrel);
    RegisterBackendFactory(kSqlModeKestrel, factory);
  }
};

TEST_F(KestrelBackendTest, AFailedRowCopyIsShownAsAFailure) {
  const KestrelBackendSwap swap(&CreateRowCopyFails);
  Connect(db_);
  ASSERT_EQ(Run("CREATE TABLE t (id INT)"), "");
  dialogs_.AnswerMessage(DialogButton::kOk);
  query_.SetDatabase(&db_);
  query_.SetSQL("SELECT id FROM t");
  // Open must not throw: the failure is recorded as failed rather than cancelled, the dataset
  // stays empty, and the one message shown is the bad_alloc text.
  EXPECT_NO_THROW(query_.Open());
  EXPECT_TRUE(query_.LastRunFailed());
  EXPECT_FALSE(query_.LastRunCancelled());
  EXPECT_TRUE(query_.IsEmpty());
  ASSERT_EQ(dialogs_.MessageTexts().size(), 1u);
  EXPECT_EQ(dialogs_.MessageTexts()[0], std::bad_alloc().what());
  query_.Close();
  db_.Disconnect();
}

TEST_F(KestrelBackendTest, ADatabaseMadeWithSqlIsThereAfterReconnecting) {
  Connect(db_, "KestrelTable");
  EXPECT_EQ(GlobalSqlModeState().backendName, "KestrelTable");
  // The name given is reported as the backend name, while the connection's object name is
  // Database1.
  EXPECT_EQ(dynamic_cast<KestrelConnection*>(db_.Handle())->ObjectName(), "Database1");
  ASSERT_EQ(Run("CREATE DATABASE shop"), "");
  EXPECT_TRUE(fs::is_directory(Shop()));
  EXPECT_NE(db_.GetDatabaseNames().IndexOf("shop"), -1);
  // The second CREATE DATABASE finds the directory from the first and must fail.
  EXPECT_NE(Run("CREATE DATABASE shop"), "") << "an existing directory is an error";
  db_.Disconnect();

  Connect(db_);
  ASSERT_EQ(Run("CREATE TABLE customers (id INTEGER NOT NULL, name VARCHAR(30), "
                "born DATE, score DECIMAL(10,2), PRIMARY KEY (id))"),
            "");
  // The date literal comes from the backend's FormatDate, and the second name from QuoteString, so
  // both reach the engine in its own literal form.
  ASSERT_EQ(Run("INSERT INTO customers VALUES (1, 'O''Brien', " +
                db_.ActiveBackend()->FormatDate(platform::EncodeDate(1970, 5, 17)) + ", 12.5)"),
            "");
  ASSERT_EQ(Run("INSERT INTO customers VALUES (2, " +
                db_.ActiveBackend()->QuoteString(nullptr, "Ödön Tűz") + ", NULL, -3)"),
            "");
  // AffectedRows counts only the last statement, the second INSERT: one row.
  EXPECT_EQ(db_.ActiveBackend()->AffectedRows(db_.Handle()), 1);
  EXPECT_EQ(db_.GetTableNames().CommaText(), "customers");
  db_.Disconnect();
  // Disconnect leaves the table as a file in the database directory and takes it out of the
  // engine's memory database; the next Connect loads it from the file.
  EXPECT_TRUE(fs::exists(Shop() / "customers.smt"));
  EXPECT_FALSE(kestrel::TKestrelEngine::Instance().MemoryDatabase().TableExists("customers"));

  Connect(db_);
  const auto rows = Rows("SELECT id, name, born, score FROM customers ORDER BY id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], "O'Brien");
  // Declared DECIMAL(10,2), which the rewriting turns into FLOAT, the value reads back as 12.5.
  EXPECT_EQ(rows[0][3], "12.5");
  EXPECT_EQ(rows[1][1], "Ödön Tűz");
  EXPECT_EQ(rows[1][2], "NULL");
  query_.SetSQL("SELECT born FROM customers WHERE id = 1");
  query_.Open();
  EXPECT_EQ(query_.Fields(0).AsDateTime(), platform::EncodeDate(1970, 5, 17));
  query_.Close();
  // The PRIMARY KEY clause shows up as one index, marked primary, on id.
  const std::vector<IndexInfo> indexes =
      db_.ActiveBackend()->ListIndexDetails(db_.Handle(), "customers");
  ASSERT_EQ(indexes.size(), 1u);
  EXPECT_TRUE(indexes[0].primary);
  EXPECT_EQ(indexes[0].columns, std::vector<std::string>{"id"});
}

TEST_F(KestrelBackendTest, ColumnTypesAreTheDeclaredOnesAndMakeTheTableAgain) {
  Connect(db_);
  ASSERT_EQ(Run("CREATE TABLE types (qty INTEGER, small SMALLINT, big LARGEINT, ratio DOUBLE, "
                "name VARCHAR(30), code CHAR(4), born DATE, flag BOOLEAN, note MEMO, data BLOB, "
                "raw BYTES(3), price MONEY, stamp TIMESTAMP)"),
            "");
  Backend& backend = *db_.ActiveBackend();
  const std::vector<Backend::ColumnType> columns = backend.ColumnTypes(db_.Handle(), "types");
  std::vector<std::string> names;
  std::vector<std::string> types;
  std::string again = "CREATE TABLE again (";
  for (const Backend::ColumnType& column : columns) {
    names.push_back(column.name);
    types.push_back(column.type);
    // Builds a CREATE TABLE from the reported names and types; the first column gets no comma
    // because names then holds one entry.
    again += (names.size() > 1 ? ", " : "") + column.name + " " + column.type;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"qty", "small", "big", "ratio", "name", "code", "born",
                                             "flag", "note", "data", "raw", "price", "stamp"}));
  // In MySQL's spelling, which a server reads and the Kestrel rewriting
  // turns back into the engine's types.
  EXPECT_EQ(types, (std::vector<std::string>{"int", "smallint", "bigint", "double", "varchar(30)",
                                             "char(4)", "date", "boolean", "text", "blob", "blob",
                                             "decimal(19,4)", "datetime"}));
  ASSERT_EQ(Run(again + ")"), "");
  std::vector<std::string> typesAgain;
  for (const Backend::ColumnType& column : backend.ColumnTypes(db_.Handle(), "again"))
    typesAgain.push_back(column.type);
  // Kestrel keeps no exact decimal: the money column comes back a double.
  std::vector<std::string> expectedAgain = types;
  // Index 11 is price: MONEY is reported as decimal(19,4), and a table made from that reports the
  // column as double.
  expectedAgain[11] = "double";
  EXPECT_EQ(typesAgain, expectedAgain);
  // A table that does not exist gives an empty list, not an error.
  EXPECT_TRUE(backend.ColumnTypes(db_.Handle(), "nosuch").empty());
}

TEST_F(KestrelBackendTest, DropTableIfExistsRemovesEntryAndFile) {
  Connect(db_);
  ASSERT_EQ(Run("CREATE TABLE tbl (x INTEGER)"), "");
  ASSERT_EQ(Run("CREATE TABLE IF NOT EXISTS tbl (x INTEGER)"), "");
  // CREATE TABLE IF NOT EXISTS on an existing table succeeds without a second catalogue line.
  EXPECT_EQ(CatalogueText(), "tbl\r\n") << "listed once";
  EXPECT_EQ(Run("DROP TABLE IF EXISTS tbl"), "");
  EXPECT_EQ(Run("DROP TABLE IF EXISTS tbl"), "") << "a missing table is no error";
  EXPECT_EQ(CatalogueText(), "");
  EXPECT_FALSE(fs::exists(Shop() / "tbl.smt"));
}

// Names in brackets or MySQL's backquotes are the names inside them, for the
// conditions and the directory statements alike.
TEST_F(KestrelBackendTest, QuotedNamesInConditionsAndDirectoryStatements) {
  Connect(db_);
  // Both quoting forms name the same table "two words", which is listed unquoted in the catalogue
  // and used as the file name.
  for (const char* form : {"[two words]", "`two words`"}) {
    SCOPED_TRACE(form);
    const std::string name = form;
    ASSERT_EQ(Run("CREATE TABLE " + name + " (x INTEGER)"), "");
    EXPECT_EQ(Run("CREATE TABLE IF NOT EXISTS " + name + " (x INTEGER)"), "");
    EXPECT_EQ(CatalogueText(), "two words\r\n") << "listed once";
    EXPECT_EQ(Run("DROP TABLE IF EXISTS " + name), "");
    EXPECT_EQ(CatalogueText(), "");
    EXPECT_FALSE(fs::exists(Shop() / "two words.smt"));
    // The same quoted forms work for databases, which are directories under the data path.
    EXPECT_EQ(Run("CREATE DATABASE " + name), "");
    EXPECT_TRUE(fs::is_directory(data_.Path() / "two words"));
    EXPECT_EQ(Run("DROP DATABASE " + name), "");
    EXPECT_FALSE(fs::exists(data_.Path() / "two words"));
  }
}

TEST_F(KestrelBackendTest, TablesThatDoNotLoadAreReportedAndKept) {
  Connect(db_);
  ASSERT_EQ(Run("CREATE TABLE good (x INTEGER)"), "");
  ASSERT_EQ(Run("INSERT INTO good VALUES (5)"), "");
  ASSERT_EQ(Run("CREATE TABLE bad (x INTEGER)"), "");
  db_.Disconnect();
  // bad.smt is overwritten with text that is no table, and "ghost" is appended to the catalogue
  // with no file, so the next Connect meets two tables it cannot load.
  std::ofstream(Shop() / "bad.smt", std::ios::binary | std::ios::trunc) << "not a table file";
  std::ofstream(Shop() / kCatalogueFileName, std::ios::binary | std::ios::app) << "ghost\r\n";

  // The answer is queued before Connect, which must show one message naming both tables.
  dialogs_.AnswerMessage(DialogButton::kOk);
  Connect(db_);
  const std::string shown = dialogs_.MessageTexts().at(0);
  // rfind at position 0 returning 0 means the message starts with the prefix.
  EXPECT_EQ(shown.rfind("SMT Error ", 0), 0u) << shown;
  EXPECT_NE(shown.find("Table 'bad': "), std::string::npos) << shown;
  EXPECT_NE(shown.find("Table 'ghost': "), std::string::npos) << shown;
  EXPECT_EQ(Rows("SELECT x FROM good"), (std::vector<std::vector<std::string>>{{"5"}}));
  // Tables that failed to load stay listed, in catalogue order after good.
  EXPECT_EQ(db_.GetTableNames().CommaText(), "good,bad,ghost");
  db_.Disconnect();
  // Disconnect writes all three names back and leaves the unreadable file untouched.
  EXPECT_EQ(CatalogueText(), "good\r\nbad\r\nghost\r\n");
  EXPECT_EQ(ReadFileBytes(Shop() / "bad.smt"), "not a table file");
}

TEST_F(KestrelBackendTest, TwoConnectionsShareWhatIsInMemory) {
  Connect(db_);
  Connect(other_);
  ASSERT_EQ(Run("CREATE TABLE tbl (x INTEGER)"), "");
  ASSERT_EQ(Run("INSERT INTO tbl VALUES (1)"), "");
  // The tree's connection reconnects (expanding a node): DB1's row stays.
  other_.Disconnect();
  Connect(other_);
  EXPECT_EQ(other_.GetTableNames().CommaText(), "tbl");
  ASSERT_EQ(Run("INSERT INTO tbl VALUES (2)", &other_), "");
  EXPECT_EQ(Rows("SELECT x FROM tbl ORDER BY x").size(), 2u);
  db_.Disconnect();
  other_.Disconnect();
  // With both connections closed and db_ reopened, both rows come from the saved file.
  Connect(db_);
  EXPECT_EQ(Rows("SELECT x FROM tbl ORDER BY x").size(), 2u);
}

// A transaction is its connection's: the other connection sees its changes
// at once (the tables are shared) but cannot end it; disconnecting with it
// open rolls it back before the tables are saved; COMMIT keeps the rows,
// on disk too.
TEST_F(KestrelBackendTest, ADisconnectRollsBackAnOpenTransactionAndCommitKeepsTheRows) {
  using Table = std::vector<std::vector<std::string>>;
  const std::string select = "SELECT x FROM tbl ORDER BY x";
  Connect(db_);
  Connect(other_);
  ASSERT_EQ(Run("CREATE TABLE tbl (x INTEGER, note TEXT)"), "");
  ASSERT_EQ(Run("INSERT INTO tbl VALUES (1, 'one')"), "");
  ASSERT_EQ(Run("BEGIN"), "");
  ASSERT_EQ(Run("INSERT INTO tbl VALUES (2, 'two')"), "");
  ASSERT_EQ(Run("UPDATE tbl SET x = 10, note = 'ten' WHERE x = 1"), "");
  EXPECT_EQ(Rows(select), (Table{{"2"}, {"10"}}));
  // Inside db_'s open transaction, other_ already sees the inserted 2 and the update of 1 to 10.
  EXPECT_EQ(Rows(select, &other_), (Table{{"2"}, {"10"}}));
  // The other connection has no transaction: its COMMIT keeps what is kept
  // and leaves the first connection's open. It cannot change the rows that
  // transaction changed, nor redefine the table, until it ends.
  EXPECT_EQ(Run("COMMIT", &other_), "");
  EXPECT_NE(Run("UPDATE tbl SET note = 'other' WHERE x = 10", &other_), "");
  EXPECT_NE(Run("DELETE FROM tbl", &other_), "");
  EXPECT_NE(Run("ALTER TABLE tbl ADD (extra INTEGER)", &other_), "");
  EXPECT_EQ(Rows(select, &other_), (Table{{"2"}, {"10"}}));
  // Creating a table while db_'s transaction is open must fail and leave the table list unchanged.
  EXPECT_NE(Run("CREATE TABLE t2 (y INTEGER)"), "") << "table management inside a transaction";
  EXPECT_EQ(db_.GetTableNames().CommaText(), "tbl");
  db_.Disconnect();
  // Disconnecting db_ with its transaction open rolls it back: row 1 'one' returns and row 2 is
  // gone, as other_ now reads.
  EXPECT_EQ(Rows("SELECT x, note FROM tbl ORDER BY x", &other_), (Table{{"1", "one"}}));
  other_.Disconnect();
  // Once the last connection is gone the table leaves memory, so the next Connect reads only what
  // was saved.
  EXPECT_FALSE(kestrel::TKestrelEngine::Instance().MemoryDatabase().TableExists("tbl"));

  Connect(db_);
  EXPECT_EQ(Rows(select), (Table{{"1"}}));
  ASSERT_EQ(Run("START TRANSACTION"), "");
  ASSERT_EQ(Run("INSERT INTO tbl VALUES (3, 'three')"), "");
  ASSERT_EQ(Run("DELETE FROM tbl WHERE x = 1"), "");
  ASSERT_EQ(Run("COMMIT"), "");
  db_.Disconnect();
  EXPECT_FALSE(kestrel::TKestrelEngine::Instance().MemoryDatabase().TableExists("tbl"));
  Connect(db_);
  // COMMIT kept the insert of 3 and the delete of 1, on disk too: after a reconnect only 3 'three'
  // is left.
  EXPECT_EQ(Rows("SELECT x, note FROM tbl ORDER BY x"), (Table{{"3", "three"}}));
  EXPECT_FALSE(db_.ActiveBackend()->TransactionOpen(db_.Handle()))
      << "a new connection starts without a transaction";
  // ROLLBACK without a transaction does nothing, as COMMIT and MySQL do.
  EXPECT_EQ(Run("ROLLBACK"), "");
  EXPECT_EQ(Run("rollback;"), "");
}

TEST_F(KestrelBackendTest, TheConnectionTellsWhetherATransactionIsOpen) {
  Connect(db_);
  Backend& backend = *db_.ActiveBackend();
  ASSERT_EQ(Run("CREATE TABLE tbl (x INTEGER)"), "");
  EXPECT_FALSE(backend.TransactionOpen(db_.Handle()));
  // Each way of opening a transaction is tried in turn; each is rolled back, so the count at the
  // end is 0.
  for (const char* opening : {"BEGIN", "START TRANSACTION", "begin work"}) {
    ASSERT_EQ(Run(opening), "") << opening;
    EXPECT_TRUE(backend.TransactionOpen(db_.Handle())) << opening;
    ASSERT_EQ(Run("INSERT INTO tbl VALUES (1)"), "");
    ASSERT_EQ(Run("ROLLBACK"), "");
    EXPECT_FALSE(backend.TransactionOpen(db_.Handle())) << opening;
  }
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl"), (std::vector<std::vector<std::string>>{{"0"}}));
}

// A name that names no database is refused when the caller says so, rather
// than made into a new, empty one.
TEST_F(KestrelBackendTest, AMissingDatabaseIsRefusedWhenItMustExist) {
  // With creation switched off, the missing "typo" must give a null handle, an "Unknown database"
  // message and no directory.
  db_.SetCreatesMissingDatabase(false);
  db_.SetDatabasename("typo");
  dialogs_.AnswerMessage(DialogButton::kOk);
  db_.Connect();
  EXPECT_EQ(db_.Handle(), nullptr);
  ASSERT_EQ(dialogs_.MessageTexts().size(), 1u);
  EXPECT_NE(dialogs_.MessageTexts()[0].find("Unknown database 'typo'"), std::string::npos);
  EXPECT_FALSE(fs::exists(data_.Path() / "typo"));
  db_.Disconnect();
  db_.SetCreatesMissingDatabase(true);
  // With creation on, the same name makes the directory; switched off again, the now existing
  // database connects.
  Connect(db_, "typo");
  EXPECT_TRUE(fs::is_directory(data_.Path() / "typo"));
  db_.Disconnect();
  db_.SetCreatesMissingDatabase(false);
  Connect(db_, "typo");
  EXPECT_NE(db_.Handle(), nullptr) << "an existing one connects";
}

TEST_F(KestrelBackendTest, DroppingAnotherDatabaseLeavesTheConnectionsOwn) {
  Connect(db_);
  ASSERT_EQ(Run("CREATE DATABASE old"), "");
  ASSERT_EQ(Run("DROP DATABASE old"), "");
  EXPECT_FALSE(fs::exists(data_.Path() / "old"));
  ASSERT_EQ(Run("CREATE TABLE tbl (x INTEGER)"), "");
  EXPECT_TRUE(fs::exists(Shop() / "tbl.smt"));
  // Dropping another database leaves the connection on its own database, where the new table was
  // saved.
  EXPECT_EQ(dynamic_cast<KestrelConnection*>(db_.Handle())->DatabaseName(), "shop");
  db_.Disconnect();
  EXPECT_FALSE(fs::exists(data_.Path() / "old")) << "nothing saved into the dropped one";
  EXPECT_EQ(CatalogueText(), "tbl\r\n");
}

TEST_F(KestrelBackendTest, DroppingTheOwnDatabaseUnloadsItsTables) {
  Connect(db_);
  ASSERT_EQ(Run("CREATE TABLE tbl (x INTEGER)"), "");
  // Dropping the database the connection is on unloads its tables from memory; a new table then
  // has no directory to be saved in.
  ASSERT_EQ(Run("DROP DATABASE shop"), "");
  EXPECT_FALSE(kestrel::TKestrelEngine::Instance().MemoryDatabase().TableExists("tbl"));
  EXPECT_NE(Run("CREATE TABLE uu (x INTEGER)"), "") << "no directory to keep it in";
  ASSERT_EQ(Run("DROP TABLE uu"), "");
  db_.Disconnect();
  // After Disconnect nothing has recreated the dropped directory.
  EXPECT_FALSE(fs::exists(Shop()));
}

TEST_F(KestrelBackendTest, RenamesAndSelectIntoFollowTheCatalogue) {
  Connect(db_);
  ASSERT_EQ(Run("CREATE TABLE aa (x INTEGER)"), "");
  ASSERT_EQ(Run("INSERT INTO aa VALUES (3)"), "");
  ASSERT_EQ(Run("RENAME TABLE aa TO bb"), "");
  ASSERT_EQ(Run("ALTER TABLE bb RENAME TO cc"), "");
  ASSERT_EQ(Run("SELECT x INTO uu FROM cc"), "");
  // Only the final names are listed, in creation order: cc (aa renamed twice) and uu from SELECT
  // INTO; the files under the old names are gone.
  EXPECT_EQ(CatalogueText(), "cc\r\nuu\r\n");
  EXPECT_FALSE(fs::exists(Shop() / "aa.smt"));
  EXPECT_FALSE(fs::exists(Shop() / "bb.smt"));
  db_.Disconnect();
  Connect(db_);
  EXPECT_EQ(Rows("SELECT x FROM cc"), (std::vector<std::vector<std::string>>{{"3"}}));
  EXPECT_EQ(Rows("SELECT x FROM uu"), (std::vector<std::vector<std::string>>{{"3"}}));
  // The old name no longer resolves to a table.
  EXPECT_NE(Run("SELECT x FROM aa"), "");
}

TEST_F(KestrelBackendTest, NamesThatWouldBePathsAreRefused) {
  fs::create_directories(data_.Path() / "keep");
  std::ofstream(data_.Path() / "keep" / "file") << "x";
  Connect(db_);
  for (const char* statement :
       {"CREATE DATABASE .", "DROP DATABASE ..", "DROP DATABASE .", "CREATE DATABASE a/b",
        "CREATE TABLE [../x] (x INTEGER)", "CREATE TABLE IF NOT EXISTS [../x] (x INTEGER)",
        "DROP TABLE \"../keep/file\"", "SELECT 1 INTO [../y] FROM t"}) {
    SCOPED_TRACE(statement);
    const std::string error = Run(statement);
    // Each statement is refused with a message containing "name '", and none may touch keep/file
    // or the shop directory.
    EXPECT_NE(error.find("name '"), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::exists(data_.Path() / "keep" / "file"));
  EXPECT_TRUE(fs::exists(Shop()));
  TUniSQLDatabase dots;
  dialogs_.AnswerMessage(DialogButton::kOk);
  Connect(dots, "..");
  // The database name ".." is refused when connecting, leaving a null handle; a statement on that
  // connection then fails with the backend's message for a missing connection.
  EXPECT_EQ(dialogs_.MessageTexts().back(), "SMT Error Invalid database name '..'");
  EXPECT_EQ(dots.Handle(), nullptr);
  EXPECT_EQ(Run("SELECT 1", &dots), "SMT Error Connection not definied!");
}

TEST_F(KestrelBackendTest, TheTableComponentEditsInsertsAndDeletesOneRow) {
  Connect(db_);
  ASSERT_EQ(Run("CREATE TABLE people (id INTEGER NOT NULL, name VARCHAR(20), born DATE, "
                "PRIMARY KEY (id))"),
            "");
  ASSERT_EQ(Run("INSERT INTO people VALUES (1, 'Ann', NULL)"), "");
  ASSERT_EQ(Run("INSERT INTO people VALUES (2, 'Ann', NULL)"), "");
  {
    TUniSQLTable table;
    table.SetDatabase(&db_);
    table.SetTablename("people");
    table.Open();
    // Both rows share the name Ann, so only the key on id tells them apart when editing.
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.KeyColumns(), std::vector<std::string>{"id"});
    // Edit starts on the first row, id 1, which the final check shows as O'Neil with the new date.
    table.Edit();
    table.FieldByName("name").SetAsString("O'Neil");
    table.FieldByName("born").SetAsDateTime(platform::EncodeDate(1999, 12, 31));
    table.Post();
    table.Append();
    table.FieldByName("id").SetAsInteger(3);
    table.FieldByName("name").SetAsString("Zoë");
    table.Post();
    // Last is the appended id 3, and Prior moves to id 2, which is the row deleted.
    table.Last();
    table.Prior();
    table.Delete();
    table.Close();
  }
  db_.Disconnect();
  Connect(db_);
  EXPECT_EQ(Rows("SELECT id, name FROM people ORDER BY id"),
            (std::vector<std::vector<std::string>>{{"1", "O'Neil"}, {"3", "Zoë"}}));
  query_.SetSQL("SELECT born FROM people WHERE id = 1");
  query_.Open();
  EXPECT_EQ(query_.Fields(0).AsDateTime(), platform::EncodeDate(1999, 12, 31));
  query_.Close();
}

// Kestrel's UPDATE and DELETE have no one-row clause: of two rows alike in
// a table without a key, the grid's edit or delete would change both. It
// is refused; a row without a twin is written as ever.
TEST_F(KestrelBackendTest, AKeylessRowWithATwinIsNeitherEditedNorDeleted) {
  Connect(db_);
  ASSERT_EQ(Run("CREATE TABLE pairs (name VARCHAR(10), n INTEGER)"), "");
  for (const char* row : {"('a', 1)", "('a', 1)", "('b', 2)"})
    ASSERT_EQ(Run(std::string("INSERT INTO pairs VALUES ") + row), "");
  const std::vector<std::vector<std::string>> before = {{"a", "1"}, {"a", "1"}, {"b", "2"}};
  TUniSQLTable table;
  table.SetDatabase(&db_);
  table.SetTablename("pairs");
  table.Open();
  ASSERT_TRUE(table.KeyColumns().empty());
  table.First();
  ASSERT_EQ(table.FieldByName("name").AsString(), "a");
  // Posting an edit on a row that has an identical twin must raise EDatabaseError with the
  // kRowsAlike message.
  try {
    table.Edit();
    table.FieldByName("n").SetAsInteger(9);
    table.Post();
    ADD_FAILURE() << "the edit of a row with a twin was written";
  } catch (const platform::EDatabaseError& error) {
    EXPECT_EQ(error.Message(), kRowsAlike);
  }
  // Cancel drops the unposted edit, so Delete is tried from browsing and must be refused too.
  table.Cancel();
  EXPECT_THROW(table.Delete(), platform::EDatabaseError);
  EXPECT_EQ(Rows("SELECT name, n FROM pairs ORDER BY name, n"), before);
  // The row without a twin changes alone.
  table.Last();
  table.Edit();
  table.FieldByName("n").SetAsInteger(3);
  table.Post();
  EXPECT_EQ(Rows("SELECT name, n FROM pairs ORDER BY name, n"),
            (std::vector<std::vector<std::string>>{{"a", "1"}, {"a", "1"}, {"b", "3"}}));
  table.Delete();
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM pairs"), (std::vector<std::vector<std::string>>{{"2"}}));
  table.Close();
}

TEST_F(KestrelBackendTest, BlobAndMemoValuesReadThroughTheResult) {
  Connect(db_);
  ASSERT_EQ(Run("CREATE TABLE files (id INTEGER, data BLOB, note MEMO)"), "");
  // The length is given because the bytes hold a zero byte: built from the pointer alone, the
  // string would stop after the first byte.
  const std::string bytes("\x01\0\xfe binary", 10);
  ASSERT_EQ(Run("INSERT INTO files VALUES (1, " + db_.ActiveBackend()->BytesLiteral(bytes) +
                ", 'a long note')"),
            "");
  ASSERT_EQ(Run("INSERT INTO files VALUES (2, NULL, NULL)"), "");
  query_.SetDatabase(&db_);
  query_.SetSQL("SELECT id, data, note FROM files ORDER BY id");
  query_.Open();
  ASSERT_EQ(query_.RecordCount(), 2);
  // A BLOB column becomes a blob field whose text is the exact 10 bytes, zero byte included.
  EXPECT_EQ(query_.FieldByName("data").DataType(), dataset::TFieldType::ftBlob);
  EXPECT_EQ(query_.FieldByName("data").AsString(), bytes);
  EXPECT_EQ(query_.FieldByName("note").AsString(), "a long note");
  query_.Next();
  // Row 2's NULLs read back as null fields, not empty values.
  EXPECT_TRUE(query_.FieldByName("data").IsNull());
  EXPECT_TRUE(query_.FieldByName("note").IsNull());
  query_.Close();
}

TEST_F(KestrelBackendTest, AConnectionDroppedWithoutDisconnectStillSavesItsTables) {
  KestrelBackend backend;
  std::unique_ptr<BackendConnection> handle;
  ConnectParams params;
  params.database = "shop";
  ASSERT_TRUE(backend.Connect(handle, params));
  ASSERT_TRUE(backend.Execute(handle.get(), "CREATE TABLE kept (x INTEGER)"))
      << backend.LastError(handle.get());
  ASSERT_TRUE(backend.Execute(handle.get(), "INSERT INTO kept VALUES (1)"));
  // Destroying the handle without Disconnect must still save and unload: shop's catalogue is no
  // longer found, and a new Connect reads the row from the file.
  handle.reset();  // as another backend's Disconnect would
  EXPECT_EQ(KestrelCatalogue::Find(Shop().string()), nullptr);
  Connect(db_);
  EXPECT_EQ(Rows("SELECT x FROM kept"), (std::vector<std::vector<std::string>>{{"1"}}));
}

// The literals of a row read back (what dumps and edits write) keep the
// milliseconds: 23:59:59.500 is no 24:00:00, which would not load again.
TEST_F(KestrelBackendTest, TimesAndTimeStampsKeepTheirMillisecondsInLiterals) {
  Connect(db_);
  ASSERT_EQ(Run("CREATE TABLE tm (id INTEGER, t TIME, ts TIMESTAMP)"), "");
  ASSERT_EQ(Run("INSERT INTO tm VALUES (1, '23:59:59.500', '2024-01-02 03:04:05.123')"), "");
  ASSERT_EQ(Run("INSERT INTO tm VALUES (2, '00:00:00.001', '9999-12-31 23:59:59.999')"), "");
  ASSERT_EQ(Run("INSERT INTO tm VALUES (3, '12:00:00', '0001-01-01 00:00:00')"), "");
  TUniSQLTable table;
  table.SetDatabase(&db_);
  table.SetTablename("tm");
  table.Open();
  ASSERT_TRUE(table.Active());
  std::vector<std::string> literals;
  // FieldLiteral gives the literal a dump or an edit would write for the field.
  for (table.First(); !table.Eof(); table.Next())
    literals.push_back(table.FieldLiteral(table.FieldByName("t")) + " " +
                       table.FieldLiteral(table.FieldByName("ts")));
  table.Close();
  EXPECT_EQ(literals, (std::vector<std::string>{
                          "'23:59:59.500' '2024-01-02 03:04:05.123'",
                          "'00:00:00.001' '9999-12-31 23:59:59.999'",
                          "'12:00:00' '0001-01-01 00:00:00'",
                      }));
  for (const std::string& pair : literals) {
    // The search starts at 1, past the opening quote; the time literal has no blank, so the first
    // blank ends it: for the first pair, time is '23:59:59.500' and stamp is '2024-01-02
    // 03:04:05.123'.
    const std::size_t blank = pair.find(' ', 1);
    const std::string time = pair.substr(0, blank);
    const std::string stamp = pair.substr(blank + 1);
    // Each pair of literals must match exactly one row, so the literals load back to the stored
    // values.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tm WHERE t = " + time + " AND ts = " + stamp),
              (std::vector<std::vector<std::string>>{{"1"}}))
        << pair;
  }
}

TEST_F(KestrelBackendTest, LiteralsAndNamesInKestrelsOwnForm) {
  EXPECT_EQ(QuoteKestrelString("it's"), "'it''s'");
  struct Case {
    std::string name;
    std::string quoted;
  };
  // Plain identifiers stay bare; a keyword, a blank or a leading digit puts the name in brackets,
  // with a closing bracket doubled.
  for (const Case& each :
       {Case{"name", "name"}, Case{"_x1", "_x1"}, Case{"select", "[select]"},
        Case{"two words", "[two words]"}, Case{"a]b", "[a]]b]"}, Case{"1st", "[1st]"}}) {
    EXPECT_EQ(QuoteKestrelName(each.name), each.quoted);
  }
  KestrelBackend backend;
  // The bytes are written as hexadecimal, two digits each, inside TOBLOB(..., HEX): 'A' is 41,
  // zero 00, and 0xFF FF.
  EXPECT_EQ(backend.BytesLiteral(std::string("A\0\xff", 3)), "TOBLOB('4100FF', HEX)");
  const platform::DateTime day = platform::EncodeDate(2003, 5, 17);
  const platform::DateTime moment = day + platform::EncodeTime(13, 45, 30, 0);
  EXPECT_EQ(backend.FormatDate(day), "'2003-05-17'");
  EXPECT_EQ(backend.FormatDateTime(moment), "'2003-05-17 13:45:30'");

  // The literals mean the same day and moment to the engine whatever the
  // user's date format, in values and in conditions.
  const platform::FormatSettings saved = platform::GlobalFormatSettings();
  // A month-first format with a slash, to check that the literals do not follow the user's date
  // settings.
  platform::GlobalFormatSettings().shortDateFormat = "m/d/yyyy";
  platform::GlobalFormatSettings().dateSeparator = '/';
  Connect(db_);
  ASSERT_EQ(Run("CREATE TABLE days (d DATE, t DATETIME)"), "");
  ASSERT_EQ(Run("INSERT INTO days VALUES (" + backend.FormatDate(day) + ", " +
                backend.FormatDateTime(moment) + ")"),
            "");
  const auto found = Rows("SELECT d FROM days WHERE d = " + backend.FormatDate(day) +
                          " AND t = " + backend.FormatDateTime(moment));
  // Computed before the settings are restored, so it uses the same month-first form the query's
  // text field used.
  const std::string shown = platform::DateToStr(day);  // in the locale's form
  // Restored before the asserts, so a failing ASSERT cannot leave the changed format in place for
  // later tests.
  platform::GlobalFormatSettings() = saved;
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0][0], shown);
}

}  // namespace
}  // namespace uniaccess::kestrelbackend
