/*
 * Backs the scratch folder and input files declared in fuzz_target.h: a function-local static
 * Scratch creates a folder named after the process ID under the system temp directory on first use
 * and removes it, errors ignored, during static destruction.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_target.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

struct Scratch {
  Scratch()
      : folder(
            (fs::temp_directory_path() / ("brindle-fuzz-" + std::to_string(getpid()))).string()) {
    fs::create_directories(folder);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string folder;
};

}  // namespace

const std::string& ScratchFolder() {
  static Scratch scratch;
  return scratch.folder;
}

std::string InputFile(std::string_view name, const uint8_t* data, std::size_t size) {
  // Each call truncates the file, so a name reused across inputs holds only the latest input.
  std::string path = ScratchFolder() + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

}  // namespace fuzz
