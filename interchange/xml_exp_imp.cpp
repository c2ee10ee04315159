/*
 * Writes a dataset as an XML table and reads such a document back into a dataset. ExportTo writes
 * one line for the header row of field names and then one line per record, and Cell picks escaped
 * text or Base64 for each value; Export runs it on a SharedTextFile that it keeps or discards
 * depending on the result. Import drives a SAX parser with ImportHandler, which appends a record
 * when a row starts, stores each cell when its end tag arrives and posts the record when the row
 * ends. A cancelled import unwinds the parser as an ImportCancelled exception. XmlEscaped and
 * XmlDecoded form a pair, and IsXmlText decides which values must go through Base64Encoded and
 * Base64Decoded instead.
 */
#include "interchange/xml_exp_imp.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "dataset/dataset_errors.h"
#include "interchange/value_text.h"
#include "interchange/xml_sax.h"
#include "platform/format_settings.h"
#include "platform/shared_text_file.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"

namespace interchange {
namespace {

using dataset::TDataSet;
using dataset::TDataSetState;
using dataset::TField;

// Encodes one code point as one to four UTF-8 bytes, choosing the lead byte's marker bits by
// range. For example, U+00E9 is below 0x800, so it becomes 0xC0|(0xE9>>6) = 0xC3 followed by
// 0x80|(0xE9&0x3F) = 0xA9. DecodeReference, the only caller, passes only values it has already
// checked against the Unicode range and the surrogates.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The character a reference between "&" and ";" stands for.
bool DecodeReference(std::string_view name, std::string& out) {
  if (name == "amp") {
    out += '&';
  } else if (name == "lt") {
    out += '<';
  } else if (name == "gt") {
    out += '>';
  } else if (name == "quot") {
    out += '"';
  } else if (name == "apos") {
    out += '\'';
  } else if (name.size() >= 2 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    // Eight digits at most keeps the value inside char32_t before the range check: 99999999 and
    // 0xFFFFFFFF both fit. "#;" and "#x;" have no digits, are refused, and so stay literal text.
    if (digits.empty() || digits.size() > 8) {
      return false;
    }
    char32_t code = 0;
    for (const char c : digits) {
      int digit = -1;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (hex && c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (hex && c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      }
      if (digit < 0) {
        return false;
      }
      code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    AppendUtf8(out, code);
  } else {
    return false;
  }
  return true;
}

// Whether the attribute of that name is "1" or "true".
bool IsMarked(const TSAXAttributeList& attributes, std::string_view name) {
  for (const TSAXAttribute& attribute : attributes) {
    if (attribute.name == name) {
      // Only the first attribute with that name counts, and any value other than "1" or "true"
      // (for example "0" or "yes") reads as unmarked.
      return attribute.value == "1" || attribute.value == "true";
    }
  }
  return false;
}

// The cell of a value: as text where XML can hold it, otherwise in Base64.
std::string Cell(std::string_view value, bool bytes) {
  // A bytes field always goes to Base64, even when its bytes happen to be valid text. Header names
  // pass false here, so a name with control characters is also written in Base64, and the header
  // branch of the import decodes it through Value().
  if (bytes || !IsXmlText(value)) {
    return "<TD base64=\"1\">" + Base64Encoded(value) + "</TD>";
  }
  return "<TD>" + XmlEscaped(value) + "</TD>";
}

// A text for an attribute: bytes that XML cannot hold become "?".
std::string AttributeText(std::string_view text) {
  std::string safe;
  for (std::size_t at = 0; at < text.size();) {
    // An invalid sequence becomes a single "?" and the walk moves on by one byte, so the next byte
    // is examined on its own. A stray 0xFF byte therefore costs one "?" and does not swallow the
    // characters after it.
    std::size_t length = platform::Utf8SequenceLength(text, at);
    const std::string_view character = text.substr(at, length);
    if (IsXmlText(character)) {
      safe += character;
    } else {
      safe += '?';
      length = 1;
    }
    at += length;
  }
  return XmlEscaped(safe);
}

// Thrown from EndElement to unwind the parser when the progress callback asks to stop. Import
// catches it as a cancellation, not as an error, and the record that triggered it has already been
// posted.
struct ImportCancelled {};

// Fills the dataset from the table layout (TR rows of TD cells, the TH row
// naming the columns) or the record layout (RECORD elements with one child
// element per field).
class ImportHandler : public TSAXDocumentHandler {
 public:
  // Holds references only, so the dataset, the progress reporter and the translator must outlive
  // the handler. Import creates all of them for exactly the span of the parse.
  ImportHandler(TDataSet& dataSet, const ProgressReporter& progress,
                const TMessageTranslator& translator)
      : dataSet_(dataSet), progress_(progress), translator_(translator) {}

  int Count() const { return count_; }

  void StartDocument() override {
    text_.clear();
    column_ = -1;
    header_ = false;
    count_ = 0;
    // The dataset is opened if it is closed, because the Append in StartElement needs an open
    // dataset.
    if (!dataSet_.Active()) {
      dataSet_.Open();
    }
  }

  void StartElement(const std::string& name, const TSAXAttributeList& attributes) override {
    // Clearing the text at every start tag means that when a cell ends, text_ holds only the
    // characters that followed its own start tag. null_ and base64_ likewise reflect the element
    // started most recently, which for a cell is the cell itself; a self-closing <TD null="1"/>
    // arrives as a start followed directly by an end.
    text_.clear();
    null_ = IsMarked(attributes, "null");
    base64_ = IsMarked(attributes, "base64");
    if (name == "TR" || name == "RECORD") {
      column_ = -1;
      header_ = false;
      // Append puts the dataset in insert state, and EndElement relies on that state to know that
      // a row is open. column_ is reset to -1 so that the row's first TD becomes column 0.
      dataSet_.Append();
    } else if (name == "TH") {
      column_ = -1;
      header_ = true;
    } else if (name == "TD") {
      ++column_;
    }
  }

  // The parser may deliver one element's text in several pieces, so the pieces are added together
  // until the end tag.
  void Characters(const std::string& text) override { text_ += text; }

  void EndElement(const std::string& name) override {
    if (name == "TD") {
      if (header_) {
        if (column_ >= 0) {
          const auto index = static_cast<std::size_t>(column_);
          // The header grows names_ to hold each column index, so names_[i] is the field name for
          // the i-th TD of every later row.
          if (names_.size() <= index) {
            names_.resize(index + 1);
          }
          names_[index] = Value();
        }
      } else {
        // A data cell beyond the header's columns, or a cell in a document without a TH row, looks
        // up the empty name.
        const std::string noName;
        const std::string& columnName =
            column_ >= 0 && static_cast<std::size_t>(column_) < names_.size()
                ? names_[static_cast<std::size_t>(column_)]
                : noName;
        Store(dataSet_.FieldByName(columnName));
      }
    } else if (name != "TR" && name != "TH" && name != "TABLE" && name != "RECORD" &&
               name != "DATA") {
      // A field element of the record layout; others are ignored.
      if (dataSet_.State() == TDataSetState::dsInsert) {
        if (TField* field = dataSet_.FindField(name)) {
          Store(*field);
        }
      }
    }
    // The record is posted before the progress check, so the record that triggers a cancellation
    // is kept and counted. count_ therefore counts only posted records.
    if ((name == "TR" || name == "RECORD") && dataSet_.State() == TDataSetState::dsInsert) {
      dataSet_.Post();
      ++count_;
      if (!progress_.Step(count_)) {
        throw ImportCancelled{};
      }
    }
  }

 private:
  // The value of the element just ended.
  std::string Value() const {
    if (!base64_) {
      return XmlDecoded(text_);
    }
    std::string bytes;
    if (!Base64Decoded(text_, bytes)) {
      // count_ + 1 is the 1-based number of the record being filled. After four posted records,
      // the message names "Record 5".
      dataset::DatabaseError(Translated(translator_, "Record ") + std::to_string(count_ + 1) +
                             ": " + Translated(translator_, "a Base64 value that is no Base64"));
    }
    return bytes;
  }

  void Store(TField& field) {
    // A null cell clears the field and skips the length check, because it has no text.
    if (null_) {
      field.Clear();
      return;
    }
    const std::string value = Value();
    std::size_t length = 0;
    if (!FitsField(field, value, length)) {
      // FitsField reports the value's length for the message. For example, a 12-character value in
      // a field of size 10 gives "Record 3: name: longer than the field holds: 12 / 10" when the
      // third record is being filled.
      dataset::DatabaseError(Translated(translator_, "Record ") + std::to_string(count_ + 1) +
                             ": " + field.FieldName() + ": " +
                             Translated(translator_, "longer than the field holds: ") +
                             std::to_string(length) + " / " + std::to_string(field.Size()));
    }
    field.SetText(value);
  }

  TDataSet& dataSet_;
  const ProgressReporter& progress_;
  const TMessageTranslator& translator_;
  // Fields shared across the SAX callbacks: column_ is -1 before the first cell of a row, and
  // names_ is indexed by column.
  std::string text_;
  int column_ = -1;
  bool header_ = false;
  bool null_ = false;
  bool base64_ = false;
  std::vector<std::string> names_;
  int count_ = 0;
};

}  // namespace

std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    // The single quote is not escaped; the only quoting used on export is double quotes in
    // attributes.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control bytes below 0x20, other than tab, become decimal references: a line feed becomes
        // "&#10;" and a carriage return "&#13;". A tab is written as it is. Bytes from 0x80 up
        // pass through unchanged because of the unsigned cast. Only a blank at position 0 is
        // referenced, so " a b" becomes "&#32;a b".
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || (c == ' ' && pos == 0)) {
          out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
        } else {
          out += c;
        }
        break;
    }
  }
  return out;
}

