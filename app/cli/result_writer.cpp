/*
 * Turns an open dataset's rows into text in the style ResultStyle selects: a boxed table, vertical
 * records, TSV, JSON, or CSV and XML through the interchange exporters. Write holds a "." decimal
 * separator and disabled controls for the whole call, then dispatches. Each writer walks the
 * dataset from First to Eof and returns its row count. The table writer walks the data twice, once
 * to measure column widths and once to print. WriteTextColumns and WriteTextRow apply the same TSV
 * escaping to backend-streamed texts, reusing line_ as a buffer.
 */
#include "app/cli/result_writer.h"

#include <algorithm>
#include <vector>

#include "app/core/escaped_fields.h"
#include "dataset/data_source.h"
#include "dataset/fields.h"
#include "interchange/csv_exp_imp.h"
#include "interchange/value_text.h"
#include "interchange/xml_exp_imp.h"
#include "platform/format_settings.h"

namespace app::cli {
namespace {

using dataset::TField;
using dataset::TFieldType;

// Measured in characters. A longer cell keeps 37 characters plus "...", so 40 in all.
constexpr std::size_t kMaxCellWidth = 40;
// NULL in TSV: an escape no text can produce, since a text "NULL" is written
// as it stands (the escapes are those of LOAD DATA's default format).
constexpr std::string_view kTsvNull = "\\N";

enum class ValueKind { kText, kNumber, kBoolean, kBytes };

// Numeric field types, and string fields flagged ExactNumber, count as numbers: right-aligned in
// tables, unquoted in JSON. Booleans and byte types get their own JSON forms; everything else is
// text.
ValueKind KindOf(const TField& field) {
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      return ValueKind::kNumber;
    case TFieldType::ftBoolean:
      return ValueKind::kBoolean;
    default:
      break;
  }
  if (dataset::IsBytesType(field.DataType())) {
    return ValueKind::kBytes;
  }
  const auto* text = dynamic_cast<const dataset::TStringField*>(&field);
  return text != nullptr && text->ExactNumber() ? ValueKind::kNumber : ValueKind::kText;
}

// Characters of a UTF-8 text (continuation bytes do not count).
std::size_t CharacterCount(std::string_view text) {
  // Counts every byte that is not a 10xxxxxx continuation byte, so the two-byte "é" counts as one.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The first `characters` characters of a UTF-8 text.
std::string_view CharacterPrefix(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // seen++ == characters is true at the lead byte of the character with 0-based index
    // `characters`, and the cut falls just before it. With "abc" and 2 it returns "ab"; with no
    // such character, the whole text is returned.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == characters) {
      return text.substr(0, i);
    }
  }
  return text;
}

// A value for a table cell: control characters made visible, cut to the
// cell's width.
std::string CellText(const TField& field) {
  // A NULL shows as the bare word NULL in a table.
  if (field.IsNull()) {
    return "NULL";
  }
  const std::string value = interchange::ExactValueText(field);
  std::string shown;
  shown.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '\n':
        shown += "\\n";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\0':
        shown += "\\0";
        break;
      default:
        shown += c;
    }
  }
  // Counted after escaping, so a line feed counts as two characters. A 45-character value becomes
  // its first 37 characters plus "...".
  if (CharacterCount(shown) > kMaxCellWidth) {
    shown = std::string(CharacterPrefix(shown, kMaxCellWidth - 3)) + "...";
  }
  return shown;
}

void Pad(std::string& line, std::size_t count) {
  line.append(count, ' ');
}

// Bytes of the well-formed UTF-8 character at text[at]; 0 when the bytes
// there are none (a stray continuation byte, an overlong form, a
// surrogate, a sequence cut short).
std::size_t WellFormedUtf8Length(std::string_view text, std::size_t at) {
  const auto byte = [text](std::size_t i) {
    // Reading past the end yields 0, which fails every range check, so a sequence cut short
    // returns 0.
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out because they could only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 the second byte must be at least A0, ruling out overlong forms. After ED it may be
    // at most 9F, ruling out surrogates.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After F0 the second byte must be at least 90, and after F4 at most 8F, which keeps code
    // points at or below U+10FFFF.
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    // Only the second byte uses the narrowed range; later bytes must be 80..BF.
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
      return 0;
    }
  }
  return length;
}

