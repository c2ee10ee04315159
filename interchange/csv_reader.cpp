/*
 * Splits the lines a SharedTextFile gives into CsvValue records, one record for each call to Next.
 * Next walks text_ value by value and hands any value that opens with a quote to ReadQuoted, which
 * may read further lines into text_ and ending_ while the quote runs on. The line, the empty-line
 * flag and the fault are reset for each record, and SetFault keeps only that record's first fault.
 */
#include "interchange/csv_reader.h"

#include <cerrno>

#include "platform/errors.h"

namespace interchange {

// Reuses values[used] when the vector already has it, clearing its string but keeping the buffer;
// the vector grows only when every slot is taken.
CsvValue& CsvRecordReader::NextSlot(std::vector<CsvValue>& values, std::size_t& used) {
  if (used == values.size()) {
    values.emplace_back();
  }
  CsvValue& value = values[used++];
  value.text.clear();
  value.quoted = false;
  return value;
}

bool CsvRecordReader::Next(std::vector<CsvValue>& values) {
  if (!file_.ReadLine(text_, ending_)) {
    values.clear();
    return false;
  }
  // Taken before any value is read: ReadQuoted may consume further lines, yet Line() must name the
  // line the record starts on.
  line_ = file_.LinesRead();
  emptyLine_ = text_.empty();
  fault_ = Fault::kNone;
  std::size_t used = 0;
  if (text_.empty()) {
    // The standard dialect's record of one empty value (a single column's
    // NULL); the program's own files write that as a lone separator.
    if (!separatorEndsValues_) {
      NextSlot(values, used);
    }
    values.resize(used);
    return true;
  }
  std::size_t pos = 0;
  for (;;) {
    CsvValue& value = NextSlot(values, used);
    bool separated = false;
    if (text_[pos] == '"') {
      value.quoted = true;
      separated = ReadQuoted(pos, value.text);
    } else {
      std::size_t end = pos;
      while (end < text_.size() && text_[end] != separator_) {
        ++end;
      }
      value.text.assign(text_, pos, end - pos);
      // For "a;b" with ';': a ends at 1 and pos moves to 2; b ends at the size, so separated is
      // false and the record has two values.
      separated = end < text_.size();
      pos = separated ? end + 1 : end;
    }
    if (!separated) {
      break;
    }
    if (pos >= text_.size()) {
      // A separator at the end of the line: in the standard dialect an
      // empty value follows it.
      if (!separatorEndsValues_) {
        NextSlot(values, used);
      }
      break;
    }
  }
  values.resize(used);
  return true;
}

void CsvRecordReader::SetFault(Fault fault) {
  if (fault_ == Fault::kNone) {
    fault_ = fault;
  }
}

bool CsvRecordReader::ReadQuoted(std::size_t& pos, std::string& text) {
  ++pos;
  for (;;) {
    const std::size_t quote = text_.find('"', pos);
    if (quote == std::string::npos) {
      text.append(text_, pos, std::string::npos);
      std::string next;
      std::string nextEnding;
      // A last line with no line break (ending_ empty) cannot go on, so the quote stays open to
      // the end of the file.
      if (ending_.empty() || !file_.ReadLine(next, nextEnding)) {
        SetFault(Fault::kQuoteNotClosed);
        pos = text_.size();
        return false;
      }
      text += ending_;
      if (text.size() > file_.MaxLineLength()) {
        // A quoted value that never closes must not take all memory.
        throw platform::EInOutError(
            EFBIG, "I/O error " + std::to_string(EFBIG) + ": the value that goes on at line " +
                       std::to_string(file_.LinesRead()) + " of " + file_.Path() +
                       " is longer than " + std::to_string(file_.MaxLineLength()) + " bytes");
      }
      text_ = std::move(next);
      ending_ = std::move(nextEnding);
      pos = 0;
      continue;
    }
    text.append(text_, pos, quote - pos);
    if (quote + 1 < text_.size() && text_[quote + 1] == '"') {
      text += '"';
      pos = quote + 2;
      continue;
    }
    pos = quote + 1;
    if (pos == text_.size()) {
      return false;
    }
    // Any other byte after a closing quote marks the record and skips to the next separator, so
    // the values after it keep their columns.
    if (text_[pos] != separator_) {
      SetFault(Fault::kTextAfterQuote);
      pos = text_.find(separator_, pos);
      if (pos == std::string::npos) {
        pos = text_.size();
        return false;
      }
    }
    ++pos;  // the separator
    return true;
  }
}

}  // namespace interchange
