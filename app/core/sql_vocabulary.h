#pragma once
// The words the editor's completion offers besides names: the keywords of
// the current SQL mode and the functions of its engine. MySQL and MariaDB
// for the MySQL mode, SQL Server's Transact-SQL for the MSSQL mode, and the
// embedded engine's own reserved words and functions for the Kestrel mode
// (the words its lexer reserves are read from it, so they never drift).
// Every other mode speaks the MySQL words.

#include <string>
#include <vector>

namespace app {

struct SqlVocabulary {
  std::vector<std::string> keywords;   // upper case, sorted
  std::vector<std::string> functions;  // upper case, sorted
};

const SqlVocabulary& VocabularyFor(int sqlMode);

}  // namespace app
