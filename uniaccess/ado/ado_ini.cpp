#include "uniaccess/ado/ado_ini.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "settings/sectioned_ini_file.h"
#include "uniaccess/ado/ado_connection_string.h"

namespace uniaccess::ado {
namespace {

constexpr const char* kSection = "INI";
constexpr const char* kKey = "PROVIDER";

std::string& ConfiguredDirectory() {
  static std::string directory;
  return directory;
}

std::string ProgramDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || exe.empty())
    return std::filesystem::current_path(error).string() + "/";
  return exe.parent_path().string() + "/";
}

}  // namespace

std::string AdoIniDirectory() {
  const std::string& configured = ConfiguredDirectory();
  if (configured.empty())
    return ProgramDirectory();
  return configured.back() == '/' ? configured : configured + "/";
}

void SetAdoIniDirectory(std::string directory) {
  ConfiguredDirectory() = std::move(directory);
}

std::string AdoIniPath() {
  return AdoIniDirectory() + "ADO.INI";
}

std::string ReadAdoProvider(const std::string& iniPath) {
  settings::TSectionedIniFile ini(iniPath);
  std::string provider = ini.ReadString(kSection, kKey, kDefaultProvider);
  return provider.empty() ? kDefaultProvider : provider;
}

bool WriteAdoProvider(const std::string& iniPath, std::string_view provider) {
  if (std::any_of(provider.begin(), provider.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return false;
  }
  settings::TSectionedIniFile ini(iniPath);
  ini.WriteString(kSection, kKey, provider);
  ini.UpdateFile();
  return !ini.Modified();
}

}  // namespace uniaccess::ado
