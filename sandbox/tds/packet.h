// TDS packets: the 8-byte header, reassembly of incoming messages from
// packets, and framing of outgoing messages into packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::sandbox::tds {

enum class PacketType : std::uint8_t {
    SqlBatch = 1,
    PreTds7Login = 2,
    Rpc = 3,
    TabularResult = 4,
    Attention = 6,
    BulkLoad = 7,
    FedAuthToken = 8,
    TransactionManager = 14,
    Login7 = 16,
    Sspi = 17,
    Prelogin = 18,
};

// True when TYPE is one of PacketType's values.
bool isKnownPacketType(std::uint8_t type);

namespace packet_status {
inline constexpr std::uint8_t kEndOfMessage = 0x01;
inline constexpr std::uint8_t kIgnore = 0x02;
inline constexpr std::uint8_t kResetConnection = 0x08;
inline constexpr std::uint8_t kResetConnectionSkipTran = 0x10;
}  // namespace packet_status

inline constexpr std::size_t kPacketHeaderSize = 8;
// Packet size before LOGIN7 negotiates another, and the limits a client may
// ask for.
inline constexpr std::size_t kDefaultPacketSize = 4096;
inline constexpr std::size_t kMinPacketSize = 512;
inline constexpr std::size_t kMaxPacketSize = 32767;

struct PacketHeader {
    PacketType type = PacketType::TabularResult;
    std::uint8_t status = 0;
    std::uint16_t length = 0;  // header included, big-endian on the wire
    std::uint16_t spid = 0;    // big-endian on the wire
    std::uint8_t packetId = 0;
    std::uint8_t window = 0;

    friend bool operator==(const PacketHeader&, const PacketHeader&) = default;
};

// Appends HEADER's 8 bytes to OUT.
void encodePacketHeader(const PacketHeader& header, std::string& out);

// Decodes the first 8 bytes of BYTES. Throws TdsError: Truncated (fewer than
// 8 bytes), UnknownPacketType, BadLength (length below 8).
PacketHeader decodePacketHeader(std::string_view bytes);

// One complete client message: the payloads of its packets joined.
struct Message {
    PacketType type = PacketType::SqlBatch;
    std::string payload;
    bool resetConnection = false;  // the first packet asked for a session reset
};

// Joins incoming bytes into messages. Feed it whatever the socket returned;
// take complete messages with next(). One reader per connection, used by one
// thread. After it has thrown, the stream is unusable: close the connection.
class MessageReader {
public:
    // MAXPACKET bounds one packet's length field, MAXMESSAGE the joined
    // payload of one message.
    explicit MessageReader(std::size_t maxPacket = kMaxPacketSize, std::size_t maxMessage = 64 * 1024 * 1024);

    void feed(std::string_view bytes) { buffer_.append(bytes); }

    // Changes the bound on one message's payload for the messages to come.
    void limitMessage(std::size_t maxMessage) { maxMessage_ = maxMessage; }

    // The next complete message, or nothing while one is still incomplete.
    // Throws TdsError: UnknownPacketType, BadLength (length below the
    // header), Oversize (packet above maxPacket, message above maxMessage),
    // UnexpectedPacket (type changes inside a message). A message whose last
    // packet carries the ignore bit is dropped, as the client cancelled it.
    std::optional<Message> next();

    // True while bytes of an unfinished packet or message are held: a
    // connection that ends now ended mid-message.
    bool hasPartial() const { return !buffer_.empty() || pending_.has_value(); }

private:
    std::size_t maxPacket_;
    std::size_t maxMessage_;
    std::string buffer_;              // bytes not yet consumed as packets
    std::optional<Message> pending_;  // packets joined so far, without EOM
};

// Frames PAYLOAD as a message of TYPE in packets of at most PACKETSIZE bytes
// (header included), packet ids counting from 1, EOM on the last packet. An
// empty payload gives one header-only packet. Returns the bytes to send.
std::string framePackets(PacketType type, std::string_view payload, std::size_t packetSize, std::uint16_t spid = 0);

}  // namespace orvo::sandbox::tds
