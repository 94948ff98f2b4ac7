#include "host/session.h"

#include "core/app_folder.h"
#include "core/db/failure.h"
#include "core/host_connections.h"
#include "core/orvo_bie.h"
#include "host/console.h"
#include "host/texts.h"

namespace orvo::host {

Session::Session(const Arguments& arguments, std::function<void()> beforeBox)
    : boxes_(arguments.onError, arguments.addColumns, std::move(beforeBox)) {
    ui::setMessages(&boxes_);
    OrvoBIE::shared().renewAtWizardCreation();
}

Session::~Session() {
    OrvoBIE& state = OrvoBIE::shared();
    if (!state.AppFolder.empty()) PurgeTempFiles(state.AppFolder);
    state.SourceConn.reset();
    state.TargetConn.reset();
    ui::setMessages(nullptr);
}

bool Session::prepareAppFolder() {
    try {
        OrvoBIE::shared().AppFolder = UserAppFolder();
        return true;
    } catch (const Failure& failure) {
        err(texts::kAppFolderFailed + failure.description() + "\n");
        return false;
    }
}

bool Session::openSource(const std::string& connectionString) {
    OrvoBIE& state = OrvoBIE::shared();
    if (!OpenWithConnectionString(*state.SourceConn, connectionString)) return false;
    state.SourceInfo = ConnectInfoOf(*state.SourceConn);
    return true;
}

bool Session::openTarget(const std::string& connectionString) {
    OrvoBIE& state = OrvoBIE::shared();
    if (!OpenWithConnectionString(*state.TargetConn, connectionString)) return false;
    state.TargetInfo = ConnectInfoOf(*state.TargetConn);
    return true;
}

}  // namespace orvo::host
