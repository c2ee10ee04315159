#include "app/commands/merge_commands.h"

#include <unistd.h>

#include <algorithm>

#include "app/commands/command_scope.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"
#include "translation/translation.h"
#include "uniaccess/sql_literals.h"
#include "uniaccess/statement_splitter.h"

namespace app {

using translation::TranslateText;

namespace {

const char* const kParamNames[] = {"PDB1",       "PTABLA1",   "PDB2",  "PTABLA2",
                                   "PWORKTABLA", "PKAPCSOLO", "PKEY1", "PTABLE"};

platform::StringList Lines(std::initializer_list<const char*> lines) {
  platform::StringList list;
  for (const char* line : lines)
    list.Add(line);
  return list;
}

// table2Columns: what the insert of table 2's rows selects.
platform::StringList MergeScript(const std::string& table2Columns = "T2.*") {
  const std::string table2Select = "select distinct " + table2Columns;
  platform::StringList script = Lines({
      "drop table if exists :PDB1.:PWORKTABLA;",
      "",
      "create table :PDB1.:PWORKTABLA",
      "select * from :PDB1.:PTABLA1 limit 1;",
      "",
      "delete from :PDB1.:PWORKTABLA;",
      "",
      "/* páros rekordok */",
      "insert into :PDB1.:PWORKTABLA",
      "select distinct T1.*",
      "from :PDB1.:PTABLA1 T1",
      "left outer join :PDB2.:PTABLA2 T2",
      "      on :PKAPCSOLO",
      "where T2.:PKEY1 is not null;",
      "",
      "/* páratlan T1 rekordok */",
      "insert into :PDB1.:PWORKTABLA",
      "select distinct T1.*",
      "from :PDB1.:PTABLA1 T1",
      "left outer join :PDB2.:PTABLA2 T2",
      "      on :PKAPCSOLO",
      "where T2.:PKEY1 is null;",
      "",
      "/* páratlan T2 rekordok */",
      "insert into :PDB1.:PWORKTABLA",
      table2Select.c_str(),
      "from :PDB2.:PTABLA2 T2",
      "left outer join :PDB1.:PTABLA1 T1",
      "      on :PKAPCSOLO",
      "where T1.:PKEY1 is null;",
  });
  for (int line = 0; line < 6; ++line)
    script.Add("");
  return script;
}

// Message boxes swallowed for its lifetime; everything else goes to the
// dialogs installed before. Listing databases is silent when the server
// cannot be reached.
class SilentMessages : public platform::UserDialogs {
 public:
  SilentMessages() : outer_(platform::Dialogs()) { previous_ = platform::InstallUserDialogs(this); }
  ~SilentMessages() override { platform::InstallUserDialogs(previous_); }
  SilentMessages(const SilentMessages&) = delete;
  SilentMessages& operator=(const SilentMessages&) = delete;

  platform::DialogButton ShowMessageBox(const platform::MessageRequest&) override {
    return platform::DialogButton::kOk;
  }
  std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                      std::string_view initialText) override {
    return outer_.InputBox(caption, prompt, initialText);
  }
  std::optional<platform::FileDialogResult> OpenFileDialog(
      const platform::FileDialogRequest& request) override {
    return outer_.OpenFileDialog(request);
  }
  std::optional<platform::FileDialogResult> SaveFileDialog(
      const platform::FileDialogRequest& request) override {
    return outer_.SaveFileDialog(request);
  }
  std::optional<platform::FontChoice> FontDialog(const platform::FontChoice& initial) override {
    return outer_.FontDialog(initial);
  }
  void BeginBusyCursor() override { outer_.BeginBusyCursor(); }
  void EndBusyCursor() override { outer_.EndBusyCursor(); }
  void ProcessMessages() override { outer_.ProcessMessages(); }

