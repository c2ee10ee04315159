#pragma once
// "ADO.INI" beside the program: section "INI", key "PROVIDER", the OLE DB
// provider the SQL Server backend connects through. Only the provider name
// is ever written there, never a password or a whole connection string.

#include <string>
#include <string_view>

namespace uniaccess::ado {

// The folder "ADO.INI" lives in: the program's own folder unless set.
std::string AdoIniDirectory();
// Sets the folder (the window passes the program directory; tests a
// scratch folder). An empty path goes back to the program's folder.
void SetAdoIniDirectory(std::string directory);
std::string AdoIniPath();

// The provider named in the file; "SQLOLEDB.1" when the file or key is
// missing or empty.
std::string ReadAdoProvider(const std::string& iniPath);
// Writes the provider, creating the file when needed and replacing it
// atomically. A name holding a control character is refused (false): it
// could not be read back as one line.
bool WriteAdoProvider(const std::string& iniPath, std::string_view provider);

}  // namespace uniaccess::ado
