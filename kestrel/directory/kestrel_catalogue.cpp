#include "kestrel/directory/kestrel_catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "kestrel/directory/directory_lock.h"
#include "kestrel/engine/engine.h"
#include "kestrel/engine/table_management.h"
#include "kestrel/storage/streams/file_stream.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// Guards the registry and the dropped list: connections open, close and
// follow catalogues from whichever thread runs their calls. Recursive:
// the entry points call one another.
std::recursive_mutex& RegistryLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Catalogues by their directory (absolute, with the final "/").
std::map<std::string, std::unique_ptr<KestrelCatalogue>>& Registry() {
  static std::map<std::string, std::unique_ptr<KestrelCatalogue>> registry;
  return registry;
}

// Dropped catalogues that connections still hold, until their last Close.
std::vector<std::unique_ptr<KestrelCatalogue>>& DroppedCatalogues() {
  static std::vector<std::unique_ptr<KestrelCatalogue>> dropped;
  return dropped;
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/')
    path += '/';
  return path;
}

std::string DirectoryKey(const std::string& directory) {
  std::error_code error;
  fs::path path = fs::absolute(fs::path(directory), error);
  if (error)
    path = directory;
  std::string key = path.lexically_normal().string();
  return WithSlash(key);
}

std::string DatabaseDirectory(const std::string& dataDirectory, std::string_view database) {
  return DirectoryKey(WithSlash(dataDirectory) + std::string(database));
}

TKestrelDatabaseData& Memory() {
  return TKestrelEngine::Instance().MemoryDatabase();
}

bool ContainsText(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& each) { return platform::SameText(each, name); });
}

// A table of the directory as the engine keeps it: the default session's
// database.
TKestrelTablePlace EngineTable(const std::string& name) {
  return {TKestrelConnection{}, name};
}

void DeleteEngineTable(const std::string& name) {
  DeleteTable(EngineTable(name));
}

void SyncDirectory(const std::string& directory) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0 || fsync(descriptor) != 0) {
    const std::string reason = std::strerror(errno);
    if (descriptor >= 0)
      close(descriptor);
    throw platform::Exception("Cannot write directory " + directory + ": " + reason);
  }
  close(descriptor);
}

void CreateDirectoryIfMissing(const std::string& directory) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error)
    throw platform::Exception("Cannot create directory " + directory + ": " + error.message());
}

}  // namespace

std::string DescribeProblems(const std::vector<TableProblem>& problems) {
  std::string text;
  for (const TableProblem& problem : problems) {
    if (!text.empty())
      text += "\r\n";
    text += "Table '" + problem.table + "': " + problem.error;
  }
  return text;
}

bool IsSafeName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void CheckSafeName(std::string_view name, std::string_view kind) {
  if (!IsSafeName(name))
    throw platform::Exception("Invalid " + std::string(kind) + " name '" + std::string(name) + "'");
}

KestrelCatalogue::KestrelCatalogue(std::string directory, std::string databaseName)
    : directory_(std::move(directory)), databaseName_(std::move(databaseName)) {}

KestrelCatalogue::~KestrelCatalogue() = default;

KestrelCatalogue* KestrelCatalogue::Find(const std::string& directory) {
  std::lock_guard lock(RegistryLock());
  const auto found = Registry().find(DirectoryKey(directory));
  return found != Registry().end() ? found->second.get() : nullptr;
}

KestrelCatalogue& KestrelCatalogue::Open(const std::string& dataDirectory,
                                         const std::string& database,
                                         std::vector<TableProblem>& problems) {
  std::lock_guard lock(RegistryLock());
  CheckSafeName(database, "database");
  const std::string directory = DatabaseDirectory(dataDirectory, database);
  if (KestrelCatalogue* open = Find(directory)) {
    ++open->holds_;
    return *open;
  }
  CreateDirectoryIfMissing(directory);
  std::unique_ptr<KestrelCatalogue> catalogue(new KestrelCatalogue(directory, database));
  catalogue->lock_ = DirectoryLock::Take(directory);
  catalogue->Load(problems);
  catalogue->holds_ = 1;
  KestrelCatalogue& opened = *catalogue;
  Registry()[directory] = std::move(catalogue);
  return opened;
}

void KestrelCatalogue::Close(KestrelCatalogue& catalogue, std::vector<TableProblem>& problems) {
  std::lock_guard lock(RegistryLock());
  if (catalogue.holds_ > 0)
    --catalogue.holds_;
  if (catalogue.holds_ > 0)
    return;
  if (catalogue.dropped_) {
    auto& dropped = DroppedCatalogues();
    dropped.erase(std::remove_if(dropped.begin(), dropped.end(),
                                 [&](const auto& each) { return each.get() == &catalogue; }),
                  dropped.end());
    return;
  }
  const size_t before = problems.size();
  catalogue.Save(problems);
  if (problems.size() != before)
    return;  // kept in memory, locked: the next last Close tries again
  catalogue.Unload();
  Registry().erase(catalogue.directory_);
}

