// File descriptors and loopback TCP sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace orvo::sandbox::server {

// Owns one file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset();

private:
    int fd_ = -1;
};

// A listening TCP socket on 127.0.0.1:PORT (0: an ephemeral port). Throws
// std::system_error when the port cannot be bound.
Fd listenLoopback(std::uint16_t port);

// The local port a socket is bound to.
std::uint16_t localPort(const Fd& socket);

// Reads exactly SIZE bytes. False when the peer closed the connection or the
// socket failed (it was shut down, reset, ...) before SIZE bytes came.
bool readExactly(int fd, void* buffer, std::size_t size);

// Writes all of DATA. False when the peer is gone. Never raises SIGPIPE.
bool writeAll(int fd, std::string_view data);

}  // namespace orvo::sandbox::server
