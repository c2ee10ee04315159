// The SQL Server backend end to end on a real ODBC driver: SQLite's, named
// as the provider in "ADO.INI" with the database file as the data source.
// Connecting, the editor on a failed connection, statements through the
// SQL Server rewriting, typed rows, errors, listings and quoting all take
// the paths a SQL Server connection takes. FreeTDS is reached too, on local
// ports where no server answers.

#include "uniaccess/ado/ado_backend.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sql.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "dataset/fields.h"
#include "platform/date_time.h"
#include "platform/errors.h"
#include "platform/testing/scripted_user_dialogs.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/ado/ado_ini.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/unisql_database.h"
#include "uniaccess/unisql_query.h"
#include "uniaccess/unisql_table.h"

namespace uniaccess::ado {
namespace {

using platform::DialogButton;
using platform::testing::ScriptedUserDialogs;

// A local TCP port: closed (nothing listens), or listening without ever
// answering (the connection is accepted by the system, the login never).
class LocalPort {
 public:
  explicit LocalPort(bool listen) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (listen) {
      ::listen(socket_, 4);
    } else {
      ::close(socket_);  // the port is free again: connecting is refused
      socket_ = -1;
    }
  }
  ~LocalPort() {
    if (socket_ >= 0)
      ::close(socket_);
  }
  LocalPort(const LocalPort&) = delete;
  LocalPort& operator=(const LocalPort&) = delete;
  int Port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

class AdoBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAdoBackend();
    GlobalSqlModeState().sqlMode = kSqlModeMsSql;
    SetAdoIniDirectory(directory_.Path().string());
    WriteProvider("SQLite3");
    database_.SetHost(File());
    database_.SetDatabasename("shop");
    database_.Setpassword("secret");
    query_.SetDatabase(&database_);
  }
  void TearDown() override {
    query_.Close();
    database_.Disconnect();
    SetAdoIniDirectory("");
    GlobalSqlModeState().sqlMode = kSqlModeMySql;
    UnregisterBackendFactory(kSqlModeMsSql);
  }
  std::string File() const { return directory_.File("shop.db"); }
  void WriteProvider(const std::string& provider) {
    platform::testing::WriteFileBytes(directory_.File("ADO.INI"),
                                      "[INI]\r\nPROVIDER=" + provider + "\r\n");
  }
  void ConnectOrFail() {
    database_.Connect();
    ASSERT_TRUE(database_.Connected());
    ASSERT_NE(database_.Handle(), nullptr) << ::testing::PrintToString(dialogs_.MessageTexts());
  }
  void Run(const std::string& sql) {
    query_.Close();
    query_.SetSQL(sql);
    query_.ExecSQL();
    ASSERT_FALSE(query_.LastRunFailed()) << sql;
  }
  void Open(const std::string& sql) {
    query_.Close();
    query_.SetSQL(sql);
    query_.Open();
  }
  Backend& Ado() { return *database_.ActiveBackend(); }

  ScriptedUserDialogs dialogs_;
  platform::testing::TempDirectory directory_;
  TUniSQLDatabase database_;
  TUniSQLQuery query_;
};

TEST(AdoBackendRegistration, InstallsForModeThreeUntilTakenAway) {
  EXPECT_FALSE(HasBackendFor(kSqlModeMsSql));
  RegisterAdoBackend();
  ASSERT_TRUE(HasBackendFor(kSqlModeMsSql));
  GlobalSqlModeState().sqlMode = kSqlModeMsSql;
  Backend* backend = InstallBackendForCurrentMode();
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(backend->Name(), "ADO");
  EXPECT_EQ(GlobalSqlModeState().backendName, "ADO");
  UnregisterBackendFactory(kSqlModeMsSql);
  EXPECT_FALSE(HasBackendFor(kSqlModeMsSql));
  EXPECT_EQ(InstalledBackend(), nullptr) << "its backend is gone with it";
  GlobalSqlModeState().sqlMode = kSqlModeMySql;
  InstallBackendForCurrentMode();
}

TEST_F(AdoBackendTest, ConnectsThroughTheProviderNamedInAdoIni) {
  ConnectOrFail();
  EXPECT_EQ(GlobalSqlModeState().backendName, "ADO");
  EXPECT_EQ(GlobalSqlModeState().systemDatabaseName, "master");
  EXPECT_TRUE(dialogs_.Shown().empty());
  Run("create table t (k int)");
  EXPECT_TRUE(std::filesystem::exists(File())) << "the data source is the database file";
}

