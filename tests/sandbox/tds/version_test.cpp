/*
 * Checks that negotiateVersion maps a requested 32-bit TDS version to the highest supported
 * TdsVersion not above it, and that requests below 7.1 fail with UnsupportedVersion.
 */
#include "sandbox/tds/version.h"

#include <gtest/gtest.h>

#include "tests/sandbox/tds/expect_error.h"

namespace orvo::sandbox::tds {
namespace {

TEST(NegotiateVersion, PicksHighestSupportedNotAboveRequest) {
    struct Case {
        std::uint32_t requested;
        TdsVersion expected;
    };
    // 0x75000000 lies above every supported version, so it falls back to V7_4.
    const Case cases[] = {
        {0x74000004, TdsVersion::V7_4},  {0x75000000, TdsVersion::V7_4}, {0x730B0003, TdsVersion::V7_3B},
        {0x730A0003, TdsVersion::V7_3A}, {0x72090002, TdsVersion::V7_2}, {0x71000001, TdsVersion::V7_1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(negotiateVersion(c.requested), c.expected) << std::hex << c.requested;
    }
}

TEST(NegotiateVersion, RefusesBelow71) {
    for (std::uint32_t requested : {0x70000000u, 0x07010000u, 0u}) {
        test::expectTdsError(TdsErrc::UnsupportedVersion, std::to_string(requested),
                             [&] { negotiateVersion(requested); });
    }
}

}  // namespace
}  // namespace orvo::sandbox::tds
