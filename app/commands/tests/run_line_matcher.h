#pragma once
// What tests of the commands and of the window check a run's log line with:
// "statement — outcome — 12 ms", the time taken in its form.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>

#include "app/commands/run_log.h"

namespace app::testing {

struct RunLineParts {
  std::string statement;
  std::string outcome;
  std::string elapsed;
};

// The line cut at its first and last separators.
inline RunLineParts PartsOfRunLine(const std::string& line) {
  constexpr std::string_view kSeparator = " \u2014 ";
  const std::size_t first = line.find(kSeparator);
  const std::size_t last = line.rfind(kSeparator);
  if (first == std::string::npos || first == last)
    return {line, {}, {}};
  return {line.substr(0, first),
          line.substr(first + kSeparator.size(), last - first - kSeparator.size()),
          line.substr(last + kSeparator.size())};
}

// Whether the line tells the statement with that outcome.
inline ::testing::AssertionResult IsRunLine(const std::string& line, std::string_view statement,
                                            std::string_view outcome) {
  const RunLineParts parts = PartsOfRunLine(line);
  static const std::regex kElapsed(R"(\d+ ms|\d+\.\d\d s|\d+ min \d+ s)");
  if (parts.statement == StatementSummary(statement) && parts.outcome == outcome &&
      std::regex_match(parts.elapsed, kElapsed)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the log line \"" << line << "\" is not \"" << StatementSummary(statement) << " \u2014 "
         << outcome << " \u2014 <time>\"";
}

}  // namespace app::testing
