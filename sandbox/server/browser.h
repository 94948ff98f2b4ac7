// The SQL Server Browser's part (SQL Server Resolution Protocol): answers
// on a loopback UDP port tell a client which instance runs here and on which
// TCP port its TDS listener is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "sandbox/server/socket.h"

namespace orvo::sandbox::server {

// The sandbox presents itself as a default instance.
inline constexpr const char* kInstanceName = "MSSQLSERVER";

// The datagram that answers REQUEST (one whole datagram) for a server whose
// TDS listener is on TDSPORT: an SVR_RESP for an enumeration request or for
// a request naming this instance (any case); nothing for another instance,
// a dedicated administrator connection request (there is none), an unknown
// request type or a malformed request.
std::optional<std::string> browserAnswer(std::string_view request, std::uint16_t tdsPort);

// The UDP socket and the thread that answers on it.
class Browser {
public:
    // Binds UDP 127.0.0.1:PORT (0: an ephemeral port) for a TDS listener on
    // TDSPORT. Throws std::system_error when the port cannot be bound;
    // nothing is answered until start().
    Browser(std::uint16_t port, std::uint16_t tdsPort);
    ~Browser();  // stop()
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    std::uint16_t port() const { return port_; }

    // Starts the answering thread. Throws std::system_error when no thread
    // can be started.
    void start();

    // Wakes the answering thread and waits for it to end. Idempotent; call
    // from any thread but the answering one.
    void stop();

private:
    void serve();

    Fd socket_;
    Fd wake_;  // an eventfd that ends serve()
    std::uint16_t port_ = 0;
    std::uint16_t tdsPort_ = 0;
    std::thread thread_;
};

}  // namespace orvo::sandbox::server
