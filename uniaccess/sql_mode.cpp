/*
 * Keeps the process-wide SQL mode state and the backends serving each mode. Slots holds a factory
 * per mode, with MySQL and Kestrel built in, plus the instance each factory made and the
 * BackgroundBackend wrapping it. InstallBackendForCurrentMode creates the instance and wrapper
 * lazily and makes the wrapper the installed backend. SaveSqlMode and RestoreSqlMode swap the
 * mode, its names and the installed pointer without destroying any backend.
 */
#include "uniaccess/sql_mode.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "uniaccess/backend.h"
#include "uniaccess/background_backend.h"
#include "uniaccess/kestrel/kestrel_backend.h"
#include "uniaccess/mysql/mysql_backend.h"

namespace uniaccess {
namespace {

// All three maps are keyed by mode number. installed points at a wrapper held in wrappers, never
// at a bare instance.
struct BackendSlots {
  std::map<int, BackendFactory> factories;
  std::map<int, std::unique_ptr<Backend>> instances;
  // Each instance is installed inside a BackgroundBackend, so that a window
  // can run its long calls off the event thread; without a runner they run
  // directly.
  std::map<int, std::unique_ptr<BackgroundBackend>> wrappers;
  Backend* installed = nullptr;
};

BackendSlots& Slots() {
  // Built once, on the first call. Later registrations change this same map.
  static BackendSlots slots = [] {
    BackendSlots builtIn;
    builtIn.factories[kSqlModeMySql] = &mysql::CreateMysqlBackend;
    builtIn.factories[kSqlModeKestrel] = &kestrelbackend::CreateKestrelBackend;
    return builtIn;
  }();
  return slots;
}

}  // namespace

const std::array<const char*, kSqlModeCount>& SqlModeNames() {
  // The order must match the kSqlMode constants: indexes 0, 3 and 9 are MySQL, MSSQL and Kestrel.
  static const std::array<const char*, kSqlModeCount> names = {
      "MySQL",  "InterBase", "(Postgrade)", "MSSQL",    "BDE",
      "(ODBC)", "(SyBase)",  "(Oracle)",    "(TIBSQL(", "(KestrelTable)"};
  return names;
}

ScriptDialect ScriptDialectFor(int sqlMode) {
  // Any mode but MySQL, including an unknown number, cuts at every ";".
  return sqlMode == kSqlModeMySql ? ScriptDialect::kMySql : ScriptDialect::kSemicolons;
}

std::string SystemDatabaseNameFor(int sqlMode) {
  switch (sqlMode) {
    case kSqlModeMySql:
      return "mysql";
    case kSqlModeMsSql:
      return "master";
    case kSqlModeKestrel:
      return "KestrelTable";
    default:
      return {};
  }
}

std::string SqlModeState::DefaultDataDirectory() {
  std::string base;
  // A non-empty XDG_DATA_HOME wins; otherwise HOME=/home/u gives "/home/u/.local/share/brindle/",
  // and with neither set the result is "./brindle/".
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    base = ".";
  }
  return base + "/brindle/";
}

SqlModeState& GlobalSqlModeState() {
  static SqlModeState state;
  return state;
}

void SetDataDirectory(std::string_view path) {
  std::string directory(path);
  // "/data" becomes "/data/", while an empty path stays empty.
  if (!directory.empty() && directory.back() != '/') {
    directory += '/';
  }
  GlobalSqlModeState().dataDirectory = directory;
}

std::string NextObjectName(std::string_view prefix) {
  // Connections are opened on more than one thread: the window's worker and
  // the loader of the editor's completion names.
  static std::mutex naming;
  const std::lock_guard lock(naming);
  SqlModeState& state = GlobalSqlModeState();
  // Post-increment: with prefix "T" and the counter at 1, this returns "T1" and leaves the counter
  // at 2.
  return std::string(prefix) + std::to_string(state.nameCounter++);
}

bool HasBackendFor(int sqlMode) {
  // Only the factory is checked; no instance need exist yet.
  return Slots().factories.count(sqlMode) > 0;
}

std::string NoBackendMessage(int sqlMode) {
  std::string message =
      "No database backend is available for the SQL mode " + std::to_string(sqlMode);
  // The name is added only for an index inside the array, e.g. 3 gives " (MSSQL)".
  if (sqlMode >= 0 && sqlMode < kSqlModeCount) {
    message += std::string(" (") + SqlModeNames()[static_cast<size_t>(sqlMode)] + ")";
  }
  return message;
}

void RegisterBackendFactory(int sqlMode, BackendFactory factory) {
  // Replacing a factory leaves an instance already made in place, and installing keeps using that
  // instance.
  Slots().factories[sqlMode] = factory;
}

void UnregisterBackendFactory(int sqlMode) {
  BackendSlots& slots = Slots();
  // With no instance made there is no wrapper either, so erasing the factory is all there is to
  // do.
  slots.factories.erase(sqlMode);
  const auto instance = slots.instances.find(sqlMode);
  if (instance == slots.instances.end())
    return;
  // The wrapper, built from *instance, is destroyed before the instance, and installed is cleared
  // only when it is this mode's wrapper.
  if (const auto wrapper = slots.wrappers.find(sqlMode); wrapper != slots.wrappers.end()) {
    if (slots.installed == wrapper->second.get())
      slots.installed = nullptr;
    slots.wrappers.erase(wrapper);
  }
  slots.instances.erase(instance);
}

Backend* InstallBackendForCurrentMode() {
  SqlModeState& state = GlobalSqlModeState();
  BackendSlots& slots = Slots();
  const auto factory = slots.factories.find(state.sqlMode);
  if (factory == slots.factories.end()) {
    // A mode without a factory changes nothing, not even the state's names, and returns the old
    // backend or null.
    return slots.installed;
  }
  // operator[] inserts an empty slot, which the factory then fills.
  std::unique_ptr<Backend>& instance = slots.instances[state.sqlMode];
  if (!instance) {
    instance = factory->second();
  }
  std::unique_ptr<BackgroundBackend>& wrapper = slots.wrappers[state.sqlMode];
  if (!wrapper) {
    wrapper = std::make_unique<BackgroundBackend>(*instance);
  }
  // OnInstall runs on every install, including when the wrapper is reused.
  wrapper->OnInstall();
  slots.installed = wrapper.get();
  state.systemDatabaseName = SystemDatabaseNameFor(state.sqlMode);
  state.backendName = instance->Name();
  // MySQL keeps counting names across installs; any other mode starts again at 1.
  if (state.sqlMode != kSqlModeMySql) {
    state.nameCounter = 1;
  }
  return slots.installed;
}

Backend* InstalledBackend() {
  return Slots().installed;
}

SavedSqlMode SaveSqlMode() {
  const SqlModeState& state = GlobalSqlModeState();
  // Only the pointer is kept; the backend stays owned by Slots.
  return {state.sqlMode, state.systemDatabaseName, state.backendName, Slots().installed};
}

void RestoreSqlMode(const SavedSqlMode& saved) {
  SqlModeState& state = GlobalSqlModeState();
  state.sqlMode = saved.sqlMode;
  state.systemDatabaseName = saved.systemDatabaseName;
  state.backendName = saved.backendName;
  // The backend itself was left as it was: only which one answers changed.
  Slots().installed = saved.installed;
}

}  // namespace uniaccess
