/*
 * Writes MySQL objects into a dump as scripts that recreate them: each object's server definition
 * is read, its definer optionally stripped, and it is written after a header and a DROP, under its
 * stored SQL mode and time zone, inside a DELIMITER block the body does not contain. The list
 * writers fetch names from the backend and call WriteObjectDump for each.
 */
#include "app/core/object_dump.h"

#include <array>

#include "app/core/table_script.h"
#include "platform/errors.h"
#include "uniaccess/statement_splitter.h"

namespace app {
namespace {

using ObjectKind = uniaccess::Backend::ObjectKind;

// The first of these that the statement does not hold: a body holding
// ";;" in a literal is safe with any, but one holding it as code is not.
std::string BlockDelimiter(const std::string& create) {
  constexpr std::array<const char*, 4> kCandidates = {";;", "$$", "//", ";;;;"};
  // With a body holding ";;" and "$$" but not "//", the block uses "//".
  for (const char* candidate : kCandidates) {
    if (create.find(candidate) == std::string::npos)
      return candidate;
  }
  return "$$$$";
}

// Whether the statement's last line ends inside a "--" or "#" comment,
// where a delimiter written after it would be part of the comment.
bool EndsInLineComment(const std::string& create) {
  // The scanner's state after the whole statement tells whether a comment is still open at its
  // end; an open comment that is not a block comment is a line comment.
  uniaccess::ScriptScanner scanner(true);
  scanner.Feed(create);
  return scanner.InsideComment() && !scanner.InsideBlockComment();
}

std::string Quoted(uniaccess::Backend& backend, uniaccess::BackendConnection* handle,
                   const std::string& text) {
  return backend.QuoteString(handle, text);
}

}  // namespace

const char* ObjectKeyword(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::kView:
      return "VIEW";
    case ObjectKind::kProcedure:
      return "PROCEDURE";
    case ObjectKind::kFunction:
      return "FUNCTION";
    case ObjectKind::kTrigger:
      return "TRIGGER";
    case ObjectKind::kEvent:
      return "EVENT";
  }
  return "";
}

const char* ObjectNoun(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::kView:
      return "view";
    case ObjectKind::kProcedure:
      return "procedure";
    case ObjectKind::kFunction:
      return "function";
    case ObjectKind::kTrigger:
      return "trigger";
    case ObjectKind::kEvent:
      return "event";
  }
  return "";
}

void WriteObjectDump(platform::SharedTextFile& file, uniaccess::Backend& backend,
                     uniaccess::BackendConnection* handle, ObjectKind kind, const std::string& name,
                     const std::string& database, const DumpOptions& options) {
  const uniaccess::Backend::ObjectDefinition definition = backend.ShowObject(handle, kind, name);
  // An empty CREATE text is how the backend reports failure; its error text goes into the message,
  // and the dump stops before writing anything for the object.
  if (definition.create.empty()) {
    throw platform::Exception("The dump stopped: the " + std::string(ObjectNoun(kind)) + " " +
                              name + " could not be read: " + definition.error);
  }
  const std::string create =
      options.definers ? definition.create : backend.WithoutDefiner(definition.create);
  file.WriteLine("/*  " + CommentSafe(database + "." + name) + " (" + ObjectNoun(kind) + ") */");
  file.WriteLine("DROP " + std::string(ObjectKeyword(kind)) + " IF EXISTS " +
                 backend.QuoteName(name) + ";");
  // The mode decides how the body reads (ANSI_QUOTES, PIPES_AS_CONCAT) and
  // runs (strict or not); it is stored with the object.
  std::string settings;
  std::string restore;
  // Every kind but a view gets SQL_MODE set even when the stored mode is empty, so the body is
  // created under exactly its stored mode; the old values go to user variables that restore puts
  // back.
  if (!definition.sqlMode.empty() || kind != ObjectKind::kView) {
    settings += "@BRINDLE_OLD_OBJECT_SQL_MODE=@@SQL_MODE, SQL_MODE=" +
                Quoted(backend, handle, definition.sqlMode);
    restore += "SQL_MODE=@BRINDLE_OLD_OBJECT_SQL_MODE";
  }
  // An event's times read in its own zone.
  if (!definition.timeZone.empty()) {
    settings += ", @BRINDLE_OLD_OBJECT_TIME_ZONE=@@TIME_ZONE, TIME_ZONE=" +
                Quoted(backend, handle, definition.timeZone);
    restore += ", TIME_ZONE=@BRINDLE_OLD_OBJECT_TIME_ZONE";
  }
  if (!settings.empty())
    file.WriteLine("SET " + settings + ";");
  const std::string delimiter = BlockDelimiter(create);
  file.WriteLine("DELIMITER " + delimiter);
  // The extra line break ends an open line comment, so the delimiter stands on its own line and
  // closes the block: a body ending in "-- done" keeps that line, with ";;" on the next.
  file.WriteLine(create + (EndsInLineComment(create) ? "\n" : "") + delimiter);
  // The default delimiter comes back before the SET that restores the mode, so that statement ends
  // at its ";".
  file.WriteLine("DELIMITER ;");
  if (!restore.empty())
    file.WriteLine("SET " + restore + ";");
}

void WriteObjectsDump(platform::SharedTextFile& file, uniaccess::Backend& backend,
                      uniaccess::BackendConnection* handle, ObjectKind kind,
                      const std::string& database, const DumpOptions& options) {
  const platform::StringList names = backend.ListObjects(handle, kind);
  for (std::size_t i = 0; i < names.Count(); ++i)
    WriteObjectDump(file, backend, handle, kind, names[i], database, options);
}

void WriteTableTriggersDump(platform::SharedTextFile& file, uniaccess::Backend& backend,
                            uniaccess::BackendConnection* handle, const std::string& table,
                            const std::string& database, const DumpOptions& options) {
  // Nothing is written unless triggers are wanted and the backend dumps objects at all.
  if (!options.triggers || !backend.DumpsObjects())
    return;
  const platform::StringList names = backend.ListTableTriggers(handle, table);
  for (std::size_t i = 0; i < names.Count(); ++i)
    WriteObjectDump(file, backend, handle, ObjectKind::kTrigger, names[i], database, options);
}

}  // namespace app
