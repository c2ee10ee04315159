/*
 * Packs a record's fields into one tab-separated line and back: each field's backslashes, tabs,
 * line breaks and NULs become two-character escapes, so SplitEscapedFields can cut at every raw
 * tab and then undo the escapes.
 */
#include "app/core/escaped_fields.h"

namespace app {

void AppendEscapedField(std::string& line, std::string_view field) {
  // The explicit length keeps the NUL in the set; a view built from the literal alone would end
  // before it.
  static constexpr std::string_view kSpecial("\\\t\n\r\0", 5);
  for (;;) {
    const std::size_t special = field.find_first_of(kSpecial);
    if (special == std::string_view::npos) {
      line += field;
      return;
    }
    line += field.substr(0, special);
    switch (field[special]) {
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
        line += "\\0";
    }
    field.remove_prefix(special + 1);
  }
}

std::string JoinEscapedFields(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (index > 0)
      line += '\t';
    AppendEscapedField(line, fields[index]);
  }
  return line;
}

std::vector<std::string> SplitEscapedFields(std::string_view line) {
  // Starts with one field, and each raw tab adds one: an empty line gives one empty field, and a,
  // tab, b, tab gives a, b and an empty third.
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
                       : escaped == '0' ? '\0'
                                        : escaped;
    }
  }
  return fields;
}

}  // namespace app