TEST_F(AdoBackendTest, TypedRowsReadThroughTheirFields) {
  ConnectOrFail();
  Run("create table t (id integer primary key, big bigint, name varchar(10), price "
      "decimal(12,2), ratio double, born date, seen timestamp, flag bit, raw varbinary(8), "
      "note text)");
  Run("insert into t values (1, 9007199254740993, 'Őrség ár', 1234567890.25, 2.5, '2003-05-17',"
      " '2003-05-17 13:45:30', 1, X'00FF41', 'long text')");
  Run("insert into t (id) values (2)");
  Open("select * from t order by id");
  ASSERT_EQ(query_.RecordCount(), 2);
  EXPECT_EQ(query_.FieldByName("id").AsInteger(), 1);
  EXPECT_EQ(query_.FieldByName("big").AsLargeInt(), 9007199254740993);
  EXPECT_EQ(query_.FieldByName("name").AsString(), "Őrség ár");
  EXPECT_EQ(query_.FieldByName("price").AsString(), "1234567890.25") << "exact digits";
  EXPECT_DOUBLE_EQ(query_.FieldByName("ratio").AsFloat(), 2.5);
  // Dates and times as the driver's ISO text.
  EXPECT_EQ(query_.FieldByName("born").AsString(), "2003-05-17");
  EXPECT_EQ(query_.FieldByName("seen").AsString(), "2003-05-17 13:45:30");
  EXPECT_EQ(query_.FieldByName("flag").AsInteger(), 1);
  EXPECT_EQ(query_.FieldByName("raw").AsString(), std::string("\0\xFF"
                                                              "A",
                                                              3));
  EXPECT_EQ(query_.FieldByName("note").AsString(), "long text");
  for (const char* name : {"big", "name", "price", "ratio", "born", "seen", "flag", "raw"})
    EXPECT_FALSE(query_.FieldByName(name).IsNull()) << name;
  query_.Next();
  EXPECT_EQ(query_.FieldByName("id").AsInteger(), 2);
  for (const char* name : {"big", "name", "price", "ratio", "born", "seen", "flag", "raw", "note"})
    EXPECT_TRUE(query_.FieldByName(name).IsNull()) << name;
  EXPECT_TRUE(dialogs_.Shown().empty()) << ::testing::PrintToString(dialogs_.MessageTexts());
}

TEST_F(AdoBackendTest, RowsAreReachedInAnyOrder) {
  ConnectOrFail();
  Run("create table t (k int)");
  for (int k = 1; k <= 6; ++k)
    Run("insert into t values (" + std::to_string(k) + ")");
  Open("select k from t order by k");
  ASSERT_EQ(query_.RecordCount(), 6);
  query_.Last();
  EXPECT_EQ(query_.FieldByName("k").AsInteger(), 6);
  query_.SetRecNo(2);
  EXPECT_EQ(query_.FieldByName("k").AsInteger(), 2);
  query_.SetRecNo(5);
  EXPECT_EQ(query_.FieldByName("k").AsInteger(), 5);
  query_.Prior();
  EXPECT_EQ(query_.FieldByName("k").AsInteger(), 4);
  query_.First();
  EXPECT_EQ(query_.FieldByName("k").AsInteger(), 1);
  // The rewriting's row limit, sent as TOP, is SQL Server's own: SQLite
  // refuses it, and says so through the error collection.
  dialogs_.AnswerMessage(DialogButton::kOk);
  Open("select k from t limit 2");
  ASSERT_EQ(dialogs_.MessageTexts().size(), 1u);
  EXPECT_EQ(dialogs_.MessageTexts()[0].rfind("ADO SQL ERROR \r\n", 0), 0u);
  EXPECT_EQ(query_.RecordCount(), 0);
}

