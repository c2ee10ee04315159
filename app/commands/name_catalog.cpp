/*
 * Reads the completion names for one connection and database on a thread of its own and hands out
 * whatever has arrived so far. Each reading is a Load. Names starts one whenever the key (SQL
 * mode, host, port, user, database) differs from the current load's key, and retires the old load.
 * The thread connects, publishes the databases and tables, then publishes again with the columns;
 * each publication is a fresh snapshot swapped in under the mutex. Stop sets a flag and cancels
 * the running statement through the handle the thread registers while connected. Retired loads are
 * joined once done, or all of them in the destructor.
 */
#include "app/commands/name_catalog.h"

#include <atomic>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "uniaccess/background_backend.h"
#include "uniaccess/sql_mode.h"

namespace app {
namespace {

// The columns of every table of the current database, in table order, where
// the server keeps an information schema.
constexpr const char* kColumnsStatement =
    "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS "
    "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME, ORDINAL_POSITION";

// How much lower than the window's the loader's scheduling priority is.
constexpr int kLoaderNiceness = 10;

// The identity of a reading: a request with an equal key reuses the current Load instead of
// starting another.
struct Key {
  int sqlMode = 0;
  std::string host;
  std::string port;
  std::string user;
  std::string database;

  bool operator==(const Key&) const = default;
};

// One shared empty set, so callers without a database or backend still get a non-null pointer,
// with no allocation per call.
std::shared_ptr<const CompletionNames> NoNames() {
  static const std::shared_ptr<const CompletionNames> none = std::make_shared<CompletionNames>();
  return none;
}

}  // namespace

struct NameCatalog::Load {
  Key key;
  uniaccess::ConnectParams params;
  uniaccess::Backend* backend = nullptr;
  // stop is polled by the row sink and the table loop. done is read by Retire and Loading from the
  // window's thread, outside the mutex.
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  mutable std::mutex mutex;
  std::shared_ptr<const CompletionNames> names = NoNames();  // guarded by mutex
  // Set only while the thread holds a live connection, so Stop cancels only a statement that can
  // be running. It is cleared under the mutex before Disconnect.
  uniaccess::BackendConnection* handle = nullptr;            // guarded by mutex
  std::thread thread;

  // Readers holding the previous pointer keep their old snapshot unchanged; only the shared_ptr
  // swap is locked.
  void Publish(const CompletionNames& read) {
    auto copy = std::make_shared<const CompletionNames>(read);
    const std::lock_guard lock(mutex);
    names = std::move(copy);
  }
  std::shared_ptr<const CompletionNames> Names() const {
    const std::lock_guard lock(mutex);
    return names;
  }
  // The flag is set before the lock is taken. The cancel reaches the server only while Run has its
  // connection registered.
  void Stop() {
    stop = true;
    const std::lock_guard lock(mutex);
    if (handle != nullptr)
      backend->Cancel(handle);
  }
  void ReadColumns(uniaccess::BackendConnection* connection, CompletionNames& read) {
    uniaccess::Backend::RowTextsSink sink;
    sink.columns = [](const std::vector<std::string>&) {};
    sink.row = [&](const std::vector<std::optional<std::string_view>>& values) {
      if (stop)
        return false;
      // Rows with fewer than two values, or with a NULL table or column name, are skipped. Columns
      // gather under the table's CompletionKey in the statement's ordinal order.
      if (values.size() >= 2 && values[0] && values[1])
        read.columns[CompletionKey(*values[0])].emplace_back(*values[1]);
      return true;
    };
    const uniaccess::Backend::StreamOutcome outcome =
        backend->StreamRowTexts(connection, kColumnsStatement, sink);
    // A stopped reading returns with whatever it has. Any other outcome than kDone means the
    // streaming did not work, so the columns are read per table.
    if (outcome == uniaccess::Backend::StreamOutcome::kDone || stop)
      return;
    // No information schema to stream from: table by table.
    read.columns.clear();
    for (const std::string& table : read.tables) {
      if (stop)
        return;
      std::vector<std::string>& columns = read.columns[CompletionKey(table)];
      for (const uniaccess::Backend::ColumnType& column : backend->ColumnTypes(connection, table))
        columns.push_back(column.name);
    }
  }
  void Run() {
#ifdef __linux__
    // Below the window's thread: the names may come later, a keystroke not.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kLoaderNiceness);
#endif
    std::unique_ptr<uniaccess::BackendConnection> connection;
    const bool connected = backend->Connect(connection, params);
    if (connected && connection && !stop) {
      {
        const std::lock_guard lock(mutex);
        handle = connection.get();
      }
      CompletionNames read;
      read.databases = backend->ListDatabases(connection.get()).Items();
      read.tables = backend->ListTables(connection.get()).Items();
      // Tables first: they are worth offering while the columns come.
      Publish(read);
      ReadColumns(connection.get(), read);
      // A stopped reading does not publish a partial column set; the tables-only snapshot stays.
      if (!stop)
        Publish(read);
      const std::lock_guard lock(mutex);
      handle = nullptr;
    }
    if (connection)
      backend->Disconnect(std::move(connection));
    // Set last, after Disconnect, so Retire joins only a thread that has nothing left to do.
    done = true;
  }
};

NameCatalog::NameCatalog() = default;

NameCatalog::~NameCatalog() {
  // Unlike Retire, this joins loads that are still running, so it can wait for a cancel and a
  // disconnect to finish.
  Retire();
  for (std::unique_ptr<Load>& load : retired_) {
    if (load->thread.joinable())
      load->thread.join();
  }
}

void NameCatalog::Retire() {
  if (current_) {
    current_->Stop();
    retired_.push_back(std::move(current_));
  }
  // Only loads that reported done are joined here, so Retire never blocks on a server.
  std::erase_if(retired_, [](std::unique_ptr<Load>& load) {
    if (!load->done)
      return false;
    if (load->thread.joinable())
      load->thread.join();
    return true;
  });
}

std::shared_ptr<const CompletionNames> NameCatalog::Names(
    const uniaccess::TUniSQLDatabase& connection, const std::string& database) {
  uniaccess::Backend* backend = uniaccess::InstalledBackend();
  const int sqlMode = uniaccess::GlobalSqlModeState().sqlMode;
  if (database.empty() || backend == nullptr || !uniaccess::HasBackendFor(sqlMode))
    return NoNames();
  const Key key{sqlMode, connection.Host(), connection.Port(), connection.User(), database};
  // Same key: the running or finished load's latest snapshot, and no new reading.
  if (current_ && current_->key == key)
    return current_->Names();
  Retire();
  auto load = std::make_unique<Load>();
  load->key = key;
  load->params = {connection.Host(), connection.User(), connection.password(), database,
                  connection.Port()};
  // Straight to the engine's own backend: the window's worker runs the
  // user's statements, this thread its own.
  if (auto* wrapper = dynamic_cast<uniaccess::BackgroundBackend*>(backend))
    backend = &wrapper->Inner();
  load->backend = backend;
  // The thread holds a raw pointer. The Load stays owned by current_ or retired_ until its thread
  // is joined.
  Load* started = load.get();
  load->thread = std::thread([started] { started->Run(); });
  current_ = std::move(load);
  return current_->Names();
}

void NameCatalog::Invalidate() {
  Retire();
}

bool NameCatalog::Loading() const {
  return current_ && !current_->done;
}

// Polls every 2 ms. Only the current load counts; retired ones may still be running when this
// returns true.
bool NameCatalog::WaitUntilLoaded(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (Loading()) {
    if (std::chrono::steady_clock::now() >= until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace app
