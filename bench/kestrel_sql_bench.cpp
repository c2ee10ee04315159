// The engine's SQL beside SQLite (":memory:"): nine workloads over the same
// rows and, where Kestrel runs the statement, the same SQL text, each
// statement handed to the engine as text (Kestrel's statement processor,
// SQLite's prepare and step). Every workload's result is checksummed on
// both engines; a line shows the median of five runs after a warm-up, for
// Kestrel and SQLite, and their ratio (Kestrel time / SQLite time).
//
// The bulk load and the updates and deletes run as SQL text on both engines
// too: one INSERT ... VALUES per row, UPDATE ... WHERE ID = n and DELETE ...
// WHERE ID = n, each workload inside one transaction. Only the untimed setup
// (creating and filling the tables the queries read) goes through the table
// component on the Kestrel side.
//
// KESTREL_SQL_BENCH_SCALE divides every count (for a quick look); the
// figures to quote come from a run without it. KESTREL_SQL_BENCH_ONLY picks
// workloads by a part of their name. Prints figures only.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrel/components/kestrel_table.h"
#include "kestrel/sql/statements/sql_processor.h"
#include "kestrel/storage/cursors/cursor.h"

namespace {

using kestrel::TKestrelLocalCursor;
using kestrel::TKestrelNavigationResult;
using kestrel::TKestrelStorageType;
using kestrel::TKestrelTable;
using kestrel::TKestrelVariant;

constexpr int kRuns = 5;

int Scale() {
  const char* text = std::getenv("KESTREL_SQL_BENCH_SCALE");
  const int scale = text != nullptr ? std::atoi(text) : 1;
  return scale > 0 ? scale : 1;
}

const int kRows = 1000000 / Scale();
const int kLookups = 200000 / Scale();
const int kRanges = 20000 / Scale();
const int kChangeRows = 200000 / Scale();
const int kChanges = 100000 / Scale();
constexpr int kGroups = 1000;

// Row i of the big table: ID i (primary key), K a permutation of the IDs
// (secondary index), GRP i mod 1000, VAL distinct halves, NAME a short word.
int64_t KeyOf(int i) {
  return (static_cast<int64_t>(i) * 7919) % kRows;
}
double ValOf(int i) {
  return static_cast<double>((static_cast<int64_t>(i) * 104729) % kRows) + 0.5;
}
std::string NameOf(int i) {
  return "n" + std::to_string(i % 9973);
}

// The checksum both engines' rows go into: integers and doubles by their
// value in hundredths, text by its length and first byte.
struct Checksum {
  int64_t sum = 0;
  int64_t rows = 0;
  void Number(double value) { sum += std::llround(value * 100); }
  void Text(const std::string& text) {
    sum += static_cast<int64_t>(text.size()) * 31 + (text.empty() ? 0 : text[0]);
  }
  bool operator==(const Checksum& other) const { return sum == other.sum && rows == other.rows; }
};

// ---- Kestrel: statements through the statement processor.

void KestrelRows(const std::string& sql, Checksum& checksum) {
  kestrel::TKestrelLocalSQLProcessor processor("", "", false, true);
  processor.Parse(sql);
  processor.Execute(true);
  bool readOnly = true;
  std::unique_ptr<TKestrelLocalCursor> cursor = processor.ResultCursor(readOnly);
  if (cursor == nullptr) {
    return;
  }
  const std::vector<int> projection = cursor->Projection();
  TKestrelVariant value;
  for (TKestrelNavigationResult found = cursor->First(); found == TKestrelNavigationResult::kFound;
       found = cursor->Next()) {
    ++checksum.rows;
    for (int fieldNo : projection) {
      value = cursor->FieldValue(fieldNo);
      if (value.IsNull()) {
        continue;
      }
      const TKestrelStorageType type = value.DataType();
      if (type == TKestrelStorageType::kString || type == TKestrelStorageType::kChar) {
        checksum.Text(value.AsString());
      } else {
        checksum.Number(value.AsDouble());
      }
    }
  }
  cursor->CloseTable();
}

// A statement without a result (INSERT, UPDATE, DELETE, transactions).
void KestrelExec(const std::string& sql) {
  kestrel::TKestrelLocalSQLProcessor processor("", "", false, true);
  processor.Parse(sql);
  processor.Execute(false);
}

// ---- SQLite: the same text through prepare and step.

sqlite3* lite = nullptr;

void LiteExec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error != nullptr ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(sql + ": " + message);
  }
}

