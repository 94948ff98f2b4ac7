#include "sandbox/tds/sql_batch.h"

#include <gtest/gtest.h>

#include "tests/sandbox/tds/expect_error.h"
#include "tests/sandbox/tds/freetds_capture.h"
#include "tests/sandbox/tds/hex.h"

namespace orvo::sandbox::tds {
namespace {

using test::unhex;

// "select N'中文'" as UTF-16LE.
const std::string kText = unhex("73 00 65 00 6c 00 65 00 63 00 74 00 20 00 4e 00 27 00 2d 4e 87 65 27 00");
// ALL_HEADERS as FreeTDS sends it (see kSqlBatch74): one transaction
// descriptor header (descriptor 0, one outstanding request).
const std::string kAllHeaders = unhex("16 00 00 00 12 00 00 00 02 00 00 00 00 00 00 00 00 00 01 00 00 00");

TEST(SqlBatch, DecodesFreeTdsBatches) {
    const SqlBatch b74 = decodeSqlBatch(unhex(test::kSqlBatch74), TdsVersion::V7_4);
    EXPECT_EQ(b74.text, "select N'中文'\n");
    EXPECT_EQ(b74.transactionDescriptor, 0u);
    EXPECT_EQ(b74.outstandingRequests, 1u);
    EXPECT_EQ(decodeSqlBatch(unhex(test::kSqlBatch71), TdsVersion::V7_1).text, "select N'中文'\n");
}

TEST(SqlBatch, SkipsAllHeadersFrom72) {
    for (TdsVersion v : {TdsVersion::V7_2, TdsVersion::V7_3B, TdsVersion::V7_4}) {
        const SqlBatch batch = decodeSqlBatch(kAllHeaders + kText, v);
        EXPECT_EQ(batch.text, "select N'中文'");
        EXPECT_EQ(batch.transactionDescriptor, 0u);
        EXPECT_EQ(batch.outstandingRequests, 1u);
    }
}

TEST(SqlBatch, SkipsHeadersOfOtherKinds) {
    // A trace-activity header (type 3) before the transaction descriptor.
    const std::string headers = unhex(
        "22 00 00 00 0c 00 00 00 03 00 aa bb cc dd ee ff "
        "12 00 00 00 02 00 07 00 00 00 00 00 00 00 02 00 00 00");
    const SqlBatch batch = decodeSqlBatch(headers + kText, TdsVersion::V7_4);
    EXPECT_EQ(batch.text, "select N'中文'");
    EXPECT_EQ(batch.transactionDescriptor, 7u);
    EXPECT_EQ(batch.outstandingRequests, 2u);
}

TEST(AllHeaders, SizeCoversTheBlockOnly) {
    const AllHeaders headers = decodeAllHeaders(kAllHeaders + "\x04\x00sp");
    EXPECT_EQ(headers.size, kAllHeaders.size());
    EXPECT_EQ(headers.outstandingRequests, 1u);
}

TEST(SqlBatch, Version71HasNoHeaders) {
    const SqlBatch batch = decodeSqlBatch(kText, TdsVersion::V7_1);
    EXPECT_EQ(batch.text, "select N'中文'");
    EXPECT_FALSE(batch.transactionDescriptor);
}

TEST(SqlBatch, RejectsMalformedHeadersAndText) {
    struct Case {
        const char* name;
        std::string payload;
        TdsErrc code;
    };
    const Case cases[] = {
        {"no room for the total length", unhex("16 00"), TdsErrc::Truncated},
        {"total length below itself", unhex("03 00 00 00") + kText, TdsErrc::BadLength},
        {"total length past the end", unhex("ff 00 00 00") + kText, TdsErrc::BadLength},
        {"header length below its fields", unhex("0a 00 00 00 05 00 00 00 02 00"), TdsErrc::BadLength},
        {"header past the block", unhex("0a 00 00 00 20 00 00 00 02 00"), TdsErrc::BadLength},
        {"descriptor header too short", unhex("0c 00 00 00 08 00 00 00 02 00 00 00"), TdsErrc::Truncated},
        {"odd text length", kAllHeaders + "abc", TdsErrc::BadValue},
    };
    for (const Case& c : cases) {
        test::expectTdsError(c.code, c.name, [&] { decodeSqlBatch(c.payload, TdsVersion::V7_4); });
    }
}

}  // namespace
}  // namespace orvo::sandbox::tds
