#include "host/session.h"

#include "core/app_folder.h"
#include "core/db/failure.h"
#include "core/host_connections.h"
#include "core/orvo_bie.h"
#include "host/commands.h"
#include "host/console.h"
#include "host/texts.h"

namespace orvo::host {

Session::Session(const Arguments& arguments, std::function<void()> beforeBox)
    : boxes_(arguments.onError, arguments.addColumns, std::move(beforeBox)) {
    ui::setMessages(&boxes_);
    OrvoBIE& state = OrvoBIE::shared();
    state.LoginTimeout = arguments.loginTimeout;
    state.QueryTimeout = arguments.queryTimeout;
    state.renewAtWizardCreation();
}

Session::~Session() {
    OrvoBIE& state = OrvoBIE::shared();
    if (lock_) purgeOwnTempFiles(state.AppFolder, state.DbFilePath);
    state.SourceConn.reset();
    state.TargetConn.reset();
    ui::setMessages(nullptr);
}

std::optional<int> Session::claimAppFolder() {
    try {
        const std::string folder = userAppFolder();
        AppFolderLock lock(folder);
        if (!lock.held()) {
            err(texts::kBusy + folder + texts::kBusyEnd);
            return exit_status::kRefused;
        }
        lock_ = std::move(lock);
        OrvoBIE::shared().AppFolder = folder;
        return std::nullopt;
    } catch (const Failure& failure) {
        err(texts::kAppFolderFailed + failure.description() + "\n");
        return exit_status::kFailed;
    }
}

bool Session::openSource(const std::string& connectionString) {
    OrvoBIE& state = OrvoBIE::shared();
    if (!openWithConnectionString(*state.SourceConn, connectionString)) return false;
    state.SourceInfo = ConnectInfoOf(*state.SourceConn);
    return true;
}

bool Session::openTarget(const std::string& connectionString) {
    OrvoBIE& state = OrvoBIE::shared();
    if (!openWithConnectionString(*state.TargetConn, connectionString)) return false;
    state.TargetInfo = ConnectInfoOf(*state.TargetConn);
    return true;
}

}  // namespace orvo::host
