/*
 * Parses and runs the SQL definition statements: CREATE, DROP, ALTER and RENAME TABLE, and CREATE
 * and DROP INDEX. Each constructor reads its statement from the lexer, starting at the token the
 * caller left it on, and stores what it read in the statement's public fields. Execute later reads
 * only those fields, after RefuseInsideTransaction, and calls the table-management functions. The
 * shared grammar in TKestrelDDLTableManipulation fills Columns, PrimaryKey, PrimaryKeyName and
 * UniqueColumns; the table statements that call engine functions do so inside Wrapped. ADD, DROP
 * and MODIFY rebuild the table's full definitions from a cursor and pass them to RestructureTable.
 */
#include "kestrel/sql/statements/definition.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>

#include "kestrel/engine/engine.h"
#include "kestrel/engine/session.h"
#include "kestrel/engine/table_management.h"
#include "kestrel/sql/statements/transaction.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel {

namespace {

using TT = TTokenType;
using RW = TReservedWord;

// Each '%s … %d … %d' format is filled with the offending token's text, then its line and column;
// kUnexpectedEnd takes only a line and column.
constexpr const char* kTableNameExpected = kTableNameExpectedMessage;
constexpr const char* kFieldNameExpected =
    "Field name expected, but '%s' found at line %d, column %d";
constexpr const char* kUnexpectedToken = kUnexpectedTokenMessage;
constexpr const char* kUnexpectedEnd = "Unexpected end of SQL command found at line %d, column %d";
constexpr const char* kParenOrComma =
    "')' or ',' symbol expected, but '%s' found at line %d, column %d";
constexpr const char* kQuotedPassword =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column "
    "%d";
// Token types accepted where a table or field name may stand, so a reserved word can also serve as
// a name.
const std::initializer_list<TT> kWords = {TT::tktString, TT::tktQuotedString,
                                          TT::tktBracketedString, TT::tktReservedWord};

// The character, wide-character and byte types; ParseColumnDefinition requires a "(size)" after
// exactly these type words.
bool IsSizedType(TKestrelDataType type) {
  using DT = TKestrelDataType;
  return type == DT::kChar || type == DT::kVarchar || type == DT::kWideChar ||
         type == DT::kWideVarchar || type == DT::kBytes || type == DT::kVarBytes;
}

// The auto-increment type a width word inside AUTOINC(...) picks, or kNone.
TKestrelDataType AutoincWidth(TKestrelDataType word) {
  using DT = TKestrelDataType;
  // A plain integer word maps to its auto-increment counterpart, so INTEGER gives kAutoInc and
  // BYTE gives kAutoIncByte. A word that already names an auto-increment type is returned
  // unchanged. Any other word gives kNone, which the caller reports as error 30295.
  switch (word) {
    case DT::kShortInt:
      return DT::kAutoIncShortInt;
    case DT::kSmallInt:
      return DT::kAutoIncSmallInt;
    case DT::kInteger:
      return DT::kAutoInc;
    case DT::kLargeInt:
      return DT::kAutoIncLargeInt;
    case DT::kByte:
      return DT::kAutoIncByte;
    case DT::kWord:
      return DT::kAutoIncWord;
    case DT::kCardinal:
      return DT::kAutoIncCardinal;
    default:
      return IsAutoIncDataType(word) ? word : DT::kNone;
  }
}

// The separator goes in only once text is non-empty: {"A","B"} with ";" gives "A;B", and an empty
// list gives an empty string. A leading empty part adds no separator, so {"","B"} also gives just
// "B".
std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) {
    text += (text.empty() ? "" : separator) + part;
  }
  return text;
}

// A name not yet used by an index of the list: prefix and a random number.
std::string GeneratedIndexName(const std::string& prefix, const dataset::TIndexDefs& indexes) {
  // On a clash another random number is appended rather than the last one replaced, so the name
  // only grows until IndexOf returns -1 for it.
  std::string name = prefix + RandomComponentNumber();
  while (indexes.IndexOf(name) >= 0) {
    name += RandomComponentNumber();
  }
  return name;
}

// Runs a table operation, raising its failure as message with the
// underlying error's text.
template <typename Operation>
void Wrapped(const char* message, int code, Operation&& operation) {
  // The inner error's text becomes the only argument of message's '%s', and the given code
  // replaces the inner one. Kestrel errors supply Text() and other standard exceptions supply
  // what(); any other thrown type propagates unchanged.
  try {
    operation();
  } catch (const EKestrelException& error) {
    throw EKestrelException(message, {std::string(error.Text())}, code);
  } catch (const std::exception& error) {
    throw EKestrelException(message, {std::string(error.what())}, code);
  }
}

// A whole number as a definition stores it: 32 bits where it fits, else
// 64 bits with every digit; beyond 64 bits it is refused at token.
dataset::Variant IntegerVariant(const std::string& text, const TToken& token) {
  // strtoll sets errno only on overflow, so a stale ERANGE left by earlier code would otherwise
  // reject a valid number.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE) {
    throw EKestrelException("Integer expected, but '%s' found at line %d, column %d",
                            {text, token.LineNum, token.ColumnNum}, 30291);
  }
  // Because the caller prefixes the sign, "-2147483648" still becomes a 32-bit integer, while
  // "2147483648" becomes a 64-bit one.
  if (value >= INT32_MIN && value <= INT32_MAX) {
    return dataset::Variant::FromInteger(static_cast<int32_t>(value));
  }
  return dataset::Variant::FromInt64(value);
}

}  // namespace

