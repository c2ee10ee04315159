#pragma once
// The result grid's commands on the result of the current result tab
// (CommandHost::CurrentResult): refresh (the red title kept), close, order
// by a clicked column title, and save the rows as a CSV or XML file.

#include "app/commands/command_host.h"

namespace app {

class ResultCommands {
 public:
  explicit ResultCommands(CommandHost& host) : host_(host) {}

  // Each does nothing while no result is open, except CloseResult, which
  // always clears the status text and the row count. Closing a run's
  // result takes its tab away; closing Q1's ("View data") empties it.
  void RefreshResult();
  void CloseResult();
  // column: 0-based; the query gets "ORDER BY <column + 1>".
  void OrderResultBy(int column);
  void SaveResult();

 private:
  // The current result's query when it is open; null otherwise.
  uniaccess::TUniSQLQuery* ActiveResultQuery();

  CommandHost& host_;
};

}  // namespace app
