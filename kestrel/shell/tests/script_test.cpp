// Runs the engine's SQL script files (kestrel/tests/sql/*.test). A file is
// a sequence of records separated by blank lines:
//
//   .table / .index / .row lines      the shell's directives
//   statement ok                      the SQL that follows must run
//   statement error CODE [TEXT]       it must fail with that native code
//                                     (and a message containing TEXT)
//   query [rowsort] [header]          the rows it returns, tab-separated,
//   SQL                               after a "----" line; header: the
//   ----                              first expected line is the column
//   rows                              names; rowsort: order is not checked
//
// Lines starting with "#" are comments. Tables a file creates (with .table
// or CREATE TABLE) are dropped when it ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrel/components/kestrel_table.h"
#include "kestrel/shell/shell_session.h"
#include "kestrel/sql/statements/transaction.h"
#include "kestrel/storage/kestrel_exception.h"
#include "platform/text.h"

namespace kestrel::test {
namespace {

std::filesystem::path ScriptFolder() {
  const char* folder = std::getenv("KESTREL_SQL_TESTS");
  return folder != nullptr ? folder : BRINDLE_SOURCE_DIR "/kestrel/tests/sql";
}

std::vector<std::string> ScriptFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(ScriptFolder())) {
    if (entry.path().extension() == ".test") {
      files.push_back(entry.path().filename().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Joined(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    line += (i > 0 ? "\t" : "") + fields[i];
  }
  return line;
}

class ScriptTest : public ::testing::TestWithParam<std::string> {
 protected:
  // A script ends its transactions; one left open would refuse the next
  // script's table management, so it is rolled back and reported.
  void TearDown() override {
    EXPECT_FALSE(RollbackOpenTransaction("")) << GetParam() << ": a transaction was left open";
  }

  ~ScriptTest() override {
    for (const std::string& name : tables_) {
      TKestrelTable table;
      table.SetTableName(name);
      if (table.Exists()) {
        table.DeleteTable();
      }
    }
  }

  void RunRecord(const std::vector<std::string>& lines, int lineNo) {
    const std::string where = GetParam() + ":" + std::to_string(lineNo);
    const std::string head = lines.front();
    if (head.rfind('.', 0) == 0) {
      for (const std::string& line : lines) {
        if (platform::UpperCase(line).rfind(".TABLE ", 0) == 0) {
          std::istringstream words(line.substr(7));
          std::string name;
          words >> name;
          tables_.push_back(name);
        }
        ASSERT_TRUE(shell_.RunDirective(line)) << where << ": not a directive: " << line;
      }
      return;
    }
    std::istringstream words(head);
    std::string kind;
    std::string mode;
    words >> kind >> mode;
    std::string sql;
    std::size_t i = 1;
    for (; i < lines.size() && lines[i] != "----"; ++i) {
      sql += lines[i] + "\n";
    }
    if (kind == "statement" && mode == "ok") {
      RememberCreatedTable(sql);
      try {
        shell_.RunStatement(sql);
      } catch (const std::exception& error) {
        ADD_FAILURE() << where << ": " << error.what() << "\n" << sql;
      }
      return;
    }
    if (kind == "statement" && mode == "error") {
      int code = 0;
      words >> code;
      std::string text;
      std::getline(words, text);
      text = std::string(platform::Trim(text));
      try {
        shell_.RunStatement(sql);
        ADD_FAILURE() << where << ": no error, expected " << code << "\n" << sql;
      } catch (const EKestrelException& error) {
        EXPECT_EQ(error.NativeError(), code) << where << ": " << error.what();
        EXPECT_NE(error.Text().find(text), std::string::npos)
            << where << ": '" << error.Text() << "' lacks '" << text << "'";
      }
      return;
    }
    ASSERT_EQ(kind, "query") << where << ": unknown record '" << head << "'";
    const bool rowsort = head.find("rowsort") != std::string::npos;
    const bool header = head.find("header") != std::string::npos;
    std::vector<std::string> expected(
        lines.begin() + static_cast<std::ptrdiff_t>(std::min(i + 1, lines.size())), lines.end());
    std::vector<std::string> actual;
    try {
      const TKestrelShellResult result = shell_.RunStatement(sql);
      ASSERT_TRUE(result.HasRows) << where << ": no result set";
      for (const auto& row : result.Rows) {
        actual.push_back(Joined(row));
      }
      if (rowsort) {
        std::sort(actual.begin(), actual.end());
        std::sort(expected.begin() + (header ? 1 : 0), expected.end());
      }
      if (header) {
        actual.insert(actual.begin(), Joined(result.Header));
      }
    } catch (const std::exception& error) {
      ADD_FAILURE() << where << ": " << error.what() << "\n" << sql;
      return;
    }
    EXPECT_EQ(actual, expected) << where << "\n" << sql;
  }

  // A table that CREATE TABLE makes is dropped at the end like one of
  // .table.
  void RememberCreatedTable(const std::string& sql) {
    std::istringstream words(sql);
    std::string create;
    std::string table;
    std::string name;
    words >> create >> table >> name;
    if (platform::SameText(name, "MEMORY")) {
      words >> name;
    }
    if (platform::SameText(create, "CREATE") && platform::SameText(table, "TABLE")) {
      tables_.push_back(name.substr(0, name.find('(')));
    }
  }

  TKestrelShell shell_;
  std::vector<std::string> tables_;
};

TEST_P(ScriptTest, Runs) {
  std::ifstream file(ScriptFolder() / GetParam());
  ASSERT_TRUE(file) << GetParam();
  std::vector<std::string> record;
  int recordLine = 0;
  int lineNo = 0;
  std::string line;
  const auto flush = [&] {
    if (!record.empty()) {
      RunRecord(record, recordLine);
    }
    record.clear();
  };
  while (std::getline(file, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.rfind('#', 0) == 0) {
      continue;
    }
    if (platform::Trim(line).empty()) {
      flush();
      continue;
    }
    if (record.empty()) {
      recordLine = lineNo;
    }
    record.push_back(line);
  }
  flush();
}

INSTANTIATE_TEST_SUITE_P(Sql, ScriptTest, ::testing::ValuesIn(ScriptFiles()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param.substr(0, param.param.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace kestrel::test
