// The catalogue's installation script: the file that InstallCatalogue
// writes, runs and deletes.
#pragma once

#include <filesystem>

namespace orvo {

// AppFolder + "t_SysBaseImpExp~.tmp".
std::filesystem::path InstallationScriptPath();

// Writes the whole installation script to PATH (created or overwritten) in
// the ANSI code page, every line ended by CR LF. Throws Failure when the
// file cannot be written or the code page cannot hold a character; the
// file may then hold a part of the script.
void writeInstallationScript(const std::filesystem::path& path);

}  // namespace orvo
