#pragma once
// ADO connection strings and what the ODBC driver manager is given instead.
//
// An ADO string is a list of "Key=Value" items separated by ";" (keys
// compare without regard to case; a value may stand in double or single
// quotes, an inner quote of the same kind doubled). The provider item picks
// the ODBC driver: every SQL Server provider maps to the FreeTDS driver, any
// other value is taken as the name of an ODBC driver. The other items are
// renamed to the driver's own keys; OLE DB-only items are dropped and
// unknown ones passed on unchanged.

#include <string>
#include <string_view>
#include <vector>

namespace uniaccess::ado {

inline constexpr const char* kDefaultProvider = "SQLOLEDB.1";
// The unixODBC driver name the SQL Server providers map to (registered by
// the bootstrap script).
inline constexpr const char* kFreeTdsDriver = "FreeTDS";

struct ConnectionItem {
  std::string key;
  std::string value;
};

// The items in their order; items without "=" and empty keys are skipped.
std::vector<ConnectionItem> ParseConnectionString(std::string_view text);
// The value of the first item with that key (any case); empty when none.
std::string ConnectionValue(const std::vector<ConnectionItem>& items, std::string_view key);

// An ADO item value as written into a connection string: in double quotes
// (an inner one doubled) when it holds ";", a quote or blanks at its ends,
// so a password with a ";" stays one item.
std::string QuoteAdoValue(std::string_view value);

// The string the SQL Server connection opens with: "Provider=…;Persist
// Security Info=False;User ID=…;[Password=…;]Initial Catalog=…;Data Source=…"
// (no "Password=" item for an empty password, nothing after the host).
std::string BuildAdoConnectionString(std::string_view provider, std::string_view user,
                                     std::string_view password, std::string_view database,
                                     std::string_view host);

// Whether the provider is one of SQL Server's own (SQLOLEDB, SQLNCLI,
// MSOLEDBSQL, with or without a version suffix).
bool IsSqlServerProvider(std::string_view provider);
// The ODBC driver for a provider: FreeTDS for SQL Server providers (and an
// empty provider), otherwise the provider itself.
std::string DriverForProvider(std::string_view provider);

// The driver manager's connection string for an ADO string:
// DRIVER={…};SERVER=…;PORT=…;UID=…;PWD=…;DATABASE=…; for FreeTDS (a "host,port"
// data source split into SERVER and PORT, UTF-8 as the client character
// set, protocol 7.4 unless the string names one); for the SQLite drivers the data source is the
// database file.
std::string ToDriverConnectionString(std::string_view adoConnectionString);

// An ODBC attribute value: in braces (an inner "}" doubled) when it holds
// characters the driver manager would otherwise read as syntax.
std::string QuoteOdbcValue(std::string_view value);

}  // namespace uniaccess::ado
