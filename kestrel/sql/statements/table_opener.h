#pragma once
// The table access LASTAUTOINC reads through: the table opened by a cursor
// of the statement's session in the statement's database, so the value is
// the one that session drew last. It keeps no state of its own: every
// expression a statement makes shares the one instance.

#include "kestrel/sql/expressions/query_services.h"

namespace kestrel {

class TKestrelStatementTableOpener : public TKestrelTableOpener {
 public:
  std::unique_ptr<TKestrelOpenedTable> OpenReadOnly(std::string_view databaseName,
                                                    std::string_view sessionName,
                                                    std::string_view tableName,
                                                    bool inMemory) override;

  static TKestrelStatementTableOpener& Instance();
};

}  // namespace kestrel