TEST_F(AdoBackendTest, ErrorsComeFromTheErrorCollection) {
  ConnectOrFail();
  dialogs_.AnswerMessage(DialogButton::kOk);
  Open("select * from nope");
  ASSERT_EQ(dialogs_.MessageTexts().size(), 1u);
  const std::string text = dialogs_.MessageTexts()[0];
  EXPECT_EQ(text.rfind("ADO SQL ERROR \r\n", 0), 0u) << text;
  EXPECT_NE(text.find("no such table: nope"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(query_.RecordCount(), 0);

  // A statement without rows fails the same way.
  Backend& backend = Ado();
  EXPECT_FALSE(backend.Execute(database_.Handle(), "insert into nope values (1)"));
  EXPECT_NE(backend.LastError(database_.Handle()).find("no such table: nope"), std::string::npos);
}

// A background fetch on one connection and a tree command on another run
// side by side: neither may show the other's error, or lose its own.
TEST_F(AdoBackendTest, EachConnectionKeepsItsOwnError) {
  ConnectOrFail();
  TUniSQLDatabase other;
  other.SetHost(File());
  other.SetDatabasename("shop");
  other.Connect();
  ASSERT_NE(other.Handle(), nullptr);
  Backend& backend = Ado();
  EXPECT_FALSE(backend.Execute(database_.Handle(), "select * from nope"));
  const std::string error = backend.LastError(database_.Handle());
  EXPECT_NE(error.find("no such table: nope"), std::string::npos) << error;
  EXPECT_TRUE(backend.Execute(other.Handle(), "create table elsewhere (n int)"));
  EXPECT_EQ(backend.LastError(database_.Handle()), error) << "another's success cleared it";
  EXPECT_EQ(backend.LastError(other.Handle()), AdoErrorText({}));
  EXPECT_FALSE(backend.Execute(other.Handle(), "select * from missing"));
  EXPECT_EQ(backend.LastError(database_.Handle()), error) << "another's failure replaced it";
  EXPECT_NE(backend.LastError(other.Handle()).find("no such table: missing"), std::string::npos);
  // Opening rows that are not there says so on its own connection.
  EXPECT_THROW(backend.OpenResult(other.Handle()), platform::Exception);
  EXPECT_EQ(backend.LastError(database_.Handle()), error);
  other.Disconnect();
}

// SQL Server's rewritten UPDATE and DELETE have no one-row clause: of two
// rows alike in a table without a key, both would change while the grid
// shows one. Refused; a row without a twin is written as ever.
TEST_F(AdoBackendTest, AKeylessRowWithATwinIsNeitherEditedNorDeleted) {
  ConnectOrFail();
  Run("create table pairs (name varchar(10), n int)");
  Run("insert into pairs values ('a', 1), ('a', 1), ('b', 2)");
  TUniSQLTable table;
  table.SetDatabase(&database_);
  table.SetTablename("pairs");
  table.SetIndexFields("name");
  table.Open();
  ASSERT_TRUE(table.KeyColumns().empty());
  table.First();
  EXPECT_THROW(table.Edit(), platform::EDatabaseError);
  EXPECT_THROW(table.Delete(), platform::EDatabaseError);
  auto rows = [this] {
    Open("select name, n from pairs order by name, n");
    std::vector<std::string> shown;
    for (query_.First(); !query_.Eof(); query_.Next())
      shown.push_back(query_.Fields(0).AsString() + query_.Fields(1).AsString());
    query_.Close();
    return shown;
  };
  EXPECT_EQ(rows(), (std::vector<std::string>{"a1", "a1", "b2"}));
  table.Last();
  table.Edit();
  table.FieldByName("n").SetAsInteger(3);
  table.Post();
  EXPECT_EQ(rows(), (std::vector<std::string>{"a1", "a1", "b3"}));
  table.Close();
}

TEST_F(AdoBackendTest, GuardsLocksAndNotExistsRunAsMeant) {
  ConnectOrFail();
  Backend& backend = Ado();
  BackendConnection* handle = database_.Handle();
  // IF EXISTS: the failing DROP of a missing table is not reported.
  EXPECT_TRUE(backend.Execute(handle, "DROP TABLE IF EXISTS missing"));
  EXPECT_TRUE(backend.Execute(handle, "LOCK TABLES t WRITE"));
  EXPECT_TRUE(backend.Execute(handle, "UNLOCK TABLES"));
  EXPECT_TRUE(backend.Execute(handle, "/* nothing */"));
  // WHERE NOT EXISTS is a condition: the INSERT's failure is reported.
  EXPECT_FALSE(backend.Execute(
      handle, "INSERT INTO missing SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM sqlite_master)"));
  ASSERT_TRUE(backend.Execute(handle, "create table t (k int, n varchar(5))"));
  ASSERT_TRUE(backend.Execute(
      handle, "INSERT INTO t SELECT 1, 'a' WHERE NOT EXISTS (SELECT 1 FROM t WHERE k = 1)"));
  EXPECT_EQ(backend.AffectedRows(handle), 1);
  ASSERT_TRUE(backend.Execute(
      handle, "INSERT INTO t SELECT 1, 'a' WHERE NOT EXISTS (SELECT 1 FROM t WHERE k = 1)"));
  EXPECT_EQ(backend.AffectedRows(handle), 0);
  ASSERT_TRUE(backend.Execute(handle, "update t set n = 'b' where k = 1"));
  EXPECT_EQ(backend.AffectedRows(handle), 1);
  ASSERT_TRUE(backend.Execute(handle, "update t set n = 'b' where k = 7"));
  EXPECT_EQ(backend.AffectedRows(handle), 0);
}

TEST_F(AdoBackendTest, TablesAndDatabasesAreListed) {
  ConnectOrFail();
  Run("create table alpha (k int)");
  Run("create table beta (k int)");
  Run("create view gamma as select k from alpha");
  EXPECT_EQ(database_.GetTableNames(), (platform::StringList{"alpha", "beta"}))
      << "tables only, from the table schema";
  // SQLite has no sysdatabases: the listing is empty, and a view standing in
  // for SQL Server's catalogue lists its first column.
  EXPECT_TRUE(database_.GetDatabaseNames().Empty());
  Run("create view sysdatabases as select 'shop' as name, 1 as dbid union all select 'master', 2");
  EXPECT_EQ(database_.GetDatabaseNames(), (platform::StringList{"shop", "master"}));
}

TEST_F(AdoBackendTest, IndexesComeFromTheIndexAndKeySchemas) {
  ConnectOrFail();
  Run("create table t (id int not null, code varchar(5) not null, note varchar(5), "
      "primary key (id))");
  Run("create unique index t_code on t (code)");
  Run("create index t_note_code on t (note, code)");
  const std::vector<IndexInfo> indexes = Ado().ListIndexDetails(database_.Handle(), "t");
  ASSERT_EQ(indexes.size(), 3u) << ::testing::PrintToString(
      Ado().ListIndexes(database_.Handle(), "t"));
  const auto find = [&indexes](const std::string& name) -> const IndexInfo* {
    for (const IndexInfo& index : indexes) {
      if (index.name == name)
        return &index;
    }
    return nullptr;
  };
  const IndexInfo* code = find("t_code");
  const IndexInfo* noteCode = find("t_note_code");
  ASSERT_NE(code, nullptr);
  ASSERT_NE(noteCode, nullptr);
  EXPECT_TRUE(code->unique);
  EXPECT_TRUE(code->columnsNotNull);
  EXPECT_FALSE(code->primary);
  EXPECT_EQ(noteCode->columns, (std::vector<std::string>{"note", "code"}));
  EXPECT_FALSE(noteCode->unique);
  EXPECT_FALSE(noteCode->columnsNotNull);
  const auto primary = std::find_if(indexes.begin(), indexes.end(),
                                    [](const IndexInfo& index) { return index.primary; });
  ASSERT_NE(primary, indexes.end());
  EXPECT_EQ(primary->columns, (std::vector<std::string>{"id"}));
  EXPECT_TRUE(Ado().ListIndexDetails(database_.Handle(), "nope").empty());
}

TEST_F(AdoBackendTest, NamesAndStringsAreQuotedAsData) {
  ConnectOrFail();
  Backend& backend = Ado();
  // SQL Server doubles an inner "]". SQLite's brackets know no such escape
  // and its driver takes a ";" in them for a second statement, so the name
  // run on it below is reserved words and a blank.
  EXPECT_EQ(backend.QuoteName("x]; drop table y"), "[x]]; drop table y]");
  const std::string table = "from where";
  Run("create table y (k int)");
  Run("create table " + backend.QuoteName(table) + " (" + backend.QuoteName("it's") + " text)");
  Run("insert into " + backend.QuoteName(table) + " values (" +
      backend.QuoteString(database_.Handle(), "O'Brien; 'select'") + ")");
  Open("select * from " + backend.QuoteName(table));
  ASSERT_EQ(query_.RecordCount(), 1);
  EXPECT_EQ(query_.Fields(0).FieldName(), "it's");
  EXPECT_EQ(query_.Fields(0).AsString(), "O'Brien; 'select'");
  const platform::StringList tables = database_.GetTableNames();
  EXPECT_EQ(tables.Count(), 2u);
  EXPECT_GE(tables.IndexOf("from where"), 0);
  // SQL Server's own literals.
  EXPECT_EQ(backend.QuoteString(nullptr, "a'b"), "N'a''b'");
  EXPECT_EQ(backend.BytesLiteral(std::string("\0\xAB", 2)), "0x00AB");
  platform::DateTime moment = 0;
  ASSERT_TRUE(platform::TryEncodeDate(2003, 5, 7, moment));
  moment += (13 * 3600 + 45 * 60 + 30) / 86400.0;
  EXPECT_EQ(backend.FormatDate(moment), "'20030507'");
  EXPECT_EQ(backend.FormatDateTime(moment), "'2003-05-07T13:45:30'");
  UniFieldDesc single;
  single.nativeType = SQL_REAL;
  EXPECT_EQ(backend.EqualsCondition("[r]", "1.2345679", single), "[r]=CAST(1.2345679 AS REAL)");
  EXPECT_EQ(backend.EqualsCondition("[n]", "N'x'", UniFieldDesc{}), "[n]=N'x'");
}

TEST_F(AdoBackendTest, AFailedConnectionOffersTheEditorAndRemembersTheProvider) {
  WriteProvider("NoSuchDriver");
  // The editor shows the string built from the component; the user fixes
  // the provider and confirms.
  dialogs_.AnswerInput("Provider=SQLite3;User ID=root;Password=secret;Data Source=" + File());
  ConnectOrFail();
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].initialText,
            "Provider=NoSuchDriver;Persist Security Info=False;User ID=root;Password=secret;"
            "Initial Catalog=shop;Data Source=" +
                File());
  const std::string ini = platform::testing::ReadFileBytes(directory_.File("ADO.INI"));
  EXPECT_EQ(ini, "[INI]\r\nPROVIDER=SQLite3\r\n\r\n");
  EXPECT_EQ(ini.find("secret"), std::string::npos);
  Run("create table t (k int)");
}

