// The listening server: accepts clients on 127.0.0.1 and serves each on a
// thread of its own (two once logged in, see Connection) over one shared
// Engine, at most Options::maxConnections at once.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "sandbox/server/browser.h"
#include "sandbox/server/options.h"
#include "sandbox/server/socket.h"
#include "sandbox/sql/engine.h"

namespace orvo::sandbox::server {

class Connection;

class Server {
public:
    // Opens the engine over OPTIONS.data and binds the port, and the browser's
    // UDP port when OPTIONS.browserPort is set. Throws when any of them fails;
    // nothing is served until start().
    explicit Server(Options options);
    ~Server();  // stop()
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const { return port_; }

    // The browser's UDP port; none without OPTIONS.browserPort.
    std::optional<std::uint16_t> browserPort() const;

    // Starts the accepting thread and the browser's.
    void start();

    // Stops the browser and accepting, ends every connection (their sessions
    // roll back open transactions), waits for their threads and shuts the
    // engine down.
    // Idempotent; call from any thread but a connection's.
    void stop();

private:
    struct Client;

    void acceptLoop();
    void reapFinished();

    Options options_;
    sql::Engine engine_;
    Fd listener_;
    Fd wakeRead_, wakeWrite_;  // a pipe that wakes the accepting thread
    std::uint16_t port_ = 0;
    std::optional<Browser> browser_;
    std::thread acceptor_;
    std::mutex mutex_;  // guards clients_ and stopped_
    std::list<Client> clients_;
    bool stopped_ = false;
};

}  // namespace orvo::sandbox::server
