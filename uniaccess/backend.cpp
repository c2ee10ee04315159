/*
 * Default behaviour that backends inherit. The index listing is formatted from ListIndexDetails,
 * object listing answers only views through ListViews, equality is a plain "=", and bytes become
 * hexadecimal literals.
 */
#include "uniaccess/backend.h"

namespace uniaccess {

platform::StringList Backend::ListIndexes(BackendConnection* handle, std::string_view table) {
  platform::StringList entries;
  for (const IndexInfo& index : ListIndexDetails(handle, table)) {
    std::string columns;
    for (const std::string& column : index.columns)
      columns += (columns.empty() ? "" : ",") + column;
    entries.Add(index.name + " (" + columns + ")");
  }
  return entries;
}

platform::StringList Backend::ListObjects(BackendConnection* handle, ObjectKind kind) {
  // Every kind other than views lists nothing here.
  return kind == ObjectKind::kView ? ListViews(handle) : platform::StringList{};
}

std::string Backend::EqualsCondition(std::string_view quotedName, std::string_view literal,
                                     const UniFieldDesc&) const {
  return std::string(quotedName) + "=" + std::string(literal);
}

std::string Backend::BytesLiteral(std::string_view bytes) const {
  if (bytes.empty())
    return "''";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string literal = "X'";
  literal.reserve(bytes.size() * 2 + 3);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // High half first: byte 0x3A gives "3A", so bytes 0x00 0xFF give X'00FF'.
    literal += kDigits[byte >> 4];
    literal += kDigits[byte & 15];
  }
  return literal + "'";
}

}  // namespace uniaccess
