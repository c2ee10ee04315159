// A table of values that files and dumps find hard to carry (NUL, CR, LF,
// CR LF, tab, quotes, the separators, "<&>", bytes that are not UTF-8,
// 1e-300, 1e300, 1E-4, the BIGINT limits, 30-digit decimals, dates at their
// extremes, times with fractions) goes out through brindle-sql as standard
// CSV, the program's own CSV, XML and a dump, for MySQL and Kestrel. Each
// file is read by Python's csv and xml modules, which must find the values
// stored, and each comes back into an empty copy of the table equal byte
// for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/tests/child_program.h"
#include "app/cli/tests/hex_text.h"
#include "platform/testing/temp_directory.h"
#include "uniaccess/testing/mysql_test_server.h"

namespace app::cli {
namespace {

using testing::Hex;
using testing::ProgramResult;
using testing::RunProgram;

// Reads an exported file and prints each row's values hex-encoded ("~" for
// NULL) in canonical forms: integers as int, decimals as a normalized
// Decimal, doubles as repr(float), date-times as datetime.isoformat(" "),
// texts and bytes as the bytes they stand for. A text byte that is not
// UTF-8 is kept as it is (surrogateescape). Python 3.11's csv module does
// not tell an empty quoted value from an empty one: both print as NULL.
constexpr const char* kReader = R"PY(
import base64, csv, datetime, decimal, sys
import xml.etree.ElementTree as ET

fmt, path, columns, kinds = sys.argv[1], sys.argv[2], sys.argv[3].split(","), sys.argv[4].split(",")
decimal.getcontext().prec = 100

def raw(text):
    return text.encode("utf-8", "surrogateescape")

def canonical(value, kind):
    if value is None:
        return None
    text = value.decode("utf-8", "surrogateescape")
    if kind == "i":
        return str(int(text.strip())).encode()
    if kind == "d":
        return format(decimal.Decimal(text.strip()).normalize(), "f").encode()
    if kind == "f":
        return repr(float(text.strip())).encode()
    if kind == "t":
        return datetime.datetime.fromisoformat(text.strip()).isoformat(" ").encode()
    return value

rows = []
if fmt in ("csv", "brindle-csv"):
    with open(path, newline="", encoding="utf-8", errors="surrogateescape") as f:
        lines = list(csv.reader(f, delimiter="," if fmt == "csv" else ";"))
    if fmt == "csv":
        assert lines[0] == columns, lines[0]
        lines = lines[1:]
    for line in lines:
        if fmt == "brindle-csv":
            assert line[-1] == "", "every value ends with the separator"
            line = line[:-1]
        assert len(line) == len(columns), line
        row = []
        for value, kind in zip(line, kinds):
            if value == "":
                row.append(None)
            elif kind == "b" and fmt == "csv":
                assert value.startswith("\\x"), value
                row.append(bytes.fromhex(value[2:]))
            else:
                row.append(raw(value))
        rows.append(row)
elif fmt == "xml":
    table = ET.parse(path).getroot()
    names = [td.text for td in table.find("TH").findall("TD")]
    assert names == columns, names
    for tr in table.findall("TR"):
        row = []
        for td in tr.findall("TD"):
            if td.get("null") == "1":
                row.append(None)
            elif td.get("base64") == "1":
                row.append(base64.b64decode(td.text or ""))
            else:
                row.append((td.text or "").encode("utf-8"))
        rows.append(row)

for row in rows:
    values = [canonical(v, k) for v, k in zip(row, kinds)]
    print(" ".join("~" if v is None else v.hex() for v in values))
)PY";

using Row = std::vector<std::optional<std::string>>;

// One way out and back in: the reader's name for the file's format, and
// brindle-sql's options for it.
struct FileFormat {
  const char* reader;
  const char* extension;
  std::vector<std::string> options;
};

const FileFormat kFormats[] = {
    {"csv", "csv", {}},
    {"brindle-csv", "csv", {"--csv-dialect", "brindle"}},
    {"xml", "xml", {}},
};

// What the reader prints for the rows of a table whose columns are of
// these kinds. An empty value reads as NULL from a CSV file, except the
// standard dialect's empty bytes ("\x").
std::string ExpectedLines(const std::vector<Row>& rows, const std::string& format,
                          const std::string& kinds) {
  std::string lines;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      const std::optional<std::string>& value = row[column];
      const bool bytes = kinds[column * 2] == 'b';
      const bool emptyIsNull = format == "brindle-csv" || (format == "csv" && !bytes);
      const bool null = !value || (value->empty() && emptyIsNull);
      line += (line.empty() ? "" : " ") + (null ? std::string("~") : Hex(*value));
    }
    lines += line + "\n";
  }
  return lines;
}

class HardValues {
 public:
  // The rows the reader finds in the file, one line each.
  std::string Read(const std::string& format, const std::string& file, const std::string& columns,
                   const std::string& kinds) {
    const std::string reader = temp_.File("reader.py");
    platform::testing::WriteFileBytes(reader, kReader);
    const std::string output = temp_.File("read.txt");
    const std::string command = "python3 " + reader + " " + format + " " + file + " " + columns +
                                " " + kinds + " > " + output + " 2>&1";
    const int exitCode = std::system(command.c_str());
    const std::string read = platform::testing::ReadFileBytes(output);
    EXPECT_EQ(exitCode, 0) << read;
    return read;
  }
  std::string File(const std::string& name) const { return temp_.File(name); }

