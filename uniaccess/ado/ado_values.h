#pragma once
// How the columns of an ADO query become dataset fields, and how their
// display texts become field values. Pure functions, tested without a
// driver.
//
// Characters arrive as UTF-8 (NVARCHAR included); a string field is as wide
// in bytes as the column's characters can take in UTF-8. DECIMAL and
// NUMERIC are carried as their exact decimal text (numberAsText), and
// dates and times as the driver's ISO text (textTypeName DATE, DATETIME or
// TIME), fractions of a second to the last digit (DATETIME2, TIME(7)), as
// the MySQL backend carries them.
// BIT reads as an integer 0 or 1; VARBINARY and IMAGE are BLOBs; texts
// without a usable width (VARCHAR(MAX), TEXT, XML) are memos.

#include <string>
#include <string_view>
#include <vector>

#include "uniaccess/ado/ado_query.h"
#include "uniaccess/backend.h"
#include "uniaccess/record_layout.h"

namespace uniaccess::ado {

UniFieldDesc DescribeAdoField(const TAdoField& field);

// Writes one column's display text into field `index` of the image
// (layout.Clear has left it empty, the NULL state). False, with `problem`
// describing it, when the text does not convert.
bool PutAdoValue(const RecordLayout& layout, uint8_t* image, int index, std::string_view text,
                 std::string& problem);

}  // namespace uniaccess::ado

namespace uniaccess::ado {

// The CREATE TABLE statement for a new table with the columns of a probe
// query, as lines joined with CR LF: "CREATE TABLE name (", one line per
// column (its bracketed name padded to 32 characters, a blank, its SQL
// Server type) with a "," line between columns, an empty line after the
// last, and ")". Each column keeps its own type: strings their width in
// characters, numbers their kind and precision, dates and times their
// fractions, bytes their length.
std::string CreateTableForColumns(std::string_view table, const std::vector<TAdoField>& fields);

// A column's type as written in a CREATE TABLE: the type name with its
// length ("varchar(20)", "nvarchar(max)"), precision and scale
// ("decimal(12,2)") or fraction digits ("datetime2(7)"); a name that
// already holds its size, and types without one, stand as they are. An
// identity column's " identity" is left out: a dump inserts its values.
std::string DeclaredType(const ColumnSchemaRow& column);

// The indexes of a table from its index, primary-key and column schemas:
// one entry per index with its columns in index order; the primary key's
// index is marked primary (and comes first, named after the key, when the
// driver lists no index for it); an index's columns are NOT NULL when the
// column schema says so.
std::vector<IndexInfo> IndexesFromSchema(const std::vector<IndexSchemaRow>& indexRows,
                                         const std::vector<PrimaryKeyRow>& keyRows,
                                         const std::vector<ColumnSchemaRow>& columns);

// A SQL Server identifier: the name in brackets, an inner "]" doubled.
std::string QuoteMssqlName(std::string_view name);

}  // namespace uniaccess::ado
