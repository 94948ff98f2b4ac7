#include "host/session.h"

#include "core/app_folder.h"
#include "core/db/connection_string.h"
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

namespace {

// Opens CONNECTION with CONNECTIONSTRING and fills INFO from it. A refusal
// (the driver's message already shown) is followed by a line that names
// SIDE, its server and database, and what to check: the driver's text
// alone reads the same for both sides.
bool openSide(db::Connection& connection, DbConnectInfo& info, const std::string& connectionString, const char* side) {
    if (openWithConnectionString(connection, connectionString)) {
        info = ConnectInfoOf(connection);
        return true;
    }
    const db::ConnectionString parsed = db::ConnectionString::parse(connectionString);
    err(texts::kOpenFailed + std::string(side) + texts::kOpenFailedServer + parsed.value("Server") +
        texts::kOpenFailedDatabase + parsed.value("Database") + texts::kOpenFailedCheck);
    return false;
}

}  // namespace

bool Session::openSource(const std::string& connectionString) {
    OrvoBIE& state = OrvoBIE::shared();
    return openSide(*state.SourceConn, state.SourceInfo, connectionString, texts::kSourceSide);
}

bool Session::openTarget(const std::string& connectionString) {
    OrvoBIE& state = OrvoBIE::shared();
    return openSide(*state.TargetConn, state.TargetInfo, connectionString, texts::kTargetSide);
}

}  // namespace orvo::host
