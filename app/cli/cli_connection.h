#pragma once
// The one connection of brindle-sql, set up from its options: a saved
// profile first (mode, host, port, user, data directory), the options given
// on the command line over it, the password from the command line, the
// terminal or BRINDLE_PASSWORD. The SQL mode picks the backend through the
// process-wide mode state, as the window does: a mode whose backend is
// registered works here without further change.

#include <string>

#include "app/cli/cli_options.h"
#include "app/cli/console_dialogs.h"
#include "uniaccess/unisql_database.h"

namespace app::cli {

class CliConnection {
 public:
  explicit CliConnection(ConsoleDialogs& dialogs) : dialogs_(dialogs) {}

  // Connects; false, with the reason said on standard error, when the mode
  // has no backend or the server or database cannot be reached. Raises
  // UsageError for a profile that is not there, or a password to ask for
  // without a terminal.
  bool Open(const ConnectionOptions& options);

  uniaccess::TUniSQLDatabase& Database() { return database_; }

 private:
  ConsoleDialogs& dialogs_;
  uniaccess::TUniSQLDatabase database_;
};

// The settings file with the profiles: --ini, BRINDLE_INI, or "Brindle.ini"
// in the user's configuration folder (where the window keeps it).
std::string SettingsFilePath(const ConnectionOptions& options);

}  // namespace app::cli