// Table statements: shared grammar -------------------------------------------

void TKestrelDDLTableManipulation::ParseTableName(int blankCode, int nameCode, int memoryNameCode) {
  // If no token follows the introducing word, the statement fails with blankCode rather than a
  // table-name error.
  if (!ReadNext()) {
    throw EKestrelException("Blank SQL command", blankCode);
  }
  // After MEMORY, any word type, even a quoted string, is taken as the table name. Without MEMORY,
  // a quoted string is refused here.
  if (IsWord(RW::kMemory)) {
    InMemory = true;
    ExpectNext(kWords, memoryNameCode, kTableNameExpected);
  } else if (Token.TokenType == TT::tktQuotedString || !(IsName() || IsWord(RW::kAnyWord))) {
    Fail(kTableNameExpected, nameCode);
  }
  // The cursor stays on the name, and each caller reads on from there.
  TableName = Token.Text;
}

void TKestrelDDLTableManipulation::RequireEnd() {
  // Called once a statement is complete, so any trailing text is an error instead of being
  // ignored.
  if (ReadNext()) {
    Fail(kUnexpectedToken, 30246);
  }
}

// Each pass reads an element's first word and dispatches on PRIMARY. The element parsers leave the
// cursor on the token after the element. That token must be ',' to loop again or ')' to stop, with
// the cursor left on ')'. For example, "(ID INTEGER, PRIMARY KEY (ID))" runs two passes.
void TKestrelDDLTableManipulation::ParseElements() {
  if (Token.TokenType != TT::tktLeftParenthesis) {
    FailExpected("(", 30226);
  }
  for (;;) {
    ExpectNext(kWords, 30227, kFieldNameExpected);
    if (IsWord(RW::kPrimary)) {
      ParseKeyConstraint();
    } else {
      ParseColumnDefinition();
    }
    // Running out of tokens inside an element reaches here, because the element parsers stop
    // reading when no token is left.
    if (!HasToken()) {
      throw EKestrelException(kUnexpectedEnd, {Token.LineNum, Token.ColumnNum}, 30161);
    }
    if (Token.TokenType == TT::tktRightParenthesis) {
      return;
    }
    if (Token.TokenType != TT::tktComma) {
      Fail(kParenOrComma, 30229);
    }
  }
}

// The cursor is on PRIMARY, and KEY is optional. A token before "(" becomes the constraint name,
// so "PRIMARY KEY PK1 (A DESC, B)" sets PrimaryKeyName to PK1 and records A as descending and B as
// ascending.
void TKestrelDDLTableManipulation::ParseKeyConstraint() {
  ExpectNext({}, 30161, "");
  if (IsWord(RW::kKey)) {
    ExpectNext({}, 30161, "");
  }
  if (Token.TokenType != TT::tktLeftParenthesis) {
    PrimaryKeyName = Token.Text;
    ExpectNext({}, 30161, "");
  }
  if (Token.TokenType != TT::tktLeftParenthesis) {
    FailExpected("(", 30327);
  }
  for (;;) {
    ExpectNext({TT::tktString, TT::tktBracketedString, TT::tktReservedWord}, 30244,
               kFieldNameExpected);
    TKestrelIndexField field{Token.Text};
    ExpectNext({}, 30333, "");
    // Modifiers may repeat, and the last of ASC/DESC and the last of CASE/NOCASE win, because the
    // other pair keeps its earlier value. "A DESC NOCASE ASC" gives an ascending, case-insensitive
    // field.
    while (IsWord(RW::kAsc) || IsWord(RW::kDesc) || IsWord(RW::kCase) || IsWord(RW::kNoCase)) {
      field.Descending = IsWord(RW::kDesc) || (field.Descending && !IsWord(RW::kAsc));
      field.CaseInsensitive = IsWord(RW::kNoCase) || (field.CaseInsensitive && !IsWord(RW::kCase));
      // The token is kept so that an end-of-input error points at the last word actually read.
      const TToken last = Token;
      if (!ReadNext()) {
        FailEnd(last, 30333);
      }
    }
    PrimaryKey.push_back(field);
    if (Token.TokenType == TT::tktRightParenthesis) {
      // Consuming ')' leaves the cursor where ParseElements expects the next ',' or ')'. If
      // nothing follows, ParseElements raises the end-of-command error.
      ReadNext();
      return;
    }
    if (Token.TokenType != TT::tktComma) {
      Fail(kParenOrComma, 30245);
    }
  }
}