TEST_F(AdoBackendTest, ACancelledEditorReportsWhyTheConnectionFailed) {
  WriteProvider("NoSuchDriver");
  dialogs_.CancelInput();
  dialogs_.AnswerMessage(DialogButton::kOk);
  database_.Connect();
  EXPECT_TRUE(database_.Connected()) << "as after any attempt that reached the backend";
  EXPECT_EQ(database_.Handle(), nullptr);
  ASSERT_EQ(dialogs_.MessageTexts().size(), 1u);
  const std::string text = dialogs_.MessageTexts()[0];
  EXPECT_EQ(text.rfind("ADO SQL ERROR \r\n", 0), 0u) << text;
  EXPECT_NE(text.find("NoSuchDriver"), std::string::npos) << text;
  EXPECT_EQ(platform::testing::ReadFileBytes(directory_.File("ADO.INI")),
            "[INI]\r\nPROVIDER=NoSuchDriver\r\n")
      << "left as it was";
}

// FreeTDS, the driver of every SQL Server provider, on ports where no
// server answers: the connection fails with the driver's messages, within
// the login timeout when the port takes the connection and says nothing.
TEST_F(AdoBackendTest, AnUnreachableSqlServerFailsWithTheDriversMessages) {
  WriteProvider("SQLOLEDB.1");
  for (const bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "silent listener" : "closed port");
    LocalPort port(listening);
    database_.SetHost("127.0.0.1," + std::to_string(port.Port()));
    database_.SetUser("sa");
    dialogs_.CancelInput();
    dialogs_.AnswerMessage(DialogButton::kOk);
    const size_t shown = dialogs_.MessageTexts().size();
    database_.Connect();
    EXPECT_EQ(database_.Handle(), nullptr);
    ASSERT_EQ(dialogs_.MessageTexts().size(), shown + 1);
    const std::string text = dialogs_.MessageTexts().back();
    EXPECT_EQ(text.rfind("ADO SQL ERROR \r\n", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("ADO SQL ERROR \r\n").size()) << "the driver's messages";
    database_.Disconnect();
  }
}