bool IsXmlText(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      // DEL (0x7F) counts as text; only bytes below 0x20 other than tab, line feed and carriage
      // return are refused.
      if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') {
        return false;
      }
      ++at;
      continue;
    }
    std::size_t length = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (at + length > text.size()) {
      return false;
    }
    for (std::size_t next = 1; next < length; ++next) {
      const auto byte = static_cast<unsigned char>(text[at + next]);
      if ((byte & 0xC0) != 0x80) {
        return false;
      }
      code = (code << 6) | (byte & 0x3F);
    }
    // Overlong forms, surrogates, values beyond Unicode, and the two
    // non-characters XML excludes.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by sequence length and holds the smallest code that needs that length.
    // C0 80 decodes to 0, which is below 0x80, so this overlong form is refused.
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
        code == 0xFFFE || code == 0xFFFF) {
      return false;
    }
    at += length;
  }
  return true;
}

std::string Base64Encoded(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The reserve is exactly the output length: each group of up to three bytes becomes four
  // characters, padding included.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const auto group = (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 16) |
                       (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8) |
                       static_cast<unsigned char>(bytes[at + 2]);
    for (const int shift : {18, 12, 6, 0}) {
      out += kAlphabet[(group >> shift) & 63];
    }
  }
  // One leftover byte gives two characters and "==", and two leftover bytes give three characters
  // and "=". For "M" (0x4D) the group is 0x4D0000, whose top 6-bit fields are 19 and 16, so the
  // output is "TQ==".
  const std::size_t rest = bytes.size() - at;
  if (rest > 0) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 16;
    if (rest == 2) {
      group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    }
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool Base64Decoded(std::string_view text, std::string& bytes) {
  bytes.clear();
  uint32_t group = 0;
  int bits = 0;
  int padding = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '+') {
      value = 62;
    } else if (c == '/') {
      value = 63;
    } else if (c == '=') {
      ++padding;
      continue;
    } else if (static_cast<unsigned char>(c) <= ' ') {
      continue;
    } else {
      return false;
    }
    if (padding > 0) {
      return false;  // nothing after the padding
    }
    // Bits collect six at a time, and a byte comes out as soon as eight are available. For "TQ",
    // T=19 and Q=16 give 12 bits; the top 8 are (19<<6|16)>>4 = 77 = 0x4D, leaving 4 bits. Older
    // bits shifted out of group are never needed again.
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  // At most two "=" are allowed, and fewer than six bits may remain. A lone "T" leaves 6 bits and
  // fails, while "TQ==" leaves 4 bits and yields "M". Characters at or below a blank are skipped
  // anywhere, including after the padding.
  return padding <= 2 && bits < 6;
}