// The cursor is on the column name. The type word is looked up by its text, so "NAME VARCHAR(40)"
// gives a sized type with Size 40.
void TKestrelDDLTableManipulation::ParseColumnDefinition() {
  TSQLFieldDef column;
  column.Def.Name = Token.Text;
  ExpectNext({TT::tktString, TT::tktBracketedString, TT::tktReservedWord}, 30228,
             "Field type expected, but '%s' found at line %d, column %d");
  const TSQLFieldType* type = FindSQLFieldType(Token.Text);
  if (type == nullptr) {
    throw EKestrelException("Unknown field type '%s' at line %d, column %d",
                            {Token.Text, Token.LineNum, Token.ColumnNum}, 30232);
  }
  column.Def.DataType = type->dataType;
  column.Given |= TSQLFieldDef::kType;
  // The size must be a single integer token from 1 to INT32_MAX; "(0)" and any overflow both fail
  // with 30235.
  if (IsSizedType(type->dataType)) {
    ExpectNext({TT::tktLeftParenthesis}, 30233,
               "'(' symbol expected, but '%s' found at line %d, column %d");
    constexpr const char* kSizeExpected =
        "Decimal constant expected, but '%s' found at line %d, column %d";
    ExpectNext({TT::tktInt}, 30235, kSizeExpected);
    // A size holds at least one byte and fits the 32-bit size.
    errno = 0;
    const long long size = std::strtoll(Token.Text.c_str(), nullptr, 10);
    if (errno == ERANGE || size < 1 || size > INT32_MAX) {
      Fail(kSizeExpected, 30235);
    }
    column.Def.Size = static_cast<int32_t>(size);
    ExpectNext({TT::tktRightParenthesis}, 30236, kParenOrComma);
  }
  // Steps past the type word or the size's ')', so the options start on the following token.
  ReadNext();
  // A "(" right after an auto-increment type opens its AUTOINC options. For any other type, "(" is
  // left to ParseColumnOptions.
  if (IsAutoIncDataType(column.Def.DataType) && Token.TokenType == TT::tktLeftParenthesis) {
    ParseAutoincOptions(column);
  }
  ParseColumnOptions(column);
  // A column-level PRIMARY KEY adds one key field with default ordering and case flags. ASC, DESC,
  // CASE and NOCASE words written after it are consumed but not applied.
  if (column.PrimaryKey) {
    PrimaryKey.push_back({column.Def.Name});
  }
  if (column.Unique) {
    UniqueColumns.push_back(column.Def.Name);
  }
  // Columns keeps the written order, and CREATE TABLE adds the fields in that order.
  Columns.push_back(std::move(column));
}

// The cursor is on "(". Options are read until ")", which is consumed so that ParseColumnOptions
// starts on the token after it.
void TKestrelDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& column) {
  column.Given |= TSQLFieldDef::kAutoinc;
  // Only an integer token is accepted, so a value written with a separate sign token fails with
  // 30292.
  const auto readInteger = [this](int64_t& target) {
    ExpectNext({TT::tktInt}, 30292, "Integer expected, but '%s' found at line %d, column %d");
    errno = 0;
    const long long value = std::strtoll(Token.Text.c_str(), nullptr, 10);
    if (errno == ERANGE) {
      Fail("Integer expected, but '%s' found at line %d, column %d", 30291);
    }
    target = value;
  };
  // A width word is accepted once, and only when the declared type is the plain kAutoInc. For
  // example, "(BYTE, INCREMENT 2)" sets kAutoIncByte. With a specific auto-increment type, a width
  // word fails as an unexpected token.
  bool widthPicked = column.Def.DataType != TKestrelDataType::kAutoInc;
  for (;;) {
    const TToken last = Token;
    if (!ReadNext()) {
      FailEnd(last, 30290);
    }
    if (Token.TokenType == TT::tktRightParenthesis) {
      ReadNext();
      return;
    }
    // Commas are optional separators, so "INCREMENT 2 MINVALUE 1" parses the same as "INCREMENT 2,
    // MINVALUE 1".
    if (Token.TokenType == TT::tktComma) {
      continue;
    }
    TKestrelAdvFieldDef& def = column.Def;
    if (IsWord(RW::kIncrement)) {
      readInteger(def.Increment);
    } else if (IsWord(RW::kInitialValue)) {
      readInteger(def.InitialValue);
    } else if (IsWord(RW::kMinValue)) {
      readInteger(def.MinValue);
    } else if (IsWord(RW::kMaxValue)) {
      readInteger(def.MaxValue);
    } else if (IsWord(RW::kNoMinValue)) {
      def.MinValue = 0;
    } else if (IsWord(RW::kNoMaxValue)) {
      // NOMAXVALUE stores the largest int64 value, while NOMINVALUE stores 0.
      def.MaxValue = 9223372036854775807;
    } else if (IsWord(RW::kCycled) || IsWord(RW::kNoCycled)) {
      // The last of CYCLED and NOCYCLED written wins.
      def.Cycled = IsWord(RW::kCycled);
    } else if (const TSQLFieldType* width = FindSQLFieldType(Token.Text);
               width != nullptr && !widthPicked) {
      const TKestrelDataType picked = AutoincWidth(width->dataType);
      if (picked == TKestrelDataType::kNone) {
        Fail("Unsupported Autoinc DataType (%s) found at line %d, column %d", 30295);
      }
      def.DataType = picked;
      widthPicked = true;
    } else {
      Fail(kUnexpectedToken, 30294);
    }
  }
}

