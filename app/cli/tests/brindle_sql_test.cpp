// brindle-sql run as a child process against the test server: its output
// formats read back by real readers (Python's csv, json and XML modules),
// its exit codes, dump and load, profiles and passwords.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/tests/child_program.h"
#include "app/cli/tests/hex_text.h"
#include "app/core/profiles.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/testing/database_facts.h"
#include "uniaccess/testing/mysql_test_server.h"

namespace app::cli {
namespace {

using testing::ChildProgram;
using testing::Hex;
using testing::ProgramResult;
using testing::RunProgram;

// Reads a result file in one format and prints each row's values in a
// canonical form, hex-encoded ("~" for NULL), so that they compare as
// bytes: integers and decimals as Python's int and Decimal write them,
// doubles as repr(float), date-times in ISO form, texts unchanged.
constexpr const char* kReader = R"PY(
import csv, datetime, decimal, json, sys
import xml.etree.ElementTree as ET

fmt, path, kinds = sys.argv[1], sys.argv[2], sys.argv[3].split(",")
decimal.getcontext().prec = 100  # normalize() rounds to the context's digits

def canonical(value, kind):
    if value is None:
        return None
    if kind == "i":
        return str(int(str(value).strip()))
    if kind == "d":
        return format(decimal.Decimal(str(value).strip()).normalize(), "f")
    if kind == "f":
        return repr(float(str(value).strip()))
    if kind == "t":
        return datetime.datetime.fromisoformat(value.strip()).isoformat(" ")
    return value

def unescape_tsv(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"t": "\t", "n": "\n", "r": "\r", "0": "\0", "\\": "\\"}[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)

rows = []
if fmt == "tsv":
    with open(path, newline="", encoding="utf-8") as f:
        lines = list(csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    rows = [[None if v == "\\N" else unescape_tsv(v) for v in line] for line in lines[1:]]
elif fmt == "csv":
    with open(path, newline="", encoding="utf-8") as f:
        lines = list(csv.reader(f))
    assert all(len(line) == len(kinds) for line in lines), "one value a column"
    rows = [[None if v == "" else v for v in line] for line in lines[1:]]
elif fmt == "brindle-csv":
    with open(path, newline="", encoding="utf-8") as f:
        for line in csv.reader(f, delimiter=";"):
            assert line[-1] == "", "every value ends with the separator"
            rows.append([None if v == "" else v for v in line[:-1]])
elif fmt == "json":
    with open(path, encoding="utf-8") as f:
        for record in json.load(f, parse_float=decimal.Decimal):
            rows.append(list(record.values()))
elif fmt == "xml":
    table = ET.parse(path).getroot()
    for tr in table.findall("TR"):
        rows.append([None if td.get("null") == "1" else (td.text or "") for td in tr.findall("TD")])

for row in rows:
    values = [canonical(v, k) for v, k in zip(row, kinds)]
    print(" ".join("~" if v is None else v.encode("utf-8").hex() for v in values))
)PY";

// Writes the text byte for byte in binary mode, replacing any earlier file at the path; the stream
// is a temporary, so the file is closed before the function returns.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Returns the whole file as raw bytes, so the comparisons below see line ends and encodings
// exactly as the program wrote them.
std::string ReadFile(const std::string& path) {
  return platform::testing::ReadFileBytes(path);
}

// Runs brindle-sql against the MySQL test server; server_, database_, direct_, Run and Query come
// from MysqlTest, and each test works in database_ plus any scratch databases made here.
class BrindleSqlTest : public uniaccess::testing::MysqlTest {
 protected:
  // The connection options of the test server; the password travels in
  // the environment (PasswordEnvironment), never in the arguments.
  std::vector<std::string> Connection() const {
    // Host, port and user only; callers add the database, subcommand and statements after these.
    return {"--host", server_.host, "--port", server_.port, "--user", server_.user};
  }
  ChildProgram::Environment PasswordEnvironment() const {
    // The one variable the child gets the password from in these tests; the profile and
    // process-list tests below check that it is never written to a file or shown on the command
    // line.
    return {{"BRINDLE_PASSWORD", server_.password}};
  }
  // Builds connection, then "-D database_", then the test's own arguments, and feeds input on
  // standard input. A test that passes its own "-D" therefore gives it after the fixture's.
  ProgramResult Sql(std::vector<std::string> arguments, const std::string& input = {}) const {
    // Copied, so that Connection() stays the same for later calls.
    std::vector<std::string> all = Connection();
    all.push_back("-D");
    all.push_back(database_);
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(all, input, PasswordEnvironment());
  }

  // Another database of the test's, dropped at its end; the suffix makes
  // it the test's own within MySQL's 64 characters.
  std::string ScratchDatabase(const std::string& suffix) {
    // Keeps at most 63 minus the suffix length characters of the test database's name, so with "_"
    // and the suffix the name is at most 64 characters: a suffix "client" (6) keeps 57 characters,
    // and 57 + 1 + 6 = 64.
    const std::string name = database_.substr(0, 63 - suffix.size()) + "_" + suffix;
    // Dropped first, so a call with a suffix used before, as the cut-dump test does in its loop,
    // starts from an empty database.
    Run("DROP DATABASE IF EXISTS `" + name + "`");
    Run("CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4");
    // Remembered for TearDown; a name recorded twice is harmless because the drop there uses IF
    // EXISTS.
    scratch_.push_back(name);
    return name;
  }
  void TearDown() override {
    // The scratch databases go before MysqlTest::TearDown, while the fixture's connection is still
    // there to run the drops.
    for (const std::string& name : scratch_)
      Run("DROP DATABASE IF EXISTS `" + name + "`");
    MysqlTest::TearDown();
  }
  std::vector<std::string> Facts(const std::string& database) {
    // Gives a description of the database's contents as a list of strings, read over the direct
    // connection; the tests compare two such lists with SameFacts, or filter them by prefix.
    return uniaccess::testing::DatabaseFacts(direct_, database);
  }
  // Loads a file with the server's own client, failing the test when it fails.
  void LoadWithClient(const std::string& database, const std::string& file) {
    // Collects the client's messages so that a failed load prints them with the test failure.
    std::string errors;
    // EXPECT rather than ASSERT: a failed load is reported and the test goes on, so the later fact
    // comparison also shows what is missing.
    EXPECT_EQ(uniaccess::testing::LoadWithMariadbClient(server_, database, file, errors), 0)
        << errors;
  }
  // Unlike Sql, adds no "-D": the target database is the load subcommand's argument, and the dump
  // text goes in on standard input.
  ProgramResult Load(const std::string& database, const std::string& dump) const {
    std::vector<std::string> arguments = Connection();
    arguments.insert(arguments.end(), {"load", database});
    return RunProgram(arguments, dump, PasswordEnvironment());
  }