std::string KestrelCatalogue::TableFile(std::string_view table) const {
  return directory_ + std::string(table) + kTableFileExtension;
}

KestrelCatalogue::Entry* KestrelCatalogue::FindLoaded(std::string_view table) {
  for (Entry& entry : entries_) {
    if (entry.loaded && platform::SameText(entry.name, table))
      return &entry;
  }
  return nullptr;
}

void KestrelCatalogue::Load(std::vector<TableProblem>& problems) {
  // Work files of saves that never finished (the program was killed): with
  // the lock held, nobody is writing them any more.
  std::error_code listError;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory_, listError)) {
    const std::string name = entry.path().filename().string();
    const bool workFile = name.size() > 1 && name.front() == '.' &&
                          (name.find(std::string(kTableFileExtension) + ".") != std::string::npos ||
                           name.rfind(std::string(".") + kCatalogueFileName + ".", 0) == 0);
    if (workFile) {
      std::error_code removeError;
      fs::remove(entry.path(), removeError);
    }
  }
  std::vector<std::string> names;
  if (std::ifstream file(directory_ + kCatalogueFileName, std::ios::binary); file) {
    std::string line;
    while (std::getline(file, line)) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      // "@" marked a table that could not be loaded; it names nothing.
      if (line.empty() || line == "@" || ContainsText(names, line))
        continue;
      names.push_back(line);
    }
  }
  for (const std::string& name : names) {
    Entry entry{name, false};
    if (!IsSafeName(name)) {
      problems.push_back({name, "Invalid table name"});
      entries_.push_back(std::move(entry));
      continue;
    }
    const KestrelCatalogue* owner = nullptr;
    for (const auto& [key, other] : Registry()) {
      if (other.get() != this && other->FindLoaded(name) != nullptr)
        owner = other.get();
    }
    if (owner != nullptr) {
      problems.push_back(
          {name, "A table of this name is open from database '" + owner->databaseName_ + "'"});
      entries_.push_back(std::move(entry));
      continue;
    }
    const bool inMemoryBefore = Memory().TableExists(name);
    try {
      const std::string loaded = LoadTableFile(EngineTable(name), TableFile(name));
      if (platform::SameText(loaded, name)) {
        entry.loaded = true;
      } else {
        problems.push_back({name, "The table file holds the table '" + loaded + "'"});
      }
    } catch (const std::exception& error) {
      problems.push_back({name, error.what()});
      // A failed load leaves what it read so far: nobody may see or save that.
      if (!inMemoryBefore && Memory().TableExists(name)) {
        try {
          DeleteEngineTable(name);
        } catch (const std::exception&) {
        }
      }
    }
    entries_.push_back(std::move(entry));
  }
}

void KestrelCatalogue::Unload() {
  for (Entry& entry : entries_) {
    if (!entry.loaded)
      continue;
    entry.loaded = false;
    try {
      if (Memory().TableExists(entry.name))
        DeleteEngineTable(entry.name);
    } catch (const std::exception&) {
      // Open elsewhere: it stays in memory; its file is saved already.
    }
  }
  lock_.reset();
}

void KestrelCatalogue::WriteCatalogueFile() const {
  std::string text;
  for (const Entry& entry : entries_)
    text += entry.name + "\r\n";
  std::unique_ptr<TKestrelFileStream> work =
      TKestrelFileStream::CreateUnique(directory_, std::string(".") + kCatalogueFileName + ".");
  const std::string workName = work->FileName();
  try {
    if (work->Write(text.data(), static_cast<int32_t>(text.size())) !=
        static_cast<int32_t>(text.size())) {
      throw platform::Exception("Cannot write file " + workName);
    }
    work->Sync();
    work.reset();
    const std::string target = directory_ + kCatalogueFileName;
    if (rename(workName.c_str(), target.c_str()) != 0)
      throw platform::Exception("Cannot replace file " + target + ": " + std::strerror(errno));
  } catch (...) {
    work.reset();
    unlink(workName.c_str());
    throw;
  }
  SyncDirectory(directory_);
}

void KestrelCatalogue::Save(std::vector<TableProblem>& problems) {
  if (dropped_)
    return;
  for (const Entry& entry : entries_) {
    if (!entry.loaded)
      continue;
    try {
      SaveTableFile(EngineTable(entry.name), TableFile(entry.name));
    } catch (const std::exception& error) {
      problems.push_back({entry.name, error.what()});
    }
  }
  try {
    WriteCatalogueFile();
  } catch (const std::exception& error) {
    problems.push_back({kCatalogueFileName, error.what()});
  }
}

std::vector<std::string> KestrelCatalogue::EngineTables() {
  std::vector<std::string> names;
  Memory().GetTableNames(names);
  return names;
}

