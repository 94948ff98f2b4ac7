#include "sandbox/tds/packet.h"

#include <algorithm>

#include "sandbox/tds/error.h"
#include "sandbox/tds/wire.h"

namespace orvo::sandbox::tds {

bool isKnownPacketType(std::uint8_t type) {
    switch (static_cast<PacketType>(type)) {
    case PacketType::SqlBatch:
    case PacketType::PreTds7Login:
    case PacketType::Rpc:
    case PacketType::TabularResult:
    case PacketType::Attention:
    case PacketType::BulkLoad:
    case PacketType::FedAuthToken:
    case PacketType::TransactionManager:
    case PacketType::Login7:
    case PacketType::Sspi:
    case PacketType::Prelogin: return true;
    }
    return false;
}

void encodePacketHeader(const PacketHeader& header, std::string& out) {
    ByteWriter w;
    w.u8(static_cast<std::uint8_t>(header.type));
    w.u8(header.status);
    w.u16be(header.length);
    w.u16be(header.spid);
    w.u8(header.packetId);
    w.u8(header.window);
    out.append(w.data());
}

PacketHeader decodePacketHeader(std::string_view bytes) {
    ByteReader r(bytes);
    const std::uint8_t type = r.u8();
    PacketHeader h;
    h.status = r.u8();
    h.length = r.u16be();
    h.spid = r.u16be();
    h.packetId = r.u8();
    h.window = r.u8();
    if (!isKnownPacketType(type)) {
        throw TdsError(TdsErrc::UnknownPacketType, "packet type " + std::to_string(type));
    }
    h.type = static_cast<PacketType>(type);
    if (h.length < kPacketHeaderSize) {
        throw TdsError(TdsErrc::BadLength, "packet length " + std::to_string(h.length));
    }
    return h;
}

MessageReader::MessageReader(std::size_t maxPacket, std::size_t maxMessage)
    : maxPacket_(maxPacket), maxMessage_(maxMessage) {}

std::optional<Message> MessageReader::next() {
    while (buffer_.size() >= kPacketHeaderSize) {
        const PacketHeader h = decodePacketHeader(buffer_);
        if (h.length > maxPacket_) {
            throw TdsError(TdsErrc::Oversize,
                           "packet length " + std::to_string(h.length) + " above " + std::to_string(maxPacket_));
        }
        if (buffer_.size() < h.length) return std::nullopt;

        if (pending_ && pending_->type != h.type) {
            throw TdsError(TdsErrc::UnexpectedPacket, "packet type " + std::to_string(static_cast<int>(h.type)) +
                                                          " inside a message of type " +
                                                          std::to_string(static_cast<int>(pending_->type)));
        }
        if (!pending_) {
            pending_ = Message{h.type, {}, (h.status & packet_status::kResetConnection) != 0};
        }
        const std::size_t body = h.length - kPacketHeaderSize;
        if (pending_->payload.size() + body > maxMessage_) {
            throw TdsError(TdsErrc::Oversize, "message above " + std::to_string(maxMessage_) + " bytes");
        }
        pending_->payload.append(buffer_, kPacketHeaderSize, body);
        buffer_.erase(0, h.length);

        if (h.status & packet_status::kEndOfMessage) {
            Message done = std::move(*pending_);
            pending_.reset();
            if (!(h.status & packet_status::kIgnore)) return done;
        }
    }
    return std::nullopt;
}

std::string framePackets(PacketType type, std::string_view payload, std::size_t packetSize, std::uint16_t spid) {
    if (packetSize <= kPacketHeaderSize || packetSize > 0xFFFF) {
        throw TdsError(TdsErrc::BadValue, "packet size " + std::to_string(packetSize));
    }
    const std::size_t chunk = packetSize - kPacketHeaderSize;
    std::string out;
    out.reserve(payload.size() + (payload.size() / chunk + 1) * kPacketHeaderSize);
    std::uint8_t id = 1;
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min(chunk, payload.size() - pos);
        const bool last = pos + n == payload.size();
        encodePacketHeader({type, last ? packet_status::kEndOfMessage : std::uint8_t{0},
                            static_cast<std::uint16_t>(n + kPacketHeaderSize), spid, id++, 0},
                           out);
        out.append(payload.substr(pos, n));
        pos += n;
    } while (pos < payload.size());
    return out;
}

}  // namespace orvo::sandbox::tds
