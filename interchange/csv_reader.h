#pragma once
// Reads a CSV file one record at a time. A record is a line, unless a
// quoted value runs past the end of the line: then the line break belongs
// to the value, as it stands in the file, and the record goes on with the
// next line.
//
// A value that starts with a double quote runs to the next single double
// quote ("" inside stands for one), which the separator or the line's end
// follows. Anything else after the closing quote, or a quote the file never
// closes, makes the record malformed (RecordFault): the caller refuses it
// rather than guess what it meant. Any other value runs to the next
// separator, and is taken as it is, blanks included. An unquoted empty value
// is NULL to the importer, "" an empty text.
//
// The program's own files end every value with the separator, so a
// separator at the end of a line opens no further value; in the standard
// dialect (RFC 4180) separators stand between values, and one at the end
// of a line is followed by an empty value.

#include <string>
#include <vector>

#include "platform/shared_text_file.h"

namespace interchange {

struct CsvValue {
  std::string text;
  bool quoted = false;
};

class CsvRecordReader {
 public:
  CsvRecordReader(platform::SharedTextFile& file, char separator, bool separatorEndsValues)
      : file_(file), separator_(separator), separatorEndsValues_(separatorEndsValues) {}

  // The next record's values, reusing the vector's strings; false at the
  // end of the file. Throws EInOutError when a quoted value never closes
  // within the file's line limit.
  bool Next(std::vector<CsvValue>& values);
  // The file line the record last read starts on (from 1).
  int Line() const { return line_; }
  // Whether the record last read was an empty line.
  bool EmptyLine() const { return emptyLine_; }

  // What makes the record last read malformed: the first fault of its
  // quotes. A record with text after a closing quote goes on to the next
  // separator; an unclosed quote runs to the end of the file.
  enum class Fault { kNone, kTextAfterQuote, kQuoteNotClosed };
  Fault RecordFault() const { return fault_; }

 private:
  // REQUIRES: text_[pos] is the opening quote. Leaves pos after the
  // separator that follows the closing quote; true when there was one,
  // false when the line (or, with the quote not closed, the file) ended.
  bool ReadQuoted(std::size_t& pos, std::string& text);
  // Keeps the record's first fault.
  void SetFault(Fault fault);
  CsvValue& NextSlot(std::vector<CsvValue>& values, std::size_t& used);

  platform::SharedTextFile& file_;
  char separator_;
  bool separatorEndsValues_;
  std::string text_;    // the line being read
  std::string ending_;  // what ended it
  int line_ = 0;
  bool emptyLine_ = false;
  Fault fault_ = Fault::kNone;
};

}  // namespace interchange