// The loop stops at ',', at ')' or at the end, leaving the cursor on that token for ParseElements.
// Each recognised option sets a Given bit, so ALTER MODIFY later changes only the settings that
// were written.
void TKestrelDDLTableManipulation::ParseColumnOptions(TSQLFieldDef& column) {
  TKestrelAdvFieldDef& def = column.Def;
  // Reads on, failing with code at the last token's position when nothing follows.
  const auto next = [this](int code) {
    const TToken last = Token;
    if (!ReadNext()) {
      FailEnd(last, code);
    }
  };
  // A number written for a default or a bound, with the sign token before
  // it (the lexer reads "-1" as two tokens): a whole number or a decimal
  // one; null when the token is no number.
  const auto number = [this]() -> std::optional<dataset::Variant> {
    std::string sign;
    TToken ahead;
    // LookAhead peeks without moving the cursor, so the sign is consumed only when a number
    // follows it. "DEFAULT -5" gives the 32-bit integer -5, and "+2.5" gives 2.5. A lone "-"
    // becomes the string default "-".
    if ((IsSymbol("-") || IsSymbol("+")) && lexer_.LookAhead(ahead) &&
        (ahead.TokenType == TT::tktInt || ahead.TokenType == TT::tktFloat)) {
      sign = IsSymbol("-") ? "-" : "";
      ReadNext();
    }
    if (Token.TokenType == TT::tktInt) {
      return IntegerVariant(sign + Token.Text, Token);
    }
    if (Token.TokenType == TT::tktFloat) {
      return dataset::Variant::FromDouble(std::strtod((sign + Token.Text).c_str(), nullptr));
    }
    return std::nullopt;
  };
  while (HasToken() && Token.TokenType != TT::tktComma &&
         Token.TokenType != TT::tktRightParenthesis) {
    if (IsWord(RW::kNot)) {
      next(30161);
      if (!IsWord(RW::kNull)) {
        Fail("'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d", 2011);
      }
      def.Required = true;
      column.Given |= TSQLFieldDef::kNotNull;
    } else if (IsWord(RW::kNull)) {
      def.Required = false;
      column.Given |= TSQLFieldDef::kNotNull;
    } else if (IsWord(RW::kDefault)) {
      // A second DEFAULT on the same column fails with 30299, while the other options may repeat
      // and the last one wins.
      if ((column.Given & TSQLFieldDef::kDefault) != 0) {
        throw EKestrelException("default value for column '%s' declared twice", {def.Name}, 30299);
      }
      next(30297);
      // DEFAULT NULL gives a null value, and a number gives a numeric value. Any other token is
      // stored as its text in a string variant.
      if (IsWord(RW::kNull)) {
        def.DefaultValue = dataset::Variant::Null();
      } else if (std::optional<dataset::Variant> value = number()) {
        def.DefaultValue = *value;
      } else {
        def.DefaultValue = dataset::Variant::FromString(Token.Text);
      }
      column.Given |= TSQLFieldDef::kDefault;
    } else if (IsWord(RW::kMinValue) || IsWord(RW::kMaxValue)) {
      const bool lower = IsWord(RW::kMinValue);
      next(30300);
      std::optional<dataset::Variant> bound = number();
      if (!bound && !IsWord(RW::kNull)) {
        Fail("Integer expected, but '%s' found at line %d, column %d", 30292);
      }
      (lower ? def.LowerBound : def.UpperBound) = bound ? *bound : dataset::Variant::Null();
      column.Given |= lower ? TSQLFieldDef::kCheckMin : TSQLFieldDef::kCheckMax;
    } else if (IsWord(RW::kNoMinValue) || IsWord(RW::kNoMaxValue)) {
      const bool lower = IsWord(RW::kNoMinValue);
      (lower ? def.LowerBound : def.UpperBound) = dataset::Variant::Null();
      column.Given |= lower ? TSQLFieldDef::kCheckMin : TSQLFieldDef::kCheckMax;
    } else if (IsWord(RW::kPrimary)) {
      column.PrimaryKey = true;
      TToken ahead;
      // The words following PRIMARY are consumed one by one while they are KEY or an ordering or
      // case word. None of them is recorded.
      while (lexer_.LookAhead(ahead) &&
             (IsReservedWord(ahead, RW::kKey) || IsReservedWord(ahead, RW::kAsc) ||
              IsReservedWord(ahead, RW::kDesc) || IsReservedWord(ahead, RW::kCase) ||
              IsReservedWord(ahead, RW::kNoCase))) {
        next(30333);
      }
    } else if (IsWord(RW::kUnique)) {
      column.Unique = true;
    } else if (IsWord(RW::kBlobBlockSize) || IsWord(RW::kBlobCompressionMode)) {
      const bool blockSize = IsWord(RW::kBlobBlockSize);
      ExpectNext({TT::tktInt}, 30292, "Integer expected, but '%s' found at line %d, column %d");
      const long value = std::strtol(Token.Text.c_str(), nullptr, 10);
      if (blockSize) {
        def.BlobBlockSize = static_cast<int32_t>(value);
      } else {
        def.BlobCompressionMode = static_cast<int>(value & 0xFF);
      }
      column.Given |= TSQLFieldDef::kBlob;
    } else if (IsWord(RW::kBlobCompressionAlgorithm)) {
      next(30161);
      const std::string word = platform::UpperCase(Token.Text);
      // The word is compared in upper case: ZLIB gives 1, BZIP gives 2, PPM gives 3, and any other
      // word gives 0.
      def.BlobCompressionAlgorithm =
          word == "ZLIB" ? 1 : (word == "BZIP" ? 2 : (word == "PPM" ? 3 : 0));
      column.Given |= TSQLFieldDef::kBlob;
    }
    // Any other token is skipped.
    ReadNext();
  }
}

TKestrelTablePlace TKestrelDDLTableManipulation::Place(bool useQueryMemory) const {
  // Every Place call in this file passes true. CREATE and DROP INDEX build their place from their
  // own InMemory flag alone.
  return {{context_.DatabaseName, context_.SessionName,
           InMemory || (useQueryMemory && context_.InMemory)},
          TableName};
}

// CREATE TABLE ----------------------------------------------------------------

