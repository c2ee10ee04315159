/*
 * Builds the lines of table scripts: CREATE TABLE from a dataset's fields, CREATE INDEX lines, a
 * dump's index lines, and the reindex script. Every table, column and index name goes through the
 * caller's NameQuoter. ListingTypeOf supplies type words when no server types are given.
 * CommentSafe guards text placed inside comment lines.
 */
#include "app/core/table_script.h"

#include "dataset/field.h"
#include "dataset/fields.h"

namespace app {

using dataset::TFieldType;

std::string ListingTypeOf(const dataset::TField& field) {
  // A string field's own non-empty type name wins over the mapping below.
  if (const auto* text = dynamic_cast<const dataset::TStringField*>(&field);
      text != nullptr && !text->TextTypeName().empty())
    return text->TextTypeName();
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      // A string of size 20 gives "CHAR(20)".
      return "CHAR(" + std::to_string(field.Size()) + ")";
    case TFieldType::ftBoolean:
      return "BOOLEAN";
    case TFieldType::ftDate:
      return "DATE";
    case TFieldType::ftDateTime:
      return "DATETIME";
    case TFieldType::ftTime:
      return "TIME";
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    // Smallint, integer and word fields are all listed as SMALLINT. Any type not matched gives
    // "?".
    case TFieldType::ftWord:
      return "SMALLINT";
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
      return "NUMERIC(14,2)";
    case TFieldType::ftCurrency:
      return "MONEY";
    case TFieldType::ftBytes:
      return "BYTES";
    default:
      return "?";
  }
}

namespace {

std::string Padded(std::string name) {
  // Longer names are kept whole, so a 40-character name is followed by just the one blank.
  if (name.size() < 32)
    name.resize(32, ' ');
  return name;
}

std::string QuotedColumns(const uniaccess::IndexInfo& index, const NameQuoter& quote) {
  std::string columns;
  for (const std::string& column : index.columns)
    columns += (columns.empty() ? "" : ",") + quote(column);
  // Columns are quoted and joined by ",", for example "(a,b)". No columns gives "()".
  return "(" + columns + ")";
}

std::string CreateIndexLine(const std::string& table, const uniaccess::IndexInfo& index,
                            const NameQuoter& quote) {
  return std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + quote(index.name) +
         " ON " + quote(table) + " " + QuotedColumns(index, quote) + ";";
}

// The line that re-creates an index, the primary key included.
std::string RecreateIndexLine(const std::string& table, const uniaccess::IndexInfo& index,
                              const NameQuoter& quote) {
  if (index.primary)
    return "ALTER TABLE " + quote(table) + " ADD PRIMARY KEY " + QuotedColumns(index, quote) + ";";
  return CreateIndexLine(table, index, quote);
}

}  // namespace

std::vector<std::string> TableScript(ScriptPart part, const std::string& table,
                                     const dataset::TDataSet& fields,
                                     const std::vector<uniaccess::IndexInfo>& indexes,
                                     const NameQuoter& quote,
                                     const std::vector<std::string>* columnTypes,
                                     const uniaccess::IndexInfo* primaryKey) {
  std::vector<std::string> lines;
  // kIndexes skips the table part, kTable skips the indexes, and kBoth writes both.
  if (part != ScriptPart::kIndexes) {
    lines.push_back("CREATE TABLE " + quote(table) + " (");
    for (int i = 0; i < fields.FieldCount(); ++i) {
      const dataset::TField& field = fields.Fields(i);
      const std::string type =
          columnTypes != nullptr && static_cast<size_t>(i) < columnTypes->size()
              ? (*columnTypes)[static_cast<size_t>(i)]
              : ListingTypeOf(field);
      lines.push_back(Padded(quote(field.FieldName())) + " " + type +
                      (i + 1 < fields.FieldCount() || primaryKey != nullptr ? "," : ""));
    }
    if (primaryKey != nullptr)
      lines.push_back("PRIMARY KEY " + QuotedColumns(*primaryKey, quote));
    lines.push_back(");");
  }
  if (part != ScriptPart::kTable) {
    for (const uniaccess::IndexInfo& index : indexes)
      lines.push_back(CreateIndexLine(table, index, quote));
  }
  return lines;
}

std::vector<std::string> DumpIndexScript(const std::string& table,
                                         const std::vector<uniaccess::IndexInfo>& indexes,
                                         const NameQuoter& quote) {
  std::vector<std::string> lines;
  for (const uniaccess::IndexInfo& index : indexes)
    lines.push_back(RecreateIndexLine(table, index, quote));
  return lines;
}

std::vector<std::string> ReindexScript(const std::string& table,
                                       const std::vector<uniaccess::IndexInfo>& indexes,
                                       const NameQuoter& quote) {
  std::vector<std::string> lines;
  for (const uniaccess::IndexInfo& index : indexes) {
    // Each index is dropped and then re-created before the next one is handled.
    lines.push_back("DROP INDEX " + quote(index.name) + " ON " + quote(table) + ";");
    lines.push_back(RecreateIndexLine(table, index, quote));
  }
  return lines;
}

std::string CommentSafe(std::string_view text) {
  std::string safe;
  for (size_t i = 0; i < text.size(); ++i) {
    safe += text[i];
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')
      safe += ' ';
  }
  return safe;
}

}  // namespace app