 private:
  platform::testing::TempDirectory temp_;
};

class HardValuesMysqlTest : public uniaccess::testing::MysqlTest {
 protected:
  ProgramResult Sql(std::vector<std::string> arguments) const {
    std::vector<std::string> all = {"--host",     server_.host, "--port",
                                    server_.port, "--user",     server_.user};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(all, {}, {{"BRINDLE_PASSWORD", server_.password}});
  }
  // Every column of a table as the server's exact texts (HEX for texts and
  // bytes), row by row.
  std::vector<std::vector<std::string>> Exact(const std::string& table) {
    return Query("SELECT id, HEX(txt), HEX(bin), dbl, big, dec30, d, dt, tm FROM " + table +
                 " ORDER BY id");
  }

  HardValues hard_;
};

constexpr const char* kMysqlColumns = "id,txt,bin,dbl,big,dec30,d,dt,tm";
constexpr const char* kMysqlKinds = "i,s,b,f,i,d,t,t,s";

TEST_F(HardValuesMysqlTest, EveryFileAndTheDumpGiveBackEveryValue) {
  Run("CREATE TABLE hard (id INT PRIMARY KEY, txt VARCHAR(100) CHARACTER SET utf8mb4, "
      "bin VARBINARY(20), dbl DOUBLE, big BIGINT, dec30 DECIMAL(30,10), d DATE, "
      "dt DATETIME(3), tm TIME(3))");
  Run("INSERT INTO hard VALUES "
      "(1, CONCAT('a', CHAR(0), 'nul'), X'FF00FE80', 1e-300, 9223372036854775807, "
      "12345678901234567890.1234567891, '1000-01-01', '1000-01-01 00:00:00.000', '23:59:59.500'),"
      "(2, CONCAT('cr', CHAR(13), 'lf', CHAR(10), 'crlf', CHAR(13, 10), 'tab', CHAR(9), 'end'), "
      "X'C3', 1e300, -9223372036854775808, -99999999999999999999.9999999999, '9999-12-31', "
      "'9999-12-31 23:59:59.999', '00:00:00.001'),"
      "(3, 'q\"uo''te;comma,<&>', X'', 0.0001, 0, 0.0000000001, '2024-02-29', "
      "'2024-02-29 12:00:00.500', '-838:59:59.000'),"
      "(4, '', NULL, 1e-4, 1, 0, NULL, NULL, '838:59:59.000'),"
      "(5, NULL, X'5C783431', 2.2250738585072014e-308, -1, -0.5, '1970-01-01', NULL, NULL),"
      "(6, ' lead, trail ', X'0D0A', -1.5, 42, 1, '2000-01-01', '1970-01-01 00:00:00.001', "
      "'12:34:56.789')");
  Run("CREATE TABLE back LIKE hard");
  const std::vector<Row> rows = {
      {"1", std::string("a\0nul", 5), std::string("\xff\x00\xfe\x80", 4), "1e-300",
       "9223372036854775807", "12345678901234567890.1234567891", "1000-01-01 00:00:00",
       "1000-01-01 00:00:00", "23:59:59.500"},
      {"2", "cr\rlf\ncrlf\r\ntab\tend", "\xc3", "1e+300", "-9223372036854775808",
       "-99999999999999999999.9999999999", "9999-12-31 00:00:00", "9999-12-31 23:59:59.999000",
       "00:00:00.001"},
      {"3", "q\"uo'te;comma,<&>", "", "0.0001", "0", "0.0000000001", "2024-02-29 00:00:00",
       "2024-02-29 12:00:00.500000", "-838:59:59.000"},
      {"4", "", std::nullopt, "0.0001", "1", "0", std::nullopt, std::nullopt, "838:59:59.000"},
      {"5", std::nullopt, "\\x41", "2.2250738585072014e-308", "-1", "-0.5", "1970-01-01 00:00:00",
       std::nullopt, std::nullopt},
      {"6", " lead, trail ", "\r\n", "-1.5", "42", "1", "2000-01-01 00:00:00",
       "1970-01-01 00:00:00.001000", "12:34:56.789"},
  };
  const auto stored = Exact("hard");
  for (const FileFormat& format : kFormats) {
    SCOPED_TRACE(format.reader);
    const std::string file = hard_.File(std::string("hard.") + format.extension);
    std::vector<std::string> exportArguments = format.options;
    exportArguments.insert(exportArguments.end(), {"export", "--table", "hard", database_, file});
    const ProgramResult exported = Sql(exportArguments);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(hard_.Read(format.reader, file, kMysqlColumns, kMysqlKinds),
              ExpectedLines(rows, format.reader, kMysqlKinds));

    Run("DELETE FROM back");
    std::vector<std::string> importArguments = format.options;
    importArguments.insert(importArguments.end(), {"import", "--table", "back", database_, file});
    const ProgramResult imported = Sql(importArguments);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(Exact("back"), stored);
  }

  // The dump re-creates the table it names.
  const ProgramResult dump = Sql({"dump", "--table", "hard", database_});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  const std::string dumpFile = hard_.File("hard.sql");
  platform::testing::WriteFileBytes(dumpFile, dump.out);
  Run("RENAME TABLE hard TO original");
  const ProgramResult loaded = Sql({"load", database_, dumpFile});
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  EXPECT_EQ(Exact("hard"), stored);
}

