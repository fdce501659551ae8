#pragma once
// The program's folders and files. Folder results end in "/" so that callers can append a name.
//
//   application folder  $BRONTLE_APP_DIR, else <program folder>/../share/brontle-reader/, else
//                       <program folder>/share/brontle-reader/ (the build tree's layout)
//   data folder         $BRONTLE_DATA_DIR, else $XDG_DATA_HOME/brontle-reader/, else
//                       ~/.local/share/brontle-reader/ (created when missing)
#include <string>

namespace brontle {

// The folder that holds the running program file.
std::string GetProgramFolder();
// The full path of the running program file.
std::string GetProgramPath();
std::string GetApplicationFolder();
std::string GetStylesFolder(); // application folder + "Styles/"
std::string GetDataFolder();   // created with its parents when missing
std::string GetTempFolder();   // data folder + "temp/", created when missing
std::string GetDatabasePath(); // data folder + "brontle.db" (the store creates a missing file)

// The user's folders of the XDG base-directory convention, each ending in "/".
std::string GetXdgDataHome();
std::string GetXdgConfigHome();
// $XDG_RUNTIME_DIR + "/", else the data folder.
std::string GetRuntimeFolder();

// Creates the folder and its parents; throws std::runtime_error when it cannot.
void EnsureFolder(const std::string& folder);

} // namespace brontle