 private:
  platform::UserDialogs& outer_;
  platform::UserDialogs* previous_ = nullptr;
};

bool SameName(std::string_view left, std::string_view right) {
  return platform::UpperCase(left) == platform::UpperCase(right);
}

// A name holding a parameter marker would be rewritten by the parameters
// substituted after it.
void RefuseMarkers(const std::string& name) {
  const std::string upper = platform::UpperCase(name);
  for (const char* param : kParamNames) {
    if (upper.find(std::string(":") + param) != std::string::npos) {
      throw platform::Exception(TranslateText("This name cannot be used in a merge:") + " " + name);
    }
  }
}

// A table name of the database that none of its tables has.
std::string UnusedTableName(const platform::StringList& tables, std::string_view base) {
  for (int attempt = 0;; ++attempt) {
    std::string name = std::string(base) + std::to_string(getpid());
    if (attempt > 0)
      name += "_" + std::to_string(attempt);
    if (std::none_of(tables.begin(), tables.end(),
                     [&name](const std::string& table) { return SameName(table, name); }))
      return name;
  }
}

}  // namespace

std::string LinkCondition(const std::array<std::string, kMergeKeyFields>& quotedKeys) {
  std::string condition;
  for (const std::string& key : quotedKeys) {
    if (key.empty())
      continue;
    if (!condition.empty())
      condition += " and ";
    condition += "T1." + key + " = T2." + key;
  }
  return condition;
}

platform::StringList OrderedByField(const platform::StringList& lines,
                                    std::string_view quotedField) {
  platform::StringList ordered;
  for (const std::string& line : lines) {
    if (line.rfind("order", 0) == 0)
      ordered.Add("order by " + std::string(quotedField));
    else
      ordered.Add(line);
  }
  return ordered;
}

std::string NullRepairValue(dataset::TFieldType type, std::string_view serverType) {
  using dataset::TFieldType;
  const std::string declared = platform::LowerCase(serverType);
  auto declaredAs = [&declared](std::string_view prefix) { return declared.rfind(prefix, 0) == 0; };
  // Numbers and moments the dataset carries as exact text.
  if (declaredAs("decimal") || declaredAs("numeric") || declaredAs("bigint") || declaredAs("bit"))
    return " = 0";
  // A timestamp cannot hold 1900: its earliest moment, in any time zone.
  if (declaredAs("timestamp"))
    return " = from_unixtime(1)";
  if (declaredAs("date"))  // date and datetime
    return " = '1900-01-01'";
  if (declaredAs("time"))
    return " = '00:00:00'";
  // '' is no member in strict mode: the first member, as the server itself
  // gives an enum that takes no NULL.
  if (declaredAs("enum"))
    return " = 1";
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      return " = 0";
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      return " = '1900-01-01'";
    case TFieldType::ftTime:
      return " = '00:00:00'";
    default:
      return " = ''";
  }
}

MergeCommands::MergeCommands(MergeHost& host) : host_(host), savedMode_(uniaccess::SaveSqlMode()) {
  Query1.SetSQL(Lines({"select * from :PTABLE limit 1;"}));
  Qtable1cc.SetSQL(Lines({"select count(*) from :PDB1.:PTABLA1"}));
  Qtable2cc.SetSQL(Lines({"select count(*) from :PDB2.:PTABLA2"}));
  SetGridQueries();
  Qosszefesul.SetSQL(MergeScript());
  for (uniaccess::TUniSQLQuery* query : {&Query1, &Qtable1cc, &Qtable2cc, &Qparoscc, &Qparatlan1cc,
                                         &Qparatlan2cc, &Qout, &Qosszefesul, &QnotNULL, &step_})
    query->SetDatabase(&Database1);
  // A merge stops at its first failing statement: what follows builds on it.
  step_.SetStopAtFirstFailure(true);
  QnotNULL.SetStopAtFirstFailure(true);
}