TKestrelDDLCreateTable::TKestrelDDLCreateTable(TKestrelLexer& lexer,
                                               const TKestrelStatementContext& context)
    : TKestrelDDLTableManipulation(lexer, context) {
  // ExpectNext moves onto the "(" that ParseElements requires, and RequireEnd then checks that
  // nothing follows the closing ")".
  ParseTableName(30249, 30230, 30231);
  ExpectNext({}, 30161, "");
  ParseElements();
  RequireEnd();
}

void TKestrelDDLCreateTable::Execute(bool, bool&, bool) {
  RefuseInsideTransaction(context_);
  rowsAffected_ = 0;
  const TKestrelTablePlace place = Place(true);
  TKestrelTableDefinitions defs;
  for (const TSQLFieldDef& column : Columns) {
    // Add creates the field from its basic properties, and the whole parsed definition is then
    // copied over it. This brings along the auto-increment, blob, default and bound settings.
    TKestrelAdvFieldDef& def = defs.AdvFieldDefs.Add(column.Def.Name, column.Def.DataType,
                                                     column.Def.Size, column.Def.Required);
    def = column.Def;
  }
  // An existing table fails with 30247. Because this check is outside Wrapped, its message is not
  // wrapped in "Error creating table".
  if (TableExists(place)) {
    throw EKestrelException("Cannot create table. Table '%s' already exists", {TableName}, 30247);
  }
  Wrapped("Error creating table: '%s'", 30248, [&] {
    // An unnamed key gets a generated name built from its fields: key fields ID and NAME give the
    // prefix "C_PK$ID$NAME" followed by a random number. The index fields are joined with ";".
    if (!PrimaryKey.empty()) {
      std::vector<std::string> names;
      std::string prefix = "C_PK";
      for (const TKestrelIndexField& field : PrimaryKey) {
        names.push_back(field.FieldName);
        prefix += "$" + field.FieldName;
      }
      const std::string name =
          PrimaryKeyName.empty() ? GeneratedIndexName(prefix, defs.IndexDefs) : PrimaryKeyName;
      defs.IndexDefs.Add(name, Joined(names, ";"),
                         static_cast<dataset::TIndexOptions>(dataset::TIndexOption::ixPrimary));
    }
    // Each UNIQUE column gets its own single-field unique index. Names are generated against the
    // list built so far, so they cannot clash with the primary key index or with each other.
    for (const std::string& column : UniqueColumns) {
      defs.IndexDefs.Add(GeneratedIndexName("C_Unique$" + column, defs.IndexDefs), column,
                         static_cast<dataset::TIndexOptions>(dataset::TIndexOption::ixUnique));
    }
    // Any engine failure becomes "Error creating table" with the cause's text as its argument.
    CreateTable(place, defs);
  });
}

// DROP TABLE ------------------------------------------------------------------

TKestrelDDLDropTable::TKestrelDDLDropTable(TKestrelLexer& lexer,
                                           const TKestrelStatementContext& context)
    : TKestrelDDLTableManipulation(lexer, context) {
  ParseTableName(30251, 30230, 30231);
  RequireEnd();
}

void TKestrelDDLDropTable::Execute(bool, bool&, bool) {
  // A missing table is not an error: nothing happens, and rowsAffected_ stays 0.
  RefuseInsideTransaction(context_, TableName);
  rowsAffected_ = 0;
  const TKestrelTablePlace place = Place(true);
  Wrapped("Error dropping table: '%s'", 30250, [&] {
    if (TableExists(place)) {
      DeleteTable(place);
    }
  });
}

// ALTER TABLE and RENAME TABLE -------------------------------------------------

TKestrelDDLAlterTable::TKestrelDDLAlterTable(TKestrelLexer& lexer,
                                             const TKestrelStatementContext& context,
                                             bool renameTable)
    : TKestrelDDLTableManipulation(lexer, context) {
  // renameTable selects the RENAME TABLE grammar; otherwise the cursor is read as ALTER TABLE.
  if (renameTable) {
    ParseRenameTable();
  } else {
    ParseAlter();
  }
}

void TKestrelDDLAlterTable::ParseRenameTable() {
  // The cursor stands on the table (or MEMORY): step back one so that the
  // table rule reads it.
  if (!HasToken()) {
    throw EKestrelException("Blank SQL command", 30354);
  }
  if (IsWord(RW::kMemory)) {
    InMemory = true;
    ExpectNext(kWords, 30231, kTableNameExpected);
  }
  // Here, any token type is taken as the table name, and the cursor is expected to stand on it
  // already. For example, "A TO B" gives Action kRenameTo with NewTableName B.
  TableName = Token.Text;
  const TToken table = Token;
  if (!ReadNext()) {
    FailEnd(table, 30355);
  }
  if (!IsWord(RW::kTo)) {
    FailExpected("TO", 30355);
  }
  ExpectNext(kWords, 30230, kTableNameExpected);
  Action = kRenameTo;
  NewTableName = Token.Text;
  RequireEnd();
}

