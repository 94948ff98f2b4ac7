#include "core/server_enumeration.h"

#include <netdb.h>

#include <cstring>
#include <memory>

#include "core/db/ascii.h"
#include "core/db/failure.h"
#include "core/texts.h"

namespace orvo {
namespace {

constexpr const char* kLimitedBroadcast = "255.255.255.255";

// Runtime error 5 ("invalid procedure call or argument"), for a target
// that cannot be read.
constexpr std::int32_t kInvalidArgument = 5;
// Winsock's numbers for a name that does not resolve, now or for good.
constexpr std::int32_t kHostNotFound = 11001;
constexpr std::int32_t kTryAgain = 11002;

Failure invalidTarget(std::string_view target) {
    return Failure(kInvalidArgument,
                   std::string(texts::kBrowseTargetInvalidHead) + std::string(target) + texts::kBrowseTargetInvalidTail,
                   texts::kEnumerationSource);
}

struct HostPort {
    std::string host;
    std::uint16_t port = ssrp::kBrowserPort;
};

// "HOST", "HOST:PORT", "[IPV6]", "[IPV6]:PORT" or a bare IPv6 address.
// Throws Failure 5 naming TARGET when the host is empty or the port is not
// a number in 1..65535.
HostPort splitHostPort(std::string_view text, std::string_view target) {
    HostPort result;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) throw invalidTarget(target);
        result.host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') throw invalidTarget(target);
        if (!rest.empty()) port = rest.substr(1);
        if (!rest.empty() && port.empty()) throw invalidTarget(target);
    } else if (const auto colon = text.find(':'); colon != std::string_view::npos && text.rfind(':') == colon) {
        result.host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty()) throw invalidTarget(target);
    } else {
        result.host = text;
    }
    if (result.host.empty()) throw invalidTarget(target);
    if (!port.empty()) {
        const auto value = ssrp::parsePort(port);
        if (!value) throw invalidTarget(target);
        result.port = *value;
    }
    return result;
}

// HOST's address for PORT: the first IPv4 address, else the first IPv6 one
// (FAMILY AF_INET: IPv4 only). Throws Failure 11001 / 11002 with the
// resolver's reason when the name does not resolve.
ssrp::Endpoint resolve(const std::string& host, std::uint16_t port, int family) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    const addrinfo* chosen = nullptr;
    for (const addrinfo* a = found; error == 0 && a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            chosen = a;
            break;
        }
        if (a->ai_family == AF_INET6 && !chosen) chosen = a;
    }
    if (!chosen) {
        const char* reason = error != 0 ? ::gai_strerror(error) : ::gai_strerror(EAI_NONAME);
        throw Failure(error == EAI_AGAIN ? kTryAgain : kHostNotFound,
                      std::string(texts::kBrowseHostUnknownHead) + host + texts::kBrowseHostUnknownTail + reason,
                      texts::kEnumerationSource);
    }
    ssrp::Endpoint endpoint;
    std::memcpy(&endpoint.address, chosen->ai_addr, chosen->ai_addrlen);
    endpoint.length = chosen->ai_addrlen;
    return endpoint;
}

ServerSubgroup subgroupOf(const std::string& host, const std::vector<ssrp::Instance>& instances) {
    ServerSubgroup subgroup{host, {}};
    for (const ssrp::Instance& instance : instances)
        subgroup.Entries.push_back({host + "," + std::to_string(instance.TcpPort)});
    return subgroup;
}

}  // namespace

std::vector<std::string> browseTargetsFromSetting(std::string_view text) {
    std::vector<std::string> targets;
    for (std::size_t start = 0; start <= text.size();) {
        const auto comma = std::min(text.find(',', start), text.size());
        if (const auto item = db::trimBlanks(text.substr(start, comma - start)); !item.empty())
            targets.emplace_back(item);
        start = comma + 1;
    }
    return targets.empty() ? kDefaultBrowseTargets : targets;
}

ServerEnumeration::ServerEnumeration(const std::vector<std::string>& targets, const BrowseOptions& options) {
    static constexpr std::string_view kBroadcastNamed = "broadcast=";
    for (const std::string& target : targets) {
        const std::string_view text = db::trimBlanks(target);
        ServerGroup group;
        group.target_ = target;
        group.timeout_ = options.timeout;
        if (db::equalsIgnoringCase(text, kBroadcastTarget)) {
            group.broadcast_ = true;
            group.endpoint_ = resolve(kLimitedBroadcast, ssrp::kBrowserPort, AF_INET);
        } else if (db::equalsIgnoringCase(text.substr(0, kBroadcastNamed.size()), kBroadcastNamed)) {
            const HostPort address = splitHostPort(text.substr(kBroadcastNamed.size()), target);
            group.broadcast_ = true;
            group.endpoint_ = resolve(address.host, address.port, AF_INET);
        } else {
            const HostPort address = splitHostPort(text, target);
            group.host_ = address.host;
            group.endpoint_ = resolve(address.host, address.port, AF_UNSPEC);
        }
        groups_.push_back(std::move(group));
    }
}

std::vector<ServerSubgroup> ServerGroup::subgroups() const {
    std::vector<ServerSubgroup> found;
    if (broadcast_) {
        for (const ssrp::Answer& answer : ssrp::queryBroadcast(endpoint_, timeout_))
            found.push_back(subgroupOf(answer.from.host(), answer.instances));
    } else if (const auto answer = ssrp::queryHost(endpoint_, timeout_)) {
        found.push_back(subgroupOf(host_, answer->instances));
    }
    return found;
}

}  // namespace orvo
