// The answer to a client's LOGIN7.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sandbox/server/options.h"
#include "sandbox/sql/engine.h"
#include "sandbox/tds/login7.h"
#include "sandbox/tds/version.h"

namespace orvo::sandbox::server {

struct LoginOutcome {
    std::unique_ptr<sql::Session> session;  // set when the login is accepted
    tds::TdsVersion version = tds::TdsVersion::V7_4;
    std::size_t packetSize = 0;
    std::string response;  // the token stream to send, accepted or not
};

// Checks LOGIN against LOGINS (names case-insensitive, passwords exact) and
// opens a session in the requested database. Accepted: ENVCHANGE database,
// INFO 5701, ENVCHANGE collation and language, INFO 5703, LOGINACK, the
// packet size, DONE. Refused: ERROR 18456 (after 4060 for an unknown
// database) and a DONE with the error bit; the caller then closes the
// connection. Throws tds::TdsError for a TDS version below 7.1.
LoginOutcome answerLogin(const tds::Login7& login, sql::Engine& engine, const std::vector<Login>& logins);

}  // namespace orvo::sandbox::server
