// The client side of the SQL Server Resolution Protocol (the SQL Server
// Browser on UDP 1434): the enumeration requests, the parsing of their
// SVR_RESP answers, and one request's exchange over UDP.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::ssrp {

inline constexpr std::uint16_t kBrowserPort = 1434;
inline constexpr std::chrono::milliseconds kDefaultTimeout{1000};

// The first byte of the messages this client sends and reads.
enum MessageType : std::uint8_t {
    kClntBcastEx = 0x02,
    kClntUcastEx = 0x03,
    kSvrResp = 0x05,
};

// One instance of an answer, as its browser names it. Only instances with a
// TCP listener are kept: the connection strings reach a server over TCP.
struct Instance {
    std::string ServerName;
    std::string InstanceName;
    std::string IsClustered;
    std::string Version;
    std::uint16_t TcpPort = 0;

    bool operator==(const Instance&) const = default;
};

// The instances of DATAGRAM, one whole SVR_RESP, in the order it lists them.
// Nothing (nullopt) when the datagram is not an SVR_RESP or its length field
// does not match its size. A record without ServerName, InstanceName or a
// TCP port in 1..65535, a record cut short before its ";;", or one whose
// fields do not pair up is skipped; the records around it are kept. Never
// reads outside DATAGRAM.
std::optional<std::vector<Instance>> parseServerResponse(std::string_view datagram);

// A port number written in decimal digits only, 1..65535; nothing otherwise.
std::optional<std::uint16_t> parsePort(std::string_view text);

// A socket address of either family, with its length.
struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;

    // The address as numeric text ("127.0.0.1", "::1"), without the port.
    std::string host() const;
    bool sameAddress(const Endpoint& other) const;
};

// An IPv4 endpoint from numeric text; nothing when TEXT is not one.
std::optional<Endpoint> ipv4Endpoint(const std::string& text, std::uint16_t port);

// What one browser answered: its address and its instances.
struct Answer {
    Endpoint from;
    std::vector<Instance> instances;
};

// Sends CLNT_UCAST_EX to the browser at TO and waits up to TIMEOUT for its
// answer. Only datagrams from TO count; the first well-formed SVR_RESP ends
// the wait. Nothing when the browser is silent, the port is closed (an ICMP
// refusal ends the wait early) or only malformed datagrams came. Throws
// Failure when no socket can be made or the request cannot be sent (no
// route to TO, ...). Blocks the calling thread; owns its socket for the call.
std::optional<Answer> queryHost(const Endpoint& to, std::chrono::milliseconds timeout = kDefaultTimeout);

// Sends CLNT_BCAST_EX to the IPv4 broadcast address TO and collects, for the
// whole of TIMEOUT, the first well-formed answer of each responding address,
// in the order they came. Throws Failure when no socket can be made or the
// request cannot be sent.
std::vector<Answer> queryBroadcast(const Endpoint& to, std::chrono::milliseconds timeout = kDefaultTimeout);

}  // namespace orvo::ssrp