void LiteRows(const std::string& sql, Checksum& checksum) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(lite, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(lite));
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++checksum.rows;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_NULL:
          break;
        case SQLITE_TEXT:
          checksum.Text(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
          break;
        default:
          checksum.Number(sqlite3_column_double(statement, c));
      }
    }
  }
  sqlite3_finalize(statement);
}

// ---- tables

void DropKestrel(const std::string& name) {
  TKestrelTable table;
  table.SetTableName(name);
  if (table.Exists()) {
    table.DeleteTable();
  }
}

// The big table's shape on Kestrel, with a unique index on ID and one on K.
void CreateKestrelBig(const std::string& name, bool secondaryIndex) {
  DropKestrel(name);
  TKestrelTable table;
  table.SetTableName(name);
  table.FieldDefs().Add("ID", dataset::TFieldType::ftInteger, 0, true);
  table.FieldDefs().Add("K", dataset::TFieldType::ftInteger);
  table.FieldDefs().Add("GRP", dataset::TFieldType::ftInteger);
  table.FieldDefs().Add("VAL", dataset::TFieldType::ftFloat);
  table.FieldDefs().Add("NAME", dataset::TFieldType::ftString, 16);
  table.IndexDefs().Add(
      name + "_PK", "ID",
      dataset::TIndexOptions(static_cast<uint8_t>(dataset::TIndexOption::ixUnique)));
  if (secondaryIndex) {
    table.IndexDefs().Add(name + "_K", "K", 0);
  }
  table.CreateTable();
}

std::string LiteBigTable(const std::string& name, bool secondaryIndex) {
  std::string sql = "DROP TABLE IF EXISTS " + name + "; CREATE TABLE " + name +
                    " (ID INTEGER PRIMARY KEY, K INTEGER, GRP INTEGER, VAL REAL, NAME TEXT);";
  if (secondaryIndex) {
    sql += "CREATE INDEX " + name + "_K ON " + name + " (K);";
  }
  return sql;
}

void FillKestrel(const std::string& name, int rows) {
  TKestrelTable table;
  table.SetTableName(name);
  table.Open();
  for (int i = 0; i < rows; ++i) {
    table.AppendRecord({dataset::Variant::FromInteger(i),
                        dataset::Variant::FromInteger(static_cast<int32_t>(KeyOf(i))),
                        dataset::Variant::FromInteger(i % kGroups),
                        dataset::Variant::FromDouble(ValOf(i)),
                        dataset::Variant::FromString(NameOf(i))});
  }
  table.Close();
}

std::string InsertText(const std::string& name, int i) {
  char text[160];
  std::snprintf(text, sizeof text, "INSERT INTO %s VALUES (%d, %lld, %d, %.1f, '%s')", name.c_str(),
                i, static_cast<long long>(KeyOf(i)), i % kGroups, ValOf(i), NameOf(i).c_str());
  return text;
}

void FillLite(const std::string& name, int rows) {
  LiteExec("BEGIN");
  for (int i = 0; i < rows; ++i) {
    LiteExec(InsertText(name, i));
  }
  LiteExec("COMMIT");
}

// ---- timing

struct Result {
  double seconds = 0;
  Checksum checksum;
};