  // Holds the reader script, output files and dumps of a single test.
  platform::testing::TempDirectory temp_;
  // Each database made by ScratchDatabase, in order of making, for TearDown to drop.
  std::vector<std::string> scratch_;
};

// One row of the awkward table, in the canonical forms the reader prints.
struct AwkwardRow {
  // Always present: the primary key is never NULL, unlike the five optional columns below, where
  // std::nullopt stands for SQL NULL.
  std::string id;
  std::optional<std::string> text;
  std::optional<std::string> big;
  std::optional<std::string> exact;
  std::optional<std::string> real;
  std::optional<std::string> when;
};

// Each format's output is written to a file and parsed by the Python reader; the canonical hex
// lines it prints must equal the ones built here from the expected values, so quoting, escaping,
// NULL and number forms are checked by an independent parser.
TEST_F(BrindleSqlTest, EveryFormatReadsBackAsTheValuesStored) {
  // Six columns in the order the reader's kinds list "i,s,i,d,f,t" names them: integer, text,
  // integer, decimal, double, date-time.
  Run("CREATE TABLE awkward (id INT PRIMARY KEY, txt VARCHAR(200) CHARACTER SET utf8mb4, "
      "big BIGINT, exact DECIMAL(30,10), real_number DOUBLE, happened DATETIME)");
  // The rows hold the BIGINT limits, separators of every format, tabs and line breaks (the SQL
  // escapes "\t", "\n" and "\r" in the C++ text), non-ASCII letters and an emoji, a backslash path
  // and markup with doubled quotes, and a text spelled "NULL" that must stay apart from a real
  // NULL.
  Run("INSERT INTO awkward VALUES "
      "(1, 'plain', 9223372036854775807, 12345678901234567890.123456789, 1.5, "
      "'2024-01-02 03:04:05'),"
      "(2, 'He said \"hi\"; ok', -9223372036854775808, -1, 1e300, NULL),"
      "(3, 'semi;colon,comma\\ttab | pipe', 0, 0.0000000001, -0.25, '1999-12-31 23:59:59'),"
      "(4, 'line1\\nline2\\r\\nline3', NULL, NULL, NULL, NULL),"
      "(5, 'Árvíztűrő tükörfúrógép € 😀', 42, 99999999999999999999.9999999999, "
      "3.141592653589793, '2000-01-01 00:00:00'),"
      "(6, NULL, 1, 2.5, 2.5e-300, '1970-01-01 00:00:01'),"
      "(7, ' C:\\\\dir\\\\x <a href=\"&amp;\">''q''</a> ', -7, -0.5, 0, NULL),"
      "(8, 'NULL', NULL, NULL, NULL, NULL)");
  // Canonical forms, not stored forms: DECIMAL(30,10) stores 12345678901234567890.1234567890,
  // whose trailing zero normalize() drops, and -1 stores as -1.0000000000, printed "-1". The
  // doubles follow repr(float): 1e300 becomes "1e+300" and 0 becomes "0.0".
  const std::vector<AwkwardRow> expected = {
      {"1", "plain", "9223372036854775807", "12345678901234567890.123456789", "1.5",
       "2024-01-02 03:04:05"},
      {"2", "He said \"hi\"; ok", "-9223372036854775808", "-1", "1e+300", std::nullopt},
      {"3", "semi;colon,comma\ttab | pipe", "0", "0.0000000001", "-0.25", "1999-12-31 23:59:59"},
      {"4", "line1\nline2\r\nline3", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"5", "Árvíztűrő tükörfúrógép € 😀", "42", "99999999999999999999.9999999999",
       "3.141592653589793", "2000-01-01 00:00:00"},
      {"6", std::nullopt, "1", "2.5", "2.5e-300", "1970-01-01 00:00:01"},
      {"7", " C:\\dir\\x <a href=\"&amp;\">'q'</a> ", "-7", "-0.5", "0.0", std::nullopt},
      {"8", "NULL", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  // Built the way the reader prints: values hex-encoded, "~" for NULL, separated by single spaces,
  // one line per row with a trailing newline.
  std::string expectedLines;
  for (const AwkwardRow& row : expected) {
    std::string line;
    for (const auto& value :
         {std::optional(row.id), row.text, row.big, row.exact, row.real, row.when}) {
      // The separator goes before every value except the first, so no line starts or ends with a
      // space.
      line += (line.empty() ? "" : " ") + (value ? Hex(*value) : std::string("~"));
    }
    expectedLines += line + "\n";
  }
  // Written once; every format's pass runs the same script.
  const std::string reader = temp_.File("reader.py");
  WriteFile(reader, kReader);
  // The standard CSV dialect is brindle-sql's own; the window's is asked for.
  const struct {
    const char* reader;
    std::vector<std::string> options;
  } formats[] = {
      {"tsv", {"--format", "tsv"}},
      {"csv", {"--format", "csv"}},
      {"brindle-csv", {"--format", "csv", "--csv-dialect", "brindle"}},
      {"json", {"--format", "json"}},
      {"xml", {"--format", "xml"}},
  };
  for (const auto& [format, options] : formats) {
    // Names the format in any failure inside this pass.
    SCOPED_TRACE(format);
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"-e", "SELECT * FROM awkward ORDER BY id"});
    const ProgramResult result = Sql(arguments);
    // ASSERT ends the whole test, since an output from a failed run would make the parse below
    // meaningless.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // A file per format, so a failed comparison leaves each output on disk to look at.
    const std::string output = temp_.File(std::string("out.") + format);
    WriteFile(output, result.out);
    const ProgramResult parsed = [&] {
      // The kinds string tells the reader each column's type; "s" falls through canonical()
      // unchanged. Standard error is sent to the same file, so a Python traceback appears in the
      // failure message below.
      std::string command = "python3 " + reader + " " + format + " " + output + " i,s,i,d,f,t > " +
                            temp_.File("parsed.txt") + " 2>&1";
      ProgramResult run;
      // std::system returns the shell's status, non-zero when python3 exits with an error, for
      // instance when an assert in the reader fails.
      run.exitCode = std::system(command.c_str());
      run.out = ReadFile(temp_.File("parsed.txt"));
      return run;
    }();
    // A parse failure prints the reader's own output, which holds its traceback.
    ASSERT_EQ(parsed.exitCode, 0) << parsed.out;
    EXPECT_EQ(parsed.out, expectedLines);
  }
}

// The table format pads every column to its widest cell plus one space on each side, numbers
// right-aligned and texts left-aligned, and NULL is written as the word.
TEST_F(BrindleSqlTest, TheTableFormatAlignsColumnsShowsNullAndCutsLongTexts) {
  Run("CREATE TABLE t (id INT, name VARCHAR(100))");
  // The second name is 60 characters long, 'abcdefghij' six times, which the table cuts.
  Run("INSERT INTO t VALUES (7, NULL), (12345, REPEAT('abcdefghij', 6))");
  const ProgramResult result = Sql({"--format", "table", "-e", "SELECT * FROM t ORDER BY id"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The 60-character text is shown as its first 37 characters and "...", 40 in all.
  const std::string cut = "abcdefghijabcdefghijabcdefghijabcdefg...";
  // Each dash run is a column's width plus two: the id column is 5 wide, for "12345", giving 7
  // dashes, and the name column 40 wide, giving 42.
  const std::string rule = "+-------+" + std::string(cut.size() + 2, '-') + "+\n";
  // "name" and "NULL" are 4 characters, so each is padded with 36 spaces to the cut text's 40.
  EXPECT_EQ(result.out, rule + "| id    | name" + std::string(cut.size() - 4, ' ') + " |\n" + rule +
                            "|     7 | NULL" + std::string(cut.size() - 4, ' ') + " |\n" +
                            "| 12345 | " + cut + " |\n" + rule);
}

// Words of the window's keyword rule inside names and literals, a
// statement that returns no rows, and comments after the last ";".
TEST_F(BrindleSqlTest, AQueryWritesItsRowsWhateverWordsItHolds) {
  // The notes 'UPDATE me' and 'EXIT' put statement words inside literals, and the table name
  // begins with a keyword.
  Run("CREATE TABLE transactions (id INT, note VARCHAR(40))");
  Run("INSERT INTO transactions VALUES (1, 'UPDATE me'), (2, 'EXIT'), (3, 'other')");
  Run("CREATE TABLE scratch (a INT)");
  // The versioned comment is run by the server and sets @n to 2, so the SELECT finds id 2 through
  // @n and id 1 through its note; TRUNCATE and REPLACE return no rows, and "-- done" follows the
  // last ";".
  const std::string sql =
      "/*!40101 SET @n = 2 */; TRUNCATE TABLE scratch; REPLACE INTO scratch VALUES (1); "
      "SELECT id FROM transactions WHERE id = @n OR note = 'UPDATE me' ORDER BY id; -- done";
  const struct {
    const char* format;
    // The expected outputs hold only the SELECT's rows: the statements without a result set add
    // nothing to any format.
    std::string out;
  } cases[] = {
      {"tsv", "id\n1\n2\n"},
      {"json", "[\n{\"id\":1},\n{\"id\":2}\n]\n"},
      {"table", "+----+\n| id |\n+----+\n|  1 |\n|  2 |\n+----+\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const ProgramResult result = Sql({"--format", c.format, "-e", sql});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
  }
  const ProgramResult script =
      Sql({"-"}, "-- the count\nSELECT COUNT(*) AS n FROM transactions;\n# end\n/* done */\n");
  EXPECT_EQ(script.exitCode, 0) << script.err;
  EXPECT_EQ(script.err, "");
  EXPECT_EQ(script.out, "n\n3\n");
}

// Exit code 1 stands for a statement that failed; 2 for bad usage, a missing script or dump file,
// a refused connection or an unknown database.
TEST_F(BrindleSqlTest, ExitCodesTellAFailedStatementBadUsageAndNoConnection) {
  Run("CREATE TABLE t (id INT)");
  const std::string script =
      "INSERT INTO t VALUES (1);\nINSERT INTO nosuch VALUES (2);\n"
      "INSERT INTO t VALUES (3);\n";
  // Without --continue the run stops at the failing second statement, so the third insert never
  // happens.
  const ProgramResult stopped = Sql({"-"}, script);
  EXPECT_EQ(stopped.exitCode, 1);
  EXPECT_NE(stopped.err.find("statement 2 (-:2)"), std::string::npos) << stopped.err;
  EXPECT_NE(stopped.err.find("nosuch"), std::string::npos) << stopped.err;
  // Only the first insert's row is in the table.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM t")[0][0], "1") << "nothing runs after the failure";

  // With --continue the later statements run but the exit code is still 1; a statement given with
  // -e has no line to name, so the message gives only its number.
  const ProgramResult continued = Sql({"--continue", "-e",
                                       "SELECT 1; SELECT * FROM nosuch; "
                                       "INSERT INTO t VALUES (3)"});
  EXPECT_EQ(continued.exitCode, 1);
  EXPECT_NE(continued.err.find("statement 2:"), std::string::npos) << continued.err;
  // Two rows: the first run's 1 and this run's 3.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM t")[0][0], "2") << "the statement after it ran";

  // Confirms the connection itself works, so the exit codes of 2 below come from the bad
  // arguments.
  EXPECT_EQ(Sql({"-e", "SELECT 1"}).exitCode, 0);
  const ProgramResult badOption = Sql({"--no-such-option"});
  EXPECT_EQ(badOption.exitCode, 2);
  EXPECT_NE(badOption.err.find("--help"), std::string::npos);
  const ProgramResult missingFile = Sql({"/no/such/script.sql"});
  EXPECT_EQ(missingFile.exitCode, 2);
  EXPECT_NE(missingFile.err.find("/no/such/script.sql"), std::string::npos);
  // A load whose dump file is missing also counts as bad usage.
  const ProgramResult missingDump = Sql({"load", database_, "/no/such/dump.sql"});
  EXPECT_EQ(missingDump.exitCode, 2);
  EXPECT_NE(missingDump.err.find("/no/such/dump.sql"), std::string::npos);

  // A port nobody listens on: the connection is refused at once.
  const ProgramResult unreachable = RunProgram(
      {"--host", "127.0.0.1", "--port", "1", "-e", "SELECT 1"}, {}, PasswordEnvironment());
  EXPECT_EQ(unreachable.exitCode, 2);
  EXPECT_NE(unreachable.err.find("connect"), std::string::npos) << unreachable.err;
  // A database that does not exist on the server counts as a connection failure, exit code 2, not
  // as a failed statement.
  EXPECT_EQ(Sql({"-D", "no_such_database_here", "-e", "SELECT 1"}).exitCode, 2);
}

TEST_F(BrindleSqlTest, ADumpLoadedIntoANewDatabaseChecksumsTheSame) {
  // The row values and table definitions cover an AUTO_INCREMENT key, a secondary index, DECIMAL,
  // TEXT and BLOB.
  Run("CREATE TABLE items (id INT PRIMARY KEY AUTO_INCREMENT, name VARCHAR(50) CHARACTER SET "
      "utf8mb4, price DECIMAL(12,2), note TEXT, data BLOB, KEY by_name (name))");
  // The identifier is written with doubled backticks; the table's real name is odd `name` ; x, so
  // the dump must quote it and must not split at its ";".
  Run("CREATE TABLE `odd ``name`` ; x` (a INT)");
  Run("INSERT INTO `odd ``name`` ; x` VALUES (1), (NULL)");
  // The rows go in out of key order and hold a doubled quote, a literal backslash, a BLOB with
  // byte 00 and a quote byte, an empty BLOB, NULLs and a 5000-byte text.
  Run("INSERT INTO items VALUES (5, 'five', 1.00, 'last', NULL), "
      "(1, 'it''s; \"quoted\"', 10.5, 'a\\nb\\\\c', 0x00FF10), "
      "(2, 'Ünïcødé', NULL, NULL, ''), (3, NULL, -99.99, REPEAT('x', 5000), 0x27)");
  const std::string dumpFile = temp_.File("dump.sql");
  const ProgramResult dump = Sql({"dump", database_});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  WriteFile(dumpFile, dump.out);

  // Not made with ScratchDatabase, so it is dropped by hand at the end of the first part.
  const std::string copy = database_ + "_copy";
  Run("DROP DATABASE IF EXISTS `" + copy + "`");
  Run("CREATE DATABASE `" + copy + "`");
  std::vector<std::string> loadArguments = Connection();
  loadArguments.insert(loadArguments.end(), {"load", copy});
  // The same as Load(copy, dump.out): the dump text goes in on standard input.
  const ProgramResult load = RunProgram(loadArguments, dump.out, PasswordEnvironment());
  ASSERT_EQ(load.exitCode, 0) << load.err;
  // Loops over the real names, which are re-quoted with doubled backticks for the CHECKSUM
  // statements.
  for (const std::string table : {"items", "odd `name` ; x"}) {
    const std::string quoted = "`" + (table == "items" ? table : "odd ``name`` ; x") + "`";
    // CHECKSUM TABLE gives one row of the table name and the checksum; the checksum is NULL for a
    // table that does not exist, which the check below rules out.
    const auto original = Query("CHECKSUM TABLE `" + database_ + "`." + quoted);
    const auto loaded = Query("CHECKSUM TABLE `" + copy + "`." + quoted);
    ASSERT_EQ(original.size(), 1u);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_NE(original[0][1], "NULL");
    EXPECT_EQ(original[0][1], loaded[0][1]) << table;
  }
  Run("DROP DATABASE `" + copy + "`");

  // One table alone, and a load that fails names its statement.
  const ProgramResult one = Sql({"dump", "--table", "items", database_});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  // The dump of items alone must not mention the other table at all.
  EXPECT_EQ(one.out.find("odd"), std::string::npos);
  // The misspelled "SELEKT" makes the second of three statements fail.
  const ProgramResult broken = Sql({"load", database_}, "SELECT 1;\nSELEKT 2;\nSELECT 3;\n");
  EXPECT_EQ(broken.exitCode, 1);
  // A load names the failing statement by its number and its line in the dump.
  EXPECT_NE(broken.err.find("stopped at statement 2 (line 2)"), std::string::npos) << broken.err;
}

// Our own schema with every kind of object, written with DELIMITER blocks
// as published schemas and mysqldump write them: brindle-sql loads it as
// the server's own client does, and its dump restores every table, row,
// view, routine, trigger and event through either of them, the triggers
// firing on none of the dumped rows.
TEST_F(BrindleSqlTest, EveryKindOfObjectLoadsAndItsDumpRestoresItThroughEitherClient) {
  // The same script fills the reference database through the server's client and database_ through
  // brindle-sql, so their facts must match.
  const std::string script = uniaccess::testing::EveryObjectKindScript();
  const std::string reference = ScratchDatabase("client");
  LoadWithClient(reference, script);
  const std::vector<std::string> expected = Facts(reference);
  // Guards the reference itself: if the script loaded only in part, the comparisons below would
  // compare against too little.
  ASSERT_EQ(uniaccess::testing::ObjectCounts(direct_, reference),
            "tables 4, views 3, routines 5, triggers 7, events 1");

  // The script is given as the program's one argument, as its source.
  const ProgramResult loaded = Sql({script});
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  EXPECT_EQ(loaded.err, "");
  EXPECT_TRUE(uniaccess::testing::SameFacts(Facts(database_), expected));

  const ProgramResult dump = Sql({"dump", database_});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_EQ(dump.err, "");
  // The last "\n-- Dump completed " must begin where the last line begins: rfind from size minus
  // two skips the final newline, so it finds the newline just before the final line.
  EXPECT_EQ(dump.out.rfind("\n-- Dump completed "), dump.out.rfind('\n', dump.out.size() - 2))
      << "the completion line is the last";
  const std::string dumpFile = temp_.File("dump.sql");
  WriteFile(dumpFile, dump.out);
  const std::string byClient = ScratchDatabase("byclient");
  LoadWithClient(byClient, dumpFile);
  // The dump is printed when the client's copy differs, to show which object was lost.
  EXPECT_TRUE(uniaccess::testing::SameFacts(Facts(byClient), expected)) << dump.out;
  const std::string byBrindle = ScratchDatabase("bybrindle");
  const ProgramResult load = Load(byBrindle, dump.out);
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_TRUE(uniaccess::testing::SameFacts(Facts(byBrindle), expected));

  // The server's own dump tool writes its blocks differently
  // ("/*!50003 CREATE*/ /*!50017 DEFINER=...*/ /*!50003 TRIGGER ... */;;"):
  // that loads too (without the event, which the tool cannot dump).
  const std::string theirs = ScratchDatabase("theirs");
  const ProgramResult theirLoad =
      Load(theirs, uniaccess::testing::DumpWithMariadbDump(server_, reference));
  ASSERT_EQ(theirLoad.exitCode, 0) << theirLoad.err;
  std::vector<std::string> withoutEvents = expected;
  // Drops each fact that starts with "event:"; rfind with a start of 0 tests only at the front of
  // the string.
  std::erase_if(withoutEvents,
                [](const std::string& fact) { return fact.rfind("event:", 0) == 0; });
  EXPECT_TRUE(uniaccess::testing::SameFacts(Facts(theirs), withoutEvents));
}

// "begin" and "end" are names the server takes for columns and parameters:
// they open no block, so each program ends at its ";" and the statements
// after it run; a DEFINER given as CURRENT_USER() keeps its body whole.
TEST_F(BrindleSqlTest, ProgramsWithColumnsCalledBeginAndCurrentUserDefinersLoadWhole) {
  // The trigger copies each row inserted into span into log. cu1 inserts two rows and the last
  // statement one more, so log gets 3 rows only if the whole BEGIN...END body of cu1 is kept and
  // both statements after it run.
  const std::string script =
      "CREATE TABLE span (begin INT, end INT);\n"
      "CREATE TABLE log (begin INT, end INT);\n"
      "CREATE TRIGGER span_ai AFTER INSERT ON span FOR EACH ROW INSERT INTO log (begin, end) "
      "VALUES (NEW.begin, NEW.end);\n"
      "CREATE PROCEDURE q1() SELECT begin FROM span;\n"
      "CREATE PROCEDURE q2(IN begin INT) SELECT begin;\n"
      "CREATE PROCEDURE q3() SELECT * FROM span WHERE begin < end;\n"
      "CREATE DEFINER=CURRENT_USER() PROCEDURE cu1() BEGIN INSERT INTO span VALUES (1, 2); "
      "INSERT INTO span VALUES (3, 4); END;\n"
      "CALL cu1();\n"
      "INSERT INTO span VALUES (5, 6);\n";
  const ProgramResult loaded = Sql({"-"}, script);
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  // Four routines (q1, q2, q3 and cu1) and the one trigger: each program must have ended at its
  // own ";".
  EXPECT_EQ(uniaccess::testing::ObjectCounts(direct_, database_),
            "tables 2, views 0, routines 4, triggers 1, events 0");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM log")[0][0], "3");
  // "-N" leaves out the header line; every row in span has begin below end, so all three come
  // back.
  EXPECT_EQ(Sql({"-N", "-e", "CALL q3()"}).out, "1\t2\n3\t4\n5\t6\n");
}

// Each option leaves out its kind of object and nothing else; a dump
// without DEFINER clauses still restores everything (as the loading
// account, the same one here).
TEST_F(BrindleSqlTest, DumpOptionsLeaveOutTriggersRoutinesEventsOrDefiners) {
  // Loaded with the server's client, so the dumps below are taken of a database brindle-sql did
  // not write.
  LoadWithClient(database_, uniaccess::testing::EveryObjectKindScript());
  const std::vector<std::string> expected = Facts(database_);
  // Counts occurrences by moving one byte past each find; each pattern used here starts with a
  // newline, so matches cannot overlap.
  auto count = [](const std::string& text, const std::string& what) {
    int found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++found;
    return found;
  };
  const struct {
    std::vector<std::string> options;
    // Expected DROP lines per kind: the schema's 5 routines split into 2 procedures and 3
    // functions.
    int triggers, procedures, functions, events;
    bool definers;
  } cases[] = {
      {{}, 7, 2, 3, 1, true},
      {{"--no-triggers"}, 0, 2, 3, 1, true},
      {{"--no-routines"}, 7, 0, 0, 1, true},
      {{"--no-events"}, 7, 2, 3, 0, true},
      {{"--no-definers"}, 7, 2, 3, 1, false},
      // One table: its triggers, nothing of the database's.
      {{"--table", "customer"}, 7, 0, 0, 0, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"dump"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(database_);
    // Only the first option names the case; for the single-table case that is "--table".
    const std::string trace = c.options.empty() ? "(defaults)" : c.options[0];
    SCOPED_TRACE(trace);
    const ProgramResult dump = Sql(arguments);
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(count(dump.out, "\nDROP TRIGGER IF EXISTS "), c.triggers);
    EXPECT_EQ(count(dump.out, "\nDROP PROCEDURE IF EXISTS "), c.procedures);
    EXPECT_EQ(count(dump.out, "\nDROP FUNCTION IF EXISTS "), c.functions);
    EXPECT_EQ(count(dump.out, "\nDROP EVENT IF EXISTS "), c.events);
    // Only whether any DEFINER clause is present is checked, not how many there are.
    EXPECT_EQ(count(dump.out, "DEFINER=") > 0, c.definers);
    // Only the full dump and the one without definers are restored; the others leave objects out
    // by design.
    if (c.options.empty() || c.options[0] == "--no-definers") {
      const std::string file = temp_.File("dump.sql");
      WriteFile(file, dump.out);
      // Each restore gets its own database; the dump file is rewritten on each pass.
      const std::string copy = ScratchDatabase(c.options.empty() ? "all" : "nodefiners");
      LoadWithClient(copy, file);
      EXPECT_TRUE(uniaccess::testing::SameFacts(Facts(copy), expected));
    }
  }
}

// A dump cut short (the server stopped, the disk filled) ends on a whole
// statement and would load part of the rows without a word.
TEST_F(BrindleSqlTest, ADumpWithoutItsCompletionLineLoadsWithAnErrorThatSaysSo) {
  // Three rows give the dump at least one INSERT INTO statement to cut after.
  Run("CREATE TABLE t (id INT PRIMARY KEY)");
  Run("INSERT INTO t VALUES (1), (2), (3)");
  const ProgramResult dump = Sql({"dump", database_});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  const std::size_t lastLine = dump.out.rfind("-- Dump completed ");
  ASSERT_NE(lastLine, std::string::npos) << dump.out;
  const std::size_t inserts = dump.out.find("INSERT INTO");
  ASSERT_NE(inserts, std::string::npos) << dump.out;
  // Keeps the dump up to the end of the first line holding "INSERT INTO"; the statement is whole,
  // but what follows it, the completion line included, is gone.
  const std::string cutAfterRows = dump.out.substr(0, dump.out.find('\n', inserts) + 1);
  // Keeps everything but the completion line, so only that line is missing.
  const std::string cutAtTheEnd = dump.out.substr(0, lastLine);
  for (const std::string& cut : {cutAfterRows, cutAtTheEnd}) {
    // The same name each pass; ScratchDatabase drops and re-creates it, so each cut is loaded into
    // an empty database.
    const std::string copy = ScratchDatabase("cut");
    const ProgramResult load = Load(copy, cut);
    EXPECT_EQ(load.exitCode, 1) << load.err;
    EXPECT_NE(load.err.find("incomplete dump"), std::string::npos) << load.err;
    // Run as a script, it is the same.
    const ProgramResult script = Sql({"-D", copy, "-"}, cut);
    EXPECT_EQ(script.exitCode, 1) << script.err;
    EXPECT_NE(script.err.find("incomplete dump"), std::string::npos) << script.err;
  }
  // The whole dump, completion line and all, loads with no error and no message.
  const ProgramResult whole = Load(ScratchDatabase("whole"), dump.out);
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
  // A script that is no dump needs no such line.
  const ProgramResult plain = Sql({"-"}, "/*  a note */\nSELECT 1;\n");
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
}

// A "/*" without its "*/" would take the rest of the script for a comment
// and end with exit code 0, the statements after it never run.
TEST_F(BrindleSqlTest, ACommentWithoutEndIsAnErrorNamingTheLineItBeginsOn) {
  Run("CREATE TABLE t (id INT)");
  // The comment opened on the second line is never closed, so the third and fourth inserts would
  // vanish into it.
  const std::string script =
      "INSERT INTO t VALUES (1);\n"
      "INSERT INTO t VALUES (2); /* the rest\n"
      "INSERT INTO t VALUES (3);\n"
      "INSERT INTO t VALUES (4);\n";
  const std::string file = temp_.File("unclosed.sql");
  WriteFile(file, script);
  // The script is passed as a file, so the error can name a line of it.
  const ProgramResult asScript = Sql({file});
  EXPECT_EQ(asScript.exitCode, 1);
  EXPECT_NE(asScript.err.find("line 2"), std::string::npos) << asScript.err;
  EXPECT_NE(asScript.err.find("no end"), std::string::npos) << asScript.err;
  // The two statements before the comment ran; the ones inside it did not.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM t")[0][0], "2");
  // The load subcommand reads the same file; its statements before the comment run again.
  const ProgramResult loaded = Sql({"load", database_, file});
  EXPECT_EQ(loaded.exitCode, 1);
  EXPECT_NE(loaded.err.find("line 2"), std::string::npos) << loaded.err;
  // Two rows from the script run and two from the load.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM t")[0][0], "4") << "the statements before it ran";
}

// A line break inside a literal is one byte however the SQL comes: from
// -e, a script on standard input, in any output format.
TEST_F(BrindleSqlTest, ALineBreakInsideALiteralStaysOneByte) {
  // In the C++ text "\n" is a real line break inside the SQL literals: the value 'a', newline, 'b'
  // is 3 bytes, hex 610A62.
  const std::string select = "SELECT LENGTH('a\nb') AS n, HEX('a\nb') AS h;";
  for (const char* format : {"tsv", "csv"}) {
    SCOPED_TRACE(format);
    const ProgramResult fromOption = Sql({"--format", format, "-e", select});
    ASSERT_EQ(fromOption.exitCode, 0) << fromOption.err;
    // With no -e and no script file, the statement is read from standard input.
    const ProgramResult fromScript = Sql({"--format", format}, select + "\n");
    ASSERT_EQ(fromScript.exitCode, 0) << fromScript.err;
    // TSV ends lines with "\n", CSV with "\r\n"; in both, the literal's line break stays one byte.
    const std::string expected =
        std::string(format) == "tsv" ? "n\th\n3\t610A62\n" : "n,h\r\n3,610A62\r\n";
    EXPECT_EQ(fromOption.out, expected);
    EXPECT_EQ(fromScript.out, expected);
  }
}

// An import of a file that is not there, and a dump of a table that is
// not there, say so and write nothing.
TEST_F(BrindleSqlTest, MissingFilesAndTablesAreSaidAndWriteNothing) {
  Run("CREATE TABLE present (id INT)");
  // Unlike a missing script, which gives exit code 2, an import whose data file is missing is a
  // failed command, exit code 1.
  const ProgramResult imported =
      Sql({"import", "--table", "present", database_, temp_.File("nowhere.csv")});
  EXPECT_EQ(imported.exitCode, 1);
  EXPECT_NE(imported.err.find("File not found: " + temp_.File("nowhere.csv")), std::string::npos)
      << imported.err;
  const ProgramResult dumped = Sql({"dump", "--table", "nosuch", database_});
  EXPECT_EQ(dumped.exitCode, 1);
  // Nothing at all on standard output, so a redirect does not leave a partial dump.
  EXPECT_EQ(dumped.out, "");
  EXPECT_NE(dumped.err.find("has no table nosuch"), std::string::npos) << dumped.err;
}

TEST_F(BrindleSqlTest, AnExportedTableImportsBackIntoAnEmptyCopy) {
  Run("CREATE TABLE src (id INT PRIMARY KEY, name VARCHAR(40) CHARACTER SET utf8mb4, "
      "amount DECIMAL(20,6))");
  // The rows hold a separator, a double quote, a NULL name and amount, a line break from the SQL
  // escape, a non-ASCII letter and a decimal with every digit used.
  Run("INSERT INTO src VALUES (1, 'a;b\"c', 1.5), (2, NULL, NULL), (3, 'x\\ny é', "
      "-12345678901234.123456)");
  Run("CREATE TABLE dst LIKE src");
  // The file's extension chooses the format for both export and import.
  for (const char* extension : {"csv", "xml"}) {
    SCOPED_TRACE(extension);
    // dst is emptied before each format, so the checksums compare one import against the source.
    Run("DELETE FROM dst");
    const std::string file = temp_.File(std::string("src.") + extension);
    const ProgramResult exported = Sql({"export", "--table", "src", database_, file});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const ProgramResult imported = Sql({"import", "--table", "dst", database_, file});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // CHECKSUM TABLE's second column is the checksum; equal checksums mean the same rows and
    // values.
    EXPECT_EQ(Query("CHECKSUM TABLE src")[0][1], Query("CHECKSUM TABLE dst")[0][1]);
    // To standard output the same bytes come out as in the file.
    const ProgramResult toOutput =
        Sql({"export", "--table", "src", "--format", extension, database_});
    ASSERT_EQ(toOutput.exitCode, 0) << toOutput.err;
    if (std::string(extension) == "csv") {
      EXPECT_EQ(toOutput.out, ReadFile(file));
    } else {
      // Only the title line names the file.
      EXPECT_EQ(toOutput.out.substr(toOutput.out.find("<TABLE>")),
                ReadFile(file).substr(ReadFile(file).find("<TABLE>")));
    }
  }
  // An extension that is neither csv nor xml is bad usage, exit code 2.
  EXPECT_EQ(Sql({"export", "--table", "src", database_, temp_.File("src.sql")}).exitCode, 2);
}

// The program's own CSV has a header line only when --csv-header asks for
// one, on export and import alike: a row that reads like the field names
// is a row.
TEST_F(BrindleSqlTest, ARowLikeTheFieldNamesIsARowOfTheProgramsOwnCsv) {
  Run("CREATE TABLE kv (k VARCHAR(10), v VARCHAR(10))");
  // The row ('k', 'v') reads exactly like the field names k and v.
  Run("INSERT INTO kv VALUES ('k', 'v'), ('a', 'b')");
  Run("CREATE TABLE kv2 LIKE kv");
  for (const std::vector<std::string>& header :
       {std::vector<std::string>{}, std::vector<std::string>{"--csv-header"}}) {
    SCOPED_TRACE(header.empty() ? "without a header" : "with a header");
    Run("DELETE FROM kv2");
    const std::string file = temp_.File("kv.csv");
    // Export and import get the same dialect and header options, so each file is read back as it
    // was written.
    std::vector<std::string> exportArguments = {"--csv-dialect", "brindle"};
    exportArguments.insert(exportArguments.end(), header.begin(), header.end());
    std::vector<std::string> importArguments = exportArguments;
    exportArguments.insert(exportArguments.end(), {"export", "--table", "kv", database_, file});
    importArguments.insert(importArguments.end(), {"import", "--table", "kv2", database_, file});
    const ProgramResult exported = Sql(exportArguments);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // With --csv-header the file starts with the unquoted names and separators "k;v;"; without it
    // the file starts with the first row, whose "k" is written quoted.
    EXPECT_EQ(ReadFile(file).substr(0, 4), header.empty() ? "\"k\";" : "k;v;");
    const ProgramResult imported = Sql(importArguments);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // Both rows come back each time: with a header the first line is the names, and without one it
    // is the row ('k', 'v').
    EXPECT_EQ(Query("SELECT k, v FROM kv2 ORDER BY k"),
              (std::vector<std::vector<std::string>>{{"a", "b"}, {"k", "v"}}));
  }
}

// A row the server refuses after the check let it through (a key met
// twice, at the end of a file of several batches) leaves a transactional
// table as it was, and no message says the other rows went in; a table that
// cannot roll back (MyISAM) keeps the rows before it, and the error says so.
TEST_F(BrindleSqlTest, ARowTheServerRefusesLeavesATransactionalTableAsItWas) {
  // 30000 rows of about 97 bytes each, near 2.9 MB, make several batches; the last line repeats
  // key 1, which only the server can refuse.
  std::string content = "id,note\r\n";
  for (int id = 1; id <= 30000; ++id) {
    content += std::to_string(id) + "," + std::string(90, 'n') + "\r\n";
    if (id == 15000) {
      // A row whose id is not a number, which the import's own check finds before anything is
      // sent.
      content += "x,bad\r\n";
    }
  }
  content += "1,twice\r\n";
  const std::string file = temp_.File("rows.csv");
  WriteFile(file, content);
  const struct {
    const char* engine;
    const char* badRows;
    const char* said;
  } cases[] = {
      {"InnoDB", "refuse", "Nothing was imported."},
      {"InnoDB", "skip", "Nothing was imported."},
      {"MyISAM", "refuse",
       "The rows before the failure were stored: the table is not "
       "transactional."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.engine) + " " + c.badRows);
    // A fresh table each pass, so nothing of an earlier pass counts.
    Run("DROP TABLE IF EXISTS target");
    Run(std::string("CREATE TABLE target (id INT PRIMARY KEY, note VARCHAR(100)) ENGINE=") +
        c.engine);
    // A row that is not in the file; it must survive every case.
    Run("INSERT INTO target VALUES (0, 'kept')");
    const bool skipping = std::string(c.badRows) == "skip";
    // The refused import is refused by the check already when the bad row
    // is in the file: without it, only the server finds the fault.
    if (!skipping) {
      std::string clean = content;
      // Removes the 7 bytes of "x,bad\r\n", leaving only the duplicate for the server to find.
      clean.erase(clean.find("x,bad\r\n"), 7);
      WriteFile(file, clean);
    } else {
      // The file holds the bad row again: skip must leave it out and still reach the server's
      // refusal.
      WriteFile(file, content);
    }
    const ProgramResult imported =
        Sql({"--bad-rows", c.badRows, "import", "--table", "target", database_, file});
    EXPECT_EQ(imported.exitCode, 1);
    EXPECT_NE(imported.err.find("Duplicate entry '1'"), std::string::npos) << imported.err;
    EXPECT_NE(imported.err.find(c.said), std::string::npos) << imported.err;
    // No message may claim that the other rows went in.
    EXPECT_EQ(imported.err.find("the others were imported"), std::string::npos) << imported.err;
    const int rows = std::stoi(Query("SELECT COUNT(*) FROM target")[0][0]);
    if (std::string(c.engine) == "InnoDB") {
      // Only the 'kept' row is left: the transaction was rolled back.
      EXPECT_EQ(rows, 1);
    } else {
      EXPECT_GT(rows, 1);
    }
    EXPECT_EQ(Query("SELECT note FROM target WHERE id = 0")[0][0], "kept");
  }
}

TEST_F(BrindleSqlTest, AProfileSavedByTheWindowConnectsWithThePasswordFromTheEnvironment) {
  // The profile has no password; it comes from BRINDLE_PASSWORD.
  ConnectionProfile profile;
  profile.description = "Test server, local";
  profile.host = server_.host;
  profile.port = server_.port;
  profile.user = server_.user;
  const std::string ini = temp_.File("Brindle.ini");
  // The file holds a new empty record and the built profile, as the window writes them.
  WriteProfileRecords(ini, {NewProfileRecord(), BuildProfileRecord(profile)});
  // The profile is chosen by its description, which contains a comma and spaces.
  const ProgramResult result = RunProgram({"--ini", ini, "--profile", "Test server, local", "-D",
                                           database_, "-e", "SELECT DATABASE(), CURRENT_USER()"},
                                          {}, PasswordEnvironment());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "DATABASE()\tCURRENT_USER()");
  // CURRENT_USER() gives user@host, so the row must show the database, a tab and the user followed
  // by "@".
  EXPECT_NE(result.out.find(database_ + "\t" + server_.user + "@"), std::string::npos);
  // The password never reached the settings file.
  EXPECT_EQ(ReadFile(ini).find(server_.password), std::string::npos);

  const ProgramResult missing = RunProgram({"--ini", ini, "--profile", "nobody", "-e", "SELECT 1"},
                                           {}, PasswordEnvironment());
  // An unknown profile name is bad usage, exit code 2, and the message names it.
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("nobody"), std::string::npos);
}

TEST_F(BrindleSqlTest, ProfilesAreReadFromTheWindowsSettingsInTheUsersConfigFolder) {
  ConnectionProfile profile;
  profile.description = "Config folder";
  profile.host = server_.host;
  profile.port = server_.port;
  profile.user = server_.user;
  // The file goes to brindle/Brindle.ini under the folder that XDG_CONFIG_HOME names.
  std::filesystem::create_directories(temp_.Path() / "config/brindle");
  WriteProfileRecords(temp_.File("config/brindle/Brindle.ini"),
                      {NewProfileRecord(), BuildProfileRecord(profile)});
  ChildProgram::Environment environment = PasswordEnvironment();
  // Added to the password variable, so that with no --ini option the program looks for the file
  // under this folder.
  environment.push_back({"XDG_CONFIG_HOME", temp_.File("config")});
  const ProgramResult result =
      RunProgram({"--profile", "Config folder", "-e", "SELECT 7"}, {}, environment);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The header line is the expression "7" itself, then the value 7.
  EXPECT_EQ(result.out, "7\n7\n");
}

// Waits until the program has printed "ready" (it is connected and runs
// the next statement), then reads its command line from /proc.
std::string CommandLineWhileRunning(ChildProgram& child) {
  // The statement printing "ready" has run; the one after it keeps the process alive while its
  // command line is read.
  EXPECT_TRUE(child.WaitForOutput("ready"));
  return testing::ProcessCommandLine(child.Pid());
}

TEST_F(BrindleSqlTest, APasswordNeverShowsInTheProcessList) {
  // SELECT SLEEP(1) holds the process for a second after "ready", long enough to read /proc.
  const std::vector<std::string> sql = {"-D", database_,        "-e", "SELECT 'ready'",
                                        "-e", "SELECT SLEEP(1)"};
  std::vector<std::string> arguments = Connection();
  arguments.insert(arguments.end(), sql.begin(), sql.end());
  {
    // From the environment.
    ChildProgram child(arguments, PasswordEnvironment());
    const std::string commandLine = CommandLineWhileRunning(child);
    // Shows the command line was read from the right process.
    EXPECT_NE(commandLine.find("brindle-sql"), std::string::npos);
    EXPECT_EQ(commandLine.find(server_.password), std::string::npos) << commandLine;
    EXPECT_EQ(child.Finish().exitCode, 0);
  }
  {
    // Typed at the prompt, on a terminal with echo off.
    std::vector<std::string> asking = arguments;
    asking.push_back("--password");
    // No password in the given environment; true makes the child run on a terminal, where it asks
    // for the password.
    ChildProgram child(asking, {}, true);
    ASSERT_TRUE(child.WaitForOutput("Enter password: "));
    child.Write(server_.password + "\n");
    const std::string commandLine = CommandLineWhileRunning(child);
    EXPECT_EQ(commandLine.find(server_.password), std::string::npos) << commandLine;
    const ProgramResult result = child.Finish();
    EXPECT_EQ(result.exitCode, 0) << result.out;
    // With echo off the typed password does not appear in the terminal output.
    EXPECT_EQ(result.out.find(server_.password), std::string::npos) << "echoed: " << result.out;
  }
  {
    // Given on the command line after all: blanked out of the listing.
    std::vector<std::string> given = arguments;
    given.push_back("--password=" + server_.password);
    ChildProgram child(given, {});
    const std::string commandLine = CommandLineWhileRunning(child);
    EXPECT_EQ(commandLine.find(server_.password), std::string::npos) << commandLine;
    // The value given on the command line is replaced in the listing by "xxx".
    EXPECT_NE(commandLine.find("--password=xxx"), std::string::npos) << commandLine;
    EXPECT_EQ(child.Finish().exitCode, 0);
  }
}

TEST_F(BrindleSqlTest, AnInteractiveSessionRunsMultiLineStatementsAndBackslashCommands) {
  Run("CREATE TABLE people (id INT PRIMARY KEY, name VARCHAR(20), KEY by_name (name))");
  Run("INSERT INTO people VALUES (1, 'Anna'), (2, 'Béla')");
  std::vector<std::string> arguments = Connection();
  arguments.insert(arguments.end(), {"-D", database_});
  // A terminal makes the session interactive, with prompts and query statistics.
  ChildProgram child(arguments, PasswordEnvironment(), true);
  ASSERT_TRUE(child.WaitForOutput("brindle> "));
  child.Write("SELECT name\n");
  // "-> " is the continuation prompt: the statement has no ";" yet.
  ASSERT_TRUE(child.WaitForOutput("-> "));
  child.Write("FROM people ORDER BY id;\n");
  ASSERT_TRUE(child.WaitForOutput("2 rows in set"));
  child.Write("\\dt\n");
  // "\dt" lists the tables.
  ASSERT_TRUE(child.WaitForOutput("| people |"));
  child.Write("\\di people\n");
  // "\di people" lists the table's indexes with their columns.
  ASSERT_TRUE(child.WaitForOutput("by_name (name)"));
  child.Write("\\d\n");
  // "\d" output includes a line starting with "| " and the database name.
  ASSERT_TRUE(child.WaitForOutput("| " + database_));
  // "\x" turns on vertical output, one "name: value" line per column, for the next query.
  child.Write("\\x\n");
  child.Write("SELECT * FROM people WHERE id = 2;\n");
  ASSERT_TRUE(child.WaitForOutput("name: Béla"));
  child.Write("SELECT * FROM nosuch;\n");
  // The error is shown and the session goes on.
  ASSERT_TRUE(child.WaitForOutput("nosuch"));
  child.Write("\\q\n");
  const ProgramResult result = child.Finish();
  EXPECT_EQ(result.exitCode, 0) << result.out;
  // The first query's table output is in the terminal output too.
  EXPECT_NE(result.out.find("| Anna |"), std::string::npos) << result.out;
}

TEST_F(BrindleSqlTest, AnUnfinishedStatementIsDroppedWhenTheTerminalInputEnds) {
  Run("CREATE TABLE people (id INT)");
  Run("INSERT INTO people VALUES (1), (2)");
  std::vector<std::string> arguments = Connection();
  arguments.insert(arguments.end(), {"-D", database_});
  ChildProgram child(arguments, PasswordEnvironment(), true);
  ASSERT_TRUE(child.WaitForOutput("brindle> "));
  child.Write("DELETE FROM people\n");
  ASSERT_TRUE(child.WaitForOutput("-> "));
  // Ctrl-D at the continuation prompt: the statement never got its ";".
  const ProgramResult result = child.Finish();
  EXPECT_EQ(result.exitCode, 0) << result.out;
  // The DELETE never ran: both rows are still there.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM people")[0][0], "2");
}

TEST(BrindleSqlProgram, HelpAndVersionNeedNoServer) {
  // Runs without the fixture's connection options or password.
  const ProgramResult help = RunProgram({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* topic : {"--profile", "--format", "--continue", "dump", "load", "export",
                            "import", "\\di TABLE", "BRINDLE_PASSWORD", "Exit codes"}) {
    EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
  }
  const ProgramResult version = RunProgram({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // The program reports "V 1.01".
  EXPECT_NE(version.out.find("V 1.01"), std::string::npos);
}

// A Kestrel database in a directory of its own (SQL mode 9).
class BrindleSqlKestrelTest : public ::testing::Test {
 protected:
  // The data directory must exist before the first run; directory_ is a path inside temp_, which
  // is declared first and so made first.
  void SetUp() override { std::filesystem::create_directories(directory_); }
  ProgramResult Sql(std::vector<std::string> arguments, const std::string& input = {}) const {
    // No connection options or password: the database lives in files under directory_.
    return RunProgram(WithMode(std::move(arguments)), input);
  }
  std::vector<std::string> WithMode(std::vector<std::string> arguments) const {
    // Prepended, so the mode and directory come before any test argument or subcommand.
    arguments.insert(arguments.begin(), {"--mode", "kestrel", "--dir", directory_});
    return arguments;
  }

  platform::testing::TempDirectory temp_;
  // Initialized from temp_, which relies on temp_ being declared above it.
  std::string directory_ = temp_.File("data");
};

TEST_F(BrindleSqlKestrelTest, AFreshDirectoryTakesATableAndItsDumpLoadsBackTheSame) {
  // No -D: the statements go to the default database, which the dump below names "KestrelTable".
  ASSERT_EQ(Sql({"-e",
                 "CREATE TABLE t (id INTEGER, name VARCHAR(30), ratio DOUBLE, born DATE, "
                 "PRIMARY KEY (id)); "
                 "INSERT INTO t VALUES (100000, 'a;b \"q\"', 0.123456, '2024-01-02'); "
                 "INSERT INTO t VALUES (2, NULL, NULL, NULL);"})
                .exitCode,
            0);
  const std::string select = "SELECT * FROM t ORDER BY id";
  const struct {
    const char* format;
    std::string out;
  } cases[] = {
      {"tsv",
       "id\tname\tratio\tborn\n2\t\\N\t\\N\t\\N\n"
       "100000\ta;b \"q\"\t0.123456\t2024-01-02\n"},
      {"json",
       "[\n{\"id\":2,\"name\":null,\"ratio\":null,\"born\":null},\n"
       "{\"id\":100000,\"name\":\"a;b \\\"q\\\"\",\"ratio\":0.123456,"
       "\"born\":\"2024-01-02\"}\n]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const ProgramResult result = Sql({"--format", c.format, "-e", select});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
  }
  // The dump text is kept in memory and fed to the load on standard input.
  const ProgramResult dump = Sql({"dump", "KestrelTable"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  ASSERT_EQ(Sql({"-e", "CREATE DATABASE copy"}).exitCode, 0);
  const ProgramResult load = Sql({"load", "copy"}, dump.out);
  ASSERT_EQ(load.exitCode, 0) << load.err << dump.out;
  const ProgramResult copied = Sql({"-D", "copy", "--format", "tsv", "-e", select});
  // The copy's TSV output must match the original's exactly.
  EXPECT_EQ(copied.out, cases[0].out) << dump.out;
  // The primary key came along: a second row with its key is refused.
  EXPECT_EQ(Sql({"-D", "copy", "-e", "INSERT INTO t (id) VALUES (2);"}).exitCode, 1);
}

// Under a file-size limit the save at the end fails like a full disk:
// reported, exit code 1, the old table file kept; the process is not ended
// by SIGXFSZ.
TEST_F(BrindleSqlKestrelTest, ASaveBeyondTheFileSizeLimitIsReportedNotFatal) {
  ASSERT_EQ(Sql({"-e", "CREATE TABLE big (s VARCHAR(200));"}).exitCode, 0);
  // One 190-byte row doubled seven times gives 128 rows, about 24 KB of text, well over the
  // 8192-byte limit.
  std::string sql = "INSERT INTO big (s) VALUES ('" + std::string(190, 'v') + "');\n";
  for (int i = 0; i < 7; ++i) {
    sql += "INSERT INTO big SELECT s FROM big;\n";
  }
  std::vector<std::string> arguments = WithMode({"-"});
  // prlimit runs brindle-sql under a file-size limit of 8192 bytes; the program's arguments follow
  // it.
  arguments.insert(arguments.begin(), {"--fsize=8192", BRINDLE_SQL_PROGRAM});
  const ProgramResult result = platform::testing::RunProgram("/usr/bin/prlimit", arguments, sql);
  // A process ended by a signal reports 128 plus the signal number, which the message shows.
  EXPECT_EQ(result.exitCode, 1) << "ended by signal " << result.exitCode - 128 << "\n"
                                << result.err;
  EXPECT_NE(result.err.find("could not be saved"), std::string::npos) << result.err;
  const ProgramResult count = Sql({"-e", "SELECT COUNT(*) AS total FROM big"});
  // The table made in the first run is still empty: its old file was kept.
  EXPECT_EQ(count.out, "total\n0\n") << count.err;
}

TEST_F(BrindleSqlKestrelTest, AnExportedTableImportsBackIntoAnEmptyCopy) {
  // The third row's literal holds a real line break.
  ASSERT_EQ(Sql({"-e",
                 "CREATE TABLE src (id INTEGER, name VARCHAR(30), ratio DOUBLE); "
                 "CREATE TABLE dst (id INTEGER, name VARCHAR(30), ratio DOUBLE); "
                 "INSERT INTO src VALUES (1, 'a;b \"q\"', 0.5); "
                 "INSERT INTO src VALUES (2, NULL, NULL); "
                 "INSERT INTO src VALUES (3, 'line\nbreak', -1.25);"})
                .exitCode,
            0);
  for (const char* extension : {"csv", "xml"}) {
    SCOPED_TRACE(extension);
    ASSERT_EQ(Sql({"-e", "DELETE FROM dst;"}).exitCode, 0);
    const std::string file = temp_.File(std::string("src.") + extension);
    const ProgramResult exported = Sql({"export", "--table", "src", "KestrelTable", file});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const ProgramResult imported = Sql({"import", "--table", "dst", "KestrelTable", file});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // The two tables' headerless outputs must be the same.
    EXPECT_EQ(Sql({"-N", "-e", "SELECT * FROM dst ORDER BY id"}).out,
              Sql({"-N", "-e", "SELECT * FROM src ORDER BY id"}).out);
  }
}

// As BrindleSqlTest.ARowLikeTheFieldNamesIsARowOfTheProgramsOwnCsv, in a
// Kestrel database.
TEST_F(BrindleSqlKestrelTest, ARowLikeTheFieldNamesIsARowOfTheProgramsOwnCsv) {
  ASSERT_EQ(Sql({"-e",
                 "CREATE TABLE kv (k VARCHAR(10), v VARCHAR(10)); "
                 "CREATE TABLE kv2 (k VARCHAR(10), v VARCHAR(10)); "
                 "INSERT INTO kv VALUES ('k', 'v'); INSERT INTO kv VALUES ('a', 'b');"})
                .exitCode,
            0);
  for (const std::vector<std::string>& header :
       {std::vector<std::string>{}, std::vector<std::string>{"--csv-header"}}) {
    SCOPED_TRACE(header.empty() ? "without a header" : "with a header");
    ASSERT_EQ(Sql({"-e", "DELETE FROM kv2;"}).exitCode, 0);
    const std::string file = temp_.File("kv.csv");
    std::vector<std::string> exportArguments = {"--csv-dialect", "brindle"};
    exportArguments.insert(exportArguments.end(), header.begin(), header.end());
    std::vector<std::string> importArguments = exportArguments;
    exportArguments.insert(exportArguments.end(),
                           {"export", "--table", "kv", "KestrelTable", file});
    importArguments.insert(importArguments.end(),
                           {"import", "--table", "kv2", "KestrelTable", file});
    const ProgramResult exported = Sql(exportArguments);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const ProgramResult imported = Sql(importArguments);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(Sql({"-N", "-e", "SELECT k, v FROM kv2 ORDER BY k;"}).out, "a\tb\nk\tv\n");
  }
}

// Names keep the case they are written in (a name that ends a keyword is
// no keyword), numbers their negative exponents, literals their line
// breaks; COMMIT, BEGIN and ROLLBACK run bare; a transaction left open at
// the end is said and fails the run.
TEST_F(BrindleSqlKestrelTest, NamesNumbersAndTransactionsAsWritten) {
  // The column "ate" is the end of the words CREATE and UPDATE; the second insert has a "#"
  // comment before its closing ")".
  ASSERT_EQ(Sql({"-e",
                 "CREATE TABLE t (p INTEGER, ate VARCHAR(5), k DOUBLE); "
                 "INSERT INTO t VALUES (1, 'a\nb', 1e-3); -- a comment\n"
                 "INSERT INTO t VALUES (2, 'x', 1E-4 # another\n);"})
                .exitCode,
            0);
  // Each table is a file ending in ".smt" in its database's directory.
  EXPECT_TRUE(std::filesystem::exists(directory_ + "/KestrelTable/t.smt"));
  // TSV writes the line break as "\n", while LENGTH still counts 3; 1e-3 comes back as 0.001 and
  // 1E-4 as written.
  EXPECT_EQ(Sql({"-e", "SELECT p, ate, LENGTH(ate) AS len, k FROM t ORDER BY p;"}).out,
            "p\tate\tlen\tk\n1\ta\\nb\t3\t0.001\n2\tx\t1\t1E-4\n");

  const ProgramResult bare =
      Sql({"-e", "BEGIN; COMMIT; ROLLBACK; BEGIN; INSERT INTO t VALUES (3, 'y', 0); COMMIT;"});
  EXPECT_EQ(bare.exitCode, 0) << bare.err;
  // The transaction opened here is never committed.
  const ProgramResult open = Sql({"-e", "BEGIN; INSERT INTO t VALUES (4, 'z', 0);"});
  EXPECT_EQ(open.exitCode, 1);
  EXPECT_NE(open.err.find("a transaction was still open"), std::string::npos) << open.err;
  // Row 4 was not stored.
  EXPECT_EQ(Sql({"-N", "-e", "SELECT p FROM t ORDER BY p;"}).out, "1\n2\n3\n");
}

// Kestrel's IF has no END IF: the statement after it is cut at its ";"
// and the rest of the script runs on.
TEST_F(BrindleSqlKestrelTest, AnIfEndsAtItsSemicolon) {
  const ProgramResult result =
      Sql({"--continue", "-e", "IF 1 = 1 SELECT 1; SELECT 'second' AS s; SELECT 'third' AS t;"});
  EXPECT_NE(result.out.find("s\nsecond\n"), std::string::npos) << result.out << result.err;
  EXPECT_NE(result.out.find("t\nthird\n"), std::string::npos) << result.out << result.err;
}

// A database named with -D that is not there is refused unless its
// creation is asked for: a typo makes no empty database.
TEST_F(BrindleSqlKestrelTest, AnUnknownDatabaseIsMadeOnlyWhenAskedFor) {
  // Without --create-database an unknown name is a connection failure, exit code 2.
  const ProgramResult typo = Sql({"-D", "typo", "-e", "SELECT 1;"});
  EXPECT_EQ(typo.exitCode, 2);
  EXPECT_NE(typo.err.find("Unknown database 'typo'"), std::string::npos) << typo.err;
  EXPECT_FALSE(std::filesystem::exists(directory_ + "/typo"));
  const ProgramResult made =
      Sql({"--create-database", "-D", "fresh", "-e", "CREATE TABLE t (id INTEGER);"});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  // The new database is a directory holding the table's file.
  EXPECT_TRUE(std::filesystem::exists(directory_ + "/fresh/t.smt"));
}

// A CSV import refuses bad rows, naming their lines, and stores nothing;
// with --bad-rows skip it stores the others and still lists them (exit
// code 1: not everything went in).
TEST_F(BrindleSqlKestrelTest, BadRowsRefuseTheImportOrAreSkipped) {
  ASSERT_EQ(Sql({"-e", "CREATE TABLE people (id INTEGER, name VARCHAR(5));"}).exitCode, 0);
  const std::string file = temp_.File("people.csv");
  // The file's lines are: 1 the header, 2 a good row, 3 an id that is not a number, 4 a name over
  // VARCHAR(5), 5 an empty name and 6 one value only.
  WriteFile(file, "id,name\r\n1,ann\r\nx,bob\r\n3,toolong\r\n4,\r\n5\r\n");
  const std::string listed =
      "line 3: id: not a whole number: 'x'\n"
      "line 4: name: longer than the field's bytes: 'toolong'\n"
      "line 6: 1 values for 2 columns\n";
  // Without --bad-rows the default refuses the whole import.
  const ProgramResult refused = Sql({"import", "--table", "people", "KestrelTable", file});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find(listed + "Nothing was imported."), std::string::npos) << refused.err;
  // Refused means nothing stored, not even the good rows.
  EXPECT_EQ(Sql({"-N", "-e", "SELECT COUNT(*) FROM people;"}).out, "0\n");

  const ProgramResult skipped =
      Sql({"--bad-rows", "skip", "import", "--table", "people", "KestrelTable", file});
  EXPECT_EQ(skipped.exitCode, 1);
  EXPECT_NE(skipped.err.find(listed + "These rows were left out"), std::string::npos)
      << skipped.err;
  // The empty name is stored as NULL, shown as "\N".
  EXPECT_EQ(Sql({"-N", "-e", "SELECT id, name FROM people ORDER BY id;"}).out, "1\tann\n4\t\\N\n");
  EXPECT_EQ(
      Sql({"--bad-rows", "some", "import", "--table", "people", "KestrelTable", file}).exitCode, 2);
}

TEST_F(BrindleSqlKestrelTest, TablesThatCannotBeSavedAtTheEndFailTheRun) {
  ASSERT_EQ(Sql({"-e", "CREATE TABLE t (id INTEGER);"}).exitCode, 0);
  // The child reads its statements from standard input and stays alive until Finish.
  ChildProgram child(WithMode({"-"}), {});
  child.Write("INSERT INTO t VALUES (1);\nSELECT 'ready' AS x FROM t;\n");
  // The insert ran before the directory is swapped.
  ASSERT_TRUE(child.WaitForOutput("ready"));
  // The engine writes its tables as the connection closes; the database's
  // directory has given way to a file by then.
  const std::string database = directory_ + "/KestrelTable";
  // The database's directory is moved away and a plain file takes its name, so the save at close
  // cannot write there.
  std::filesystem::rename(database, directory_ + "/moved");
  WriteFile(database, "not a directory");
  const ProgramResult result = child.Finish();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("could not be saved"), std::string::npos) << result.err;
}

TEST(BrindleSqlProgram, APasswordGivenAsDashPIsNeverSaidBack) {
  // The password is glued to -p; the unknown option makes the run fail at once.
  const ProgramResult result = RunProgram({"-psecret99", "--bogus"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("--bogus"), std::string::npos) << result.err;
  // The error names the bad option, never the password.
  EXPECT_EQ(result.err.find("secret99"), std::string::npos) << result.err;
}

TEST(BrindleSqlProgram, AModeWithoutABackendIsRefusedAsAConnectionFailure) {
  // The mode is given in the "/SQLMOD:" form.
  const ProgramResult result = RunProgram({"/SQLMOD:1", "-e", "SELECT 1"});
  EXPECT_EQ(result.exitCode, 2);
  // The message names the mode by its number and the name InterBase; with no backend, the exit
  // code is the same as for a failed connection.
  EXPECT_NE(result.err.find("No database backend is available for the SQL mode 1 (InterBase)"),
            std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace app::cli
