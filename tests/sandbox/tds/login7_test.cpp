#include "sandbox/tds/login7.h"

#include <gtest/gtest.h>

#include "sandbox/tds/error.h"
#include "tests/sandbox/tds/capture.h"
#include "tests/sandbox/tds/expect_error.h"
#include "tests/sandbox/tds/freetds_capture.h"
#include "tests/sandbox/tds/hex.h"

namespace orvo::sandbox::tds {
namespace {

using test::hex;

void expectTsqlStrings(const Login7& l) {
    EXPECT_EQ(l.hostName, "vm");
    EXPECT_EQ(l.userName, "sa");
    EXPECT_EQ(l.password, "secret");
    EXPECT_EQ(l.appName, "TSQL");
    EXPECT_EQ(l.serverName, "127.0.0.1");
    EXPECT_EQ(l.clientInterface, "TDS-Library");
    EXPECT_EQ(l.language, "us_english");
    EXPECT_EQ(l.database, "mydb");
    EXPECT_EQ(l.clientId, (std::array<std::uint8_t, 6>{0x02, 0xfc, 0, 0, 0, 0x01}));
    EXPECT_EQ(l.sspi, "");
    EXPECT_EQ(l.attachDbFile, "");
    EXPECT_EQ(l.changePassword, "");
}

TEST(Login7, DecodesFreeTds74WithFeatureExtension) {
    const Login7 l = decodeLogin7(test::capturedPayload(test::kLogin74));
    EXPECT_EQ(l.length, 0xC9u);
    EXPECT_EQ(l.tdsVersion, 0x74000004u);
    EXPECT_EQ(l.packetSize, 4096u);
    EXPECT_EQ(l.clientProgVersion, 0xF8F28306u);
    EXPECT_EQ(l.clientPid, 0x25F4u);
    EXPECT_EQ(l.connectionId, 0u);
    EXPECT_EQ(l.optionFlags1, 0xE0);
    EXPECT_EQ(l.optionFlags2, 0x03);
    EXPECT_EQ(l.typeFlags, 0x00);
    EXPECT_EQ(l.optionFlags3, login_flags::kExtension | login_flags::kUnknownCollationHandling);
    EXPECT_EQ(l.clientTimeZone, -120);
    EXPECT_EQ(l.clientLcid, 0x0436u);
    expectTsqlStrings(l);
    ASSERT_TRUE(l.featureExt);
    EXPECT_EQ(hex(*l.featureExt), "0a 01 00 00 00 01 ff");  // UTF-8 support requested
}

TEST(Login7, DecodesFreeTdsOlderVersions) {
    struct Case {
        std::string_view capture;
        std::uint32_t version;
    };
    const Case cases[] = {{test::kLogin72, 0x72090002}, {test::kLogin71, 0x71000001}};
    for (const Case& c : cases) {
        const Login7 l = decodeLogin7(test::capturedPayload(c.capture));
        EXPECT_EQ(l.tdsVersion, c.version);
        EXPECT_EQ(l.packetSize, 4096u);
        EXPECT_FALSE(l.featureExt);
        expectTsqlStrings(l);
    }
}

void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

TEST(Login7, RejectsTruncatedAndOutOfRangeRecords) {
    const std::string good74 = test::capturedPayload(test::kLogin74);
    const std::string good71 = test::capturedPayload(test::kLogin71);
    struct Case {
        const char* name;
        std::string payload;
        TdsErrc code;
    };
    auto patched = [](std::string b, auto&& patch) {
        patch(b);
        return b;
    };
    const Case cases[] = {
        {"shorter than the fixed part", good74.substr(0, 60), TdsErrc::Truncated},
        {"7.2 without its longer fixed part", good74.substr(0, 90), TdsErrc::Truncated},
        {"shorter than its length field", good74.substr(0, good74.size() - 10), TdsErrc::Truncated},
        {"database offset past the end", patched(good74, [](std::string& b) { put16(b, 68, 0xFFF0); }),
         TdsErrc::BadOffset},
        {"host name length past the end", patched(good71, [](std::string& b) { put16(b, 38, 0x7FFF); }),
         TdsErrc::BadOffset},
        {"password running past the end",
         patched(good71, [](std::string& b) { put16(b, 44, static_cast<std::uint16_t>(b.size() - 2)); }),
         TdsErrc::BadOffset},
        {"SSPI block past the end", patched(good71, [](std::string& b) { put16(b, 80, 0x0100); }), TdsErrc::BadOffset},
        {"extension pointer past the end", patched(good74, [](std::string& b) { put32(b, 0x8C, 0x1000); }),
         TdsErrc::BadOffset},
        {"feature length past the end", patched(good74, [](std::string& b) { put32(b, 0xC3, 0x100); }),
         TdsErrc::BadOffset},
        {"feature list without terminator", patched(good74, [](std::string& b) { b.back() = 0x0B; }),
         TdsErrc::BadOffset},
        {"TDS 7.0", patched(good71, [](std::string& b) { put32(b, 4, 0x70000000); }), TdsErrc::UnsupportedVersion},
    };
    for (const Case& c : cases) {
        test::expectTdsError(c.code, c.name, [&] { decodeLogin7(c.payload); });
    }
}

}  // namespace
}  // namespace orvo::sandbox::tds
