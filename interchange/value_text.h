#pragma once
// Texts of field values as the CSV and XML files carry them. Every form here
// reads back to the same value through the process-wide FormatSettings (with
// "." as the decimal separator, which both components set while they run).

#include <cstddef>
#include <string>
#include <string_view>

#include "dataset/field.h"
#include "platform/date_time.h"

namespace interchange {

// The date in the short date format, the year always in four digits so that
// no century is lost.
std::string DateText(platform::DateTime value);
// Hours, minutes and seconds (24-hour clock, the time separator), followed by
// "." and the milliseconds when there are any.
std::string TimeText(platform::DateTime value);
// The date, and a blank and the time unless it is midnight.
std::string DateTimeText(platform::DateTime value);

// The ISO forms the standard CSV dialect writes and reads, whatever the
// locale: 2024-01-31, 08:05:09 and 2024-01-31 08:05:09, each time with
// ".zzz" when it has milliseconds. A date-time always has its time.
std::string IsoDateText(platform::DateTime value);
std::string IsoTimeText(platform::DateTime value);
std::string IsoDateTimeText(platform::DateTime value);
// Reads those forms (a "T" may stand between date and time); false when the
// text is none of them.
bool TryIsoDate(std::string_view text, platform::DateTime& value);
bool TryIsoTime(std::string_view text, platform::DateTime& value);
bool TryIsoDateTime(std::string_view text, platform::DateTime& value);

// The number with `decimals` decimals when that form reads back exactly,
// otherwise the shortest form that does.
std::string ExactNumberText(double value, int decimals);

std::string RightAligned(std::string text, std::size_t width);

// The text of a field's value from which SetText restores exactly that
// value; empty for a NULL.
std::string ExactValueText(const dataset::TField& field);

// Whether a string or bytes field holds the whole text: storing a longer one
// would cut it. `length` is the text's length in the field's units (bytes;
// characters for a wide string); fields of other types hold any text.
bool FitsField(const dataset::TField& field, std::string_view text, std::size_t& length);
bool FitsField(dataset::TFieldType type, int size, std::string_view text, std::size_t& length);

}  // namespace interchange
