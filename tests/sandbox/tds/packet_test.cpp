#include "sandbox/tds/packet.h"

#include <gtest/gtest.h>

#include "sandbox/tds/error.h"
#include "tests/sandbox/tds/expect_error.h"
#include "tests/sandbox/tds/hex.h"

namespace orvo::sandbox::tds {
namespace {

using test::hex;
using test::unhex;

// A packet of TYPE with STATUS around PAYLOAD.
std::string packet(std::uint8_t type, std::uint8_t status, std::string_view payload, std::uint8_t id = 1) {
    std::string out;
    encodePacketHeader(
        {static_cast<PacketType>(type), status, static_cast<std::uint16_t>(payload.size() + 8), 0, id, 0}, out);
    return out.append(payload);
}

TEST(PacketHeader, FieldsAreBigEndianWhereTheWireSaysSo) {
    const PacketHeader h{PacketType::TabularResult, packet_status::kEndOfMessage, 0x0123, 0x4567, 9, 0};
    std::string bytes;
    encodePacketHeader(h, bytes);
    EXPECT_EQ(hex(bytes), "04 01 01 23 45 67 09 00");
    EXPECT_EQ(decodePacketHeader(bytes), h);
}

TEST(PacketHeader, RejectsMalformedHeaders) {
    struct Case {
        const char* bytes;
        TdsErrc code;
    };
    const Case cases[] = {
        {"01 01 00 08 00 00 01", TdsErrc::Truncated},
        {"05 01 00 10 00 00 01 00", TdsErrc::UnknownPacketType},
        {"00 01 00 10 00 00 01 00", TdsErrc::UnknownPacketType},
        {"01 01 00 07 00 00 01 00", TdsErrc::BadLength},
        {"01 01 00 00 00 00 01 00", TdsErrc::BadLength},
    };
    for (const Case& c : cases) {
        test::expectTdsError(c.code, c.bytes, [&] { decodePacketHeader(unhex(c.bytes)); });
    }
}

TEST(MessageReader, JoinsPacketsFedInArbitraryPieces) {
    const std::string stream = packet(1, 0, "ab", 1) + packet(1, packet_status::kEndOfMessage, "cd", 2) +
                               packet(6, packet_status::kEndOfMessage, "");
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, stream.size()}) {
        MessageReader reader;
        std::vector<Message> got;
        for (std::size_t i = 0; i < stream.size(); i += piece) {
            reader.feed(std::string_view(stream).substr(i, piece));
            while (auto m = reader.next()) got.push_back(std::move(*m));
        }
        ASSERT_EQ(got.size(), 2u) << "piece " << piece;
        EXPECT_EQ(got[0].type, PacketType::SqlBatch);
        EXPECT_EQ(got[0].payload, "abcd");
        EXPECT_EQ(got[1].type, PacketType::Attention);
        EXPECT_EQ(got[1].payload, "");
        EXPECT_FALSE(reader.hasPartial());
    }
}

TEST(MessageReader, HoldsAnUnfinishedMessage) {
    MessageReader reader;
    reader.feed(packet(1, 0, "ab"));
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.hasPartial());
    reader.feed(packet(1, packet_status::kEndOfMessage, "c").substr(0, 5));
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.hasPartial());
}

TEST(MessageReader, DropsIgnoredMessageAndReportsReset) {
    MessageReader reader;
    reader.feed(packet(1, 0, "cancelled") + packet(1, packet_status::kEndOfMessage | packet_status::kIgnore, "") +
                packet(1, packet_status::kEndOfMessage | packet_status::kResetConnection, "next"));
    const auto m = reader.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, "next");
    EXPECT_TRUE(m->resetConnection);
    EXPECT_FALSE(reader.next());
}

TEST(MessageReader, RejectsMalformedStreams) {
    struct Case {
        const char* name;
        std::string stream;
        std::size_t maxPacket;
        std::size_t maxMessage;
        TdsErrc code;
    };
    const Case cases[] = {
        {"length below header", unhex("01 01 00 04 00 00 01 00"), 4096, 1 << 20, TdsErrc::BadLength},
        {"unknown type", packet(0x55, 1, "x"), 4096, 1 << 20, TdsErrc::UnknownPacketType},
        {"packet above limit", unhex("01 01 10 01 00 00 01 00"), 4096, 1 << 20, TdsErrc::Oversize},
        {"message above limit", packet(1, 0, "abc") + packet(1, 1, "def"), 4096, 5, TdsErrc::Oversize},
        {"type changes inside message", packet(1, 0, "ab") + packet(3, 1, "cd"), 4096, 1 << 20,
         TdsErrc::UnexpectedPacket},
    };
    for (const Case& c : cases) {
        MessageReader reader(c.maxPacket, c.maxMessage);
        reader.feed(c.stream);
        test::expectTdsError(c.code, c.name, [&] {
            while (reader.next()) {
            }
        });
    }
}

TEST(FramePackets, SplitsAtPacketSizeWithIdsAndEom) {
    const std::string payload = "0123456789";
    const std::string bytes = framePackets(PacketType::TabularResult, payload, 12, 0x33);
    EXPECT_EQ(hex(bytes),
              "04 00 00 0c 00 33 01 00 30 31 32 33 "
              "04 00 00 0c 00 33 02 00 34 35 36 37 "
              "04 01 00 0a 00 33 03 00 38 39");
}

TEST(FramePackets, EmptyPayloadIsOneHeader) {
    EXPECT_EQ(hex(framePackets(PacketType::TabularResult, "", 4096)), "04 01 00 08 00 00 01 00");
}

TEST(FramePackets, RoundTripsThroughReaderAtEverySize) {
    std::string payload;
    for (int i = 0; i < 70000; ++i) payload.push_back(static_cast<char>(i * 7));
    for (std::size_t size : {kMinPacketSize, kDefaultPacketSize, kMaxPacketSize, std::size_t{9}}) {
        MessageReader reader(kMaxPacketSize);
        reader.feed(framePackets(PacketType::SqlBatch, payload, size));
        const auto m = reader.next();
        ASSERT_TRUE(m) << size;
        EXPECT_EQ(m->payload, payload) << size;
        EXPECT_FALSE(reader.hasPartial());
    }
}

TEST(FramePackets, RejectsImpossiblePacketSize) {
    for (std::size_t size : {std::size_t{0}, std::size_t{8}, std::size_t{70000}}) {
        EXPECT_THROW(framePackets(PacketType::TabularResult, "x", size), TdsError) << size;
    }
}

}  // namespace
}  // namespace orvo::sandbox::tds
