#pragma once
// SQL literals of field values and quoted names for the installed backend:
// what the table component's write statements, the object commands and the
// dumps put into their statements.

#include <string>
#include <string_view>

#include "dataset/field.h"
#include "uniaccess/backend.h"

namespace uniaccess {

// A number as SQL reads it: "." as the decimal separator, and digits enough
// to give back exactly the value.
std::string SqlNumber(double value);
// A time of day (or a duration) as a quoted 'hh:mm:ss' literal, with
// ".zzz" when it has milliseconds.
std::string SqlTime(platform::DateTime value);
// A date as a quoted ISO literal, 'yyyy-mm-dd', and a date with its time of
// day as 'yyyy-mm-dd hh:mm:ss' (".zzz" added when it has milliseconds):
// the form MySQL and Kestrel both read in every locale.
std::string SqlIsoDate(platform::DateTime date);
std::string SqlIsoDateTime(platform::DateTime value);

// Whether the text is a plain decimal number ("-12", "0.50"): digits with
// an optional sign and fraction, nothing else.
bool IsPlainDecimal(std::string_view text);

// The literal of a field's value: exact numbers carried as text unquoted
// when they are plain decimals, strings and memos quoted with the
// backend's escaping, BLOBs as the backend's bytes literal, dates and date-times as the backend's
// literals, times quoted, numbers exact; NULL is NULL.
std::string FieldSqlLiteral(Backend& backend, BackendConnection* handle,
                            const dataset::TField& field);

// A name (database, table, column, index) quoted by the installed backend.
// Raises platform::Exception while no backend is installed: a name is never
// written into a statement unquoted.
std::string QuoteSqlName(std::string_view name);

}  // namespace uniaccess