// Kestrel keeps texts as the engine stores them: a NUL ends a text and an
// empty text is NULL, so NUL bytes and empty values travel in the BLOB
// column here. It has no exact decimal type.
class HardValuesKestrelTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(directory_); }
  ProgramResult Sql(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"--mode", "kestrel", "--dir", directory_});
    return RunProgram(arguments);
  }
  std::string Rows(const std::string& database, const std::string& table) const {
    const ProgramResult rows = Sql({"-D", database, "-e", "SELECT * FROM " + table + ";"});
    EXPECT_EQ(rows.exitCode, 0) << rows.err;
    return rows.out;
  }

  HardValues hard_;
  std::string directory_ = hard_.File("data");
};

constexpr const char* kKestrelColumns = "id,txt,bin,dbl,big,d,dt,tm";
constexpr const char* kKestrelKinds = "i,s,b,f,i,t,t,s";

TEST_F(HardValuesKestrelTest, EveryFileAndTheDumpGiveBackEveryValue) {
  const std::string columns =
      "(id INTEGER, txt VARCHAR(100), bin BLOB, dbl DOUBLE, big LARGEINT, d DATE, "
      "dt TIMESTAMP, tm TIME);";
  const ProgramResult created =
      Sql({"--create-database", "-D", "k", "-e",
           "CREATE TABLE hard " + columns + " CREATE TABLE back " + columns +
               "INSERT INTO hard VALUES (1, 'cr\rlf\ncrlf\r\ntab\tend', TOBLOB('FF00FE80', HEX), "
               "1E-300, 9223372036854775807, '0001-01-01', '0001-01-01 00:00:00', '23:59:59.500');"
               "INSERT INTO hard VALUES (2, 'q\"uo''te;comma,<&>', TOBLOB('0D0A00', HEX), 1E300, "
               "-9223372036854775807 - 1, '9999-12-31', '9999-12-31 23:59:59.999', '00:00:00.001');"
               "INSERT INTO hard VALUES (3, ' lead, trail ', TOBLOB('5C783431', HEX), -0E0, 0, "
               "'2024-02-29', '2024-02-29 12:00:00.500', '00:00:00');"
               "INSERT INTO hard VALUES (4, NULL, NULL, 1E-4, -1, NULL, NULL, NULL);"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  const std::vector<Row> rows = {
      {"1", "cr\rlf\ncrlf\r\ntab\tend", std::string("\xff\x00\xfe\x80", 4), "1e-300",
       "9223372036854775807", "0001-01-01 00:00:00", "0001-01-01 00:00:00", "23:59:59.500"},
      {"2", "q\"uo'te;comma,<&>", std::string("\r\n\0", 3), "1e+300", "-9223372036854775808",
       "9999-12-31 00:00:00", "9999-12-31 23:59:59.999000", "00:00:00.001"},
      {"3", " lead, trail ", "\\x41", "-0.0", "0", "2024-02-29 00:00:00",
       "2024-02-29 12:00:00.500000", "00:00:00"},
      {"4", std::nullopt, std::nullopt, "0.0001", "-1", std::nullopt, std::nullopt, std::nullopt},
  };
  const std::string stored = Rows("k", "hard ORDER BY id");
  for (const FileFormat& format : kFormats) {
    SCOPED_TRACE(format.reader);
    const std::string file = hard_.File(std::string("hard.") + format.extension);
    std::vector<std::string> exportArguments = format.options;
    exportArguments.insert(exportArguments.end(), {"export", "--table", "hard", "k", file});
    const ProgramResult exported = Sql(exportArguments);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(hard_.Read(format.reader, file, kKestrelColumns, kKestrelKinds),
              ExpectedLines(rows, format.reader, kKestrelKinds));

    ASSERT_EQ(Sql({"-D", "k", "-e", "DELETE FROM back;"}).exitCode, 0);
    std::vector<std::string> importArguments = format.options;
    importArguments.insert(importArguments.end(), {"import", "--table", "back", "k", file});
    const ProgramResult imported = Sql(importArguments);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(Rows("k", "back ORDER BY id"), stored);
  }

  const ProgramResult dump = Sql({"dump", "--table", "hard", "k"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  const std::string dumpFile = hard_.File("hard.sql");
  platform::testing::WriteFileBytes(dumpFile, dump.out);
  const ProgramResult loaded = Sql({"--create-database", "load", "copy", dumpFile});
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  EXPECT_EQ(Rows("copy", "hard ORDER BY id"), stored);
}

}  // namespace
}  // namespace app::cli
