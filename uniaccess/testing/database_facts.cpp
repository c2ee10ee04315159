#include "uniaccess/testing/database_facts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/testing/child_program.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/mysql/mysql_backend.h"

namespace uniaccess::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows Select(MYSQL* connection, const std::string& statement) {
  Rows rows;
  if (mysql_query(connection, statement.c_str()) != 0) {
    ADD_FAILURE() << statement << ": " << mysql_error(connection);
    return rows;
  }
  MYSQL_RES* result = mysql_store_result(connection);
  if (result == nullptr)
    return rows;
  const unsigned columns = mysql_num_fields(result);
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    const unsigned long* lengths = mysql_fetch_lengths(result);
    std::vector<std::string> values;
    for (unsigned i = 0; i < columns; ++i)
      values.push_back(row[i] != nullptr ? std::string(row[i], lengths[i]) : "NULL");
    rows.push_back(std::move(values));
  }
  mysql_free_result(result);
  return rows;
}

std::string Joined(const std::vector<std::string>& values) {
  std::string line;
  for (const std::string& value : values)
    line += (line.empty() ? "" : " | ") + value;
  return line;
}

// Each row as a line after its label.
void AddRows(std::vector<std::string>& facts, const std::string& label, const Rows& rows) {
  for (const auto& row : rows)
    facts.push_back(label + ": " + Joined(row));
}

// The path of a program on PATH.
std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin";
  std::size_t start = 0;
  while (start <= directories.size()) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const std::filesystem::path candidate =
        std::filesystem::path(directories.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
    start = end + 1;
  }
  return program;
}

}  // namespace

std::vector<std::string> DatabaseFacts(MYSQL* connection, const std::string& database) {
  std::vector<std::string> facts;
  const std::string name = mysql::QuoteMysqlName(database);
  const std::string schema = mysql::QuoteMysqlString(database);
  if (mysql_query(connection, ("USE " + name).c_str()) != 0) {
    ADD_FAILURE() << "USE " << database << ": " << mysql_error(connection);
    return facts;
  }
  for (const auto& table :
       Select(connection,
              "SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE "
              "TABLE_SCHEMA = " +
                  schema + " ORDER BY TABLE_NAME")) {
    const std::string quoted = mysql::QuoteMysqlName(table[0]);
    if (table[1] == "VIEW") {
      AddRows(facts, "view", Select(connection, "SHOW CREATE VIEW " + quoted));
      continue;
    }
    AddRows(facts, "table", Select(connection, "SHOW CREATE TABLE " + quoted));
    const Rows checksum = Select(connection, "CHECKSUM TABLE " + quoted);
    facts.push_back("checksum: " + table[0] + " " + (checksum.empty() ? "" : checksum[0][1]));
  }
  const Rows routines =
      Select(connection,
             "SELECT ROUTINE_TYPE, ROUTINE_NAME, DTD_IDENTIFIER, ROUTINE_DEFINITION, "
             "IS_DETERMINISTIC, SQL_DATA_ACCESS, SECURITY_TYPE, SQL_MODE, ROUTINE_COMMENT, "
             "DEFINER, CHARACTER_SET_CLIENT, COLLATION_CONNECTION FROM "
             "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " +
                 schema + " ORDER BY ROUTINE_TYPE, ROUTINE_NAME");
  AddRows(facts, "routine", routines);
  for (const auto& routine : routines) {
    const Rows create =
        Select(connection, "SHOW CREATE " + routine[0] + " " + mysql::QuoteMysqlName(routine[1]));
    facts.push_back("create: " + (create.empty() ? std::string() : create[0][2]));
  }
  AddRows(facts, "parameter",
          Select(connection,
                 "SELECT SPECIFIC_NAME, ROUTINE_TYPE, ORDINAL_POSITION, PARAMETER_MODE, "
                 "PARAMETER_NAME, DTD_IDENTIFIER FROM information_schema.PARAMETERS WHERE "
                 "SPECIFIC_SCHEMA = " +
                     schema + " ORDER BY SPECIFIC_NAME, ROUTINE_TYPE, ORDINAL_POSITION"));
  AddRows(facts, "trigger",
          Select(connection,
                 "SELECT EVENT_OBJECT_TABLE, TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, "
                 "ACTION_ORDER, ACTION_STATEMENT, SQL_MODE, DEFINER, CHARACTER_SET_CLIENT, "
                 "COLLATION_CONNECTION FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
                     schema + " ORDER BY EVENT_OBJECT_TABLE, TRIGGER_NAME"));
  AddRows(facts, "event",
          Select(connection,
                 "SELECT EVENT_NAME, DEFINER, TIME_ZONE, EVENT_DEFINITION, EVENT_TYPE, "
                 "EXECUTE_AT, INTERVAL_VALUE, INTERVAL_FIELD, SQL_MODE, STARTS, ENDS, STATUS, "
                 "ON_COMPLETION, EVENT_COMMENT, CHARACTER_SET_CLIENT, COLLATION_CONNECTION "
                 "FROM information_schema.EVENTS WHERE EVENT_SCHEMA = " +
                     schema + " ORDER BY EVENT_NAME"));
  return facts;
}

::testing::AssertionResult SameFacts(const std::vector<std::string>& actual,
                                     const std::vector<std::string>& expected) {
  if (actual == expected)
    return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << actual.size() << " facts where " << expected.size() << " were expected";
  const std::size_t both = std::max(actual.size(), expected.size());
  for (std::size_t i = 0; i < both; ++i) {
    const std::string got = i < actual.size() ? actual[i] : "(none)";
    const std::string want = i < expected.size() ? expected[i] : "(none)";
    if (got != want)
      failure << "\n#" << i << "\n  got:      " << got << "\n  expected: " << want;
  }
  return failure;
}

std::string ObjectCounts(MYSQL* connection, const std::string& database) {
  std::map<std::string, int> counts;
  for (const std::string& fact : DatabaseFacts(connection, database))
    ++counts[fact.substr(0, fact.find(':'))];
  std::string text;
  for (const char* kind : {"table", "view", "routine", "trigger", "event"})
    text += std::string(text.empty() ? "" : ", ") + kind + "s " + std::to_string(counts[kind]);
  return text;
}

std::string EveryObjectKindScript() {
  return std::string(BRINDLE_SOURCE_DIR) + "/uniaccess/testing/data/every_object_kind.sql";
}

std::string DumpWithMariadbDump(const MysqlServerAddress& server, const std::string& database) {
  const platform::testing::ProgramResult result =
      platform::testing::RunProgramWithin(std::chrono::seconds(60), OnPath("mariadb-dump"),
                                          {"--host", server.host, "--port", server.port, "--user",
                                           server.user, "--routines", "--triggers", database},
                                          {}, {{"MYSQL_PWD", server.password}});
  EXPECT_FALSE(result.timedOut) << "mariadb-dump hangs";
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result.out;
}

int LoadWithMariadbClient(const MysqlServerAddress& server, const std::string& database,
                          const std::string& file, std::string& errors) {
  const platform::testing::ProgramResult result = platform::testing::RunProgram(
      OnPath("mariadb"),
      // --comments: the client otherwise strips comments out of what it
      // sends, a routine's body included, where Brindle sends them as written.
      {"--host", server.host, "--port", server.port, "--user", server.user, "--batch", "--comments",
       database},
      platform::testing::ReadFileBytes(file), {{"MYSQL_PWD", server.password}});
  errors = result.err;
  return result.exitCode;
}

}  // namespace uniaccess::testing