// A JSON string. A byte that is no part of well-formed UTF-8 is written as
// the escape of U+DC80 + its value ("\udcff" for 0xFF), the surrogate
// escape of Python and others: the document stays UTF-8 and a reader gets
// the bytes back (Python: text.encode("utf-8", "surrogateescape")).
void AppendJsonString(std::string& line, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  line += '"';
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const std::size_t length = WellFormedUtf8Length(text, at);
      if (length == 0) {
        line += "\\udc";
        line += kHex[byte >> 4];
        line += kHex[byte & 15];
      } else {
        line += text.substr(at, length);
        // Moves to the sequence's last byte; the loop's ++at then steps past it.
        at += length - 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        line += "\\\"";
        break;
      case '\\':
        line += "\\\\";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\t':
        line += "\\t";
        break;
      default:
        if (byte < 0x20) {
          line += "\\u00";
          line += kHex[byte >> 4];
          line += kHex[byte & 15];
        } else {
          line += c;
        }
    }
  }
  line += '"';
}

void AppendJsonValue(std::string& line, const TField& field, ValueKind kind) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (field.IsNull()) {
    line += "null";
    return;
  }
  switch (kind) {
    case ValueKind::kNumber:
      // Written unquoted, so the JSON number carries exactly the digits ExactValueText gives.
      line += interchange::ExactValueText(field);
      return;
    case ValueKind::kBoolean:
      line += field.AsBoolean() ? "true" : "false";
      return;
    case ValueKind::kBytes: {
      const std::string bytes = field.AsString();
      // Bytes 0x01 0xAB give "0x01ab"; an empty value gives "0x".
      line += "\"0x";
      for (const char c : bytes) {
        line += kHex[static_cast<unsigned char>(c) >> 4];
        line += kHex[static_cast<unsigned char>(c) & 15];
      }
      line += '"';
      return;
    }
    case ValueKind::kText:
      AppendJsonString(line, interchange::ExactValueText(field));
      return;
  }
}

std::vector<ValueKind> KindsOf(dataset::TDataSet& data) {
  std::vector<ValueKind> kinds;
  for (int i = 0; i < data.FieldCount(); ++i) {
    kinds.push_back(KindOf(data.Fields(i)));
  }
  return kinds;
}

}  // namespace

int ResultWriter::Write(dataset::TDataSet& data) {
  // Numbers are written with "." whatever the locale.
  const platform::ScopedDecimalSeparator decimalPoint('.');
  const dataset::ControlsDisabled quiet(data);
  // Vertical output takes precedence over the chosen format.
  if (style_.vertical) {
    return WriteVertical(data);
  }
  switch (style_.format) {
    case OutputFormat::kTable:
      return WriteTable(data);
    case OutputFormat::kTsv:
      return WriteTsv(data);
    case OutputFormat::kJson:
      return WriteJson(data);
    case OutputFormat::kCsv: {
      dataset::TDataSource source(&data);
      interchange::TCSVEXPIMP csv;
      csv.SetDatasource(&source);
      csv.SetOKMsg(false);
      csv.SetElsonemkell(style_.csvHeader);
      csv.SetDialect(style_.csvDialect);
      // The CSV and XML exporters write the rows themselves; Write returns their record counts.
      return csv.ExportTo(out_).records;
    }
    case OutputFormat::kXml: {
      dataset::TDataSource source(&data);
      interchange::TXMLEXPIMP xml;
      xml.SetDatasource(&source);
      xml.SetOKMsg(false);
      return xml.ExportTo(out_, "brindle-sql").records;
    }
  }
  // Reached only when format holds a value outside the listed enumerators.
  return 0;
}

void ResultWriter::WriteTextColumns(const std::vector<std::string>& names) {
  if (style_.skipHeader) {
    return;
  }
  line_.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      line_ += '\t';
    AppendEscapedField(line_, names[i]);
  }
  line_ += '\n';
  out_.Write(line_);
}

void ResultWriter::WriteTextRow(const std::vector<std::optional<std::string_view>>& values) {
  line_.clear();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0)
      line_ += '\t';
    if (values[i]) {
      AppendEscapedField(line_, *values[i]);
    } else {
      // A NULL is written as \N. Text is escaped, so it can never produce \N.
      line_ += kTsvNull;
    }
  }
  line_ += '\n';
  out_.Write(line_);
}

