#pragma once
// The commands of the merge window: lists of databases, tables and key
// fields, and the merge itself. Two tables of a MySQL server are compared
// by up to five link (key) fields; the paired rows and the rows left over
// on each side are counted and kept open for the window's grids, and a
// merged table is written into the first table's database: every distinct
// row of table 1 plus every distinct row of table 2 without a partner,
// with NULLs optionally replaced by defaults of their column's type.
//
// The work connection is the window's own (Database1), always in the MySQL
// mode; the mode and backend in force before are put back by Close, so the
// main window finds its own backend again.
//
// A merge never leaves the merged table half written: the script fills a
// staging table beside it, and only a complete result takes the table's
// name, in one RENAME (atomic on every storage engine). A failed statement
// or a cancel drops the staging table and leaves the merged table as it
// was.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "app/commands/command_host.h"
#include "platform/string_list.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/unisql_database.h"
#include "uniaccess/unisql_query.h"

namespace app {

inline constexpr int kMergeKeyFields = 5;

// The counts the window shows.
enum class MergeCount { kTable1, kTable2, kPaired, kOdd1, kOdd2, kSumma };

// What the window's fields hold when a command starts.
struct MergeFields {
  std::string host = "Localhost";
  std::string port = "3306";
  std::string user = "root";
  std::string password;
  std::string database1;
  std::string table1;
  std::string database2;
  std::string table2;
  std::array<std::string, kMergeKeyFields> keys;
  std::string mergedTable = "WTMP";
  bool repairNulls = true;
};

// What the commands need of the window.
class MergeHost {
 public:
  virtual ~MergeHost() = default;
  virtual MergeFields Fields() const = 0;
  virtual void ShowCount(MergeCount which, std::string_view text) = 0;
  virtual std::unique_ptr<ProgressView> StartProgress(std::string_view title) = 0;
};

enum class MergeOutcome { kDone, kFailed, kCancelled };

class MergeCommands {
 public:
  // Remembers the SQL mode and backend in force, for Close.
  explicit MergeCommands(MergeHost& host);
  // Closes as Close does.
  ~MergeCommands();
  MergeCommands(const MergeCommands&) = delete;
  MergeCommands& operator=(const MergeCommands&) = delete;

  // The server's databases; empty when it cannot be reached (silently).
  platform::StringList DatabaseNames();
  // The tables of a database.
  platform::StringList TableNames(const std::string& database);
  // The fields of table 1, in field order, for the key lists.
  platform::StringList KeyFieldNames();

  // OK: counts, comparison queries, the merged table and its NULL repair.
  // Raises platform::Exception (shown by the window's guard) for fields
  // that cannot make a merge: an empty table or database 1 name, no link
  // field, a merged table that is one of the source tables.
  MergeOutcome Merge();

  // A click on a grid title (column 0-based): the query re-read ordered by
  // that field. False when the query is closed or failed to open again.
  bool OrderBy(uniaccess::TUniSQLQuery& query, int column);

  // The four result queries closed, Database1 disconnected, and the SQL
  // mode and backend of before put back. Safe to call more than once.
  void Close();

  // The components, named as the window names them.
  uniaccess::TUniSQLDatabase Database1;
  uniaccess::TUniSQLQuery Query1;
  uniaccess::TUniSQLQuery Qtable1cc;
  uniaccess::TUniSQLQuery Qtable2cc;
  uniaccess::TUniSQLQuery Qparoscc;
  uniaccess::TUniSQLQuery Qparatlan1cc;
  uniaccess::TUniSQLQuery Qparatlan2cc;
  uniaccess::TUniSQLQuery Qout;
  uniaccess::TUniSQLQuery Qosszefesul;
  uniaccess::TUniSQLQuery QnotNULL;

 private:
  // The four grid queries' texts, ordered by their first column.
  void SetGridQueries();
  // Disconnects, switches to MySQL, copies the connection fields and
  // connects to the database. False when the server was not reached.
  bool PrepareConnection(const MergeFields& fields, const std::string& database);
  // Opens a count query; false when it failed (the failure was shown).
  bool OpenCount(uniaccess::TUniSQLQuery& query, MergeCount which, bool firstField);
  // Runs the statements one by one with progress; false on the first
  // failure or a cancel (cancelled_ tells which).
  bool RunSteps(const std::vector<std::string>& statements, ProgressView& progress, int& done);
  // The field names of a table (qualified and quoted); empty when it
  // cannot be read.
  platform::StringList FieldNamesOf(const std::string& qualifiedTable);
  // What the insert of table 2's rows selects: "T2.*", or table 2's columns
  // in table 1's order when they are table 1's names in another order, so
  // that its rows go into the merged table by column name, not position.
  std::string Table2Columns(const std::string& qualified1, const std::string& qualified2);
  bool RepairNulls(const std::string& qualifiedTable, const std::string& table,
                   ProgressView& progress, int& done);
  bool PutInPlace(const MergeFields& fields, const std::string& staging,
                  const platform::StringList& tables);
  void DropQuietly(const std::string& qualifiedTable);

  MergeHost& host_;
  uniaccess::SavedSqlMode savedMode_;
  bool modeRestored_ = false;
  bool cancelled_ = false;
  // Runs the merge's statements one at a time.
  uniaccess::TUniSQLQuery step_;
};

// The link condition of the key fields (names already quoted): for each
// non-empty one, "T1." + k + " = T2." + k, joined with " and ".
std::string LinkCondition(const std::array<std::string, kMergeKeyFields>& quotedKeys);

// The lines of a grid's query ordered by a field: every line that begins
// with "order" becomes "order by " + the quoted field name.
platform::StringList OrderedByField(const platform::StringList& lines,
                                    std::string_view quotedField);

// The value clause of the NULL repair for a column: " = 0" for numbers,
// " = '1900-01-01'" for dates and date-times, " = from_unixtime(1)" for
// timestamps, " = '00:00:00'" for times, " = 1" (the first member) for
// enums, " = ''" for everything else. serverType is the column's type as the
// server declares it ("decimal(10,2)"; empty when unknown): numbers and
// times the dataset carries as text are told by it.
std::string NullRepairValue(dataset::TFieldType type, std::string_view serverType);

}  // namespace app