// Median of kRuns after a warm-up; setup runs before each, untimed.
Result Measure(const std::function<void(Checksum&)>& work,
               const std::function<void()>& setup = nullptr) {
  std::vector<double> times;
  Result result;
  for (int run = 0; run <= kRuns; ++run) {
    if (setup) {
      setup();
    }
    Checksum checksum;
    const auto start = std::chrono::steady_clock::now();
    work(checksum);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run > 0) {
      times.push_back(seconds);
    }
    result.checksum = checksum;
  }
  std::sort(times.begin(), times.end());
  result.seconds = times[times.size() / 2];
  return result;
}

void Line(const char* workload, const Result& kestrelResult, const Result& liteResult,
          const char* note = "") {
  const bool same = kestrelResult.checksum == liteResult.checksum;
  std::printf("%-44s %10.3f %10.3f %8.2f  %-9s %s\n", workload, kestrelResult.seconds,
              liteResult.seconds, kestrelResult.seconds / liteResult.seconds,
              same ? "same" : "DIFFERENT", note);
  if (!same) {
    std::printf("    Kestrel %lld rows, sum %lld; SQLite %lld rows, sum %lld\n",
                static_cast<long long>(kestrelResult.checksum.rows),
                static_cast<long long>(kestrelResult.checksum.sum),
                static_cast<long long>(liteResult.checksum.rows),
                static_cast<long long>(liteResult.checksum.sum));
  }
  std::fflush(stdout);
}

// Statement i of a workload, the same text for both engines.
using StatementText = std::function<std::string(int)>;

// KESTREL_SQL_BENCH_ONLY: run only the workloads whose name contains it
// (to profile one).
bool Wanted(const char* workload) {
  const char* only = std::getenv("KESTREL_SQL_BENCH_ONLY");
  return only == nullptr || std::string(workload).find(only) != std::string::npos;
}

void Statements(const char* workload, int count, const StatementText& text) {
  if (!Wanted(workload)) {
    return;
  }
  const Result k = Measure([&](Checksum& checksum) {
    for (int i = 0; i < count; ++i) {
      KestrelRows(text(i), checksum);
    }
  });
  const Result s = Measure([&](Checksum& checksum) {
    for (int i = 0; i < count; ++i) {
      LiteRows(text(i), checksum);
    }
  });
  Line(workload, k, s);
}

}  // namespace

