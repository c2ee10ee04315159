#pragma once
// The values of CSV files, by field type, in the two dialects the CSV
// component writes and reads.
//
// | field type             | the program's own form         | standard (RFC 4180)            |
// |------------------------|--------------------------------|--------------------------------|
// | string, memo           | "text" ("" for an inner quote) | text, quoted only where needed |
// | bytes, BLOB            | "bytes", quoted the same way   | \x and two hex digits a byte   |
// | float                  | right-aligned in 12, 4 decimals| shortest exact form            |
// | integer, large integer | right-aligned in 12            | digits                         |
// | small integer, word    | right-aligned in 7             | digits                         |
// | boolean                | True or False                  | true or false                  |
// | currency, BCD          | right-aligned in 14, 2 decimals| shortest exact form            |
// | date                   | short date, four-digit year    | 2024-01-31                     |
// | time                   | hh:nn:ss[.zzz]                 | 08:05:09[.zzz]                 |
// | date-time              | the date[, blank, the time]    | 2024-01-31 08:05:09[.zzz]      |
// | NULL, other types      | nothing                        | nothing                        |
//
// In the program's own form a number that its fixed form would round is
// written in its shortest exact form, and a number longer than its width
// whole; decimals use ".", dates the locale's order. A value holding the
// separator, a double quote or a line break is quoted in either dialect,
// and an empty text is written "" so that it stays apart from NULL.
//
// On import each value is read back in its field's type, or refused with
// the reason: nothing is cut, rounded or put in its place.

#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/field.h"
#include "interchange/csv_reader.h"
#include "interchange/transfer.h"

namespace interchange {

enum class TCsvDialect {
  kBrindle,   // the program's own files: Elvalaszt after every value, padded numbers
  kStandard,  // RFC 4180: comma, a header line, ISO dates, "." decimals, no padding
};

// The text of a value or a header name in the file, without the separator.
std::string CsvExportValue(const dataset::TField& field, TCsvDialect dialect, char separator);
std::string CsvHeaderName(std::string_view name, char separator);

// A value read from the file in its field's type.
struct CsvCell {
  enum class Kind : std::uint8_t { kNone, kNull, kText, kInteger, kFloat, kDateTime, kBoolean };
  Kind kind = Kind::kNone;  // kNone: a type the files do not carry
  std::string text;
  std::int64_t integer = 0;
  double number = 0;  // a float, or a date-time number
  bool flag = false;
};

// Reads the values of one field, its type looked at once. It keeps what it
// needs of the field rather than the field, which a dataset may make anew
// when it is closed and opened.
class CsvFieldReader {
 public:
  CsvFieldReader(const dataset::TField& field, TCsvDialect dialect,
                 const TMessageTranslator& translator);

  // The value in the field's type; false with the reason (naming the field
  // and showing the value) when it is none.
  bool Read(const CsvValue& value, CsvCell& cell, std::string& reason) const;
  // Stores what Read gave.
  static void Store(dataset::TField& field, const CsvCell& cell);

 private:
  enum class Family : std::uint8_t {
    kNone,
    kText,
    kExactNumberText,
    kBytes,
    kInteger,
    kFloat,
    kWholeBcd,
    kBoolean,
    kDate,
    kTime,
    kDateTime
  };
  // REQUIRES: problem is translated.
  bool Refuse(std::string_view problem, std::string_view value, std::string& reason) const;
  bool ReadInteger(std::string_view text, CsvCell& cell, std::string& reason) const;

  std::string fieldName_;
  dataset::TFieldType type_;
  int size_;
  TCsvDialect dialect_;
  const TMessageTranslator& translator_;
  Family family_ = Family::kNone;
  std::int64_t lowest_ = 0;
  std::int64_t highest_ = 0;
};

}  // namespace interchange
