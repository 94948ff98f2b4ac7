#include "sandbox/server/browser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "sandbox/server/identity.h"
#include "sandbox/server/log.h"

namespace orvo::sandbox::server {
namespace {

// The first byte of every message.
enum : std::uint8_t {
    kClntBcastEx = 0x02,
    kClntUcastEx = 0x03,
    kClntUcastInst = 0x04,
    kSvrResp = 0x05,
    kClntUcastDac = 0x0F,
};

// Longer than any request answered: a longer datagram arrives cut to this
// size, and then is no request either.
constexpr std::size_t kReceiveBuffer = 64;

// Instance names compare without regard to case; bytes outside ASCII (of an
// MBCS name) compare as they are.
bool sameInstance(std::string_view a, std::string_view b) {
    const auto fold = [](unsigned char c) { return c < 0x80 ? std::tolower(c) : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return fold(x) == fold(y); });
}

// SQL Server 2012 RTM as the Browser names it: kProductVersion's numbers and
// the revision, which PRELOGIN does not carry.
std::string versionString() {
    return std::to_string(kProductVersion.major) + "." + std::to_string(kProductVersion.minor) + "." +
           std::to_string(kProductVersion.build) + ".60";
}

// SVR_RESP for the one instance: the type, the data's length (2 bytes, little
// endian) and the data.
std::string serverResponse(std::uint16_t tdsPort) {
    const std::string data = std::string("ServerName;") + kServerName + ";InstanceName;" + kInstanceName +
                             ";IsClustered;No;Version;" + versionString() + ";tcp;" + std::to_string(tdsPort) + ";;";
    std::string message{static_cast<char>(kSvrResp), static_cast<char>(data.size() & 0xFF),
                        static_cast<char>(data.size() >> 8)};
    return message + data;
}

Fd bindLoopbackUdp(std::uint16_t port) {
    Fd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket) throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::system_error(errno, std::generic_category(), "bind UDP 127.0.0.1");
    return socket;
}

}  // namespace

std::optional<std::string> browserAnswer(std::string_view request, std::uint16_t tdsPort) {
    if (request.empty()) return std::nullopt;
    const auto type = static_cast<std::uint8_t>(request.front());
    request.remove_prefix(1);
    switch (type) {
    case kClntBcastEx:
    case kClntUcastEx:
        if (!request.empty()) return std::nullopt;
        return serverResponse(tdsPort);
    case kClntUcastInst:
        // The name, then its NUL ending the datagram.
        if (request.empty() || request.back() != '\0' ||
            !sameInstance(request.substr(0, request.size() - 1), kInstanceName))
            return std::nullopt;
        return serverResponse(tdsPort);
    case kClntUcastDac:  // no dedicated administrator connection here
    default: return std::nullopt;
    }
}

Browser::Browser(std::uint16_t port, std::uint16_t tdsPort)
    : socket_(bindLoopbackUdp(port)), wake_(::eventfd(0, EFD_CLOEXEC)), tdsPort_(tdsPort) {
    if (!wake_) throw std::system_error(errno, std::generic_category(), "eventfd");
    port_ = localPort(socket_);
}

Browser::~Browser() { stop(); }

void Browser::start() {
    thread_ = std::thread([this] { serve(); });
}

void Browser::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

// Runs on the answering thread until stop(), answering each datagram in the
// order they come. A failed receive or send is logged and the loop goes on.
void Browser::serve() {
    for (;;) {
        pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            log("browser poll: %s", std::strerror(errno));
            return;
        }
        if (fds[1].revents != 0) return;

        char buffer[kReceiveBuffer];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = ::recvfrom(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) {
            if (errno != EINTR && errno != EAGAIN) log("browser receive: %s", std::strerror(errno));
            continue;
        }
        const auto answer = browserAnswer(std::string_view(buffer, static_cast<std::size_t>(received)), tdsPort_);
        if (!answer) continue;
        if (::sendto(socket_.get(), answer->data(), answer->size(), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&from), fromLength) < 0)
            log("browser send: %s", std::strerror(errno));
    }
}

}  // namespace orvo::sandbox::server
