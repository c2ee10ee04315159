/*
 * Tests for connecting the MySQL backend through TUniSQLDatabase: which port gets dialled, the
 * messages shown when a connection fails, an empty database name, SQL modes without a backend,
 * listing databases, tables and indexes, string quoting, and streaming rows as text. Two
 * raw-socket helpers support the port tests: CountingListener accepts on a loopback port on its
 * own thread and counts arrivals, and SilentPort finds a loopback port with no listener. The
 * fixture tests use MysqlTest's server through Configure, Run and Query, while the MysqlPort tests
 * need no server. Each expected dialog gets a queued answer before the call that shows it, and
 * MessageTexts is checked afterwards.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scripted_user_dialogs.h"
#include "uniaccess/mysql/mysql_backend.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/testing/mysql_test_server.h"
#include "uniaccess/unisql_database.h"
#include "uniaccess/unisql_query.h"

namespace uniaccess {
namespace {

using platform::DialogButton;
using platform::testing::ScriptedUserDialogs;
using testing::MysqlTest;

using MysqlConnection = MysqlTest;

// A listener on a local port that counts the connections reaching it and
// closes each at once (the client then fails at once instead of waiting
// for a greeting).
class CountingListener {
 public:
  // Binds only to loopback; if bind or listen fails, Listening() stays false and no thread starts,
  // so the caller can skip rather than count on a port it does not own.
  explicit CountingListener(unsigned port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    listening_ = ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(socket_, 8) == 0;
    if (listening_)
      thread_ = std::thread([this] { Accept(); });
  }
  // stop_ is set before the join, and Accept wakes at least every 20 ms to check it, so the join
  // waits about that long; the socket is closed only after the thread has stopped polling it.
  ~CountingListener() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    ::close(socket_);
  }
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;
  bool Listening() const { return listening_; }
  int Connections() const { return connections_; }

 private:
  // Polls with a 20 ms timeout instead of blocking in accept, so that stop_ is seen; a timeout or
  // poll error just loops again.
  void Accept() {
    while (!stop_) {
      pollfd waiting{socket_, POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0)
        continue;
      const int client = ::accept(socket_, nullptr, nullptr);
      if (client >= 0) {
        // Closing the client at once makes the connecting side fail straight away, and the atomic
        // count can be read from the test's thread.
        ++connections_;
        ::close(client);
      }
    }
  }

  int socket_ = -1;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A local port where nothing listens.
unsigned SilentPort() {
  // Binding to port 0 lets the kernel choose a free port; getsockname reads which one, and the
  // socket is closed without listening, so connections there are refused.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

// A server that does not answer on the port asked for is a failure: the
// connection never goes to the default port, where another server (a
// production one beside a test one) may answer.
TEST(MysqlPort, APortThatDoesNotAnswerIsAFailureNotTheDefaultPort) {
  // Listening on the default port itself makes any dial there visible as a counted connection
  // instead of reaching a real server.
  CountingListener defaultPort(mysql::kDefaultMysqlPort);
  if (!defaultPort.Listening())
    GTEST_SKIP() << "port 3306 is taken here: the test needs to listen there";
  ScriptedUserDialogs dialogs;
  dialogs.AnswerMessage(DialogButton::kOk);
  TUniSQLDatabase database;
  database.SetHost("127.0.0.1");
  database.SetPort(std::to_string(SilentPort()));
  database.SetDatabasename("mysql");
  database.Connect();
  EXPECT_EQ(database.Handle(), nullptr);
  // A count of zero proves the failed connect did not fall back to the default port.
  EXPECT_EQ(defaultPort.Connections(), 0) << "the default port was dialled";
  ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
  // rfind(prefix, 0) == 0 is a starts-with test.
  EXPECT_EQ(dialogs.MessageTexts()[0].rfind("MySQL Error /", 0), 0u) << dialogs.MessageTexts()[0];
  // The default port itself is dialled when it is the one asked for.
  dialogs.AnswerMessage(DialogButton::kOk);
  // An empty port means the default (ConnectPort("") gives 3306), so the listener counts this
  // dial; it closes the socket at once, so the handle stays null.
  database.SetPort("");
  database.Connect();
  EXPECT_EQ(database.Handle(), nullptr);
  EXPECT_EQ(defaultPort.Connections(), 1);
}

TEST_F(MysqlConnection, ConnectsThroughTheComponentsPort) {
  ScriptedUserDialogs dialogs;  // no dialog may appear
  TUniSQLDatabase database;
  Configure(database);
  database.SetConnected(true);
  EXPECT_TRUE(database.Connected());
  ASSERT_NE(database.Handle(), nullptr);
  // Connecting records the backend in the shared GlobalSqlModeState.
  EXPECT_EQ(GlobalSqlModeState().backendName, "MySQL");
  EXPECT_EQ(GlobalSqlModeState().systemDatabaseName, "mysql");
  database.SetConnected(false);
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.Handle(), nullptr);
}

// A bad password leaves no handle, while an unknown database still has a server connection; both
// report Connected and show exactly one message that starts with the server's text and ends with
// '/'.
TEST_F(MysqlConnection, FailuresShowTheServersTextAndStayConnected) {
  const struct {
    const char* what;
    std::string password;
    std::string databaseName;
    bool handleExpected;
    std::string messageStart;
  } cases[] = {
      {"bad password", "wrong", database_, false, "MySQL Error /Access denied for user"},
      {"unknown database", server_.password, "no_such_db", true,
       "MySQL Error /Unknown database 'no_such_db'/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUserDialogs dialogs;
    dialogs.AnswerMessage(DialogButton::kOk);
    TUniSQLDatabase database;
    Configure(database);
    database.Setpassword(c.password);
    database.SetDatabasename(c.databaseName);
    database.Connect();
    EXPECT_TRUE(database.Connected());
    EXPECT_EQ(database.Handle() != nullptr, c.handleExpected);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs.MessageTexts()[0].rfind(c.messageStart, 0), 0u) << dialogs.MessageTexts()[0];
    EXPECT_EQ(dialogs.MessageTexts()[0].back(), '/');
    if (c.handleExpected) {
      // The server connection itself is usable.
      EXPECT_GE(database.GetDatabaseNames().IndexOf(database_), 0);
    }
  }
}

// No answers are queued here, so this connect is expected to show no dialog.
TEST_F(MysqlConnection, EmptyDatabaseNameOpensNothing) {
  ScriptedUserDialogs dialogs;
  TUniSQLDatabase database;
  Configure(database);
  database.SetDatabasename("");
  database.Connect();
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.Handle(), nullptr);

  // A live connection is neither freed nor left half-connected by it.
  Run("create table listed (id int)");
  database.SetDatabasename(database_);
  database.Connect();
  ASSERT_TRUE(database.Connected());
  BackendConnection* live = database.Handle();
  ASSERT_NE(live, nullptr);
  // An empty name on an already-connected component keeps the same handle and connection instead
  // of freeing it.
  database.SetDatabasename("");
  database.Connect();
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(database.Handle(), live);
  // Still the database it was connected to, which lists its table.
  EXPECT_EQ(database.GetTableNames(), (platform::StringList{"listed"}));
  EXPECT_TRUE(database.ActiveBackend()->Execute(database.Handle(), "SELECT 1"))
      << database.ActiveBackend()->LastError(database.Handle());
}

TEST_F(MysqlConnection, AModeWithoutBackendConnectsNothingAndSaysSo) {
  // Each mode is one without a backend; NoBackendMessage(3) below names mode 3 as MSSQL. Two
  // answers are queued: one for Connect's message and one for the failing query's.
  for (const int mode : {1, 3, 5}) {
    SCOPED_TRACE(mode);
    ScriptedUserDialogs dialogs;
    dialogs.AnswerMessage(DialogButton::kOk);
    dialogs.AnswerMessage(DialogButton::kOk);
    GlobalSqlModeState().sqlMode = mode;
    TUniSQLDatabase database;
    Configure(database);
    database.Connect();
    EXPECT_FALSE(database.Connected());
    EXPECT_EQ(database.Handle(), nullptr);
    EXPECT_TRUE(database.GetDatabaseNames().Empty()) << "no other engine answers";
    // A query on it fails with a message instead of running elsewhere.
    TUniSQLQuery query;
    query.SetDatabase(&database);
    query.SetSQL("SELECT 1");
    query.Open();
    EXPECT_TRUE(query.LastRunFailed());
    EXPECT_EQ(query.RecordCount(), 0);
    query.Close();
    ASSERT_EQ(dialogs.MessageTexts().size(), 2u);
    EXPECT_EQ(dialogs.MessageTexts()[0], NoBackendMessage(mode));
    EXPECT_EQ(dialogs.MessageTexts()[1], "Not connected to a database");
    // sqlMode is global, so it is set back to MySQL before the next mode or test runs.
    GlobalSqlModeState().sqlMode = kSqlModeMySql;
  }
  EXPECT_EQ(NoBackendMessage(3), "No database backend is available for the SQL mode 3 (MSSQL)");
}

// ConnectPort trims spaces and keeps numbers from 1 to 65535; empty, non-numeric, 0, negative or
// too-large text gives 3306, e.g. "65536" gives 3306 and "65535" stays.
TEST(MysqlPort, FirstAttemptUsesAValidPortNumber) {
  const struct {
    const char* text;
    unsigned port;
  } cases[] = {{"3307", 3307}, {" 13306 ", 13306}, {"", 3306},   {"abc", 3306},
               {"0", 3306},    {"65536", 3306},    {"-1", 3306}, {"65535", 65535}};
  for (const auto& c : cases) {
    EXPECT_EQ(mysql::ConnectPort(c.text), c.port) << c.text;
  }
}

// Table names come back sorted, and each index as "name (columns)" with its columns comma-joined
// in key order; an unknown table gives an empty list, not an error.
TEST_F(MysqlConnection, ListsDatabasesTablesAndIndexes) {
  Run("CREATE TABLE people (id INT PRIMARY KEY, last VARCHAR(20), first VARCHAR(20), "
      "born DATE, KEY name_idx (last, first), UNIQUE KEY born_idx (born))");
  Run("CREATE TABLE `odd name` (x INT, KEY x_idx (x))");
  ScriptedUserDialogs dialogs;
  TUniSQLDatabase database;
  Configure(database);
  database.Connect();
  EXPECT_GE(database.GetDatabaseNames().IndexOf(database_), 0);
  EXPECT_GE(database.GetDatabaseNames().IndexOf("mysql"), 0);
  EXPECT_EQ(database.GetTableNames(), (platform::StringList{"odd name", "people"}));
  Backend* backend = database.ActiveBackend();
  EXPECT_EQ(backend->ListIndexes(database.Handle(), "people"),
            (platform::StringList{"PRIMARY (id)", "born_idx (born)", "name_idx (last,first)"}));
  EXPECT_EQ(backend->ListIndexes(database.Handle(), "odd name"),
            (platform::StringList{"x_idx (x)"}));
  EXPECT_TRUE(backend->ListIndexes(database.Handle(), "missing").Empty());
}

// Each sample is inserted twice, quoted once with the live connection and once with none, giving
// ids 1 to 14; reading it back must give the same bytes, including the embedded NUL and \x1A.
TEST_F(MysqlConnection, QuotedStringsReachTheServerUnchanged) {
  Run("CREATE TABLE texts (id INT, body TEXT)");
  ScriptedUserDialogs dialogs;
  TUniSQLDatabase database;
  Configure(database);
  database.Connect();
  Backend* backend = database.ActiveBackend();
  const std::string samples[] = {"O'Brien",
                                 "C:\\x;y",
                                 "say \"hi\"",
                                 "line\r\nbreak",
                                 std::string("nul\0byte", 8),
                                 "árvíztűrő tükörfúrógép",
                                 "\x1A"};
  int id = 0;
  for (const std::string& sample : samples) {
    for (bool withConnection : {true, false}) {
      ++id;
      const std::string literal = withConnection ? backend->QuoteString(database.Handle(), sample)
                                                 : backend->QuoteString(nullptr, sample);
      ASSERT_TRUE(backend->Execute(database.Handle(), "INSERT INTO texts VALUES (" +
                                                          std::to_string(id) + "," + literal + ")"))
          << backend->LastError(database.Handle());
      EXPECT_EQ(Query("SELECT body FROM texts WHERE id=" + std::to_string(id)),
                (std::vector<std::vector<std::string>>{{sample}}));
    }
  }
}

// The first SELECT's rows are never opened; the CREATE that follows must still run.
TEST_F(MysqlConnection, UnreadRowsDoNotBlockTheNextStatement) {
  ScriptedUserDialogs dialogs;
  TUniSQLDatabase database;
  Configure(database);
  database.Connect();
  Backend* backend = database.ActiveBackend();
  ASSERT_TRUE(backend->Execute(database.Handle(), "SELECT 1"));
  ASSERT_TRUE(backend->Execute(database.Handle(), "CREATE TABLE after_select (x INT)"))
      << backend->LastError(database.Handle());
  ASSERT_TRUE(backend->Execute(database.Handle(), "SELECT 2"));
  auto result = backend->OpenResult(database.Handle());
  EXPECT_EQ(backend->RowCount(*result), 1);
  EXPECT_FALSE(backend->Execute(database.Handle(), "SELEC nonsense"));
  // Errors carry the "MySQL Error /" prefix followed by the server's own text.
  EXPECT_EQ(backend->LastError(database.Handle()).rfind("MySQL Error /You have an error", 0), 0u);
  EXPECT_EQ(backend->FormatDate(platform::EncodeDate(2003, 5, 7)), "'2003-05-07'");
}

TEST_F(MysqlConnection, StreamsRowsAsTheServersOwnTexts) {
  Run("CREATE TABLE streamed (id INT, txt VARCHAR(20), bin VARBINARY(4), at DATETIME)");
  Run("INSERT INTO streamed VALUES (1, '', 0x00FF, '2000-01-01 00:00:00'), "
      "(2, NULL, NULL, NULL), (3, 'x', '', '2024-02-03 04:05:06')");
  TUniSQLDatabase database;
  Configure(database);
  database.Connect();
  ASSERT_NE(database.Handle(), nullptr);
  Backend* backend = database.ActiveBackend();
  using Row = std::vector<std::optional<std::string>>;
  std::vector<std::string> names;
  std::vector<Row> rows;
  // stopAfter 0 never equals the row count after a push (at least 1), so the first run reads every
  // row.
  std::size_t stopAfter = 0;
  Backend::RowTextsSink sink;
  sink.columns = [&names](const std::vector<std::string>& columns) { names = columns; };
  // The sink turns each view into an owned string while it is called, and keeps NULL as nullopt,
  // apart from the empty string.
  sink.row = [&rows, &stopAfter](const std::vector<std::optional<std::string_view>>& values) {
    Row row;
    for (const auto& value : values)
      row.push_back(value ? std::optional(std::string(*value)) : std::nullopt);
    rows.push_back(row);
    // Returning false asks StreamRowTexts to stop; it then reports kStopped.
    return rows.size() != stopAfter;
  };
  EXPECT_EQ(backend->StreamRowTexts(database.Handle(), "SELECT * FROM streamed ORDER BY id", sink),
            Backend::StreamOutcome::kDone);
  EXPECT_EQ(names, (std::vector<std::string>{"id", "txt", "bin", "at"}));
  // Values arrive as the server's text: dates in its own format, and binary columns byte for byte,
  // including \0.
  const std::vector<Row> expected = {
      {"1", "", std::string("\0\xff", 2), "2000-01-01 00:00:00"},
      {"2", std::nullopt, std::nullopt, std::nullopt},
      {"3", "x", "", "2024-02-03 04:05:06"},
  };
  EXPECT_EQ(rows, expected);

  // Stopped part way, the connection runs the next statement.
  rows.clear();
  // With stopAfter 1 the sink refuses after the first row.
  stopAfter = 1;
  EXPECT_EQ(backend->StreamRowTexts(database.Handle(), "SELECT * FROM streamed", sink),
            Backend::StreamOutcome::kStopped);
  EXPECT_EQ(rows.size(), 1u);
  // After the stopped stream, the same connection still runs a new statement.
  EXPECT_TRUE(backend->Execute(database.Handle(), "SELECT 1"));
  backend->DiscardPendingRows(database.Handle());

  // A statement without rows is done without a column; a failing one fails.
  names.clear();
  rows.clear();
  // A statement without a result set is kDone and never calls the columns callback, so names stays
  // empty.
  EXPECT_EQ(backend->StreamRowTexts(database.Handle(), "SET @brindle_x = 1", sink),
            Backend::StreamOutcome::kDone);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(rows.empty());
  // A failing statement gives kFailed, and LastError names the missing table.
  EXPECT_EQ(backend->StreamRowTexts(database.Handle(), "SELECT * FROM missing_table", sink),
            Backend::StreamOutcome::kFailed);
  EXPECT_NE(backend->LastError(database.Handle()).find("missing_table"), std::string::npos);
}

}  // namespace
}  // namespace uniaccess
