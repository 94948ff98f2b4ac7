// A loopback port that takes connections and never answers a login: the
// kernel completes each connection, nothing reads from it. For the waits of
// a server that does not answer.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace orvo::test {

class SilentServer {
public:
    // Throws std::runtime_error when no loopback port can be taken.
    SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket_, 8) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback port to listen on");
        name_ = "127.0.0.1," + std::to_string(ntohs(address.sin_port));
    }
    ~SilentServer() { ::close(socket_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // The server's name as the connection strings take it: "127.0.0.1,port".
    const std::string& name() const { return name_; }

private:
    int socket_;
    std::string name_;
};

}  // namespace orvo::test
