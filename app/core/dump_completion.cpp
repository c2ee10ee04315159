#include "app/core/dump_completion.h"

#include "platform/date_time.h"
#include "platform/format_settings.h"
#include "platform/text.h"

namespace app {
namespace {

constexpr std::string_view kCompletedPrefix = "-- Dump completed";
constexpr std::string_view kDatabaseHeadingPrefix = "/*  Database dump ";
constexpr std::string_view kTableHeadingPrefix = "/*  ";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string DumpCompletedLine() {
  return std::string(kCompletedPrefix) + " " + platform::DateTimeToStr(platform::Now());
}

void DumpCompletionCheck::Line(std::string_view line) {
  ++lines_;
  if (lines_ == 1) {
    first_ = std::string(line);
    isDump_ = StartsWith(line, kDatabaseHeadingPrefix);
  } else if (lines_ == 2) {
    isDump_ = isDump_ || (StartsWith(first_, kTableHeadingPrefix) && line == kDumpRuleLine);
    first_.clear();
  }
  if (!platform::Trim(line).empty())
    completed_ = StartsWith(line, kCompletedPrefix);
}

}  // namespace app