void MergeCommands::SetGridQueries() {
  Qparoscc.SetSQL(Lines({"/* páros rekordok */", "select distinct T1.*", "from :PDB1.:PTABLA1 T1",
                         "left outer join :PDB2.:PTABLA2 T2", "      on :PKAPCSOLO",
                         "where T2.:PKEY1 is not null", "order by 1"}));
  Qparatlan1cc.SetSQL(Lines({"/* páratlan T1 rekordok */", "select distinct T1.*",
                             "from :PDB1.:PTABLA1 T1", "left outer join :PDB2.:PTABLA2 T2",
                             "      on :PKAPCSOLO", "where T2.:PKEY1 is null", "order by 1"}));
  Qparatlan2cc.SetSQL(Lines({"/* páratlan T2 rekordok */", "select distinct T2.*",
                             "from :PDB2.:PTABLA2 T2", "left outer join :PDB1.:PTABLA1 T1",
                             "      on :PKAPCSOLO", "where T1.:PKEY1 is null", "order by 1"}));
  Qout.SetSQL(Lines({"select * from :PWORKTABLA", "order by 1"}));
}

MergeCommands::~MergeCommands() {
  Close();
}

void MergeCommands::Close() {
  for (uniaccess::TUniSQLQuery* query :
       {&Qparoscc, &Qparatlan1cc, &Qparatlan2cc, &Qout, &Query1, &Qtable1cc, &Qtable2cc})
    CloseQuietly(*query);
  Database1.Disconnect();
  if (!modeRestored_) {
    uniaccess::RestoreSqlMode(savedMode_);
    modeRestored_ = true;
  }
}

bool MergeCommands::PrepareConnection(const MergeFields& fields, const std::string& database) {
  Database1.Disconnect();
  uniaccess::GlobalSqlModeState().sqlMode = uniaccess::kSqlModeMySql;
  // From here on Close has a mode to put back.
  modeRestored_ = false;
  Database1.SetHost(fields.host);
  Database1.SetUser(fields.user);
  Database1.Setpassword(fields.password);
  Database1.SetPort(fields.port);
  Database1.SetDatabasename(database);
  Database1.Connect();
  return Reached(Database1);
}

platform::StringList MergeCommands::DatabaseNames() {
  // Both lists come from the server the merge runs on, whatever the main
  // window's mode: a list from another engine would offer names this
  // server does not have.
  const SilentMessages silent;
  platform::StringList names;
  if (PrepareConnection(host_.Fields(), "mysql"))
    names = Database1.GetDatabaseNames();
  Database1.Disconnect();
  return names;
}

platform::StringList MergeCommands::TableNames(const std::string& database) {
  platform::StringList names;
  if (PrepareConnection(host_.Fields(), database))
    names = Database1.GetTableNames();
  Database1.Disconnect();
  return names;
}

platform::StringList MergeCommands::KeyFieldNames() {
  const MergeFields fields = host_.Fields();
  platform::StringList names;
  if (fields.table1.empty() || !PrepareConnection(fields, fields.database1)) {
    Database1.Disconnect();
    return names;
  }
  Query1.SetParam("PTABLE", uniaccess::QuoteSqlName(fields.table1));
  Query1.Open();
  for (int field = 0; field < Query1.FieldCount(); ++field)
    names.Add(Query1.Fields(field).FieldName());
  Query1.Close();
  Database1.Disconnect();
  return names;
}

bool MergeCommands::OpenCount(uniaccess::TUniSQLQuery& query, MergeCount which, bool firstField) {
  query.Open();
  if (query.LastRunFailed()) {
    query.Close();
    return false;
  }
  if (firstField) {
    host_.ShowCount(which, query.FieldCount() > 0 ? query.Fields(0).AsString() : std::string());
    query.Close();
  } else {
    host_.ShowCount(which, std::to_string(query.RecordCount()));
  }
  return true;
}