// Accepted forms are ADD (…), MODIFY (…), DROP [COLUMN] names, RENAME TO table and RENAME [COLUMN]
// old TO new.
void TKestrelDDLAlterTable::ParseAlter() {
  ParseTableName(30261, 30230, 30231);
  // The table token is kept so that an end-of-input error points at it.
  const TToken table = Token;
  if (!ReadNext()) {
    FailEnd(table, 30161);
  }
  if (IsWord(RW::kAdd) || IsWord(RW::kModify)) {
    Action = IsWord(RW::kAdd) ? kAdd : kModify;
    // Moves onto the "(" that ParseElements requires.
    ExpectNext({}, 30161, "");
    ParseElements();
    RequireEnd();
    return;
  }
  if (IsWord(RW::kDrop)) {
    Action = kDrop;
    ExpectNext({}, 30161, "");
    if (!IsWord(RW::kColumn)) {
      // DROP name: the list starts here (the list reads from the next token).
      lexer_.SetCurrentTokenNo(lexer_.GetCurrentTokenNo() - 1, Token);
    }
    ParseNameList(DropColumns);
    // A token left over after the name list fails with 30246.
    if (HasToken()) {
      Fail(kUnexpectedToken, 30246);
    }
    return;
  }
  if (IsWord(RW::kRename)) {
    ExpectNext({}, 30161, "");
    // RENAME TO renames the table. Anything else is a column rename, where COLUMN is optional.
    if (IsWord(RW::kTo)) {
      Action = kRenameTo;
      ExpectNext(kWords, 30230, kTableNameExpected);
      NewTableName = Token.Text;
      RequireEnd();
      return;
    }
    if (IsWord(RW::kColumn)) {
      ExpectNext(kWords, 30161, kFieldNameExpected);
    }
    Action = kRenameColumn;
    // Exactly one old and one new name are stored, and Execute uses front() of each.
    OldColumnNames.push_back(Token.Text);
    ExpectNext({}, 30352, "");
    if (!IsWord(RW::kTo)) {
      FailExpected("TO", 30352);
    }
    ExpectNext(kWords, 30161, kFieldNameExpected);
    NewColumnNames.push_back(Token.Text);
    RequireEnd();
    return;
  }
  // The error code depends only on whether the unexpected token is a reserved word.
  Fail("ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d",
       Token.TokenType == TT::tktReservedWord ? 30252 : 30253);
}

void TKestrelDDLAlterTable::Execute(bool, bool&, bool) {
  RefuseInsideTransaction(context_, TableName);
  rowsAffected_ = 0;
  const TKestrelTablePlace place = Place(true);
  Wrapped("Error altering teble: '%s'", 30265, [&] {
    // Column and table renames call the engine directly, while ADD, DROP and MODIFY rebuild the
    // table through Restructure. Every failure is wrapped with code 30265.
    switch (Action) {
      case kRenameColumn:
        RenameField(place, OldColumnNames.front(), NewColumnNames.front());
        return;
      case kRenameTo:
        RenameTable(place, NewTableName);
        return;
      default:
        Restructure(place);
    }
  });
}

// Reads the table's current field and index definitions and edits them for the action. The
// complete set is then handed to RestructureTable.
void TKestrelDDLAlterTable::Restructure(const TKestrelTablePlace& place) {
  // The table's present definitions, from an engine cursor on it.
  TKestrelTableDefinitions defs;
  {
    // The braces end the cursor's life before the table is changed.
    std::unique_ptr<TKestrelLocalCursor> cursor = OpenTableCursor(place);
    defs.AdvFieldDefs = AdvFieldDefsOf(cursor->TableFields(), cursor->Table().ConstraintDefs());
    const TKestrelIndexDefs& indexes = cursor->IndexDefs();
    for (int i = 0; i < indexes.Count(); ++i) {
      // Temporary indexes are left out, so the rebuilt table does not carry them.
      if (indexes.Items(i)->Temporary) {
        continue;
      }
      const dataset::TIndexDef index = DatasetIndexDefFromIndexDef(*indexes.Items(i));
      // The full definition is assigned after Add, so settings beyond name, fields and options are
      // carried over as well.
      defs.IndexDefs.Add(index.Name, index.Fields, index.Options) = index;
    }
  }
  TKestrelAdvFieldDefs& fields = defs.AdvFieldDefs;
  if (Action == kAdd) {
    TKestrelAdvFieldDefs added;
    for (const TSQLFieldDef& column : Columns) {
      // The check runs against fields as it grows, so "ADD (A INTEGER, A INTEGER)" fails on the
      // second A as well as on a name already in the table.
      if (fields.IndexOf(column.Def.Name) >= 0) {
        throw EKestrelException("Field by name '%s' already exists", {column.Def.Name}, 30351);
      }
      fields.Add(column.Def.Name, column.Def.DataType) = column.Def;
      // added holds only the new fields, which is what AppendFieldsInPlace needs to try appending
      // them without a rebuild.
      added.Add(column.Def.Name, column.Def.DataType) = column.Def;
    }
    // Fields appended at the end need no copy of the records when nothing
    // has to be checked against them.
    if (AppendFieldsInPlace(place, added)) {
      return;
    }
  } else if (Action == kModify) {
    // Only the settings whose Given bit is set overwrite the stored field. "MODIFY (NAME
    // VARCHAR(80) DEFAULT 'x')" changes the type, size and default but keeps Required and the
    // bounds. The type bit is always set, because a column definition always has a type.
    for (const TSQLFieldDef& column : Columns) {
      if (fields.IndexOf(column.Def.Name) < 0) {
        throw EKestrelException("Field '%s' not found", {column.Def.Name}, 30259);
      }
      TKestrelAdvFieldDef& def = fields.Find(column.Def.Name);
      const TKestrelAdvFieldDef& given = column.Def;
      if ((column.Given & TSQLFieldDef::kType) != 0) {
        def.DataType = given.DataType;
        def.Size = given.Size;
      }
      if ((column.Given & TSQLFieldDef::kNotNull) != 0) {
        def.Required = given.Required;
      }
      if ((column.Given & TSQLFieldDef::kAutoinc) != 0) {
        def.Increment = given.Increment;
        def.InitialValue = given.InitialValue;
        def.MinValue = given.MinValue;
        def.MaxValue = given.MaxValue;
        def.Cycled = given.Cycled;
      }
      if ((column.Given & TSQLFieldDef::kBlob) != 0) {
        def.BlobBlockSize = given.BlobBlockSize;
        def.BlobCompressionAlgorithm = given.BlobCompressionAlgorithm;
        def.BlobCompressionMode = given.BlobCompressionMode;
      }
      if ((column.Given & TSQLFieldDef::kDefault) != 0) {
        def.DefaultValue = given.DefaultValue;
      }
      if ((column.Given & TSQLFieldDef::kCheckMin) != 0) {
        def.LowerBound = given.LowerBound;
      }
      if ((column.Given & TSQLFieldDef::kCheckMax) != 0) {
        def.UpperBound = given.UpperBound;
      }
    }
  } else {
    // Every name is checked before anything changes.
    std::set<std::string> dropped;
    for (const std::string& name : DropColumns) {
      // Every name is checked for existence before any field is removed.
      if (fields.IndexOf(name) < 0) {
        throw EKestrelException("Field '%s' not found", {name}, 30349);
      }
      // Dropped names and field names are both compared in upper case, so "name" removes the field
      // NAME.
      dropped.insert(platform::UpperCase(name));
    }
    TKestrelAdvFieldDefs kept;
    // kept preserves the order of the remaining fields.
    for (const TKestrelAdvFieldDef& def : fields) {
      if (dropped.count(platform::UpperCase(def.Name)) == 0) {
        kept.Add(def.Name, def.DataType) = def;
      }
    }
    fields = kept;
    // An index over a dropped column goes with it.
    dataset::TIndexDefs indexes;
    for (const dataset::TIndexDef& index : defs.IndexDefs) {
      bool keep = true;
      // A multi-field index goes as soon as any one of its fields is dropped, so an index on "A;B"
      // is removed when A is dropped.
      for (const std::string& field : dataset::SplitFieldNames(index.Fields)) {
        keep = keep && dropped.count(platform::UpperCase(field)) == 0;
      }
      if (keep) {
        indexes.Add(index.Name, index.Fields, index.Options) = index;
      }
    }
    defs.IndexDefs = indexes;
  }
  std::string errorLog;
  // On failure, errorLog holds the engine's text. The resulting exception is caught by Execute's
  // Wrapped and becomes the argument of the "Error altering" message.
  if (!RestructureTable(place, defs, nullptr, errorLog)) {
    throw EKestrelException("Restructure table error: '%s'", {errorLog}, 30347);
  }
}

