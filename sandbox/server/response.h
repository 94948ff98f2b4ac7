// One server response (a tabular result message) written to the socket as it
// grows, in packets of the negotiated size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sandbox/tds/wire.h"

namespace orvo::sandbox::server {

// Use from the connection's serving thread only. A write that fails (the
// client is gone) makes the stream drop everything after it; broken() tells.
class ResponseStream {
public:
    ResponseStream(int socket, std::size_t packetSize) : socket_(socket), packetSize_(packetSize) {}

    // Where tokens are appended; call sendFull() now and then to bound what
    // is held.
    tds::ByteWriter& tokens() { return tokens_; }

    // Sends every full packet's worth of what is held.
    void sendFull();

    // Sends what is left as the message's last packet (end of message).
    void finish();

    bool broken() const { return broken_; }
    // Bytes of packets written so far.
    std::size_t bytesSent() const { return bytesSent_; }

private:
    void sendPacket(std::size_t payloadSize, bool last);

    int socket_;
    std::size_t packetSize_;
    tds::ByteWriter tokens_;
    std::size_t sent_ = 0;  // bytes of tokens_ already sent
    std::uint8_t packetId_ = 1;
    bool broken_ = false;
    std::size_t bytesSent_ = 0;
};

}  // namespace orvo::sandbox::server
