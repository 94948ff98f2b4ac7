#include "sandbox/tds/prelogin.h"

#include <gtest/gtest.h>

#include "sandbox/tds/error.h"
#include "tests/sandbox/tds/capture.h"
#include "tests/sandbox/tds/expect_error.h"
#include "tests/sandbox/tds/freetds_capture.h"
#include "tests/sandbox/tds/hex.h"

namespace orvo::sandbox::tds {
namespace {

using test::hex;
using test::unhex;

TEST(Prelogin, DecodesFreeTds74) {
    const PreloginRequest req = decodePrelogin(test::capturedPayload(test::kPrelogin74));
    EXPECT_EQ(req.version, (ProductVersion{9, 0, 0, 0}));
    EXPECT_EQ(req.encryption, std::uint8_t{0});
    EXPECT_EQ(req.instance, "MSSQLServer");
    EXPECT_EQ(req.threadId, 0x25F4u);
    EXPECT_EQ(req.mars, std::uint8_t{0});
    EXPECT_FALSE(req.demandsEncryption());
}

TEST(Prelogin, DecodesFreeTds71WithoutMars) {
    const PreloginRequest req = decodePrelogin(test::capturedPayload(test::kPrelogin71));
    EXPECT_EQ(req.version, (ProductVersion{8, 0, 341, 0}));
    EXPECT_EQ(req.encryption, std::uint8_t{0});
    EXPECT_EQ(req.instance, "MSSQLServer");
    EXPECT_EQ(req.threadId, 0x266Du);
    EXPECT_FALSE(req.mars);
}

TEST(Prelogin, EncryptionDemandedOnlyByOnAndRequired) {
    struct Case {
        std::optional<std::uint8_t> encryption;
        bool demands;
    };
    const Case cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {2, false}, {3, true}};
    for (const Case& c : cases) {
        PreloginRequest req;
        req.encryption = c.encryption;
        EXPECT_EQ(req.demandsEncryption(), c.demands) << int(c.encryption.value_or(0xFF));
    }
    // As it arrives on the wire: a client asking for ENCRYPT_ON.
    EXPECT_TRUE(decodePrelogin(unhex("01 00 06 00 01 ff 01")).demandsEncryption());
}

TEST(Prelogin, EncodesServerAnswer) {
    PreloginResponse resp;
    resp.version = {11, 0, 2100, 0};
    resp.threadId = 0x1234;
    const std::string bytes = encodePrelogin(resp);
    EXPECT_EQ(hex(bytes),
              "00 00 1a 00 06 01 00 20 00 01 02 00 21 00 01 03 00 22 00 04 04 00 26 00 01 ff "
              "0b 00 08 34 00 00 02 00 34 12 00 00 00");
    const PreloginRequest back = decodePrelogin(bytes);
    EXPECT_EQ(back.version, resp.version);
    EXPECT_EQ(back.encryption, std::uint8_t{2});
    EXPECT_EQ(back.threadId, 0x1234u);
}

TEST(Prelogin, RejectsMalformedOptionLists) {
    struct Case {
        const char* bytes;
        TdsErrc code;
    };
    const Case cases[] = {
        {"", TdsErrc::Truncated},
        {"02 00 05 00 00", TdsErrc::Truncated},           // no terminator
        {"00 00 10 00 06 ff", TdsErrc::BadOffset},        // data past the end
        {"01 00 06 ff ff ff", TdsErrc::BadOffset},        // length past the end
        {"00 00 06 00 02 ff 09 00", TdsErrc::BadOffset},  // version too short
        {"03 00 06 00 02 ff 01 02", TdsErrc::BadOffset},  // thread id too short
    };
    for (const Case& c : cases) {
        test::expectTdsError(c.code, c.bytes, [&] { decodePrelogin(unhex(c.bytes)); });
    }
}

}  // namespace
}  // namespace orvo::sandbox::tds
