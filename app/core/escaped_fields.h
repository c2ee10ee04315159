#pragma once
// One record per line, its fields apart by tabs: the form of the files the
// editor keeps for itself (the statement history, the list of query tabs)
// and of brindle-sql's TSV output. A field may hold anything: a backslash,
// a tab, a line feed, a carriage return and a NUL in it are written as
// "\\", "\t", "\n", "\r" and "\0" (as the mariadb client writes them), so a
// record never spans lines and a field never splits.

#include <string>
#include <string_view>
#include <vector>

namespace app {

// Appends one field, escaped.
void AppendEscapedField(std::string& line, std::string_view field);
// The fields escaped and joined by tabs, without a line ending.
std::string JoinEscapedFields(const std::vector<std::string>& fields);
// The fields of such a line, unescaped. An unknown escape keeps the
// character after the backslash; a lone backslash at the end is dropped.
std::vector<std::string> SplitEscapedFields(std::string_view line);

}  // namespace app
