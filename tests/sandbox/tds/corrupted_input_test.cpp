// Decoders given every truncation and many corruptions of real FreeTDS
// messages: each either decodes or throws TdsError, never anything else, and
// (under the sanitizers) never reads outside the input.
#include <gtest/gtest.h>

#include <functional>

#include "sandbox/tds/error.h"
#include "sandbox/tds/login7.h"
#include "sandbox/tds/packet.h"
#include "sandbox/tds/prelogin.h"
#include "sandbox/tds/sql_batch.h"
#include "tests/sandbox/tds/capture.h"
#include "tests/sandbox/tds/freetds_capture.h"
#include "tests/sandbox/tds/hex.h"

namespace orvo::sandbox::tds {
namespace {

struct Decoder {
    const char* name;
    std::string payload;
    std::function<void(std::string_view)> decode;
};

std::vector<Decoder> decoders() {
    return {
        {"login7 7.4", test::capturedPayload(test::kLogin74), [](auto p) { decodeLogin7(p); }},
        {"login7 7.1", test::capturedPayload(test::kLogin71), [](auto p) { decodeLogin7(p); }},
        {"prelogin", test::capturedPayload(test::kPrelogin74), [](auto p) { decodePrelogin(p); }},
        {"sql batch", test::unhex(test::kSqlBatch74), [](auto p) { decodeSqlBatch(p, TdsVersion::V7_4); }},
    };
}

// True when DECODE accepts INPUT, false when it throws TdsError; any other
// exception fails the test.
bool accepts(const Decoder& d, std::string_view input) {
    try {
        d.decode(input);
        return true;
    } catch (const TdsError&) {
        return false;
    }
}

TEST(CorruptedInput, EveryTruncationIsRefused) {
    for (const Decoder& d : decoders()) {
        ASSERT_TRUE(accepts(d, d.payload)) << d.name;
        // A batch's text may end anywhere on a character boundary; its
        // headers may not.
        const bool textTail = std::string_view(d.name) == "sql batch";
        for (std::size_t n = 0; n < d.payload.size(); ++n) {
            const bool ok = accepts(d, std::string_view(d.payload).substr(0, n));
            if (!textTail || n < 22 || n % 2 != 0) {
                EXPECT_FALSE(ok) << d.name << " cut at " << n;
            }
        }
    }
}

TEST(CorruptedInput, EveryByteCorruptedDecodesOrThrowsTdsError) {
    for (const Decoder& d : decoders()) {
        for (std::size_t i = 0; i < d.payload.size(); ++i) {
            for (char v : {'\x00', '\x7f', '\x80', '\xff'}) {
                std::string bad = d.payload;
                bad[i] = v;
                accepts(d, bad);
            }
        }
    }
}

TEST(CorruptedInput, ReaderHoldsEveryPrefixOfAStream) {
    const std::string stream = test::unhex(test::kLogin74);
    for (std::size_t n = 0; n < stream.size(); ++n) {
        MessageReader reader;
        reader.feed(std::string_view(stream).substr(0, n));
        EXPECT_FALSE(reader.next()) << n;
        EXPECT_EQ(reader.hasPartial(), n > 0) << n;
    }
}

}  // namespace
}  // namespace orvo::sandbox::tds
