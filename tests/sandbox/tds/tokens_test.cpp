#include "sandbox/tds/tokens.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "tests/sandbox/tds/expect_error.h"
#include "tests/sandbox/tds/hex.h"

namespace orvo::sandbox::tds {
namespace {

using test::hex;

const Collation kChinese{"Chinese_PRC_CI_AS", 0x00D00804, 0, 936, true};
const Collation kLatinSql{"SQL_Latin1_General_CP1_CI_AS", 0x00D00409, 52, 1252, true};

struct Case {
    const char* name;
    std::function<void(ByteWriter&)> encode;
    const char* expected;
};

void expectGolden(std::span<const Case> cases) {
    for (const Case& c : cases) {
        ByteWriter w;
        c.encode(w);
        EXPECT_EQ(hex(w.data()), c.expected) << c.name;
    }
}

TEST(Tokens, LoginAckAndFeatureExtAck) {
    const Case cases[] = {
        {"loginack 7.4",
         [](ByteWriter& w) {
             encodeLoginAck(w, {1, TdsVersion::V7_4, "SQL", {11, 0, 2100, 0}});
         },
         "ad 10 00 01 74 00 00 04 03 53 00 51 00 4c 00 0b 00 08 34"},
        {"loginack 7.1",
         [](ByteWriter& w) {
             encodeLoginAck(w, {1, TdsVersion::V7_1, "SQL", {8, 0, 2039, 0}});
         },
         "ad 10 00 01 71 00 00 01 03 53 00 51 00 4c 00 08 00 07 f7"},
        {"featureextack", [](ByteWriter& w) { encodeFeatureExtAckEmpty(w); }, "ae ff"},
    };
    expectGolden(cases);
}

TEST(Tokens, EnvChange) {
    const Case cases[] = {
        {"database", [](ByteWriter& w) { encodeEnvChange(w, EnvChangeType::Database, "mydb", "master"); },
         "e3 17 00 01 04 6d 00 79 00 64 00 62 00 06 6d 00 61 00 73 00 74 00 65 00 72 00"},
        {"language", [](ByteWriter& w) { encodeEnvChange(w, EnvChangeType::Language, "简体中文", ""); },
         "e3 0b 00 02 04 80 7b 53 4f 2d 4e 87 65 00"},
        {"packet size", [](ByteWriter& w) { encodeEnvChange(w, EnvChangeType::PacketSize, "4096", "512"); },
         "e3 11 00 04 04 34 00 30 00 39 00 36 00 03 35 00 31 00 32 00"},
        {"collation at login", [](ByteWriter& w) { encodeCollationChange(w, kChinese); },
         "e3 08 00 07 05 04 08 d0 00 00 00"},
        {"collation with old value", [](ByteWriter& w) { encodeCollationChange(w, kLatinSql, &kChinese); },
         "e3 0d 00 07 05 09 04 d0 00 34 05 04 08 d0 00 00"},
    };
    expectGolden(cases);
}

TEST(Tokens, EnvChangeRejectsWhatItCannotCarry) {
    ByteWriter w;
    test::expectTdsError(TdsErrc::BadValue, "collation as text",
                         [&] { encodeEnvChange(w, EnvChangeType::SqlCollation, "x", ""); });
    test::expectTdsError(TdsErrc::BadValue, "256-character name",
                         [&] { encodeEnvChange(w, EnvChangeType::Database, std::string(256, 'd'), "master"); });
}

TEST(Tokens, MessagesByVersionAndSeverity) {
    const MessageToken error{50000, 1, 16, "boom", "srv", "", 3};
    const MessageToken info{5701, 2, 10, "ok", "", "p", 70000};
    const Case cases[] = {
        {"error 7.4", [&](ByteWriter& w) { encodeMessage(w, error, TdsVersion::V7_4); },
         "aa 1c 00 50 c3 00 00 01 10 04 00 62 00 6f 00 6f 00 6d 00 03 73 00 72 00 76 00 00 "
         "03 00 00 00"},
        {"error 7.1", [&](ByteWriter& w) { encodeMessage(w, error, TdsVersion::V7_1); },
         "aa 1a 00 50 c3 00 00 01 10 04 00 62 00 6f 00 6f 00 6d 00 03 73 00 72 00 76 00 00 03 00"},
        {"info 7.2", [&](ByteWriter& w) { encodeMessage(w, info, TdsVersion::V7_2); },
         "ab 14 00 45 16 00 00 02 0a 02 00 6f 00 6b 00 00 01 70 00 70 11 01 00"},
        {"info 7.1 line clamped", [&](ByteWriter& w) { encodeMessage(w, info, TdsVersion::V7_1); },
         "ab 12 00 45 16 00 00 02 0a 02 00 6f 00 6b 00 00 01 70 00 ff ff"},
    };
    expectGolden(cases);
}

// A token its length fields cannot frame is refused whole: the writer keeps
// what it held before, so the response around it stays well-formed.
TEST(Tokens, UnframableTokensLeaveTheWriterUntouched) {
    const auto message = [](std::size_t characters) {
        return MessageToken{245, 1, 16, std::string(characters, 'a'), "srv", "", 1};
    };
    const struct {
        const char* name;
        std::function<void(ByteWriter&)> encode;
    } cases[] = {
        // 80,000 bytes of text: fits its character count, not the token's.
        {"32,758-character message", [&](ByteWriter& w) { encodeMessage(w, message(32758), TdsVersion::V7_4); }},
        {"40,000-character message", [&](ByteWriter& w) { encodeMessage(w, message(40000), TdsVersion::V7_4); }},
        {"70,000-character message", [&](ByteWriter& w) { encodeMessage(w, message(70000), TdsVersion::V7_4); }},
        {"256-character procedure name",
         [&](ByteWriter& w) {
             MessageToken m = message(4);
             m.procName = std::string(256, 'p');
             encodeMessage(w, m, TdsVersion::V7_4);
         }},
        {"256-character database",
         [](ByteWriter& w) { encodeEnvChange(w, EnvChangeType::Database, "d", std::string(256, 'o')); }},
    };
    for (const auto& c : cases) {
        ByteWriter w;
        encodeDone(w, Done{}, TdsVersion::V7_4);
        const std::string before = w.data();
        test::expectTdsError(TdsErrc::BadValue, c.name, [&] { c.encode(w); });
        EXPECT_EQ(hex(w.data()), hex(before)) << c.name;
    }
    ByteWriter w;
    encodeMessage(w, message(32757), TdsVersion::V7_4);
    EXPECT_EQ(w.size(), 3 + 65534u) << "the longest text that fits";
}

TEST(Tokens, DoneFamilyByVersion) {
    using namespace done_status;
    const Done count{TokenType::Done, kMore | kCount, done_command::kSelect, 5};
    const Done big{TokenType::Done, kCount, done_command::kInsert, 0x200000001ull};
    const Case cases[] = {
        {"done 7.4", [&](ByteWriter& w) { encodeDone(w, count, TdsVersion::V7_4); },
         "fd 11 00 c1 00 05 00 00 00 00 00 00 00"},
        {"done 7.1", [&](ByteWriter& w) { encodeDone(w, count, TdsVersion::V7_1); }, "fd 11 00 c1 00 05 00 00 00"},
        {"8-byte count 7.2", [&](ByteWriter& w) { encodeDone(w, big, TdsVersion::V7_2); },
         "fd 10 00 c3 00 01 00 00 00 02 00 00 00"},
        {"count clamped 7.1", [&](ByteWriter& w) { encodeDone(w, big, TdsVersion::V7_1); },
         "fd 10 00 c3 00 ff ff ff ff"},
        {"attention ack",
         [](ByteWriter& w) {
             encodeDone(w, {TokenType::Done, kAttention, 0, 0}, TdsVersion::V7_4);
         },
         "fd 20 00 00 00 00 00 00 00 00 00 00 00"},
        {"doneproc",
         [](ByteWriter& w) {
             encodeDone(w, {TokenType::DoneProc, kFinal, 0xE0, 0}, TdsVersion::V7_3B);
         },
         "fe 00 00 e0 00 00 00 00 00 00 00 00 00"},
        {"doneinproc error",
         [](ByteWriter& w) {
             encodeDone(w, {TokenType::DoneInProc, kMore | kError, done_command::kUpdate, 0}, TdsVersion::V7_1);
         },
         "ff 03 00 c5 00 00 00 00 00"},
    };
    expectGolden(cases);
    ByteWriter w;
    test::expectTdsError(TdsErrc::BadValue, "row token as done", [&] {
        encodeDone(w, {TokenType::Row, 0, 0, 0}, TdsVersion::V7_4);
    });
}

TEST(Tokens, ReturnStatusAndCollationBytes) {
    const Case cases[] = {
        {"return status", [](ByteWriter& w) { encodeReturnStatus(w, -1); }, "79 ff ff ff ff"},
        {"windows collation", [](ByteWriter& w) { encodeCollation(w, kChinese); }, "04 08 d0 00 00"},
        {"sql collation", [](ByteWriter& w) { encodeCollation(w, kLatinSql); }, "09 04 d0 00 34"},
    };
    expectGolden(cases);
}

}  // namespace
}  // namespace orvo::sandbox::tds
