#include "sandbox/server/server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "sandbox/server/connection.h"
#include "sandbox/server/log.h"

namespace orvo::sandbox::server {

namespace {

// Connections beyond the limit that are answered with error 17809; more
// than these at once are closed unanswered, so that a flood of connections
// costs a bounded number of threads.
constexpr std::size_t kMaxRefusing = 16;

}  // namespace

struct Server::Client {
    std::shared_ptr<Connection> connection;
    bool refusing = false;  // beyond the limit: told so at its login
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

Server::Server(Options options)
    : options_(std::move(options)), engine_(options_.data), listener_(listenLoopback(options_.port)) {
    port_ = localPort(listener_);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    wakeRead_ = Fd(pipe[0]);
    wakeWrite_ = Fd(pipe[1]);
    if (options_.browserPort) browser_.emplace(*options_.browserPort, port_);
}

Server::~Server() { stop(); }

std::optional<std::uint16_t> Server::browserPort() const {
    if (!browser_) return std::nullopt;
    return browser_->port();
}

void Server::start() {
    acceptor_ = std::thread([this] { acceptLoop(); });
    if (browser_) browser_->start();
}

// Runs on the accepting thread until stop() writes to the wake pipe. A
// failed accept (the client went away, descriptors ran out) or a thread that
// cannot be started is logged, that client is dropped and the loop goes on.
void Server::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            log("poll: %s", std::strerror(errno));
            return;
        }
        if (fds[1].revents != 0) return;
        Fd socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!socket) {
            // Out of descriptors the listener stays readable: pause rather
            // than spin.
            log("accept: %s", std::strerror(errno));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        const int on = 1;
        ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

        std::lock_guard lock(mutex_);
        reapFinished();
        if (stopped_) return;
        const auto refusing = static_cast<std::size_t>(
            std::count_if(clients_.begin(), clients_.end(), [](const Client& c) { return c.refusing; }));
        Client client;
        client.refusing = clients_.size() - refusing >= options_.maxConnections;
        if (client.refusing && refusing >= kMaxRefusing) {
            log("closing a new connection unanswered: %zu clients are served and %zu refused",
                clients_.size() - refusing, refusing);
            continue;
        }
        client.connection = std::make_shared<Connection>(std::move(socket), engine_, options_, client.refusing);
        try {
            client.thread = std::thread([connection = client.connection, finished = client.finished] {
                connection->serve();
                *finished = true;
            });
        } catch (const std::system_error& e) {
            log("no thread for a new connection, closing it: %s", e.what());
            continue;
        }
        clients_.push_back(std::move(client));
    }
}

// Joins the threads of connections that have ended. Caller holds mutex_.
void Server::reapFinished() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (*it->finished) {
            it->thread.join();
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    if (browser_) browser_->stop();
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(wakeWrite_.get(), &wake, 1);
    if (acceptor_.joinable()) acceptor_.join();

    std::list<Client> clients;
    {
        std::lock_guard lock(mutex_);
        clients.swap(clients_);
    }
    for (auto& client : clients) client.connection->interrupt();
    for (auto& client : clients) client.thread.join();
    clients.clear();
    engine_.shutdown();
}

}  // namespace orvo::sandbox::server