void KestrelCatalogue::AfterStatement(const std::vector<std::string>& before) {
  std::lock_guard lock(RegistryLock());
  const std::vector<std::string> after = EngineTables();
  std::vector<std::string> appeared;
  std::vector<std::string> went;
  for (const std::string& name : after) {
    if (!ContainsText(before, name))
      appeared.push_back(name);
  }
  for (const std::string& name : before) {
    if (!ContainsText(after, name))
      went.push_back(name);
  }
  if (appeared.empty() && went.empty())
    return;

  std::vector<TableProblem> problems;
  // 1. New tables: their files first, so the catalogue never names a table
  //    without one.
  std::vector<std::string> joined;
  for (const std::string& name : appeared) {
    if (dropped_) {
      problems.push_back({name, "The database '" + databaseName_ + "' was dropped"});
      continue;
    }
    if (!IsSafeName(name)) {
      problems.push_back({name, "Invalid table name"});
      continue;
    }
    try {
      SaveTableFile(EngineTable(name), TableFile(name));
      joined.push_back(name);
    } catch (const std::exception& error) {
      problems.push_back({name, error.what()});
    }
  }
  // 2. The lists: new tables join this catalogue (one that had been kept
  //    unloaded under that name takes the new table); tables that went
  //    leave every catalogue that had them loaded.
  std::vector<KestrelCatalogue*> changed;
  for (const std::string& name : joined) {
    auto kept = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
      return platform::SameText(entry.name, name);
    });
    if (kept != entries_.end())
      *kept = Entry{name, true};
    else
      entries_.push_back(Entry{name, true});
  }
  if (!joined.empty())
    changed.push_back(this);
  std::vector<std::pair<KestrelCatalogue*, std::string>> toDelete;
  for (const std::string& name : went) {
    for (auto& [key, catalogue] : Registry()) {
      std::vector<Entry>& entries = catalogue->entries_;
      const auto gone = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
        return entry.loaded && platform::SameText(entry.name, name);
      });
      if (gone == entries.end())
        continue;
      toDelete.emplace_back(catalogue.get(), gone->name);
      entries.erase(gone);
      if (std::find(changed.begin(), changed.end(), catalogue.get()) == changed.end())
        changed.push_back(catalogue.get());
    }
  }
  // 3. The catalogue files, then 4. the files of tables no longer named.
  for (KestrelCatalogue* catalogue : changed) {
    if (catalogue->dropped_)
      continue;
    try {
      catalogue->WriteCatalogueFile();
    } catch (const std::exception& error) {
      problems.push_back({kCatalogueFileName, error.what()});
    }
  }
  for (const auto& [catalogue, name] : toDelete) {
    if (!catalogue->dropped_)
      unlink(catalogue->TableFile(name).c_str());
  }
  if (!problems.empty())
    throw platform::Exception(DescribeProblems(problems));
}

bool KestrelCatalogue::Exists(const std::string& dataDirectory, std::string_view database) {
  CheckSafeName(database, "database");
  std::error_code error;
  return fs::is_directory(DatabaseDirectory(dataDirectory, database), error);
}

void KestrelCatalogue::CreateDatabase(const std::string& dataDirectory, std::string_view name) {
  CheckSafeName(name, "database");
  CreateDirectoryIfMissing(WithSlash(dataDirectory));
  const std::string directory = DatabaseDirectory(dataDirectory, name);
  const std::string path = directory.substr(0, directory.size() - 1);
  if (mkdir(path.c_str(), 0777) != 0) {
    throw platform::Exception("Cannot create database '" + std::string(name) +
                              "': " + std::strerror(errno));
  }
}

void KestrelCatalogue::DropDatabase(const std::string& dataDirectory, std::string_view name,
                                    bool ifExists) {
  std::lock_guard lock(RegistryLock());
  CheckSafeName(name, "database");
  const std::string directory = DatabaseDirectory(dataDirectory, name);
  std::error_code error;
  if (!fs::is_directory(directory, error)) {
    if (ifExists)
      return;
    throw platform::Exception("Cannot drop database '" + std::string(name) +
                              "': it does not exist");
  }
  if (KestrelCatalogue* open = Find(directory)) {
    // Held by connections of this program: its tables leave memory and
    // nothing is written for it any more.
    open->Unload();
    open->dropped_ = true;
    open->entries_.clear();
    auto held = Registry().find(directory);
    DroppedCatalogues().push_back(std::move(held->second));
    Registry().erase(held);
  } else if (const int holder = DirectoryLock::Holder(directory); holder != 0) {
    throw platform::Exception("Cannot drop database '" + std::string(name) +
                              "': it is in use by process " + std::to_string(holder));
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    std::error_code removeError;
    fs::remove(entry.path(), removeError);
    if (removeError) {
      throw platform::Exception("Cannot drop database '" + std::string(name) +
                                "': " + removeError.message());
    }
  }
  if (error || !fs::remove(directory, error)) {
    throw platform::Exception("Cannot drop database '" + std::string(name) +
                              "': " + error.message());
  }
}

}  // namespace kestrel
