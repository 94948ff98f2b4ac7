// A UDP socket on an ephemeral port of 127.0.0.1, for the tests that speak
// or stand in for the SQL Server Browser.
#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace orvo::test {

class LoopbackUdpSocket {
public:
    // Throws std::runtime_error when no socket can be bound.
    LoopbackUdpSocket();
    ~LoopbackUdpSocket();
    LoopbackUdpSocket(const LoopbackUdpSocket&) = delete;
    LoopbackUdpSocket& operator=(const LoopbackUdpSocket&) = delete;

    int fd() const { return fd_; }
    std::uint16_t port() const { return port_; }

    // 127.0.0.1:PORT.
    static sockaddr_in loopback(std::uint16_t port);

private:
    int fd_;
    std::uint16_t port_ = 0;
};

}  // namespace orvo::test
