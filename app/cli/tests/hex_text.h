#pragma once
// Bytes as lower-case hexadecimal, as the tests' Python readers print the
// values they find, so that values compare as bytes.

#include <string>

namespace app::cli::testing {

inline std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

}  // namespace app::cli::testing
