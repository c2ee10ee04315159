/*
 * Works out where the SQL Server backend's provider setting is read from and written to, and reads
 * or writes it through a sectioned INI file. One folder string, empty by default, stands for the
 * whole process and overrides the user's configuration folder. Reading falls back to a copy
 * located from the executable's folder only when the user's file is missing and no folder was set.
 * Writing checks the name, creates the folder and then saves the file.
 */
#include "uniaccess/ado/ado_ini.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/program_files.h"
#include "settings/sectioned_ini_file.h"
#include "uniaccess/ado/ado_connection_string.h"

namespace uniaccess::ado {
namespace {

constexpr const char* kSection = "INI";
constexpr const char* kKey = "PROVIDER";

// A function-local static, so the string exists on first use; SetAdoIniDirectory replaces it for
// every later caller.
std::string& ConfiguredDirectory() {
  static std::string directory;
  return directory;
}

}  // namespace

std::string AdoIniDirectory() {
  const std::string& configured = ConfiguredDirectory();
  if (configured.empty())
    return platform::UserConfigDirectory();
  // A trailing slash is added so AdoIniPath can append the file name directly: "/tmp/x" gives
  // "/tmp/x/ADO.INI".
  return configured.back() == '/' ? configured : configured + "/";
}

void SetAdoIniDirectory(std::string directory) {
  ConfiguredDirectory() = std::move(directory);
}

std::string AdoIniPath() {
  return AdoIniDirectory() + "ADO.INI";
}

std::string AdoIniPathForReading() {
  const std::string own = AdoIniPath();
  std::error_code error;
  // A set folder pins reading to it even when its file is absent, so a scratch folder never picks
  // up the shipped copy; the error_code overload keeps exists from throwing.
  if (std::filesystem::exists(own, error) || !ConfiguredDirectory().empty())
    return own;
  return platform::FindShippedFile(platform::ExecutableDirectory(), "ADO.INI").value_or(own);
}

std::string ReadAdoProvider(const std::string& iniPath) {
  settings::TSectionedIniFile ini(iniPath);
  std::string provider = ini.ReadString(kSection, kKey, kDefaultProvider);
  // A key that exists but holds an empty value also yields the default.
  return provider.empty() ? kDefaultProvider : provider;
}

bool WriteAdoProvider(const std::string& iniPath, std::string_view provider) {
  if (std::any_of(provider.begin(), provider.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return false;
  }
  std::error_code error;
  // The error is not checked here; the result rests only on Modified after UpdateFile.
  std::filesystem::create_directories(std::filesystem::path(iniPath).parent_path(), error);
  settings::TSectionedIniFile ini(iniPath);
  ini.WriteString(kSection, kKey, provider);
  ini.UpdateFile();
  // Success means UpdateFile left no unsaved change.
  return !ini.Modified();
}

}  // namespace uniaccess::ado