// CREATE INDEX and DROP INDEX -------------------------------------------------

TKestrelDDLCreateIndex::TKestrelDDLCreateIndex(TKestrelLexer& lexer,
                                               const TKestrelStatementContext& context)
    : TKestrelSQLCommand(lexer, context) {
  // The cursor stands on UNIQUE or INDEX.
  if (IsWord(RW::kUnique)) {
    // Accepted form: [UNIQUE] INDEX [IF NOT EXISTS] name ON [MEMORY] table (field [ASC|DESC]
    // [CASE|NOCASE], …). A PASSWORD "…" element may stand among the fields.
    Unique = true;
    const TToken last = Token;
    if (!ReadNext()) {
      FailEnd(last, 30268);
    }
    if (!IsWord(RW::kIndex)) {
      Fail("'INDEX' keyword expected, but '%s' found at line %d, column %d", 30267);
    }
  }
  ExpectNext(kWords, 30269, "index name expected, but '%s' found at line %d, column %d");
  // An IF read where the name is expected starts IF NOT EXISTS, and the index name is then read
  // after EXISTS.
  if (IsWord(RW::kIf)) {
    TToken last = Token;
    if (!ReadNext()) {
      FailEnd(last, 11237);
    }
    if (!IsWord(RW::kNot)) {
      Fail("'NOT' keyword expected, but '%s' found at line %d, column %d", 11236);
    }
    last = Token;
    if (!ReadNext()) {
      FailEnd(last, 11239);
    }
    if (!IsWord(RW::kExists)) {
      Fail("'EXISTS' keyword expected, but '%s' found at line %d, column %d", 11238);
    }
    IfNotExists = true;
    ExpectNext(kWords, 30269, "index name expected, but '%s' found at line %d, column %d");
  }
  IndexName = Token.Text;
  TToken last = Token;
  if (!ReadNext()) {
    FailEnd(last, 30271);
  }
  if (!IsWord(RW::kOn)) {
    Fail("'ON' keyword expected, but '%s' found at line %d, column %d", 30270);
  }
  ExpectNext(kWords, 30272, kTableNameExpected);
  if (IsWord(RW::kMemory)) {
    InMemory = true;
    ExpectNext(kWords, 11301, kTableNameExpected);
  }
  TableName = Token.Text;
  ExpectNext({TT::tktLeftParenthesis}, 30273,
             "'(' symbol expected, but '%s' found at line %d, column %d");
  // Each element is either a field or PASSWORD followed by a quoted string. A PASSWORD element
  // must be followed directly by ',' or ')'.
  for (;;) {
    ExpectNext(kWords, 30274, kFieldNameExpected);
    if (IsWord(RW::kPassword)) {
      ExpectNext({TT::tktQuotedString}, 30275, kQuotedPassword);
      Password = Token.Text;
      ExpectNext({TT::tktComma, TT::tktRightParenthesis}, 30276, kParenOrComma);
    } else {
      TKestrelIndexField field{Token.Text};
      // Reads the field's words up to ',' or ')'. The last ASC/DESC and the last CASE/NOCASE win,
      // and any other word is skipped.
      for (;;) {
        last = Token;
        if (!ReadNext()) {
          FailEnd(last, 30277);
        }
        if (Token.TokenType == TT::tktComma || Token.TokenType == TT::tktRightParenthesis) {
          break;
        }
        if (IsWord(RW::kAsc) || IsWord(RW::kDesc)) {
          field.Descending = IsWord(RW::kDesc);
        } else if (IsWord(RW::kCase) || IsWord(RW::kNoCase)) {
          field.CaseInsensitive = IsWord(RW::kNoCase);
        }
      }
      Fields.push_back(field);
    }
    // A comma starts the next element, and ')' ends the list.
    if (Token.TokenType == TT::tktRightParenthesis) {
      break;
    }
  }
  // Any token after the closing ')' fails with 30246.
  if (ReadNext()) {
    Fail(kUnexpectedToken, 30246);
  }
}

