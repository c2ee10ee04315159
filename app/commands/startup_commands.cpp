#include "app/commands/startup_commands.h"

#include <algorithm>
#include <filesystem>

#include "app/commands/command_guard.h"
#include "app/commands/sample_database.h"
#include "app/core/command_line.h"
#include "app/core/language_folder.h"
#include "platform/errors.h"
#include "platform/program_files.h"
#include "platform/user_dialogs.h"
#include "translation/translation.h"
#include "uniaccess/sql_mode.h"

namespace app {

using translation::TranslateText;

bool StartupCommands::RunCreateHandler(std::span<const std::string> arguments) {
  bool batchRan = false;
  // Known before any step can fail: a batch that cannot start must end the
  // program, not leave a window nobody sees waiting for ever.
  batchRun_ = AsksForRun(arguments);
  const bool completed = RunGuarded(&host_, [&] { batchRan = CreateHandlerSteps(arguments); });
  if (!completed && batchRun_) {
    // A batch that could not run ends the program too, with a failure.
    exitCode_ = 1;
    return false;
  }
  if (!batchRan) {
    // On its own: a sample that cannot be built is told, and the window
    // works on without it.
    RunGuarded(&host_, [&] { OfferSampleDatabase(); });
  }
  return !batchRan;
}

void StartupCommands::OfferSampleDatabase() {
  const std::string programDirectory = view_.ProgramDirectory();
  const std::string dataDirectory = uniaccess::SqlModeState::DefaultDataDirectory();
  switch (InstallSampleProfile(host_.SettingsPath(), programDirectory, dataDirectory)) {
    case SampleOutcome::kBuilt:
      host_.AddLogLine(std::string("Sample database built: ") + dataDirectory +
                       kSampleDatabaseName + " (profile \"" + kSampleProfileName + "\")");
      break;
    case SampleOutcome::kNoScript:
      host_.AddLogLine("No sample database: sample_shop.sql is not beside the program");
      break;
    case SampleOutcome::kPresent:
      break;
  }
}

bool StartupCommands::CreateHandlerSteps(std::span<const std::string> arguments) {
  uniaccess::SqlModeState& state = uniaccess::GlobalSqlModeState();
  state.sqlMode = uniaccess::kSqlModeMySql;
  const std::string programDirectory = view_.ProgramDirectory();
  MainSettings& settings = host_.Settings();
  settings = ReadMainSettings(host_.SettingsPath(), platform::UserHomeDirectory());
  // Shown before the check, so a window left half set up still lists the
  // languages (and writes them back at close).
  view_.ShowSettings(settings);
  const std::string settingsDirectory =
      std::filesystem::path(host_.SettingsPath()).parent_path().string() + "/";
  const LanguageFolder language =
      FindLanguageFolder(programDirectory, settingsDirectory,
                         settings.languages[static_cast<std::size_t>(settings.languageNo)]);
  languageDirectory_ = language.path;
  state.sqlMode = settings.sqlMode;

  const CommandLineOptions options = ParseCommandLine(arguments);
  connection_.ApplyCommandLine(options);
  const int mode = state.sqlMode;
  view_.ShowSqlMode(mode);
  ApplySqlMode(mode);
  std::filesystem::create_directories(state.dataDirectory);

  view_.ApplySizes(std::max(10, settings.treeX), std::max(10, settings.pcBottomY));

  translation::SwitchOn(languageDirectory_, !language.shipped);
  if (const std::optional<std::string> failure =
          CaughtFailure([] { translation::PreparedLanguageDirectory(); })) {
    // Without its folder every text would fail to look itself up: the
    // window stays untranslated instead.
    translation::SwitchOff();
    throw platform::Exception(*failure);
  }
  view_.TranslateWindow();

  files_.ForgetCurrentSqlFile();
  view_.ForgetRememberedNode();

  if (options.runFile) {
    exitCode_ = sql_.RunStartupBatch(*options.runFile) ? 0 : 1;
    return true;
  }
  return false;
}

std::string StartupCommands::HelpFilePath(HelpFile file) const {
  const MainSettings& settings = host_.Settings();
  switch (file) {
    case HelpFile::kSqlSyntax:
      return languageDirectory_ + "/SQLsyntax.htm";
    case HelpFile::kLicence:
      return languageDirectory_ + "/GNUGPLLicence.rtf";
    case HelpFile::kMysql:
      return settings.helpMysql;
    case HelpFile::kInterbase:
      return settings.helpIb;
    case HelpFile::kBde:
      return settings.helpBde;
    case HelpFile::kKestrel:
      return settings.helpKestrel;
    case HelpFile::kMsde:
      return settings.helpMsde;
  }
  return {};
}

void StartupCommands::OpenHelpFile(HelpFile file) {
  // Every help file is checked, the language folder's too: on this
  // platform the desktop says nothing when a file to open is missing.
  const std::string path = HelpFilePath(file);
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) {
    platform::Dialogs().ShowMessage(
        TranslateText("Help File not Found. Check the Brindle.Ini file!"));
    return;
  }
  if (!view_.OpenWithDesktop(path)) {
    platform::Dialogs().ShowError(TranslateText("No program opens this file: ") + path,
                                  kErrorCaption);
  }
}

void StartupCommands::LanguageChosen() {
  platform::Dialogs().ShowMessage(TranslateText("Restart this application, Please!"));
}

}  // namespace app