MergeOutcome MergeCommands::Merge() {
  // The counts of an earlier merge would stand beside this one's, as if a
  // merge that fails or is refused had given them.
  for (MergeCount count : {MergeCount::kTable1, MergeCount::kTable2, MergeCount::kPaired,
                           MergeCount::kOdd1, MergeCount::kOdd2, MergeCount::kSumma})
    host_.ShowCount(count, "");
  const MergeFields fields = host_.Fields();
  if (fields.table1.empty() || fields.table2.empty() || fields.mergedTable.empty())
    throw platform::Exception(TranslateText("A table name is empty"));
  // Without one the connection is not even tried, and nothing would say so.
  if (fields.database1.empty())
    throw platform::Exception(TranslateText("A database name is empty"));
  std::array<std::string, kMergeKeyFields> keys = fields.keys;
  for (std::string& key : keys)
    key = std::string(platform::Trim(key));
  const auto firstKey =
      std::find_if(keys.begin(), keys.end(), [](const std::string& key) { return !key.empty(); });
  if (firstKey == keys.end())
    throw platform::Exception(TranslateText("No link (key) field is given"));
  // "drop table if exists" on the merged table would drop a source before
  // it is read.
  if (SameName(fields.mergedTable, fields.table1) ||
      (SameName(fields.database1, fields.database2) && SameName(fields.mergedTable, fields.table2)))
    throw platform::Exception(TranslateText("The merged table cannot be a source table:") + " " +
                              fields.database1 + "." + fields.mergedTable);
  for (const std::string* name :
       {&fields.database1, &fields.table1, &fields.database2, &fields.table2, &fields.mergedTable})
    RefuseMarkers(*name);
  for (const std::string& key : keys)
    RefuseMarkers(key);

  for (uniaccess::TUniSQLQuery* query : {&Qparoscc, &Qparatlan1cc, &Qparatlan2cc, &Qout})
    query->Close();
  // A grid ordered by a title belongs to the merge it showed: another pair
  // of tables may not even have that column.
  SetGridQueries();
  if (!PrepareConnection(fields, fields.database1))
    return MergeOutcome::kFailed;

  std::array<std::string, kMergeKeyFields> quotedKeys;
  for (size_t key = 0; key < keys.size(); ++key)
    quotedKeys[key] = keys[key].empty() ? std::string() : uniaccess::QuoteSqlName(keys[key]);
  const std::string db1 = uniaccess::QuoteSqlName(fields.database1);
  const std::string db2 = uniaccess::QuoteSqlName(fields.database2);
  const std::string table1 = uniaccess::QuoteSqlName(fields.table1);
  const std::string table2 = uniaccess::QuoteSqlName(fields.table2);
  const std::string merged = uniaccess::QuoteSqlName(fields.mergedTable);
  // The first link field given: a row without a partner has NULL there.
  const std::string key1 = uniaccess::QuoteSqlName(*firstKey);
  const std::string link = LinkCondition(quotedKeys);

  Qtable1cc.SetParam("PDB1", db1);
  Qtable1cc.SetParam("PTABLA1", table1);
  if (!OpenCount(Qtable1cc, MergeCount::kTable1, true))
    return MergeOutcome::kFailed;
  Qtable2cc.SetParam("PDB2", db2);
  Qtable2cc.SetParam("PTABLA2", table2);
  if (!OpenCount(Qtable2cc, MergeCount::kTable2, true))
    return MergeOutcome::kFailed;

  const platform::StringList tables = Database1.GetTableNames();
  const std::string staging = UnusedTableName(tables, "~merging");
  auto setParams = [&](uniaccess::TUniSQLQuery& query, const std::string& workTable) {
    query.SetParam("PWORKTABLA", workTable);
    query.SetParam("PDB1", db1);
    query.SetParam("PDB2", db2);
    query.SetParam("PTABLA1", table1);
    query.SetParam("PTABLA2", table2);
    query.SetParam("PKAPCSOLO", link);
    query.SetParam("PKEY1", key1);
  };
  const std::pair<uniaccess::TUniSQLQuery*, MergeCount> comparisons[] = {
      {&Qparoscc, MergeCount::kPaired},
      {&Qparatlan1cc, MergeCount::kOdd1},
      {&Qparatlan2cc, MergeCount::kOdd2}};
  for (const auto& [query, count] : comparisons) {
    setParams(*query, merged);
    if (!OpenCount(*query, count, false))
      return MergeOutcome::kFailed;
  }

  // The script writes the staging table; the merged table keeps its rows
  // until the complete result replaces it.
  const std::string stagingName = uniaccess::QuoteSqlName(staging);
  Qosszefesul.SetSQL(MergeScript(Table2Columns(db1 + "." + table1, db2 + "." + table2)));
  setParams(Qosszefesul, stagingName);
  const std::unique_ptr<ProgressView> progress = host_.StartProgress(TranslateText("Merge Tables"));
  cancelled_ = false;
  int done = 0;
  const bool mergedOk =
      RunSteps(
          uniaccess::SplitStatements(Qosszefesul.SubstitutedText(), Qosszefesul.StatementDialect()),
          *progress, done) &&
      (!fields.repairNulls || RepairNulls(db1 + "." + stagingName, staging, *progress, done)) &&
      PutInPlace(fields, staging, tables);
  if (!mergedOk) {
    DropQuietly(db1 + "." + stagingName);
    return cancelled_ ? MergeOutcome::kCancelled : MergeOutcome::kFailed;
  }

  Qout.SetParam("PWORKTABLA", merged);
  Qout.Open();
  if (Qout.LastRunFailed())
    return MergeOutcome::kFailed;
  host_.ShowCount(MergeCount::kSumma, std::to_string(Qout.RecordCount()) + ". db");
  return MergeOutcome::kDone;
}

