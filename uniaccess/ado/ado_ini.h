#pragma once
// "ADO.INI": section "INI", key "PROVIDER", the OLE DB provider the SQL
// Server backend connects through. The user's copy lives in the user's
// configuration folder; until there is one, the copy shipped with the
// program (beside it, or in share/brindle) gives the default. Only the
// provider name is ever written, never a password or a connection string.

#include <string>
#include <string_view>

namespace uniaccess::ado {

// The folder the user's "ADO.INI" lives in: the user's configuration
// folder unless set.
std::string AdoIniDirectory();
// Sets the folder (tests use a scratch folder). An empty path goes back to
// the user's configuration folder.
void SetAdoIniDirectory(std::string directory);
// The user's "ADO.INI", where the provider is written.
std::string AdoIniPath();
// The file the provider is read from: the user's when it exists, else the
// shipped one when there is one, else the user's (which gives the default).
std::string AdoIniPathForReading();

// The provider named in the file; "SQLOLEDB.1" when the file or key is
// missing or empty.
std::string ReadAdoProvider(const std::string& iniPath);
// Writes the provider, creating the file when needed and replacing it
// atomically. A name holding a control character is refused (false): it
// could not be read back as one line.
bool WriteAdoProvider(const std::string& iniPath, std::string_view provider);

}  // namespace uniaccess::ado
