/*
 * Keeps one connection's settings and opens or closes it through the backend installed for the
 * process-wide SQL mode. Connect first checks that the mode has a backend and that a database name
 * is set. It then closes any held handle through the backend still installed, installs the mode's
 * backend and opens a new handle into handle_. Disconnect hands the handle back to the installed
 * backend. Listing and dialect queries consult the backend only while connected_ is set.
 */
#include "uniaccess/unisql_database.h"

#include "platform/user_dialogs.h"
#include "uniaccess/sql_mode.h"

namespace uniaccess {

TUniSQLDatabase::~TUniSQLDatabase() {
  Disconnect();
}

Backend* TUniSQLDatabase::ActiveBackend() const {
  return InstalledBackend();
}

ScriptDialect TUniSQLDatabase::StatementDialect() const {
  if (connected_) {
    if (const Backend* backend = ActiveBackend())
      return backend->StatementDialect();
  }
  // When not connected, or when no backend is installed, the dialect follows the current SQL mode
  // instead.
  return ScriptDialectFor(GlobalSqlModeState().sqlMode);
}

void TUniSQLDatabase::SetConnected(bool connected) {
  if (connected && !connected_) {
    Connect();
  } else if (!connected && connected_) {
    Disconnect();
  }
}

void TUniSQLDatabase::Connect() {
  const int mode = GlobalSqlModeState().sqlMode;
  if (!HasBackendFor(mode)) {
    // Another engine's backend would answer for this one (its databases
    // listed under this mode's name): nothing is connected instead.
    platform::Dialogs().ShowError(NoBackendMessage(mode));
    return;
  }
  if (databasename_.empty()) {
    return;
  }
  if (handle_) {
    // Closed by the backend that opened it, before another may be installed.
    if (Backend* opened = InstalledBackend()) {
      opened->Disconnect(std::move(handle_));
    }
    handle_.reset();
  }
  Backend* backend = InstallBackendForCurrentMode();
  const ConnectParams params{host_,         user_, password_,
                             databasename_, port_, createsMissingDatabase_};
  // The backend fills handle_ itself; on failure its error text is asked of whatever handle it
  // left, passed as a raw pointer.
  if (!backend->Connect(handle_, params)) {
    platform::Dialogs().ShowError(backend->LastError(handle_.get()));
  }
  // This is set even after a failed attempt, so a later Disconnect still runs and releases any
  // handle the backend left.
  connected_ = true;
}

void TUniSQLDatabase::Disconnect() {
  if (!connected_) {
    return;
  }
  if (handle_) {
    if (Backend* backend = InstalledBackend()) {
      backend->Disconnect(std::move(handle_));
    }
    handle_.reset();
  }
  connected_ = false;
}

platform::StringList TUniSQLDatabase::GetDatabaseNames() {
  Backend* backend = InstalledBackend();
  return backend != nullptr && connected_ ? backend->ListDatabases(handle_.get())
                                          : platform::StringList();
}

platform::StringList TUniSQLDatabase::GetTableNames() {
  Backend* backend = InstalledBackend();
  return backend != nullptr && connected_ ? backend->ListTables(handle_.get())
                                          : platform::StringList();
}

}  // namespace uniaccess
