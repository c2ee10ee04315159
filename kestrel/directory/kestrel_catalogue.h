#pragma once
// KestrelCatalogue: a Kestrel database as a directory under the data
// directory, holding the catalogue file "Tablenames.tns" (one table name a
// line, CR LF) and one table file "<name>.smt" per table.
//
// The engine keeps one set of in-memory tables for the whole process, so a
// directory has one catalogue in the process, shared by every connection
// to it: the first Open loads every listed table, the last Close saves
// them and takes them out of memory. While loaded, the directory's lock
// (directory_lock.h) keeps other programs out.
//
// Invariants:
// - a name in the list stays there until its table is dropped or renamed:
//   a table whose file cannot be loaded is reported and kept, unloaded, and
//   its file is never written over;
// - a table file and the catalogue file are only ever replaced whole (a
//   temporary file renamed over the old one), so a program killed while
//   saving leaves every file with its old or its new content;
// - a name that becomes a file or directory name is one name inside its
//   parent directory (IsSafeName), for every statement and catalogue line.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/directory/directory_lock.h"

namespace kestrel {

inline constexpr char kCatalogueFileName[] = "Tablenames.tns";
inline constexpr char kTableFileExtension[] = ".smt";

// One table that could not be loaded or saved, and why.
struct TableProblem {
  std::string table;
  std::string error;
};
// "Table 'a': why" lines, joined by line breaks.
std::string DescribeProblems(const std::vector<TableProblem>& problems);

// Whether a name can be used as one file or directory name: not empty,
// not "." or "..", and without "/", "\" or NUL.
bool IsSafeName(std::string_view name);
// Throws platform::Exception "Invalid <kind> name '<name>'" unless safe.
void CheckSafeName(std::string_view name, std::string_view kind);

class KestrelCatalogue {
 public:
  struct Entry {
    std::string name;
    bool loaded = false;  // in the engine's memory and written back at save
  };

  // The catalogue of dataDirectory + database, opened once more. The first
  // Open creates the directories when missing, takes the directory's lock
  // and loads every listed table; tables that fail to load go to problems.
  // Throws platform::Exception when the name is refused, the directory is
  // locked by another program or cannot be made.
  static KestrelCatalogue& Open(const std::string& dataDirectory, const std::string& database,
                                std::vector<TableProblem>& problems);
  // One hold fewer. The last saves every loaded table and unloads them.
  // When a table fails to save, the catalogue stays loaded (and locked) so
  // that nothing in memory is lost; the next Open takes it up as it is and
  // the next last Close tries again.
  static void Close(KestrelCatalogue& catalogue, std::vector<TableProblem>& problems);
  // The catalogue of a directory held in this process, or null.
  static KestrelCatalogue* Find(const std::string& directory);

  KestrelCatalogue(const KestrelCatalogue&) = delete;
  KestrelCatalogue& operator=(const KestrelCatalogue&) = delete;
  ~KestrelCatalogue();

  const std::string& DatabaseName() const { return databaseName_; }
  // The database directory, ending in "/".
  const std::string& Directory() const { return directory_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  int Holds() const { return holds_; }
  // The database was dropped while open: its tables left memory, and
  // nothing is written for it any more.
  bool Dropped() const { return dropped_; }

  // Writes the catalogue file and every loaded table; a table that fails
  // goes to problems and its old file stays as it was.
  void Save(std::vector<TableProblem>& problems);

  // ---- Keeping the list in step with the engine's tables

  // The names of the engine's in-memory tables now.
  static std::vector<std::string> EngineTables();
  // After a statement run on this catalogue's connection, given the
  // engine's tables before it: tables that appeared join this catalogue
  // and get their files at once; tables that went leave every catalogue
  // that listed them, and their files are deleted; the catalogue files
  // follow. A table file is written before the catalogue names it and
  // deleted after the catalogue stops naming it. Throws platform::Exception
  // with what could not be done.
  void AfterStatement(const std::vector<std::string>& before);

  // ---- Directory statements

  // Whether the database's directory exists. Throws platform::Exception
  // when the name is refused.
  static bool Exists(const std::string& dataDirectory, std::string_view database);
  // CREATE DATABASE: a new directory; an existing one is an error.
  static void CreateDatabase(const std::string& dataDirectory, std::string_view name);
  // DROP DATABASE: deletes the directory's files and the directory. When
  // the database is held in this process its tables leave memory first;
  // one locked by another program is refused. A missing one is an error
  // unless ifExists.
  static void DropDatabase(const std::string& dataDirectory, std::string_view name, bool ifExists);

 private:
  KestrelCatalogue(std::string directory, std::string databaseName);
  void Load(std::vector<TableProblem>& problems);
  void Unload();
  void WriteCatalogueFile() const;
  std::string TableFile(std::string_view table) const;
  // The loaded entry of that name (any letter case); null when none.
  Entry* FindLoaded(std::string_view table);

  std::string directory_;
  std::string databaseName_;
  std::vector<Entry> entries_;
  int holds_ = 0;
  bool dropped_ = false;
  std::unique_ptr<DirectoryLock> lock_;
};

}  // namespace kestrel
