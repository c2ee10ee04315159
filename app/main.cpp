// Brindle's entry point: the application object, the platform seams, the
// main window and the event loop.

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/command_line.h"
#include "app/core/password_source.h"
#include "app/desktop/locale_formats.h"
#include "app/desktop/qt_user_dialogs.h"
#include "app/window/main_window.h"
#include "platform/process_start.h"
#include "platform/program_files.h"
#include "translation/translation.h"
#include "uniaccess/ado/ado_backend.h"
#include "uniaccess/sql_mode.h"

namespace {

bool NoDisplay() {
  return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Without a display Brindle runs on Qt's offscreen platform and talks to
// the user through standard error, so batch runs work on servers and in CI.
bool Headless() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  return platform == "offscreen" || platform == "minimal" || NoDisplay();
}

}  // namespace

int main(int argc, char** argv) {
  platform::ReportOversizeWritesAsErrors();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // What the process list shows of a password given on the command line,
  // from here on; BRINDLE_PASSWORD or "/PSW:-" keep it off the line.
  for (int i = 1; i < argc; ++i) {
    app::BlankPasswordOptions(argv[i]);
  }
  const bool headless = Headless();
  const bool explicitPlatform = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
  if (NoDisplay() && !explicitPlatform && !app::AsksForRun(arguments)) {
    std::fprintf(
        stderr,
        "Brindle: there is no display to show the window on (neither DISPLAY nor "
        "WAYLAND_DISPLAY is set).\n"
        "Start it in a desktop session, or run a script without a window:\n"
        "  BRINDLE_PASSWORD=... brindle \"/RUN:script.sql /HOST:host /USER:user /DB:db\"\n");
    return 2;
  }
  if (headless) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("Brindle");
  platform::GlobalFormatSettings() = app::FormatSettingsFromLocale(QLocale::system());

  app::QtUserDialogs desktopDialogs;
  platform::HeadlessUserDialogs consoleDialogs;
  platform::UserDialogs& dialogs =
      headless ? static_cast<platform::UserDialogs&>(consoleDialogs) : desktopDialogs;
  platform::InstallUserDialogs(&dialogs);

  app::TFormBrindle::StartupInfo startup;
  startup.programDirectory = platform::ExecutableDirectory();
  startup.settingsDirectory = platform::UserConfigDirectory();
  // Made here, so every later write of the settings file finds its folder;
  // a folder that cannot be made is told when the file is written.
  std::error_code ignored;
  std::filesystem::create_directories(startup.settingsDirectory, ignored);
  startup.arguments = arguments;
  // The query tabs and the statement history are kept beside the user's
  // embedded databases.
  startup.dataDirectory = uniaccess::SqlModeState::DefaultDataDirectory();
  // SQL Server (mode 3) through ODBC; "ADO.INI" in the user's settings folder.
  uniaccess::ado::RegisterAdoBackend();

  int exitCode = 0;
  bool batchEnded = false;
  {
    app::TFormBrindle window(startup);
    if (window.RunCreateHandler()) {
      window.show();
      exitCode = QApplication::exec();
    } else {
      exitCode = window.ExitCode();
      batchEnded = true;
    }
  }
  // Closing the window saves an embedded database: an error told then (a
  // full disk) fails a batch run as much as one told while it ran.
  if (batchEnded && headless && consoleDialogs.ErrorsShown() > 0) {
    exitCode = exitCode == 0 ? 1 : exitCode;
  }
  translation::FinishTranslation();
  platform::InstallUserDialogs(nullptr);
  return exitCode;
}
