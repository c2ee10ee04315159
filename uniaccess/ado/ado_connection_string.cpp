#include "uniaccess/ado/ado_connection_string.h"

#include <algorithm>
#include <array>

#include "platform/enclosed_text.h"
#include "platform/text.h"

namespace uniaccess::ado {
namespace {

bool NeedsQuotes(std::string_view value, std::string_view special) {
  if (value.empty())
    return false;
  if (value.front() == ' ' || value.back() == ' ')
    return true;
  return value.find_first_of(special) != std::string_view::npos;
}

// Items an OLE DB provider understands and an ODBC driver does not.
bool IsOleDbOnly(std::string_view key) {
  static constexpr std::array<const char*, 4> kDropped = {"Provider", "Persist Security Info",
                                                          "Integrated Security", "Auto Translate"};
  return std::any_of(kDropped.begin(), kDropped.end(),
                     [key](const char* dropped) { return platform::SameText(key, dropped); });
}

bool IsSqliteDriver(std::string_view driver) {
  return platform::StartsWithText(driver, "SQLite");
}

}  // namespace

std::vector<ConnectionItem> ParseConnectionString(std::string_view text) {
  std::vector<ConnectionItem> items;
  size_t at = 0;
  while (at < text.size()) {
    const size_t equals = text.find('=', at);
    const size_t semicolon = text.find(';', at);
    if (equals == std::string_view::npos ||
        (semicolon != std::string_view::npos && semicolon < equals)) {
      // An item without a value: skipped.
      if (semicolon == std::string_view::npos)
        break;
      at = semicolon + 1;
      continue;
    }
    ConnectionItem item;
    item.key = std::string(platform::Trim(text.substr(at, equals - at)));
    size_t pos = equals + 1;
    while (pos < text.size() && text[pos] == ' ')
      ++pos;
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
      const char quote = text[pos++];
      while (pos < text.size()) {
        if (text[pos] == quote) {
          if (pos + 1 < text.size() && text[pos + 1] == quote) {
            item.value += quote;
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        item.value += text[pos++];
      }
      const size_t end = text.find(';', pos);
      at = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      const size_t end = text.find(';', pos);
      const size_t stop = end == std::string_view::npos ? text.size() : end;
      item.value = std::string(platform::Trim(text.substr(pos, stop - pos)));
      at = end == std::string_view::npos ? text.size() : end + 1;
    }
    if (!item.key.empty())
      items.push_back(std::move(item));
  }
  return items;
}

std::string ConnectionValue(const std::vector<ConnectionItem>& items, std::string_view key) {
  for (const ConnectionItem& item : items) {
    if (platform::SameText(item.key, key))
      return item.value;
  }
  return {};
}

std::string QuoteAdoValue(std::string_view value) {
  if (!NeedsQuotes(value, ";\"'="))
    return std::string(value);
  return platform::Enclosed(value, '"', '"');
}

std::string BuildAdoConnectionString(std::string_view provider, std::string_view user,
                                     std::string_view password, std::string_view database,
                                     std::string_view host) {
  std::string text = "Provider=" + QuoteAdoValue(provider) + ";Persist Security Info=False;" +
                     "User ID=" + QuoteAdoValue(user) + ";";
  if (!password.empty())
    text += "Password=" + QuoteAdoValue(password) + ";";
  text += "Initial Catalog=" + QuoteAdoValue(database) + ";Data Source=" + QuoteAdoValue(host);
  return text;
}

bool IsSqlServerProvider(std::string_view provider) {
  static constexpr std::array<const char*, 3> kFamilies = {"SQLOLEDB", "SQLNCLI", "MSOLEDBSQL"};
  const std::string_view name = platform::Trim(provider);
  return std::any_of(kFamilies.begin(), kFamilies.end(),
                     [name](const char* family) { return platform::StartsWithText(name, family); });
}

std::string DriverForProvider(std::string_view provider) {
  const std::string_view name = platform::Trim(provider);
  if (name.empty() || IsSqlServerProvider(name))
    return kFreeTdsDriver;
  return std::string(name);
}

std::string QuoteOdbcValue(std::string_view value) {
  if (!NeedsQuotes(value, ";{}=") && value.find_first_of("[]()") == std::string_view::npos)
    return std::string(value);
  return platform::Enclosed(value, '{', '}');
}

std::string ToDriverConnectionString(std::string_view adoConnectionString) {
  const std::vector<ConnectionItem> items = ParseConnectionString(adoConnectionString);
  const std::string driver = DriverForProvider(ConnectionValue(items, "Provider"));
  const bool freeTds = driver == kFreeTdsDriver;
  const bool sqlite = IsSqliteDriver(driver);
  std::string text = "DRIVER=" + QuoteOdbcValue(driver) + ";";
  auto add = [&text](std::string_view key, std::string_view value) {
    text += std::string(key) + "=" + QuoteOdbcValue(value) + ";";
  };
  for (const ConnectionItem& item : items) {
    if (IsOleDbOnly(item.key))
      continue;
    if (platform::SameText(item.key, "Data Source") || platform::SameText(item.key, "Server")) {
      if (sqlite) {
        add("Database", item.value);
      } else if (const size_t comma = item.value.find(','); freeTds && comma != std::string::npos) {
        // SQL Server writes a port as "host,port".
        add("SERVER", platform::Trim(std::string_view(item.value).substr(0, comma)));
        add("PORT", platform::Trim(std::string_view(item.value).substr(comma + 1)));
      } else {
        add("SERVER", item.value);
      }
    } else if (platform::SameText(item.key, "User ID") || platform::SameText(item.key, "UID")) {
      if (!sqlite)
        add("UID", item.value);
    } else if (platform::SameText(item.key, "Password") || platform::SameText(item.key, "PWD")) {
      if (!sqlite)
        add("PWD", item.value);
    } else if (platform::SameText(item.key, "Initial Catalog") ||
               platform::SameText(item.key, "Database")) {
      // A SQLite database is its file, named by the data source.
      if (!sqlite)
        add("DATABASE", item.value);
    } else {
      add(item.key, item.value);
    }
  }
  // SQLite's driver reads every row of a query in SQLExecDirect unless told
  // to step: a streaming result (and a cancel while its rows come) needs
  // the rows read one SQLFetch at a time.
  if (sqlite && ConnectionValue(items, "StepAPI").empty())
    add("StepAPI", "1");
  if (freeTds) {
    add("ClientCharset", "UTF-8");
    // With the version left to "auto" the driver tries one protocol
    // version after another, each with a login timeout of its own, and a
    // host that takes the connection but never answers holds the client for
    // minutes. 7.4 is what every server since 2012 speaks, and older ones
    // answer it with their own; a string may still name another.
    if (ConnectionValue(items, "TDS_Version").empty())
      add("TDS_Version", "7.4");
  }
  return text;
}

}  // namespace uniaccess::ado
