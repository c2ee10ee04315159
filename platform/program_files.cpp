#include "platform/program_files.h"

#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

// The folder an installed program's data sits in, relative to its bin/.
constexpr const char* kInstalledDataDirectory = "../share/brindle/";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) {
    return "./";
  }
  return program.parent_path().string() + "/";
}

std::optional<std::string> FindShippedFile(const std::string& programDirectory,
                                           std::string_view relative) {
  for (const std::string& base : {programDirectory, programDirectory + kInstalledDataDirectory}) {
    const std::filesystem::path candidate = std::filesystem::path(base) / relative;
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) {
      return candidate.lexically_normal().string();
    }
  }
  return std::nullopt;
}

std::string UserHomeDirectory() {
  std::string home = Environment("HOME");
  if (home.empty()) {
    return "./";
  }
  if (home.back() != '/') {
    home += '/';
  }
  return home;
}

std::string UserConfigDirectory() {
  // An XDG variable holding a relative path is to be ignored.
  const std::string base = Environment("XDG_CONFIG_HOME");
  if (base.empty() || base.front() != '/') {
    return UserHomeDirectory() + ".config/brindle/";
  }
  return base + "/brindle/";
}

}  // namespace platform
