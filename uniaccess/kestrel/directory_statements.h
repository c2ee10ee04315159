#pragma once
// What a Kestrel statement does to the database directories, read from its
// tokens after rewriting: CREATE DATABASE and DROP DATABASE act on the data
// directory alone (the engine has no databases of its own), and every name
// a statement turns into a file or directory name is checked first.
//
// Tables created, dropped or renamed by a statement (CREATE TABLE, DROP
// TABLE, RENAME TABLE, ALTER TABLE … RENAME TO, SELECT … INTO) are followed
// by comparing the engine's tables before and after it
// (KestrelCatalogue::AfterStatement), whatever the statement's form.

#include <string>

#include "kestrel/directory/kestrel_catalogue.h"
#include "uniaccess/dialect/sql_tokens.h"

namespace uniaccess::kestrelbackend {

// The engine's database directories, as this backend's connections use them.
using kestrel::CheckSafeName;
using kestrel::DescribeProblems;
using kestrel::KestrelCatalogue;
using kestrel::TableProblem;

// Runs CREATE DATABASE [IF NOT EXISTS] name or DROP DATABASE [IF EXISTS]
// name on the data directory; false (nothing done) for any other
// statement. Throws platform::Exception when it fails.
bool RunDatabaseStatement(const std::string& dataDirectory, const dialect::TokenList& tokens);

// CREATE TABLE IF NOT EXISTS and DROP TABLE IF EXISTS, which the engine
// does not know: the condition's tokens are emptied, and true is answered
// when the statement has nothing to do (the table is there already, or is
// not there to drop).
bool ResolveTableCondition(dialect::TokenList& tokens);

// Refuses ("Invalid table name '…'") a table name that would be a path in
// CREATE TABLE, DROP TABLE, RENAME TABLE, ALTER TABLE … RENAME TO and
// SELECT … INTO, before the engine runs the statement.
void CheckTableNames(const dialect::TokenList& tokens);

}  // namespace uniaccess::kestrelbackend
