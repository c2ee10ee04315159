/*
 * Turns SltMessage values into the single text lines a worker writes, and parses those lines back.
 * kWords maps each kind to its leading word. EncodeSltMessage adds the record number for every
 * kind but kDone, then the outcome name for kEnd or the free text for kDetail. DecodeSltMessage
 * reads the same fields in the same order and refuses a line that does not match exactly.
 */
#include "kestrel/tests/sqllogictest/slt_message.h"

#include <charconv>

namespace kestrel::slt {
namespace {

// The encoder and the decoder search this one table, so a word added here is understood by both.
constexpr struct {
  SltMessage::Kind kind;
  std::string_view word;
} kWords[] = {{SltMessage::Kind::kBegin, "begin"},
              {SltMessage::Kind::kEnd, "end"},
              {SltMessage::Kind::kDetail, "detail"},
              {SltMessage::Kind::kOutOfMemory, "memory"},
              {SltMessage::Kind::kDone, "done"}};

// The next space-separated word of rest, taken off it.
std::string_view NextWord(std::string_view& rest) {
  const std::size_t space = rest.find(' ');
  const std::string_view word = rest.substr(0, space);
  // With no space left, the whole rest is the word and rest becomes empty; two spaces in a row
  // give an empty word.
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return word;
}

}  // namespace

std::string EncodeSltMessage(const SltMessage& message) {
  std::string line;
  for (const auto& entry : kWords) {
    if (entry.kind == message.kind) {
      line = entry.word;
    }
  }
  // A kEnd for record 7 that passed encodes as "end 7 passed".
  if (message.kind != SltMessage::Kind::kDone) {
    line += " " + std::to_string(message.record);
  }
  if (message.kind == SltMessage::Kind::kEnd) {
    line += std::string(" ") + SltOutcomeName(message.outcome);
  }
  if (message.kind == SltMessage::Kind::kDetail) {
    line += " " + message.text;
  }
  return line;
}

bool DecodeSltMessage(std::string_view line, SltMessage& message) {
  // The message is reset first, so fields from an earlier message never carry into one that
  // decodes only in part.
  message = SltMessage();
  const std::string_view word = NextWord(line);
  bool known = false;
  for (const auto& entry : kWords) {
    if (entry.word == word) {
      message.kind = entry.kind;
      known = true;
    }
  }
  if (!known) {
    return false;
  }
  if (message.kind == SltMessage::Kind::kDone) {
    // "done" must stand alone; "done 3" is refused.
    return line.empty();
  }
  const std::string_view number = NextWord(line);
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), message.record);
  // Refuses an empty number, a minus sign, anything after the digits such as "7x", and values that
  // do not fit in size_t.
  if (error != std::errc() || end != number.data() + number.size() || number.empty()) {
    return false;
  }
  switch (message.kind) {
    case SltMessage::Kind::kEnd:
      // The rest must be exactly one outcome name.
      return SltOutcomeFromName(std::string(line), message.outcome);
    case SltMessage::Kind::kDetail:
      // The detail text is the whole rest of the line, so it keeps its spaces and any newlines.
      message.text = std::string(line);
      return true;
    default:
      // "begin" and "memory" carry nothing after the number.
      return line.empty();
  }
}

}  // namespace kestrel::slt
