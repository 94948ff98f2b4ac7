#include "core/orvo_bie.h"

namespace orvo {

OrvoBIE& OrvoBIE::shared() {
    static OrvoBIE state;
    return state;
}

std::unique_ptr<db::Connection> newClientConnection() {
    auto connection = std::make_unique<db::Connection>();
    connection->setCursorLocation(db::adUseClient);
    applyTimeouts(*connection);
    return connection;
}

void applyTimeouts(db::Connection& connection) {
    const OrvoBIE& state = OrvoBIE::shared();
    connection.ConnectionTimeout = state.LoginTimeout;
    connection.CommandTimeout = state.QueryTimeout;
}

void OrvoBIE::renewAtWizardCreation() {
    SourceConn = newClientConnection();
    TargetConn = newClientConnection();
    ServerList = {};
    ServerListFilled = false;
}

void OrvoBIE::reset() { *this = OrvoBIE{}; }

}  // namespace orvo