TEST_F(AdoBackendTest, CancelStopsALongQueryAndTheConnectionRunsOn) {
  ConnectOrFail();
  BackendConnection* handle = database_.Handle();
  std::atomic<bool> done{false};
  bool executed = true;
  // The driver counts as the row is fetched: the cancel stops the
  // statement's run from Execute to its rows' end, and the call reading
  // the rows fails.
  std::thread worker([&] {
    try {
      executed = Ado().Execute(handle,
                               "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
                               "WHERE n < 2000000000) SELECT COUNT(*) AS c FROM r") &&
                 Ado().OpenResult(handle);
    } catch (const platform::Exception&) {
      executed = false;
    }
    done = true;
  });
  // A cancel before the statement has started does nothing: ask until it ends.
  while (!done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Ado().Cancel(handle);
  }
  worker.join();
  EXPECT_FALSE(executed);
  EXPECT_TRUE(Ado().LastRunCancelled(handle)) << Ado().LastError(handle);
  Open("SELECT 1 AS one");
  EXPECT_EQ(query_.RecordCount(), 1);
  EXPECT_FALSE(Ado().LastRunCancelled(handle));
  // A failure of its own is not a cancel.
  EXPECT_FALSE(Ado().Execute(handle, "SELECT * FROM no_such_table"));
  EXPECT_FALSE(Ado().LastRunCancelled(handle));
}

