#pragma once
// One record per line, its fields apart by tabs: the form of the files the
// editor keeps for itself (the statement history, the list of query tabs).
// A field may hold anything: a backslash, a tab, a line feed and a carriage
// return in it are written as "\\", "\t", "\n" and "\r", so a record never
// spans lines and a field never splits.

#include <string>
#include <string_view>
#include <vector>

namespace app {

// The fields escaped and joined by tabs, without a line ending.
std::string JoinEscapedFields(const std::vector<std::string>& fields);
// The fields of such a line, unescaped. An unknown escape keeps the
// character after the backslash; a lone backslash at the end is dropped.
std::vector<std::string> SplitEscapedFields(std::string_view line);

}  // namespace app
