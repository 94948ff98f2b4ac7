// The shared connections as the engine uses them: a state that holds no
// connection object answers like a closed connection.
#pragma once

#include <memory>

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/orvo_bie.h"

namespace orvo::engine {

inline db::Connection& connectionOf(const std::unique_ptr<db::Connection>& connection) {
    if (!connection) throw db::errors::objectClosed("OrvoBaseImpExp.Connection");
    return *connection;
}

inline db::Connection& sourceConnection() { return connectionOf(OrvoBIE::shared().SourceConn); }
inline db::Connection& targetConnection() { return connectionOf(OrvoBIE::shared().TargetConn); }

}  // namespace orvo::engine