// Rows 1, 2, ... up to the limit, made by the driver as they are read.
std::string Counting(int64_t limit) {
  return "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < " +
         std::to_string(limit) + ") SELECT n FROM r";
}

TEST_F(AdoBackendTest, StreamingDatasetReadsItsRowsInSteps) {
  ConnectOrFail();
  query_.SetStreaming(true);
  Open(Counting(2500));
  ASSERT_TRUE(query_.Active());
  EXPECT_EQ(query_.RecordCount(), 0);
  int steps = 0;
  while (query_.FetchMoreRows(1000) > 0) {
    ++steps;
    query_.PublishArrivedRows();
    EXPECT_EQ(query_.RecordCount(), std::min(steps * 1000, 2500));
    EXPECT_FALSE(query_.AllRowsArrived());
  }
  query_.PublishArrivedRows();
  EXPECT_EQ(steps, 3);
  EXPECT_TRUE(query_.AllRowsArrived());
  EXPECT_FALSE(query_.FetchCancelled());
  int64_t sum = 0;
  for (query_.First(); !query_.Eof(); query_.Next())
    sum += query_.FieldByName("n").AsInteger();
  EXPECT_EQ(sum, 2500 * 2501 / 2);
  EXPECT_TRUE(dialogs_.MessageTexts().empty());
}

TEST_F(AdoBackendTest, StreamingFetchStopsAtACancelAndKeepsItsRows) {
  ConnectOrFail();
  BackendConnection* handle = database_.Handle();
  query_.SetStreaming(true);
  Open(Counting(2000000000));
  ASSERT_EQ(query_.FetchMoreRows(1000), 1000);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    while (query_.FetchMoreRows(500) > 0) {
    }
    done = true;
  });
  while (!done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Ado().Cancel(handle);
  }
  worker.join();
  query_.PublishArrivedRows();
  EXPECT_TRUE(query_.FetchEnded());
  EXPECT_TRUE(query_.FetchCancelled());
  EXPECT_FALSE(query_.AllRowsArrived());
  EXPECT_TRUE(dialogs_.MessageTexts().empty());
  const int count = query_.RecordCount();
  EXPECT_GE(count, 1000);
  query_.Last();
  EXPECT_EQ(query_.FieldByName("n").AsInteger(), count);
  // The connection runs on.
  query_.SetStreaming(false);
  Open("SELECT 1 AS one");
  EXPECT_EQ(query_.RecordCount(), 1);
  EXPECT_FALSE(Ado().LastRunCancelled(handle));
}

TEST_F(AdoBackendTest, StreamingDatasetOutlivesItsConnection) {
  ConnectOrFail();
  query_.SetStreaming(true);
  Open(Counting(2000000000));
  ASSERT_EQ(query_.FetchMoreRows(100), 100);
  query_.PublishArrivedRows();
  database_.Disconnect();
  EXPECT_EQ(query_.FetchMoreRows(100), 0);
  EXPECT_FALSE(query_.AllRowsArrived());
  EXPECT_EQ(query_.RecordCount(), 100);
  query_.Last();
  EXPECT_EQ(query_.FieldByName("n").AsInteger(), 100);
  query_.Close();
}

}  // namespace
}  // namespace uniaccess::ado