int ResultWriter::WriteTable(dataset::TDataSet& data) {
  const int columns = data.FieldCount();
  const std::vector<ValueKind> kinds = KindsOf(data);
  std::vector<std::size_t> widths(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    // Without a header, names do not widen the column. The minimum of 1 keeps a column of empty
    // texts visible.
    widths[static_cast<std::size_t>(i)] =
        style_.skipHeader ? 1
                          : std::max<std::size_t>(1, CharacterCount(data.Fields(i).FieldName()));
  }
  int rows = 0;
  for (data.First(); !data.Eof(); data.Next()) {
    for (int i = 0; i < columns; ++i) {
      std::size_t& width = widths[static_cast<std::size_t>(i)];
      // Measured on the same CellText that is printed later, so widths[column] is never less than
      // the text and gap below cannot wrap.
      width = std::max(width, CharacterCount(CellText(data.Fields(i))));
    }
    ++rows;
  }
  std::string rule = "+";
  for (const std::size_t width : widths) {
    // Two extra dashes allow one space on each side of the cell. Widths 3 and 5 give
    // "+-----+-------+".
    rule.append(width + 2, '-');
    rule += '+';
  }
  rule += '\n';
  std::string line;
  // Names stand on the left; numbers, NULL among them, on the right.
  auto writeRow = [&](bool header, auto textOf) {
    line = "|";
    for (int i = 0; i < columns; ++i) {
      const auto column = static_cast<std::size_t>(i);
      const std::string text = textOf(i);
      const std::size_t gap = widths[column] - CharacterCount(text);
      const bool right = !header && kinds[column] == ValueKind::kNumber;
      line += ' ';
      if (right)
        Pad(line, gap);
      line += text;
      if (!right)
        Pad(line, gap);
      line += " |";
    }
    line += '\n';
    out_.Write(line);
  };
  out_.Write(rule);
  if (!style_.skipHeader) {
    writeRow(true, [&data](int i) { return data.Fields(i).FieldName(); });
    out_.Write(rule);
  }
  // With no rows, only the top rule, the header and its rule are written.
  if (rows > 0) {
    for (data.First(); !data.Eof(); data.Next()) {
      writeRow(false, [&data](int i) { return CellText(data.Fields(i)); });
    }
    out_.Write(rule);
  }
  return rows;
}

int ResultWriter::WriteVertical(dataset::TDataSet& data) {
  const int columns = data.FieldCount();
  std::size_t nameWidth = 0;
  for (int i = 0; i < columns; ++i) {
    nameWidth = std::max(nameWidth, CharacterCount(data.Fields(i).FieldName()));
  }
  int rows = 0;
  std::string line;
  for (data.First(); !data.Eof(); data.Next()) {
    ++rows;
    // The banner and all of the row's fields collect in line and go out in one Write.
    line = "*************************** " + std::to_string(rows) +
           ". row ***************************\n";
    for (int i = 0; i < columns; ++i) {
      const TField& field = data.Fields(i);
      // Pads each name on the left, so every name ends at the column of the longest name.
      Pad(line, nameWidth - CharacterCount(field.FieldName()));
      line += field.FieldName();
      line += ": ";
      // Unlike table cells, values here are neither escaped nor cut.
      line += field.IsNull() ? std::string("NULL") : interchange::ExactValueText(field);
      line += '\n';
    }
    out_.Write(line);
  }
  return rows;
}

int ResultWriter::WriteTsv(dataset::TDataSet& data) {
  const int columns = data.FieldCount();
  std::string line;
  if (!style_.skipHeader) {
    for (int i = 0; i < columns; ++i) {
      if (i > 0)
        line += '\t';
      AppendEscapedField(line, data.Fields(i).FieldName());
    }
    line += '\n';
    out_.Write(line);
  }
  int rows = 0;
  for (data.First(); !data.Eof(); data.Next()) {
    line.clear();
    for (int i = 0; i < columns; ++i) {
      if (i > 0)
        line += '\t';
      const TField& field = data.Fields(i);
      if (field.IsNull()) {
        line += kTsvNull;
      } else {
        AppendEscapedField(line, interchange::ExactValueText(field));
      }
    }
    line += '\n';
    out_.Write(line);
    ++rows;
  }
  return rows;
}

int ResultWriter::WriteJson(dataset::TDataSet& data) {
  const int columns = data.FieldCount();
  const std::vector<ValueKind> kinds = KindsOf(data);
  std::vector<std::string> keys;
  for (int i = 0; i < columns; ++i) {
    std::string key;
    // Each name is escaped and given its ":" once, then reused for every row.
    AppendJsonString(key, data.Fields(i).FieldName());
    keys.push_back(key + ":");
  }
  out_.Write("[");
  int rows = 0;
  std::string line;
  for (data.First(); !data.Eof(); data.Next()) {
    // The comma comes before every row but the first, so there is never a trailing comma. An empty
    // result gives "[]".
    line = rows == 0 ? "\n{" : ",\n{";
    for (int i = 0; i < columns; ++i) {
      if (i > 0)
        line += ',';
      line += keys[static_cast<std::size_t>(i)];
      AppendJsonValue(line, data.Fields(i), kinds[static_cast<std::size_t>(i)]);
    }
    line += '}';
    out_.Write(line);
    ++rows;
  }
  out_.Write(rows == 0 ? "]\n" : "\n]\n");
  return rows;
}

}  // namespace app::cli
