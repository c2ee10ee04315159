#include "app/cli/cli_connection.h"

#include <cstdlib>
#include <optional>

#include "app/cli/password.h"
#include "app/core/main_settings.h"
#include "app/core/password_source.h"
#include "app/core/profiles.h"
#include "platform/program_files.h"
#include "platform/text.h"
#include "uniaccess/sql_mode.h"

namespace app::cli {
namespace {

// The profile of that description: the exact one, else one that differs
// only in letter case.
ConnectionProfile FindProfile(const std::string& iniPath, const std::string& name) {
  std::optional<ConnectionProfile> caseless;
  for (const std::string& record : ReadProfileRecords(iniPath)) {
    ConnectionProfile profile = ParseProfileRecord(record);
    if (profile.description == name) {
      return profile;
    }
    if (!caseless && platform::SameText(profile.description, name)) {
      caseless = std::move(profile);
    }
  }
  if (!caseless) {
    throw UsageError("no connection profile named '" + name + "' in " + iniPath);
  }
  return *caseless;
}

std::string AskedPassword() {
  const std::optional<std::string> password = AskPassword("Enter password: ");
  if (!password) {
    throw UsageError("there is no terminal to ask the password on (use BRINDLE_PASSWORD)");
  }
  return *password;
}

}  // namespace

std::string SettingsFilePath(const ConnectionOptions& options) {
  if (options.iniFile) {
    return *options.iniFile;
  }
  if (const char* fromEnvironment = std::getenv("BRINDLE_INI");
      fromEnvironment != nullptr && *fromEnvironment != '\0') {
    return fromEnvironment;
  }
  return platform::UserConfigDirectory() + kSettingsFileName;
}

bool CliConnection::Open(const ConnectionOptions& options) {
  std::optional<ConnectionProfile> profile;
  if (options.profile) {
    profile = FindProfile(SettingsFilePath(options), *options.profile);
  }
  const int mode = options.sqlMode.value_or(profile ? profile->sqlMode : uniaccess::kSqlModeMySql);
  uniaccess::GlobalSqlModeState().sqlMode = mode;
  if (!uniaccess::HasBackendFor(mode)) {
    dialogs_.Say(uniaccess::NoBackendMessage(mode));
    return false;
  }
  if (options.directory) {
    uniaccess::SetDataDirectory(*options.directory);
  } else if (profile && !profile->path.empty()) {
    uniaccess::SetDataDirectory(profile->path);
  }
  if (profile) {
    database_.SetHost(profile->host);
    database_.SetPort(profile->port);
    database_.SetUser(profile->user);
  }
  if (options.host)
    database_.SetHost(*options.host);
  if (options.port)
    database_.SetPort(*options.port);
  if (options.user)
    database_.SetUser(*options.user);

  if (options.askPassword && !options.password) {
    database_.Setpassword(AskedPassword());
  } else if (const std::optional<std::string> password = ResolvePassword(options.password)) {
    database_.Setpassword(*password);
  } else if (profile) {
    // Profiles keep no password: the terminal is asked when there is one.
    database_.Setpassword(
        AskPassword("Enter password for " + profile->description + ": ").value_or(std::string()));
  }
  // Without a database the component connects nothing: the mode's system
  // database stands in, as for the window's tree.
  database_.SetDatabasename(options.database.value_or(uniaccess::SystemDatabaseNameFor(mode)));
  // A mistyped name must not become a new, empty database; the mode's own
  // database is made when missing, as the window makes it.
  database_.SetCreatesMissingDatabase(!options.database || options.createDatabase);

  const int errorsBefore = dialogs_.Errors();
  dialogs_.SetContext("connect");
  database_.Connect();
  dialogs_.SetContext({});
  if (dialogs_.Errors() != errorsBefore || database_.Handle() == nullptr) {
    if (dialogs_.Errors() == errorsBefore) {
      dialogs_.Say("connect: no connection to " + database_.Host());
    }
    return false;
  }
  return true;
}

}  // namespace app::cli
