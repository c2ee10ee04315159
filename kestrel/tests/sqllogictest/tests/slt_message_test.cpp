// The worker's messages survive their trip through a line, and a line that
// is no message is refused.

#include "kestrel/tests/sqllogictest/slt_message.h"

#include <gtest/gtest.h>

namespace kestrel::slt {
namespace {

TEST(SltMessage, EveryKindRoundTrips) {
  using Kind = SltMessage::Kind;
  // The detail text holds real newlines and also a backslash followed by "n", so the round trip
  // holds only if the one-line encoding tells the two apart. The outcomes are compared for every
  // kind, not only end.
  const SltMessage kMessages[] = {
      {Kind::kBegin, 12, SltOutcome::kSkipped, ""},
      {Kind::kEnd, 0, SltOutcome::kQueryRefused, ""},
      {Kind::kEnd, 7, SltOutcome::kStatementUnexpected, ""},
      {Kind::kDetail, 3, SltOutcome::kSkipped, "line 9: refused\n  SELECT '\\n'\n"},
      {Kind::kOutOfMemory, 4, SltOutcome::kSkipped, ""},
      {Kind::kDone, 0, SltOutcome::kSkipped, ""},
  };
  for (const SltMessage& message : kMessages) {
    const std::string line = EncodeSltMessage(message);
    SltMessage back;
    ASSERT_TRUE(DecodeSltMessage(line, back)) << line;
    EXPECT_EQ(back.kind, message.kind) << line;
    EXPECT_EQ(back.record, message.record) << line;
    EXPECT_EQ(back.outcome, message.outcome) << line;
    EXPECT_EQ(back.text, message.text) << line;
  }
}

TEST(SltMessage, OtherLinesAreRefused) {
  // Refused: an empty line, a kind with missing, extra or non-numeric fields, an unknown outcome
  // or kind, and a negative record index.
  for (const char* line : {"", "begin", "begin x", "begin 1 2", "end 1", "end 1 maybe", "done 1",
                           "memory", "hello 1", "begin -1"}) {
    SltMessage message;
    EXPECT_FALSE(DecodeSltMessage(line, message)) << '"' << line << '"';
  }
}

}  // namespace
}  // namespace kestrel::slt
