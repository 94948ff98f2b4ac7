#include "sandbox/server/response.h"

#include <string>
#include <string_view>

#include "sandbox/server/socket.h"
#include "sandbox/tds/packet.h"

namespace orvo::sandbox::server {

void ResponseStream::sendFull() {
    const std::size_t room = packetSize_ - tds::kPacketHeaderSize;
    if (tokens_.size() - sent_ <= room) return;
    while (tokens_.size() - sent_ > room) sendPacket(room, false);
    // Keep only the unsent tail, so that a long response holds at most a
    // packet's worth between calls.
    const std::string held = tokens_.take();
    tokens_.bytes(std::string_view(held).substr(sent_));
    sent_ = 0;
}

void ResponseStream::finish() {
    sendFull();
    sendPacket(tokens_.size() - sent_, true);
}

void ResponseStream::sendPacket(std::size_t payloadSize, bool last) {
    tds::PacketHeader header;
    header.type = tds::PacketType::TabularResult;
    header.status = last ? tds::packet_status::kEndOfMessage : 0;
    header.length = static_cast<std::uint16_t>(tds::kPacketHeaderSize + payloadSize);
    header.packetId = packetId_++;
    std::string packet;
    tds::encodePacketHeader(header, packet);
    packet.append(std::string_view(tokens_.data()).substr(sent_, payloadSize));
    sent_ += payloadSize;
    if (!broken_) broken_ = !writeAll(socket_, packet);
    bytesSent_ += packet.size();
}

}  // namespace orvo::sandbox::server
