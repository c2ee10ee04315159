#pragma once
// What a MySQL database holds, as lines of text that are equal for two
// databases when one is a faithful copy of the other: each table's kind,
// SHOW CREATE TABLE (or VIEW) and CHECKSUM TABLE, and each procedure's,
// function's, trigger's and event's definition and attributes as
// information_schema and SHOW CREATE give them (creation times left out).
// Tests load a script or a dump two ways and compare the facts.

#include <gtest/gtest.h>
#include <mysql.h>

#include <string>
#include <vector>

#include "uniaccess/testing/mysql_test_server.h"

namespace uniaccess::testing {

// REQUIRES: a connection to the server that holds the database; it is left
// in that database (a view's definition names its tables relative to it).
std::vector<std::string> DatabaseFacts(MYSQL* connection, const std::string& database);

// Success when the two lists of facts are equal; otherwise the lines that
// differ, each with what the other side has instead.
::testing::AssertionResult SameFacts(const std::vector<std::string>& actual,
                                     const std::vector<std::string>& expected);

// How many objects of each kind the facts hold, as "views 3, procedures
// 2, ...": a quick check that a load made them at all.
std::string ObjectCounts(MYSQL* connection, const std::string& database);

// The script of our own with every kind of object MySQL and MariaDB keep
// (uniaccess/testing/data/every_object_kind.sql): its path.
std::string EveryObjectKindScript();

// Runs the server's own client (mariadb) on a file into the database, as a
// user restores a dump, keeping comments in what it sends (--comments) as
// Brindle does; the password travels in the environment. Returns
// the client's exit code; its error output goes to `errors`.
int LoadWithMariadbClient(const MysqlServerAddress& server, const std::string& database,
                          const std::string& file, std::string& errors);

// The server's own dump (mariadb-dump) of the database with its routines
// and triggers, as mysqldump writes them (DELIMITER ;; blocks, conditional
// comments); fails the test when the tool fails. Without events: the tool
// (10.11) loops for ever on an event whose text holds ";;", as ours does.
std::string DumpWithMariadbDump(const MysqlServerAddress& server, const std::string& database);

}  // namespace uniaccess::testing