void TKestrelDDLCreateIndex::Execute(bool, bool&, bool) {
  RefuseInsideTransaction(context_, TableName);
  rowsAffected_ = 0;
  dataset::TIndexDef index;
  index.Name = IndexName;
  std::vector<std::string> names;
  std::vector<std::string> descending;
  std::vector<std::string> caseInsensitive;
  for (const TKestrelIndexField& field : Fields) {
    names.push_back(field.FieldName);
    if (field.Descending) {
      descending.push_back(field.FieldName);
    }
    if (field.CaseInsensitive) {
      caseInsensitive.push_back(field.FieldName);
    }
  }
  // Three ";"-joined lists are built, so "(A DESC, B NOCASE)" gives Fields "A;B", DescFields "A"
  // and CaseInsFields "B". An empty list gives an empty string.
  index.Fields = Joined(names, ";");
  index.DescFields = Joined(descending, ";");
  index.CaseInsFields = Joined(caseInsensitive, ";");
  if (Unique) {
    index.Options = static_cast<dataset::TIndexOptions>(dataset::TIndexOption::ixUnique);
  }
  // The place uses only the statement's own MEMORY flag, not the query's memory setting.
  const TKestrelTablePlace place{{context_.DatabaseName, context_.SessionName, InMemory},
                                 TableName};
  if (IfNotExists) {
    // With IF NOT EXISTS, a cursor is opened only to look up the name, and an existing index ends
    // the statement silently.
    if (OpenTableCursor(place)->IndexDefs().Find(IndexName) != nullptr) {
      return;
    }
  }
  AddIndex(place, index);
}

// Accepted form: INDEX [IF EXISTS] [MEMORY] table.index [PASSWORD "…"].
TKestrelDDLDropIndex::TKestrelDDLDropIndex(TKestrelLexer& lexer,
                                           const TKestrelStatementContext& context)
    : TKestrelSQLCommand(lexer, context) {
  // The cursor stands on INDEX.
  TToken last = Token;
  if (!ReadNext()) {
    FailEnd(last, 30278);
  }
  if (IsWord(RW::kIf)) {
    last = Token;
    if (!ReadNext()) {
      FailEnd(last, 11242);
    }
    if (!IsWord(RW::kExists)) {
      Fail("'EXISTS' keyword expected, but '%s' found at line %d, column %d", 11241);
    }
    IfExists = true;
    last = Token;
    if (!ReadNext()) {
      FailEnd(last, 11243);
    }
  }
  if (IsWord(RW::kMemory)) {
    InMemory = true;
    ExpectNext(kWords, 11302, kTableNameExpected);
  }
  TableName = Token.Text;
  last = Token;
  if (!ReadNext()) {
    FailEnd(last, 30279);
  }
  // A "." must stand between the table name and the index name.
  if (Token.TokenType != TT::tktDot) {
    FailExpected(".", 30280);
  }
  last = Token;
  if (!ReadNext()) {
    FailEnd(last, 30281);
  }
  IndexName = Token.Text;
  // Only PASSWORD and a quoted string may follow the index name; anything after that fails with
  // 30246.
  if (ReadNext()) {
    if (!IsWord(RW::kPassword)) {
      Fail(kUnexpectedToken, 30246);
    }
    ExpectNext({TT::tktQuotedString}, 30282, kQuotedPassword);
    Password = Token.Text;
    if (ReadNext()) {
      Fail(kUnexpectedToken, 30246);
    }
  }
}

void TKestrelDDLDropIndex::Execute(bool, bool&, bool) {
  RefuseInsideTransaction(context_, TableName);
  rowsAffected_ = 0;
  const TKestrelTablePlace place{{context_.DatabaseName, context_.SessionName, InMemory},
                                 TableName};
  if (IfExists) {
    // With IF EXISTS, a missing index ends the statement silently. Without it, DeleteIndex is
    // called with the name regardless.
    if (OpenTableCursor(place)->IndexDefs().Find(IndexName) == nullptr) {
      return;
    }
  }
  DeleteIndex(place, IndexName);
}

}  // namespace kestrel
