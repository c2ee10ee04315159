#pragma once
// A text between an opening and a closing character, each closing character
// inside it doubled: how SQL writes a string ('O''Brien') or a quoted name
// (`a``b`, [a]]b]), and how connection strings quote a value ({a}}b}).

#include <string>
#include <string_view>

namespace platform {

std::string Enclosed(std::string_view text, char open, char close);

}  // namespace platform
