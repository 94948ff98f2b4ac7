#include "sandbox/tds/version.h"

#include <cstdio>

#include "sandbox/tds/error.h"

namespace orvo::sandbox::tds {

TdsVersion negotiateVersion(std::uint32_t requested) {
    for (TdsVersion v : {TdsVersion::V7_4, TdsVersion::V7_3B, TdsVersion::V7_3A, TdsVersion::V7_2, TdsVersion::V7_1}) {
        if (requested >= static_cast<std::uint32_t>(v)) return v;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", requested);
    throw TdsError(TdsErrc::UnsupportedVersion, std::string("TDS version ") + hex);
}

}  // namespace orvo::sandbox::tds
