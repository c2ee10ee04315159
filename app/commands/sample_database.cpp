#include "app/commands/sample_database.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "app/core/profiles.h"
#include "platform/errors.h"
#include "platform/program_files.h"
#include "platform/user_dialogs.h"
#include "uniaccess/kestrel/kestrel_backend.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/statement_splitter.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::string ReadScript(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw platform::Exception("Cannot open the sample script " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The backend reads its data directory from the process-wide state; the
// sample's is set for the build and the user's own put back after it.
class DataDirectoryScope {
 public:
  explicit DataDirectoryScope(const std::string& directory)
      : saved_(uniaccess::GlobalSqlModeState().dataDirectory) {
    uniaccess::SetDataDirectory(directory);
  }
  ~DataDirectoryScope() { uniaccess::GlobalSqlModeState().dataDirectory = saved_; }
  DataDirectoryScope(const DataDirectoryScope&) = delete;
  DataDirectoryScope& operator=(const DataDirectoryScope&) = delete;

 private:
  std::string saved_;
};

void RunScript(uniaccess::Backend& backend, uniaccess::BackendConnection* handle,
               const std::string& script) {
  int number = 0;
  for (const std::string& statement :
       uniaccess::SplitStatements(script, backend.StatementDialect())) {
    ++number;
    if (statement.empty())
      continue;
    if (!backend.Execute(handle, statement)) {
      throw platform::Exception("The sample database could not be built: statement " +
                                std::to_string(number) + " failed: " + backend.LastError(handle));
    }
    backend.DiscardPendingRows(handle);
  }
}

}  // namespace

std::string SampleScriptPath(const std::string& programDirectory) {
  const std::string directory = programDirectory.empty() || programDirectory.back() == '/'
                                    ? programDirectory
                                    : programDirectory + "/";
  const std::optional<std::string> found =
      platform::FindShippedFile(directory, "samples/sample_shop.sql");
  std::error_code error;
  if (!found || !fs::is_regular_file(*found, error))
    return {};
  return fs::path(*found).lexically_normal().string();
}

void BuildSampleDatabase(const std::string& scriptPath, const std::string& dataDirectory,
                         const std::string& database) {
  const std::string script = ReadScript(scriptPath);
  const fs::path directory = fs::path(dataDirectory) / database;
  const bool existed = fs::exists(directory);
  platform::BusyCursor busy;
  DataDirectoryScope scope(dataDirectory);
  std::unique_ptr<uniaccess::Backend> backend = uniaccess::kestrelbackend::CreateKestrelBackend();
  std::unique_ptr<uniaccess::BackendConnection> handle;
  uniaccess::ConnectParams params;
  params.database = database;
  if (!backend->Connect(handle, params)) {
    const std::string why = backend->LastError(handle.get());
    backend->Disconnect(std::move(handle));
    throw platform::Exception("The sample database could not be opened: " + why);
  }
  try {
    RunScript(*backend, handle.get(), script);
  } catch (...) {
    // Saved and unlocked first, so nothing of it is left open when the
    // half-built directory goes.
    backend->Disconnect(std::move(handle));
    if (!existed) {
      std::error_code ignored;
      fs::remove_all(directory, ignored);
    }
    throw;
  }
  backend->Disconnect(std::move(handle));
}

SampleOutcome InstallSampleProfile(const std::string& iniPath, const std::string& programDirectory,
                                   const std::string& dataDirectory) {
  std::vector<std::string> records = ReadProfileRecords(iniPath);
  for (const std::string& record : records) {
    if (ParseProfileRecord(record).description == kSampleProfileName)
      return SampleOutcome::kPresent;
  }
  std::error_code error;
  if (fs::exists(fs::path(dataDirectory) / kSampleDatabaseName, error))
    return SampleOutcome::kPresent;
  const std::string script = SampleScriptPath(programDirectory);
  if (script.empty())
    return SampleOutcome::kNoScript;
  BuildSampleDatabase(script, dataDirectory, kSampleDatabaseName);

  ConnectionProfile profile;
  profile.description = kSampleProfileName;
  profile.sqlMode = kSampleSqlMode;
  profile.path = dataDirectory;
  records.push_back(BuildProfileRecord(profile));
  const int last = ReadLastProfileIndex(iniPath);
  WriteProfileRecords(iniPath, records);
  // A first start has used no profile yet: the sample is the one offered.
  if (last < 0 || last >= static_cast<int>(records.size()) - 1)
    WriteLastProfileIndex(iniPath, static_cast<int>(records.size()) - 1);
  return SampleOutcome::kBuilt;
}

}  // namespace app
