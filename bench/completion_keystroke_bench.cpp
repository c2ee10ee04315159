// How long the SQL editor takes to handle a keystroke with completion on,
// while the names of a large database load in the background and after
// they have: 5,000 tables of 10 columns (50,000 columns) on the MariaDB
// server of the test services. The peer is the same editor without
// completion, typing the same keys in the same run while the same names
// load. Prints figures only.
//
// Each keystroke is timed from the key press to the end of the events it
// caused (the coloring, the completion list shown or hidden). The typed
// text asks for every kind of offer: a table name by its first letters,
// the columns after an alias, keywords.
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. The database it
// makes ("brindle_completion_bench") is dropped at the end.

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/commands/name_catalog.h"
#include "app/window/sql_editor.h"
#include "bench/bench_server.h"
#include "uniaccess/sql_mode.h"
#include "uniaccess/unisql_database.h"

namespace {

constexpr int kTables = 5000;
constexpr int kColumnsPerTable = 10;
constexpr const char* kDatabase = "brindle_completion_bench";
// What is typed, again and again: a table by its prefix, its alias's columns.
constexpr const char* kTyped =
    "select t.c4, t.c7 from t0412 t where t.c1 > 3 and exists (select 1 from t4999 u) ";

struct Keystrokes {
  std::vector<double> whileLoading;  // milliseconds
  std::vector<double> loaded;
};

double Milliseconds(bench::Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
}

// The time from the press to the end of what it caused.
double Press(app::SqlEditor& editor, QChar character) {
  const QString text(character);
  const auto key =
      character == ' ' ? Qt::Key_Space : static_cast<Qt::Key>(character.toUpper().unicode());
  const auto start = bench::Clock::now();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(&editor, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(&editor, &release);
  QApplication::processEvents();
  return Milliseconds(start);
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

void PrintLine(const char* what, const std::vector<double>& values) {
  std::printf("%-40s %6zu keys  median %6.3f ms  p99 %6.3f ms  max %6.3f ms\n", what, values.size(),
              Percentile(values, 0.5), Percentile(values, 0.99),
              values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()));
}

bool MakeDatabase(MYSQL* mysql) {
  if (!bench::Run(mysql, std::string("drop database if exists ") + kDatabase) ||
      !bench::Run(mysql, std::string("create database ") + kDatabase) ||
      !bench::Run(mysql, std::string("use ") + kDatabase)) {
    return false;
  }
  std::string columns;
  for (int column = 0; column < kColumnsPerTable; ++column)
    columns += (column > 0 ? ", c" : "c") + std::to_string(column) + " int";
  for (int table = 0; table < kTables; ++table) {
    char name[16];
    std::snprintf(name, sizeof name, "t%04d", table);
    if (!bench::Run(mysql, std::string("create table ") + name + " (" + columns + ")"))
      return false;
  }
  return true;
}

// Types the text over and over while the catalogue loads the names and as
// many keys again after: with completion from them, or without completion
// (the same load going on, so that both type on a machine as busy).
Keystrokes Type(app::NameCatalog& catalog, bool completing,
                const uniaccess::TUniSQLDatabase& connection) {
  app::SqlEditor editor;
  editor.resize(900, 600);
  editor.show();
  // A script around the statement typed, as an editor holds.
  QString script;
  for (int line = 0; line < 200; ++line)
    script += "select id, name from customers where id = " + QString::number(line) + ";\n";
  editor.setPlainText(script);
  editor.moveCursor(QTextCursor::End);
  if (completing) {
    editor.completionSource = [&catalog, &connection](const std::string& text, std::size_t caret) {
      return app::OfferCompletion(text, caret, *catalog.Names(connection, kDatabase),
                                  uniaccess::kSqlModeMySql);
    };
  }
  QApplication::processEvents();
  Keystrokes keystrokes;
  const QString typed = QString::fromLatin1(kTyped);
  const auto loading = [&] { return catalog.Loading(); };
  catalog.Invalidate();
  catalog.Names(connection, kDatabase);
  for (int round = 0; round < 200; ++round) {
    for (const QChar character : typed) {
      const bool whileLoading = loading();
      const double took = Press(editor, character);
      (whileLoading ? keystrokes.whileLoading : keystrokes.loaded).push_back(took);
    }
    editor.insertPlainText("\n");
    if (!loading() && keystrokes.loaded.size() >= 2 * static_cast<std::size_t>(typed.size()))
      break;
  }
  return keystrokes;
}

// The offscreen platform warns each time the completion list shows (it
// cannot grab the keyboard nor raise a window); writing that to the
// terminal is no part of a keystroke on a desktop, so it is not timed.
void DropOffscreenWarnings(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type == QtWarningMsg && message.startsWith("This plugin does not support"))
    return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<bench::BenchServer> server =
      bench::FindBenchServer("completion_keystroke_bench");
  if (!server)
    return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  qInstallMessageHandler(DropOffscreenWarnings);

  MYSQL* mysql = bench::ConnectBenchServer(*server);
  if (mysql == nullptr)
    return 1;
  std::printf("making %d tables of %d columns...\n", kTables, kColumnsPerTable);
  auto start = bench::Clock::now();
  if (!MakeDatabase(mysql)) {
    mysql_close(mysql);
    return 1;
  }
  std::printf("made in %.1f s\n\n", bench::SecondsSince(start));

  // The main connection's login; its Connect installs the backend, as the
  // window's tree does.
  uniaccess::TUniSQLDatabase connection;
  connection.SetHost(server->host);
  connection.SetPort(server->port);
  connection.SetUser(server->user);
  connection.Setpassword(server->password);
  connection.SetDatabasename(kDatabase);
  connection.Connect();

  app::NameCatalog catalog;
  const Keystrokes plain = Type(catalog, false, connection);
  start = bench::Clock::now();
  const Keystrokes completing = Type(catalog, true, connection);
  catalog.WaitUntilLoaded(std::chrono::minutes(5));
  const double loadSeconds = bench::SecondsSince(start);
  const std::shared_ptr<const app::CompletionNames> names = catalog.Names(connection, kDatabase);
  std::size_t columns = 0;
  for (const auto& [table, list] : names->columns)
    columns += list.size();

  std::printf("names read in the background: %zu tables, %zu columns (loaded within %.2f s)\n\n",
              names->tables.size(), columns, loadSeconds);
  PrintLine("no completion, while the names load", plain.whileLoading);
  PrintLine("completion, while the names load", completing.whileLoading);
  PrintLine("no completion, names loaded", plain.loaded);
  PrintLine("completion, names loaded", completing.loaded);
  const double peerLoading = Percentile(plain.whileLoading, 0.5);
  const double peerLoaded = Percentile(plain.loaded, 0.5);
  if (peerLoading > 0 && peerLoaded > 0) {
    std::printf(
        "\nmedian ratio to the editor without completion: %.2f while loading, %.2f loaded\n",
        Percentile(completing.whileLoading, 0.5) / peerLoading,
        Percentile(completing.loaded, 0.5) / peerLoaded);
  }
  connection.Disconnect();
  bench::Run(mysql, std::string("drop database ") + kDatabase);
  mysql_close(mysql);
  return 0;
}
