#include "core/ssrp_client.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <system_error>

#include "core/db/failure.h"
#include "core/texts.h"

namespace orvo::ssrp {
namespace {

using Clock = std::chrono::steady_clock;

// Larger than any UDP payload: no answer is cut by the buffer.
constexpr std::size_t kReceiveBuffer = 65536;

// A socket error as the runtime reports it: the Winsock-style number
// (10000 + errno) and the system's text after the caller's.
Failure socketFailure(const std::string& text, int error) {
    return Failure(10000 + error, text + std::system_category().message(error), texts::kEnumerationSource);
}

// Owns one UDP socket.
class UdpSocket {
public:
    explicit UdpSocket(int family) : fd_(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) throw socketFailure(texts::kBrowseSocketFailed, errno);
    }
    ~UdpSocket() { ::close(fd_); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

std::uint16_t readLittleEndian16(std::string_view bytes) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8);
}

// One instance's "key;value;..." fields (its ";;" already taken off); the
// first value of a key counts.
std::optional<Instance> parseRecord(std::string_view record) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const auto semicolon = record.find(';', start);
        fields.push_back(record.substr(start, semicolon - start));
        if (semicolon == std::string_view::npos) break;
        start = semicolon + 1;
    }
    if (fields.size() % 2 != 0) return std::nullopt;

    std::optional<std::string_view> server, instanceName, clustered, version, tcp;
    for (std::size_t i = 0; i < fields.size(); i += 2) {
        const std::string_view key = fields[i];
        auto* slot = key == "ServerName"     ? &server
                     : key == "InstanceName" ? &instanceName
                     : key == "IsClustered"  ? &clustered
                     : key == "Version"      ? &version
                     : key == "tcp"          ? &tcp
                                             : nullptr;
        if (slot && !*slot) *slot = fields[i + 1];
    }
    if (!server || server->empty() || !instanceName || !tcp) return std::nullopt;
    const auto port = parsePort(*tcp);
    if (!port) return std::nullopt;
    return Instance{std::string(*server), std::string(*instanceName), std::string(clustered.value_or("")),
                    std::string(version.value_or("")), *port};
}

void sendRequest(const UdpSocket& socket, MessageType type, const Endpoint& to) {
    const char request = static_cast<char>(type);
    if (::sendto(socket.fd(), &request, 1, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to.address), to.length) !=
        1)
        throw socketFailure(std::string(texts::kBrowseSendFailedHead) + to.host() + texts::kBrowseSendFailedTail,
                            errno);
}

// Hands every datagram that arrives on SOCKET before DEADLINE to TAKE, with
// its sender, until TAKE returns true. A receive error (an ICMP refusal on a
// connected socket) ends the wait as silence does; a failing poll throws.
void receiveUntil(const UdpSocket& socket, Clock::time_point deadline,
                  const std::function<bool(const Endpoint&, std::string_view)>& take) {
    std::vector<char> buffer(kReceiveBuffer);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
        pollfd wait{socket.fd(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw socketFailure(texts::kBrowseSocketFailed, errno);
        if (ready == 0) return;

        Endpoint from;
        from.length = sizeof from.address;
        const ssize_t received = ::recvfrom(socket.fd(), buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&from.address), &from.length);
        if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (received < 0) return;
        if (static_cast<std::size_t>(received) > buffer.size()) continue;
        if (take(from, std::string_view(buffer.data(), static_cast<std::size_t>(received)))) return;
    }
}

}  // namespace

std::optional<std::vector<Instance>> parseServerResponse(std::string_view datagram) {
    if (datagram.size() < 3 || static_cast<unsigned char>(datagram[0]) != kSvrResp) return std::nullopt;
    if (readLittleEndian16(datagram.substr(1, 2)) != datagram.size() - 3) return std::nullopt;

    std::string_view data = datagram.substr(3);
    std::vector<Instance> instances;
    for (auto end = data.find(";;"); end != std::string_view::npos; end = data.find(";;")) {
        if (auto instance = parseRecord(data.substr(0, end))) instances.push_back(std::move(*instance));
        data.remove_prefix(end + 2);
    }
    return instances;
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::string Endpoint::host() const {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = address.ss_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(address).sin_addr);
    return ::inet_ntop(address.ss_family, raw, text, sizeof text) ? text : "";
}

bool Endpoint::sameAddress(const Endpoint& other) const {
    if (address.ss_family != other.address.ss_family) return false;
    if (address.ss_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6&>(other.address).sin6_addr, sizeof(in6_addr)) == 0;
    return reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in&>(other.address).sin_addr.s_addr;
}

std::optional<Endpoint> ipv4Endpoint(const std::string& text, std::uint16_t port) {
    Endpoint endpoint;
    auto& ipv4 = reinterpret_cast<sockaddr_in&>(endpoint.address);
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = htons(port);
    if (::inet_pton(AF_INET, text.c_str(), &ipv4.sin_addr) != 1) return std::nullopt;
    endpoint.length = sizeof ipv4;
    return endpoint;
}

std::optional<Answer> queryHost(const Endpoint& to, std::chrono::milliseconds timeout) {
    const UdpSocket socket(to.address.ss_family);
    // Connected, so that the kernel passes on only the browser's datagrams
    // and reports a closed port at once.
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&to.address), to.length) != 0)
        throw socketFailure(std::string(texts::kBrowseSendFailedHead) + to.host() + texts::kBrowseSendFailedTail,
                            errno);
    const auto deadline = Clock::now() + timeout;
    sendRequest(socket, kClntUcastEx, to);

    std::optional<Answer> answer;
    receiveUntil(socket, deadline, [&](const Endpoint&, std::string_view datagram) {
        if (auto instances = parseServerResponse(datagram)) answer = Answer{to, std::move(*instances)};
        return answer.has_value();
    });
    return answer;
}

std::vector<Answer> queryBroadcast(const Endpoint& to, std::chrono::milliseconds timeout) {
    const UdpSocket socket(AF_INET);
    const int on = 1;
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        throw socketFailure(texts::kBrowseSocketFailed, errno);
    const auto deadline = Clock::now() + timeout;
    sendRequest(socket, kClntBcastEx, to);

    std::vector<Answer> answers;
    receiveUntil(socket, deadline, [&](const Endpoint& from, std::string_view datagram) {
        for (const Answer& heard : answers)
            if (heard.from.sameAddress(from)) return false;
        if (auto instances = parseServerResponse(datagram)) answers.push_back(Answer{from, std::move(*instances)});
        return false;
    });
    return answers;
}

}  // namespace orvo::ssrp