std::string XmlDecoded(std::string_view text) {
  // Longest reference worth looking for: "&#x10FFFF;" and a little slack.
  constexpr std::size_t kLongestReference = 12;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, amp - pos));
    // The search for ";" covers at most 12 characters starting at the "&" itself, so a reference
    // name can be up to 10 characters long.
    const std::size_t semicolon = text.substr(amp, kLongestReference).find(';');
    if (semicolon != std::string_view::npos &&
        DecodeReference(text.substr(amp + 1, semicolon - 1), out)) {
      // Scanning resumes after the semicolon and decoded output is never scanned again, so
      // "&amp;lt;" becomes "&lt;" and not "<".
      pos = amp + semicolon + 1;
    } else {
      // An "&" that starts no known reference is kept and scanning resumes right after it, so "a &
      // b" stays as it is.
      out += '&';
      pos = amp + 1;
    }
  }
  return out;
}

dataset::TDataSet& TXMLEXPIMP::DataSet() const {
  // Reports kDataSetClosed through DatabaseError when no data source, or no dataset behind it, is
  // set.
  if (datasource_ == nullptr || datasource_->DataSet() == nullptr) {
    dataset::DatabaseError(dataset::kDataSetClosed);
  }
  return *datasource_->DataSet();
}

TTransferResult TXMLEXPIMP::Export() {
  TTransferResult result;
  {
    // The file lives in this block so that it is closed or discarded before FinishExport runs and
    // reports the result.
    platform::SharedTextFile file(xmlNev_, platform::TextFileMode::kReplace, kFileBufferSize);
    std::error_code ignored;
    // The error code from absolute is ignored, so a path that cannot be made absolute only affects
    // the title.
    result = ExportTo(file, std::filesystem::absolute(xmlNev_, ignored).string());
    if (result.Cancelled()) {
      file.Discard();
    } else {
      file.Close();
    }
  }
  return FinishExport(result, xmlNev_, okMsg_, Translated(translator_, "XML file written"),
                      translator_);
}

