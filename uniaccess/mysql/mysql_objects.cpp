// A MySQL database's objects beside its tables: views, procedures,
// functions, triggers and events, listed from information_schema and read
// with SHOW CREATE, for the tree and for dumps.

#include <mysql.h>

#include <algorithm>
#include <memory>

#include "platform/errors.h"
#include "platform/text.h"
#include "uniaccess/mysql/mysql_backend.h"

namespace uniaccess::mysql {
namespace {

// Frees the connector result when a ResultHolder goes out of scope, so every early return below
// releases the stored rows.
struct FreeResult {
  void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using ResultHolder = std::unique_ptr<MYSQL_RES, FreeResult>;

// The SHOW CREATE statement of a kind, and the column of its answer that
// holds the statement.
struct ShowCreate {
  // Ends with a space, so ShowObject appends the quoted name straight after it.
  const char* statement;
  // Compared byte for byte with each column name of the answer; the sql_mode and time_zone columns
  // are matched without case instead.
  const char* column;
};

// A kind outside the five cases gives an empty statement and an empty column name.
ShowCreate ShowCreateOf(Backend::ObjectKind kind) {
  switch (kind) {
    case Backend::ObjectKind::kView:
      return {"SHOW CREATE VIEW ", "Create View"};
    case Backend::ObjectKind::kProcedure:
      return {"SHOW CREATE PROCEDURE ", "Create Procedure"};
    case Backend::ObjectKind::kFunction:
      return {"SHOW CREATE FUNCTION ", "Create Function"};
    case Backend::ObjectKind::kTrigger:
      // A trigger's answer names its statement column "SQL Original Statement", not after the kind
      // as the others do.
      return {"SHOW CREATE TRIGGER ", "SQL Original Statement"};
    case Backend::ObjectKind::kEvent:
      return {"SHOW CREATE EVENT ", "Create Event"};
  }
  return {"", ""};
}

// Characters of an unquoted user or host name: bytes from 0x80 up let UTF-8 names through, and '%'
// lets a host pattern through.
bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '%' || c == '.' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

// The length of the user or host name at the start of text: quoted (an
// inner quote doubled) or bare.
std::size_t AccountPartLength(std::string_view text) {
  // An empty text has no account part, so the caller's position stays where it is.
  if (text.empty())
    return 0;
  const char quote = text.front();
  if (quote == '`' || quote == '\'' || quote == '"') {
    for (std::size_t at = 1; at < text.size(); ++at) {
      if (text[at] != quote)
        continue;
      // A doubled quote stands for one quote inside the name. For `a``b` the scan jumps over index
      // 3 and stops at index 5, giving length 6.
      if (at + 1 < text.size() && text[at + 1] == quote) {
        ++at;
        continue;
      }
      return at + 1;
    }
    // An unterminated quote takes the rest of the text.
    return text.size();
  }
  std::size_t length = 0;
  while (length < text.size() && IsNameCharacter(text[length]))
    ++length;
  // CURRENT_USER or CURRENT_USER()
  if (text.substr(length, 2) == "()")
    length += 2;
  return length;
}

}  // namespace

// Only the first DEFINER=account clause found before the object keyword is removed; text without
// one comes back unchanged.
std::string RemoveDefinerClause(std::string_view create) {
  // The clause stands before the object's keyword, as "DEFINER=" and an
  // account; "SQL SECURITY DEFINER" has no "=" after it.
  const std::string upper = platform::UpperCase(create);
  // find gives npos for a missing keyword, so min keeps the earliest keyword found. With none,
  // head stays at the end and the whole text is searched.
  std::size_t head = upper.size();
  for (const char* object : {" VIEW ", " PROCEDURE ", " FUNCTION ", " TRIGGER ", " EVENT "})
    head = std::min(head, upper.find(object));
  // Searching only before head keeps a DEFINER inside a view's query or a routine's body
  // untouched.
  for (std::size_t at = upper.find("DEFINER"); at < head; at = upper.find("DEFINER", at + 1)) {
    // Needs a blank before it, so a longer word ending in DEFINER is skipped; "SQL SECURITY
    // DEFINER" passes here and is rejected by the '=' test.
    if (at == 0 || upper[at - 1] != ' ')
      continue;
    // 7 is the length of "DEFINER"; blanks may stand between it and the '='.
    std::size_t end = at + 7;
    while (end < create.size() && create[end] == ' ')
      ++end;
    if (end >= create.size() || create[end] != '=')
      continue;
    ++end;
    while (end < create.size() && create[end] == ' ')
      ++end;
    // For "CREATE DEFINER=`root`@`localhost` VIEW v", '=' is at 14, `root` ends at 21 on '@',
    // `localhost` ends at 33, and the blank skip reaches 34. The result is "CREATE VIEW v".
    end += AccountPartLength(create.substr(end));
    if (end < create.size() && create[end] == '@') {
      ++end;
      end += AccountPartLength(create.substr(end));
    }
    while (end < create.size() && create[end] == ' ')
      ++end;
    // The blank before DEFINER stays and those after the account are dropped, so one blank joins
    // the two halves.
    return std::string(create.substr(0, at)) + std::string(create.substr(end));
  }
  return std::string(create);
}

// A failed statement or result raises the server's message; a NULL first value is listed as an
// empty name.
platform::StringList MysqlBackend::FirstColumnOrRaise(BackendConnection* handle,
                                                      std::string_view statement) {
  platform::StringList names;
  if (!Execute(handle, statement))
    throw platform::Exception(LastError(handle));
  const ResultHolder result(StoreResult(handle));
  if (!result)
    throw platform::Exception(LastError(handle));
  while (MYSQL_ROW row = mysql_fetch_row(result.get()))
    names.Add(row[0] != nullptr ? row[0] : "");
  return names;
}

std::string MysqlBackend::WithoutDefiner(std::string_view create) const {
  return RemoveDefinerClause(create);
}

platform::StringList MysqlBackend::ListObjects(BackendConnection* handle, ObjectKind kind) {
  switch (kind) {
    case ObjectKind::kView:
      // Views come in dependency order from ListViews, which returns an empty list on failure
      // rather than raising.
      return ListViews(handle);
    case ObjectKind::kProcedure:
    case ObjectKind::kFunction:
      // Procedures and functions share one query and differ only in the ROUTINE_TYPE literal.
      return FirstColumnOrRaise(handle,
                                std::string("SELECT ROUTINE_NAME FROM information_schema.ROUTINES"
                                            " WHERE ROUTINE_SCHEMA = DATABASE() AND ROUTINE_TYPE"
                                            " = '") +
                                    (kind == ObjectKind::kProcedure ? "PROCEDURE" : "FUNCTION") +
                                    "' ORDER BY ROUTINE_NAME");
    case ObjectKind::kTrigger:
      return FirstColumnOrRaise(handle,
                                "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS"
                                " WHERE TRIGGER_SCHEMA = DATABASE() ORDER BY EVENT_OBJECT_TABLE,"
                                " ACTION_TIMING, EVENT_MANIPULATION, ACTION_ORDER");
    case ObjectKind::kEvent:
      return FirstColumnOrRaise(handle,
                                "SELECT EVENT_NAME FROM information_schema.EVENTS"
                                " WHERE EVENT_SCHEMA = DATABASE() ORDER BY EVENT_NAME");
  }
  // A kind outside the cases lists nothing.
  return {};
}

platform::StringList MysqlBackend::ListTableTriggers(BackendConnection* handle,
                                                     std::string_view table) {
  // Created again in this order, triggers of the same time and event fire
  // in the order they did.
  return FirstColumnOrRaise(handle,
                            "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS"
                            " WHERE TRIGGER_SCHEMA = DATABASE() AND EVENT_OBJECT_TABLE = " +
                                QuoteString(handle, table) +
                                " ORDER BY ACTION_TIMING, EVENT_MANIPULATION, ACTION_ORDER");
}

// Failures are reported in definition.error rather than raised, so a caller can go on past an
// object it cannot read.
Backend::ObjectDefinition MysqlBackend::ShowObject(BackendConnection* handle, ObjectKind kind,
                                                   std::string_view name) {
  ObjectDefinition definition;
  const ShowCreate show = ShowCreateOf(kind);
  if (!Execute(handle, show.statement + QuoteMysqlName(name))) {
    definition.error = LastError(handle);
    return definition;
  }
  const ResultHolder result(StoreResult(handle));
  // No result or no row, as for a missing object, takes the server's last error.
  MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
  if (row == nullptr) {
    definition.error = LastError(handle);
    return definition;
  }
  const unsigned long* lengths = mysql_fetch_lengths(result.get());
  const unsigned columns = mysql_num_fields(result.get());
  MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
  bool createColumn = false;
  // Columns are found by name, because the statement column's position differs by kind; a NULL
  // value reads as empty.
  for (unsigned i = 0; i < columns; ++i) {
    const std::string_view column(fields[i].name, fields[i].name_length);
    const std::string value = row[i] != nullptr ? std::string(row[i], lengths[i]) : std::string();
    if (column == show.column) {
      createColumn = true;
      definition.create = value;
    } else if (platform::SameText(column, "sql_mode")) {
      definition.sqlMode = value;
    } else if (platform::SameText(column, "time_zone")) {
      definition.timeZone = value;
    }
  }
  // Tells apart a statement column that is present but empty from an answer that lacks that
  // column.
  if (definition.create.empty()) {
    // The server shows a routine's body to its owner and to users who may
    // read every routine only.
    definition.error =
        createColumn
            ? "The server does not show the definition of " + std::string(name) + " to this user"
            : "The server's answer holds no definition of " + std::string(name);
  }
  return definition;
}

}  // namespace uniaccess::mysql
