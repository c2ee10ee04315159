#include "app/core/escaped_fields.h"

namespace app {

std::string JoinEscapedFields(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (index > 0)
      line += '\t';
    for (char character : fields[index]) {
      switch (character) {
        case '\\':
          line += "\\\\";
          break;
        case '\t':
          line += "\\t";
          break;
        case '\n':
          line += "\\n";
          break;
        case '\r':
          line += "\\r";
          break;
        default:
          line += character;
      }
    }
  }
  return line;
}

std::vector<std::string> SplitEscapedFields(std::string_view line) {
  std::vector<std::string> fields(1);
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char character = line[at];
    if (character == '\t') {
      fields.emplace_back();
    } else if (character != '\\') {
      fields.back() += character;
    } else if (++at < line.size()) {
      const char escaped = line[at];
      fields.back() += escaped == 't'   ? '\t'
                       : escaped == 'n' ? '\n'
                       : escaped == 'r' ? '\r'
                                        : escaped;
    }
  }
  return fields;
}

}  // namespace app
