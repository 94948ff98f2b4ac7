// How the sandbox names itself to clients.
#pragma once

#include "sandbox/tds/prelogin.h"

namespace orvo::sandbox::server {

// The server name in INFO and ERROR tokens.
inline constexpr const char* kServerName = "ORVO-SANDBOX";

// The product version in PRELOGIN and LOGINACK: SQL Server 2012, the first
// release that speaks TDS 7.4.
inline constexpr tds::ProductVersion kProductVersion{11, 0, 2100, 0};

}  // namespace orvo::sandbox::server
