// RPC requests, which the sandbox does not run: just enough of one to name
// it in the refusal.
#pragma once

#include <string>
#include <string_view>

#include "sandbox/tds/version.h"

namespace orvo::sandbox::server {

// The procedure an RPC request PAYLOAD calls: its name, or for a well-known
// procedure id the name SQL Server gives it. Throws tds::TdsError when the
// payload is too short to say.
std::string rpcProcedureName(std::string_view payload, tds::TdsVersion version);

}  // namespace orvo::sandbox::server