int main() {
  sqlite3_open(":memory:", &lite);
  std::printf("Kestrel SQL beside SQLite :memory:, %d rows; median of %d runs after a warm-up\n",
              kRows, kRuns);
  std::printf("%-44s %10s %10s %8s  %-9s\n", "workload", "Kestrel s", "SQLite s", "ratio",
              "checksum");

  // 1. Bulk load, in one transaction and with every INSERT its own.
  const auto bulkLoad = [](const char* workload, bool oneTransaction, const char* note) {
    if (!Wanted(workload)) {
      return;
    }
    std::vector<std::string> inserts;
    inserts.reserve(static_cast<std::size_t>(kRows));
    for (int i = 0; i < kRows; ++i) {
      inserts.push_back(InsertText("LOAD_T", i));
    }
    const auto count = [](const char* sql, bool kestrelSide) {
      Checksum checksum;
      if (kestrelSide) {
        KestrelRows(sql, checksum);
      } else {
        LiteRows(sql, checksum);
      }
      return checksum;
    };
    Result k = Measure(
        [&](Checksum&) {
          if (oneTransaction) {
            KestrelExec("START TRANSACTION");
          }
          for (const std::string& insert : inserts) {
            KestrelExec(insert);
          }
          if (oneTransaction) {
            KestrelExec("COMMIT");
          }
        },
        [] { CreateKestrelBig("LOAD_T", true); });
    k.checksum = count("SELECT COUNT(*), SUM(VAL), SUM(K) FROM LOAD_T", true);
    Result s = Measure(
        [&](Checksum&) {
          if (oneTransaction) {
            LiteExec("BEGIN");
          }
          for (const std::string& insert : inserts) {
            LiteExec(insert);
          }
          if (oneTransaction) {
            LiteExec("COMMIT");
          }
        },
        [] { LiteExec(LiteBigTable("LOAD_T", true)); });
    s.checksum = count("SELECT COUNT(*), SUM(VAL), SUM(K) FROM LOAD_T", false);
    Line(workload, k, s, note);
    DropKestrel("LOAD_T");
    LiteExec("DROP TABLE LOAD_T");
  };
  bulkLoad("bulk load (1,000,000 rows)", true, "INSERT ... VALUES per row, one transaction");
  bulkLoad("autocommit load (1,000,000 rows)", false, "INSERT ... VALUES per row, each its own");

  // The table the queries read, and a 1,000-row table to join.
  CreateKestrelBig("BIG", true);
  FillKestrel("BIG", kRows);
  LiteExec(LiteBigTable("BIG", true));
  FillLite("BIG", kRows);
  {
    DropKestrel("GRPS");
    TKestrelTable groups;
    groups.SetTableName("GRPS");
    groups.FieldDefs().Add("GRP", dataset::TFieldType::ftInteger, 0, true);
    groups.FieldDefs().Add("LABEL", dataset::TFieldType::ftString, 16);
    groups.IndexDefs().Add(
        "GRPS_PK", "GRP",
        dataset::TIndexOptions(static_cast<uint8_t>(dataset::TIndexOption::ixUnique)));
    groups.CreateTable();
    groups.Open();
    LiteExec("CREATE TABLE GRPS (GRP INTEGER PRIMARY KEY, LABEL TEXT); BEGIN");
    for (int g = 0; g < kGroups; ++g) {
      const std::string label = "label" + std::to_string(g % 100);
      groups.AppendRecord({dataset::Variant::FromInteger(g), dataset::Variant::FromString(label)});
      LiteExec("INSERT INTO GRPS VALUES (" + std::to_string(g) + ", '" + label + "')");
    }
    LiteExec("COMMIT");
    groups.Close();
  }

  // 2, 3. Point lookups by the primary key and by a secondary index.
  const auto spread = [](int i) { return (static_cast<int64_t>(i) * 48271) % kRows; };
  Statements("PK lookups (200,000)", kLookups, [&](int i) {
    return "SELECT ID, K, VAL, NAME FROM BIG WHERE ID = " + std::to_string(spread(i));
  });
  Statements("secondary-index lookups (200,000)", kLookups, [&](int i) {
    return "SELECT ID, VAL FROM BIG WHERE K = " + std::to_string(spread(i));
  });
  // 4. Range scans of 100 rows.
  Statements("100-row range scans (20,000)", kRanges, [&](int i) {
    const int64_t low = spread(i) % (kRows - 100);
    return "SELECT ID, VAL FROM BIG WHERE ID >= " + std::to_string(low) + " AND ID < " +
           std::to_string(low + 100);
  });
  // 5 to 7. Aggregates over the whole table.
  Statements("full-scan aggregate", 1,
             [](int) { return std::string("SELECT COUNT(*), SUM(VAL), MIN(K), MAX(K) FROM BIG"); });
  Statements("GROUP BY over 1,000 groups", 1, [](int) {
    return std::string("SELECT GRP, COUNT(*), SUM(VAL) FROM BIG GROUP BY GRP");
  });
  Statements("join + GROUP BY", 1, [](int) {
    return std::string(
        "SELECT G.LABEL, COUNT(*), SUM(B.VAL) FROM BIG B JOIN GRPS G ON B.GRP = G.GRP "
        "GROUP BY G.LABEL");
  });

  // 8. Updates and deletes by key on a table of their own, refilled before
  // each run.
  if (Wanted("updates")) {
    const auto checksum = [](bool kestrelSide) {
      Checksum sum;
      const char* sql = "SELECT COUNT(*), SUM(VAL) FROM CHG";
      kestrelSide ? KestrelRows(sql, sum) : LiteRows(sql, sum);
      return sum;
    };
    const auto key = [](int i) {
      return static_cast<int>((static_cast<int64_t>(i) * 2 * 7) % kChangeRows);
    };
    std::vector<std::string> changes;
    changes.reserve(static_cast<std::size_t>(kChanges) * 2);
    for (int i = 0; i < kChanges; ++i) {
      changes.push_back("UPDATE CHG SET VAL = VAL + 1 WHERE ID = " + std::to_string(key(i)));
    }
    for (int i = 0; i < kChanges; ++i) {
      changes.push_back("DELETE FROM CHG WHERE ID = " + std::to_string(key(i) + 1));
    }
    Result k = Measure(
        [&](Checksum&) {
          KestrelExec("START TRANSACTION");
          for (const std::string& change : changes) {
            KestrelExec(change);
          }
          KestrelExec("COMMIT");
        },
        [] {
          CreateKestrelBig("CHG", false);
          FillKestrel("CHG", kChangeRows);
        });
    k.checksum = checksum(true);
    Result s = Measure(
        [&](Checksum&) {
          LiteExec("BEGIN");
          for (const std::string& change : changes) {
            LiteExec(change);
          }
          LiteExec("COMMIT");
        },
        [] {
          LiteExec(LiteBigTable("CHG", false));
          FillLite("CHG", kChangeRows);
        });
    s.checksum = checksum(false);
    Line("100,000 updates + 100,000 deletes by key", k, s,
         "UPDATE/DELETE ... WHERE ID = n, one transaction");
    DropKestrel("CHG");
  }

  // 10, 11. Deleting half of a 1,000,000-row table by a range, and adding a
  // column to it; the table is refilled before each run.
  const auto wholeTable = [](const char* workload, const std::string& kestrelSql,
                             const std::string& liteSql, const char* note) {
    if (!Wanted(workload)) {
      return;
    }
    const auto checksum = [](bool kestrelSide) {
      Checksum sum;
      const char* sql = "SELECT COUNT(*), SUM(VAL), SUM(K) FROM HALF";
      kestrelSide ? KestrelRows(sql, sum) : LiteRows(sql, sum);
      return sum;
    };
    Result k = Measure([&](Checksum&) { KestrelExec(kestrelSql); },
                       [] {
                         CreateKestrelBig("HALF", false);
                         FillKestrel("HALF", kRows);
                       });
    k.checksum = checksum(true);
    Result s = Measure([&](Checksum&) { LiteExec(liteSql); },
                       [] {
                         LiteExec(LiteBigTable("HALF", false));
                         FillLite("HALF", kRows);
                       });
    s.checksum = checksum(false);
    Line(workload, k, s, note);
    DropKestrel("HALF");
    LiteExec("DROP TABLE HALF");
  };
  const std::string half = "DELETE FROM HALF WHERE ID < " + std::to_string(kRows / 2);
  wholeTable("DELETE half the table by a range", half, half, "DELETE ... WHERE ID < n/2");
  wholeTable("ALTER TABLE ADD COLUMN (1,000,000 rows)", "ALTER TABLE HALF ADD (EXTRA INTEGER)",
             "ALTER TABLE HALF ADD COLUMN EXTRA INTEGER",
             "each engine's own ADD form; SQLite changes only its schema");

  // 9. The ten largest values without an index on them.
  if (Wanted("ORDER BY")) {
    const Result k = Measure([](Checksum& checksum) {
      KestrelRows("SELECT TOP 10 ID, VAL FROM BIG ORDER BY VAL DESC", checksum);
    });
    const Result s = Measure([](Checksum& checksum) {
      LiteRows("SELECT ID, VAL FROM BIG ORDER BY VAL DESC LIMIT 10", checksum);
    });
    Line("ORDER BY VAL DESC, TOP 10 / LIMIT 10", k, s,
         "the same query; Kestrel writes TOP 10, SQLite LIMIT 10");
  }
  DropKestrel("BIG");
  DropKestrel("GRPS");
  sqlite3_close(lite);
  return 0;
}
