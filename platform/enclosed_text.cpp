/*
 * Builds the result in one pass: the opening character, then each character copied with every
 * closing character doubled, then the closing one.
 */
#include "platform/enclosed_text.h"

namespace platform {

std::string Enclosed(std::string_view text, char open, char close) {
  std::string enclosed;
  enclosed.reserve(text.size() + 2);
  enclosed += open;
  for (const char c : text) {
    enclosed += c;
    if (c == close)
      enclosed += close;
  }
  enclosed += close;
  return enclosed;
}

}  // namespace platform
