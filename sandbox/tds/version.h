// TDS protocol versions as LOGIN7 and LOGINACK carry them.
#pragma once

#include <cstdint>

namespace orvo::sandbox::tds {

// Values ordered so that the built-in comparisons order versions
// (v >= TdsVersion::V7_2 means "7.2 or later").
enum class TdsVersion : std::uint32_t {
    V7_1 = 0x71000001,
    V7_2 = 0x72090002,
    V7_3A = 0x730A0003,
    V7_3B = 0x730B0003,
    V7_4 = 0x74000004,
};

// The version the server speaks to a client that asked for REQUESTED (the
// LOGIN7 TDSVersion field): the highest supported one not above it. Throws
// TdsError(UnsupportedVersion) below 7.1.
TdsVersion negotiateVersion(std::uint32_t requested);

}  // namespace orvo::sandbox::tds
