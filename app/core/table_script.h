#pragma once
// The CREATE TABLE and CREATE INDEX script of a table, as "Show table
// structure" lists it and as dumps write it. Every name goes into the
// script through the backend's quoting (a NameQuoter), so a name holding
// blanks, quotes or ";" stays one name when the script is run.
//
// Table part: "CREATE TABLE <t> (", one line per field (the quoted name
// padded to 32 characters, never cut, a blank, the type and its size
// suffix, "," after all but the last), ");". Index part: one "CREATE
// [UNIQUE] INDEX <i> ON <t> (<columns>);" line per index.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/dataset.h"
#include "uniaccess/backend.h"

namespace app {

enum class ScriptPart { kTable, kIndexes, kBoth };

// A name as one identifier of the backend's SQL (uniaccess::QuoteSqlName).
using NameQuoter = std::function<std::string(std::string_view)>;

// The listing's type word and size suffix of a field ("CHAR(20)", "DATE",
// "NUMERIC(14,2)", "?").
std::string ListingTypeOf(const dataset::TField& field);

// columnTypes, when given, holds each field's type as the server declares
// it ("varchar(20)", "bigint(20) unsigned"), used in place of the listing's
// type words so that the table can be re-created with the same columns.
// primaryKey, when given, is declared in the table part after the columns
// ("PRIMARY KEY (<columns>)"), as a dump written from a table dataset does:
// an engine may have no way to add one later (Kestrel has no ALTER TABLE
// ... ADD PRIMARY KEY).
std::vector<std::string> TableScript(ScriptPart part, const std::string& table,
                                     const dataset::TDataSet& fields,
                                     const std::vector<uniaccess::IndexInfo>& indexes,
                                     const NameQuoter& quote,
                                     const std::vector<std::string>* columnTypes = nullptr,
                                     const uniaccess::IndexInfo* primaryKey = nullptr);

// The index part of a dump: like the listing's, except that the primary key
// is re-created with ALTER TABLE ... ADD PRIMARY KEY, since "PRIMARY" cannot
// be created as a named index.
std::vector<std::string> DumpIndexScript(const std::string& table,
                                         const std::vector<uniaccess::IndexInfo>& indexes,
                                         const NameQuoter& quote);

// The reindex script: for each index a DROP INDEX ... ON and the line that
// creates it again.
std::vector<std::string> ReindexScript(const std::string& table,
                                       const std::vector<uniaccess::IndexInfo>& indexes,
                                       const NameQuoter& quote);

// A text made safe to stand inside a "/* ... */" comment line: a "*/" in it
// would end the comment and let the rest of a name run as SQL.
std::string CommentSafe(std::string_view text);

}  // namespace app