platform::StringList MergeCommands::FieldNamesOf(const std::string& qualifiedTable) {
  platform::StringList names;
  Query1.SetParam("PTABLE", qualifiedTable);
  Query1.Open();
  const ClosedAtEnd closeFields(Query1);
  if (Query1.LastRunFailed())
    return names;
  for (int field = 0; field < Query1.FieldCount(); ++field)
    names.Add(Query1.Fields(field).FieldName());
  return names;
}

std::string MergeCommands::Table2Columns(const std::string& qualified1,
                                         const std::string& qualified2) {
  const std::string byPosition = "T2.*";
  const platform::StringList names1 = FieldNamesOf(qualified1);
  const platform::StringList names2 = FieldNamesOf(qualified2);
  if (names1.Count() != names2.Count() || names1.Empty())
    return byPosition;
  std::string columns;
  bool reordered = false;
  for (size_t index = 0; index < names1.Count(); ++index) {
    const int found = names2.IndexOf(names1[index]);
    // Other names, or one the parameters would rewrite: by position, as
    // the insert is written.
    if (found < 0 || names2[static_cast<size_t>(found)].find(':') != std::string::npos)
      return byPosition;
    reordered = reordered || static_cast<size_t>(found) != index;
    if (!columns.empty())
      columns += ", ";
    columns += "T2." + uniaccess::QuoteSqlName(names2[static_cast<size_t>(found)]);
  }
  return reordered ? columns : byPosition;
}

bool MergeCommands::RunSteps(const std::vector<std::string>& statements, ProgressView& progress,
                             int& done) {
  const interchange::TProgressEvent report = progress.Callback();
  for (const std::string& statement : statements) {
    progress.SetStage(statement.substr(0, statement.find('\n')));
    if (report && !report(done)) {
      cancelled_ = true;
      return false;
    }
    step_.SetSQL(statement);
    step_.ExecSQL();
    if (step_.LastRunFailed())
      return false;
    ++done;
  }
  if (report && !report(done)) {
    cancelled_ = true;
    return false;
  }
  return true;
}

