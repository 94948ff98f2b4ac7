// The component's folder for its temporary files and default archive when
// no library folder applies (the command line, and the Qt library on a
// system where the library's own folder is not writable by the user).
#pragma once

#include <string>

namespace orvo {

// $XDG_STATE_HOME/OrvoBaseIE/ when that variable holds an absolute path,
// else $HOME/.local/state/OrvoBaseIE/ (the home folder from the password
// database when HOME is unset); ends in "/". Creates the folder (owner-only
// access: item scripts hold the account's data) when it is missing. Throws
// Failure 76 when there is no home folder or the folder cannot be made.
std::string userAppFolder();

// The folder of the file that holds the component's code, ending in "/":
// the shared library when a host loaded it, else the program it is linked
// into. The animation clip and the help file lie there. Throws Failure 76
// when the file cannot be found.
std::string componentFolder();

// The folder for the temporary scripts, the report and the default archive:
// chooseAppFolder(componentFolder()). Throws as those do.
std::string writableAppFolder();

// COMPONENTFOLDER (ending in "/") when the user may create files there,
// else userAppFolder() (a system-wide install, or a folder that is gone).
// Throws as userAppFolder does.
std::string chooseAppFolder(const std::string& componentFolder);

// The component's own files in AppFolder: the summary report and the
// default script archive.
inline constexpr const char* kReportFileName = "OrvoReport~.tmp";
inline constexpr const char* kDefaultArchiveName = "OrvoBaseIE.Sql";

// What comes before every run, under the folder's lock: the old archive at
// the shared state's DbFilePath and the summary report in its AppFolder
// deleted, each when it exists, so that the run's archive starts empty,
// and the component's own temporary files (~.tmp) that a killed run left
// in AppFolder purged (a user's other .tmp files stay), so
// that no stale item script is ever run again. A file that cannot be
// deleted (read-only, in use) stays. Never throws.
void deleteRunFiles();

// Deletes every file directly in FOLDER whose name ends in "tmp" in any
// letter case (item scripts, the summary report); a file that cannot be
// deleted is left in place. Never throws.
void PurgeTempFiles(const std::string& folder);

// Deletes the component's own temporary files directly in FOLDER: those
// whose names end in "~.tmp" (item scripts, the installation script, the
// summary report), never the file at KEEP, the archive, whatever its name.
// A file that cannot be deleted is left in place. Never throws.
void purgeOwnTempFiles(const std::string& folder, const std::string& keep);

}  // namespace orvo
