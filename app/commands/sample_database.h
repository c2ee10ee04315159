#pragma once
// The embedded sample: a Kestrel database "sample" in the default data
// directory, built on the first start from samples/sample_shop.sql, and the
// profile "Sample (embedded)" that connects to it, so a new user presses
// Connect and has tables with data to work with.
//
// Nothing that exists is ever replaced: the profile and the database are
// made only while neither is there, and a database whose script fails is
// removed again (it did not exist before), so the next start tries anew.

#include <string>

namespace app {

inline constexpr char kSampleProfileName[] = "Sample (embedded)";
inline constexpr char kSampleDatabaseName[] = "sample";
inline constexpr int kSampleSqlMode = 9;

// The sample script beside the program (<programDirectory>/samples/) or in
// an installed layout (<programDirectory>/../share/brindle/samples/);
// empty when neither exists.
std::string SampleScriptPath(const std::string& programDirectory);

// Runs the script, statement by statement, on a Kestrel connection to
// database in dataDirectory and saves it. Throws platform::Exception naming
// the statement that failed; the database's directory is then removed when
// this call made it.
void BuildSampleDatabase(const std::string& scriptPath, const std::string& dataDirectory,
                         const std::string& database);

enum class SampleOutcome {
  kBuilt,     // the database and its profile were made
  kPresent,   // the profile or the database is there already: nothing done
  kNoScript,  // no sample script to build from (a bare program): nothing done
};

// The start-up step: when the settings file has no "Sample (embedded)"
// profile and dataDirectory holds no sample database, builds the database
// and adds the profile (selected when no profile was used before). Throws
// when the script fails; the profile is then not added.
SampleOutcome InstallSampleProfile(const std::string& iniPath, const std::string& programDirectory,
                                   const std::string& dataDirectory);

}  // namespace app