bool MergeCommands::RepairNulls(const std::string& qualifiedTable, const std::string& table,
                                ProgressView& progress, int& done) {
  // The fields are all the repair needs: the field-list query reads one row
  // where the merged-table query would bring every row to the client.
  Query1.SetParam("PTABLE", qualifiedTable);
  Query1.Open();
  const ClosedAtEnd closeFields(Query1);
  if (Query1.LastRunFailed())
    return false;
  std::vector<uniaccess::Backend::ColumnType> declared;
  if (uniaccess::Backend* backend = Database1.ActiveBackend())
    declared = backend->ColumnTypes(Database1.Handle(), table);
  // Which columns hold NULLs at all, in one pass: a column without any
  // (every NOT NULL one among them) needs no pass of its own.
  std::string nullCounts;
  for (int index = 0; index < Query1.FieldCount(); ++index) {
    nullCounts += nullCounts.empty() ? "select " : ", ";
    nullCounts += "sum(" + uniaccess::QuoteSqlName(Query1.Fields(index).FieldName()) + " is null)";
  }
  uniaccess::TUniSQLQuery withNulls;
  withNulls.SetDatabase(&Database1);
  withNulls.SetSQL(nullCounts + " from " + qualifiedTable);
  withNulls.Open();
  const ClosedAtEnd closeCounts(withNulls);
  if (withNulls.LastRunFailed() || withNulls.FieldCount() != Query1.FieldCount())
    return false;
  std::vector<std::string> statements;
  for (int index = 0; index < Query1.FieldCount(); ++index) {
    const std::string nulls = withNulls.Fields(index).AsString();
    if (nulls.empty() || nulls == "0")
      continue;
    const dataset::TField& field = Query1.Fields(index);
    std::string serverType;
    for (const uniaccess::Backend::ColumnType& column : declared) {
      if (SameName(column.name, field.FieldName()))
        serverType = column.type;
    }
    const std::string name = uniaccess::QuoteSqlName(field.FieldName());
    statements.push_back("update " + qualifiedTable + "\n" + "set " + name +
                         NullRepairValue(field.DataType(), serverType) + "\n" + "where " + name +
                         " IS NULL");
  }
  // QnotNULL runs each, as the three lines they are.
  const interchange::TProgressEvent report = progress.Callback();
  for (const std::string& statement : statements) {
    progress.SetStage(statement.substr(statement.find('\n') + 1,
                                       statement.rfind('\n') - statement.find('\n') - 1));
    if (report && !report(done)) {
      cancelled_ = true;
      return false;
    }
    QnotNULL.SetSQL(statement);
    QnotNULL.ExecSQL();
    if (QnotNULL.LastRunFailed())
      return false;
    ++done;
  }
  return true;
}

bool MergeCommands::PutInPlace(const MergeFields& fields, const std::string& staging,
                               const platform::StringList& tables) {
  const std::string db1 = uniaccess::QuoteSqlName(fields.database1) + ".";
  const std::string target = db1 + uniaccess::QuoteSqlName(fields.mergedTable);
  const std::string from = db1 + uniaccess::QuoteSqlName(staging);
  // Whether the merged table exists is the server's to say (names keep
  // their case on some servers and fold it on others): an empty one stands
  // in when it does not, so the swap below is the one path. Creating it
  // fails when the name is taken; a real fault shows in the swap.
  bool standIn = false;
  {
    const SilentMessages silent;
    step_.SetSQL("create table " + target + " like " + from);
    step_.ExecSQL();
    standIn = !step_.LastRunFailed();
  }
  // One RENAME swaps both names at once: there is no moment without the
  // merged table, and a failure leaves both as they were.
  const std::string old = db1 + uniaccess::QuoteSqlName(UnusedTableName(tables, "~merged"));
  step_.SetSQL("rename table " + target + " to " + old + ", " + from + " to " + target);
  step_.ExecSQL();
  if (step_.LastRunFailed()) {
    if (standIn)
      DropQuietly(target);
    return false;
  }
  DropQuietly(old);
  return true;
}

void MergeCommands::DropQuietly(const std::string& qualifiedTable) {
  const SilentMessages silent;
  step_.SetSQL("drop table if exists " + qualifiedTable);
  step_.ExecSQL();
}

bool MergeCommands::OrderBy(uniaccess::TUniSQLQuery& query, int column) {
  if (!query.Active() || column < 0 || column >= query.FieldCount())
    return false;
  const platform::BusyCursor busy;
  std::string field = uniaccess::QuoteSqlName(query.Fields(column).FieldName());
  // The query's parameters would rewrite a name holding a marker; its
  // place in the select list orders the same.
  if (field.find(':') != std::string::npos)
    field = std::to_string(column + 1);
  query.Close();
  query.SetSQL(OrderedByField(query.SQL(), field));
  query.Open();
  return !query.LastRunFailed();
}

}  // namespace app