TTransferResult TXMLEXPIMP::ExportTo(platform::SharedTextFile& file, const std::string& title) {
  TDataSet& dataSet = DataSet();
  const platform::ScopedDecimalSeparator decimalPoint('.');
  const dataset::ControlsDisabled quiet(dataSet);
  // Export starts at the first record whatever the current position, and it leaves the dataset at
  // its end, or just past the last record written when cancelled.
  dataSet.First();

  TTransferResult result;
  file.WriteLine("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
  file.WriteLine("<?xml-stylesheet href=\"xml-data.xsl\"");
  file.WriteLine("     type=\"text/xsl\"");
  file.WriteLine("     title=\"" + AttributeText(title) + " adatok\" ?>");
  file.WriteLine("<TABLE>");
  for (int index = 0; index < dataSet.FieldCount(); ++index) {
    const std::string cell = Cell(dataSet.Fields(index).FieldName(), false);
    // The first name cell shares its line with "<TH>". With no fields, a bare "<TH>" is written so
    // that "</TH>" still has its opening tag.
    file.WriteLine(index == 0 ? "<TH>" + cell : cell);
  }
  if (dataSet.FieldCount() == 0) {
    file.WriteLine("<TH>");
  }
  file.WriteLine("</TH>");

  const ProgressReporter progress(OnProgress, progressInterval_);
  std::string line;
  while (!dataSet.Eof()) {
    line = "<TR>";
    for (int index = 0; index < dataSet.FieldCount(); ++index) {
      const TField& field = dataSet.Fields(index);
      if (field.IsNull()) {
        line += "<TD null=\"1\"/>";
      } else {
        line += Cell(ExactValueText(field), dataset::IsBytesType(field.DataType()));
      }
    }
    line += "</TR>";
    file.WriteLine(line);
    // The record is counted before the progress check, so a cancelled result still reports every
    // record written.
    ++result.records;
    dataSet.Next();
    if (!progress.Step(result.records)) {
      result.outcome = TTransferOutcome::kCancelled;
      break;
    }
  }
  // A cancelled document gets no closing "</TABLE>"; Export then discards the file.
  if (result.Completed()) {
    file.WriteLine("</TABLE>");
  }
  return result;
}

TTransferResult TXMLEXPIMP::Import() {
  TDataSet& dataSet = DataSet();
  const platform::ScopedDecimalSeparator decimalPoint('.');
  const dataset::ControlsDisabled quiet(dataSet);
  const ProgressReporter progress(OnProgress, progressInterval_);
  ImportHandler handler(dataSet, progress, translator_);
  TSAXParser parser(handler);
  TTransferResult result;
  try {
    parser.Parse(xmlNev_);
  } catch (const ImportCancelled&) {
    result.outcome = TTransferOutcome::kCancelled;
  } catch (...) {
    // On any other error, CancelPendingRecord runs before the exception propagates, so the pending
    // record does not stay open.
    CancelPendingRecord(dataSet);
    throw;
  }
  // A document cut short leaves its last record unfinished.
  CancelPendingRecord(dataSet);
  result.records = handler.Count();
  // OnPosted fires for a completed import and for a cancelled one, but the message below appears
  // only when the import completed and okMsg_ is set.
  if (OnPosted) {
    OnPosted();
  }
  if (result.Completed() && okMsg_) {
    platform::Dialogs().ShowMessage(
        std::to_string(result.records) + Translated(translator_, " records read"),
        Translated(translator_, "XML file read"));
  }
  return result;
}

}  // namespace interchange
