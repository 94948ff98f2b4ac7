#include "core/app_folder.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/db/failure.h"
#include "core/guarded.h"
#include "core/orvo_bie.h"
#include "core/text_file.h"

namespace orvo {
namespace {

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
    throw fileError(76);
}

bool endsInTmp(const std::string& name) {
    if (name.size() < 3) return false;
    const std::string tail = name.substr(name.size() - 3);
    return (tail[0] | 0x20) == 't' && (tail[1] | 0x20) == 'm' && (tail[2] | 0x20) == 'p';
}

}  // namespace

std::string userAppFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::filesystem::path base =
        state != nullptr && *state == '/' ? std::filesystem::path(state) : homeFolder() / ".local" / "state";
    const std::filesystem::path folder = base / "OrvoBaseIE";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) throw fileError(76);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    return folder.string() + "/";
}

std::string componentFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&componentFolder), &info) == 0 || info.dli_fname == nullptr)
        throw fileError(76);
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
    if (error) throw fileError(76);
    return file.parent_path().string() + "/";
}

std::string writableAppFolder() { return chooseAppFolder(componentFolder()); }

std::string chooseAppFolder(const std::string& componentFolder) {
    return access(componentFolder.c_str(), W_OK | X_OK) == 0 ? componentFolder : userAppFolder();
}

void deleteRunFiles() {
    const OrvoBIE& state = OrvoBIE::shared();
    for (const std::string& path : {state.DbFilePath, state.AppFolder + kReportFileName})
        guarded([&] {
            if (fileExists(path)) deleteFile(path);
        });
    if (!state.AppFolder.empty()) purgeOwnTempFiles(state.AppFolder, {});
}

void purgeOwnTempFiles(const std::string& folder, const std::string& keep) {
    for (const std::filesystem::path& file : listFiles(folder)) {
        const std::string name = file.filename().string();
        if (name.size() < 5 || name.compare(name.size() - 5, 5, "~.tmp") != 0) continue;
        std::error_code error;
        if (!keep.empty() && std::filesystem::equivalent(file, keep, error)) continue;
        guarded([&] { deleteFile(file); });
    }
}

void PurgeTempFiles(const std::string& folder) {
    for (const std::filesystem::path& file : listFiles(folder))
        if (endsInTmp(file.filename().string())) guarded([&] { deleteFile(file); });
}

}  // namespace orvo
